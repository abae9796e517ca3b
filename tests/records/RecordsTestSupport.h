// What the records tests share: a real SQLite file in a temporary folder, records with chosen
// serials and saved times, and the list as the page shows it.
//
// The tests run in a time zone eight hours east of UTC (set before anything reads the clock), so
// that a time shown in UTC instead of local time, or a date range taken in UTC, shows.
#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

#include "db/Database.h"
#include "records/RecordListModel.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace recordstest {

// A database file of its own in a temporary folder.
class TempDatabase {
 public:
  TempDatabase() {
    EXPECT_TRUE(folder_.isValid());
    db::Location location;
    location.kind = db::Location::Kind::SQLite;
    location.file = folder_.filePath(QStringLiteral("records.sqlite"));
    database_ = db::Database::open(location);
  }
  db::Database& db() { return *database_; }
  QString folder() const { return folder_.path(); }

 private:
  QTemporaryDir folder_;
  std::unique_ptr<db::Database> database_;
};

// UTC from ISO text such as "2024-03-01T20:30:00Z".
inline QDateTime Utc(const char* iso) {
  QDateTime time = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
  EXPECT_TRUE(time.isValid()) << iso;
  return time.toUTC();
}

// A complete record of a passed Pt100 class A verification against standard 7056.
inline record::VerificationRecord Record(const QString& serial, const QDateTime& savedAtUtc) {
  record::VerificationRecord r;
  r.savedAt = savedAtUtc;
  r.station = QStringLiteral("STATION-1");
  r.operatorName = QStringLiteral("王工");
  r.serial = serial;
  r.maker = QStringLiteral("某仪表厂");
  r.model = QStringLiteral("WZP-230");
  r.sensor = QStringLiteral("Pt100");
  r.accuracyClass = QStringLiteral("A");
  r.ambient = QStringLiteral("20.5");
  r.humidity = QStringLiteral("55");
  r.standardSerial = QStringLiteral("7056");
  r.certificateNumber = QStringLiteral("ZJ2024-0173");
  r.certificateDue = QDate(2025, 2, 28);
  r.a8 = -1.2e-4;
  r.b8 = -2.3e-5;
  r.rtp = 25.5;
  r.w100 = 1.39;
  r.fields = {{QStringLiteral("Edit1"), QStringLiteral("100.0011")}};
  r.overallVerdict = QStringLiteral("合格");
  r.programVersion = QStringLiteral("2.1");
  return r;
}

// The texts of one column of the rows read so far.
inline QStringList Column(const records::RecordListModel& model, int column) {
  QStringList texts;
  for (int row = 0; row < model.rowCount(); ++row) texts << model.data(model.index(row, column)).toString();
  return texts;
}

}  // namespace recordstest
