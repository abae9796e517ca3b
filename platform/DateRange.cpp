#include "platform/DateRange.h"

#include <QCheckBox>
#include <QDateEdit>

namespace platform {
namespace {

QDateEdit* MakeDateEdit(const QString& objectName, QWidget* parent) {
  auto* edit = new QDateEdit(QDate::currentDate(), parent);
  edit->setObjectName(objectName);
  edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  edit->setCalendarPopup(true);
  edit->setEnabled(false);
  return edit;
}

// One end: its box enables its date, and either change of the end in use is told.
void Wire(QCheckBox* check, QDateEdit* date, const std::function<void()>& changed) {
  QObject::connect(check, &QCheckBox::toggled, check, [date, changed](bool on) {
    date->setEnabled(on);
    changed();
  });
  QObject::connect(date, &QDateEdit::dateChanged, check, [check, changed] {
    if (check->isChecked()) changed();
  });
}

}  // namespace

QDate DateRange::from() const { return fromCheck->isChecked() ? fromDate->date() : QDate(); }
QDate DateRange::to() const { return toCheck->isChecked() ? toDate->date() : QDate(); }

DateRange MakeDateRange(QWidget* parent, const QString& prefix, const QString& fromText, const QString& toText,
                        const std::function<void()>& changed) {
  DateRange range;
  range.fromCheck = new QCheckBox(fromText, parent);
  range.fromCheck->setObjectName(prefix + QStringLiteral("FromCheck"));
  range.fromDate = MakeDateEdit(prefix + QStringLiteral("FromDate"), parent);
  range.toCheck = new QCheckBox(toText, parent);
  range.toCheck->setObjectName(prefix + QStringLiteral("ToCheck"));
  range.toDate = MakeDateEdit(prefix + QStringLiteral("ToDate"), parent);
  Wire(range.fromCheck, range.fromDate, changed);
  Wire(range.toCheck, range.toDate, changed);
  return range;
}

}  // namespace platform
