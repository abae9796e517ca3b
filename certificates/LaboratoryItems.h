// The laboratory's items a document prints besides the record's own texts: its name, address and
// contacts, its authorisation (授权证书号), the measurement standard set (计量标准) the record's
// standard belongs to, and the accuracy the standard's certificate and each equipment item state.
// They are copied into the document when it is issued (kept with it, in the chain), so that a
// reprint prints them as they were, never the settings of the day of the reprint.
#pragma once

#include <QDate>
#include <QMap>
#include <QString>
#include <optional>

#include "db/Database.h"
#include "db/Documents.h"
#include "record/VerificationRecord.h"

namespace certificates {

struct LaboratoryItems {
  QString name;
  QString address;
  QString postCode;
  QString telephone;
  QString email;
  QString authorisation;  // 授权证书号
  struct StandardSet {
    QString name;
    QString certificateNumber;  // 考核证书号
    QDate validFrom;
    QDate validUntil;
    QString measuringRange;
    QString uncertainty;  // the uncertainty or grade as its 考核证书 states it
  };
  std::optional<StandardSet> standardSet;
  // The expanded uncertainty the standard's certificate states, e.g. "U = 0.002 ℃（k = 2）"; empty
  // when it states none.
  QString standardUncertainty;
  // Each equipment item's stated accuracy (maximum permissible error, uniformity, stability) by
  // its serial; an item that states none is left out.
  QMap<QString, QString> equipmentAccuracy;

  bool operator==(const LaboratoryItems& o) const;
};

// The JSON text a document keeps, and back: an empty or unreadable text gives no items.
QString ItemsJson(const LaboratoryItems& items);
std::optional<LaboratoryItems> ItemsFromJson(const QString& json);

// The items as they stand in the database today for the record (its standard's set, its
// standard's certificate, its equipment).
LaboratoryItems CurrentItems(const db::Database& database, const record::VerificationRecord& record);

// What a document prints: the copy it keeps, or today's items for a document issued before
// documents kept them.
LaboratoryItems ItemsOf(const db::Database& database, const db::Document& document,
                        const record::VerificationRecord& record);

}  // namespace certificates
