// A filter's range of days as the records page and the register offer it: "从" [date] "到" [date],
// each end in use while its box is checked, the dates today's until chosen.
#pragma once

#include <QDate>
#include <QString>
#include <functional>

class QCheckBox;
class QDateEdit;
class QWidget;

namespace platform {

struct DateRange {
  QCheckBox* fromCheck = nullptr;
  QDateEdit* fromDate = nullptr;
  QCheckBox* toCheck = nullptr;
  QDateEdit* toDate = nullptr;

  // The ends in use; a null date for an end whose box is not checked.
  QDate from() const;
  QDate to() const;
};

// Makes the four controls in parent, named prefix + "FromCheck", "FromDate", "ToCheck", "ToDate"
// and captioned fromText and toText (translated by the caller). changed is called when the range
// in use changes: a box checked or cleared, the date of a checked end chosen.
DateRange MakeDateRange(QWidget* parent, const QString& prefix, const QString& fromText, const QString& toText,
                        const std::function<void()>& changed);

}  // namespace platform
