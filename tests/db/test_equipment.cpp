// The other equipment of a verification and the standards' grade, and the schema version that
// brought them: a version 3 database is migrated keeping every row and comes out in the shape of a
// new one. The same cases on SQLite and on PostgreSQL.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <algorithm>
#include <ostream>

#include "db/Chain.h"
#include "db/Equipment.h"
#include "db/Records.h"
#include "db/StandardEntries.h"
#include "db/Standards.h"
#include "db/internal/Chaining.h"
#include "db/Schema.h"
#include "db/Tables.h"
#include "tests/support/Database.h"

namespace db {
void PrintTo(Backend backend, std::ostream* out);
}  // namespace db

using db::Backend;
using db::Database;
using db::DatabaseError;
using db::EquipmentItem;

namespace {

class EquipmentTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::PostgreSQL && !dbtest::PostgresServer())
      GTEST_SKIP() << dbtest::kNoServer;
    scratch_ = std::make_unique<dbtest::Scratch>(GetParam());
  }
  const db::Location& location() const { return scratch_->location(); }

  static EquipmentItem Item(const QString& kind, const QString& name, const QString& serial,
                            const QString& number, const QDate& due) {
    EquipmentItem item;
    item.kind = kind;
    item.name = name;
    item.model = QStringLiteral("型号 ") + name;
    item.serial = serial;
    item.certificateNumber = number;
    item.due = due;
    return item;
  }

  static void ExpectSame(const EquipmentItem& a, const EquipmentItem& e) {
    EXPECT_EQ(a.id, e.id);
    EXPECT_EQ(a.kind, e.kind);
    EXPECT_EQ(a.name, e.name);
    EXPECT_EQ(a.model, e.model);
    EXPECT_EQ(a.serial, e.serial);
    EXPECT_EQ(a.certificateNumber, e.certificateNumber);
    EXPECT_EQ(a.due, e.due);
    EXPECT_EQ(a.retired, e.retired);
  }

  std::unique_ptr<dbtest::Scratch> scratch_;
};

TEST_P(EquipmentTest, ItemsAreKeptChangedAndRetiredNeverDeleted) {
  const std::unique_ptr<Database> database = Database::open(location());
  EXPECT_TRUE(db::ReadEquipment(*database, true).isEmpty());

  EquipmentItem bath = Item(QStringLiteral("bath"), QStringLiteral("恒温油槽"), QStringLiteral("B-01"),
                            QStringLiteral("JZ-2026-0031"), QDate(2027, 1, 31));
  EquipmentItem ice = Item(QStringLiteral("ice-point"), QStringLiteral("冰点器"), QStringLiteral("'; DROP TABLE equipment; --"),
                           QString(), QDate());
  EquipmentItem bridge = Item(QStringLiteral("bridge"), QStringLiteral("测温电桥 \"F700\""), QStringLiteral("BR-7"),
                              QStringLiteral("JZ-2025-0112"), QDate(2026, 2, 1));
  bath.id = db::AddEquipment(*database, bath);
  ice.id = db::AddEquipment(*database, ice);
  bridge.id = db::AddEquipment(*database, bridge);
  QList<EquipmentItem> listed = db::ReadEquipment(*database);
  ASSERT_EQ(listed.size(), 3);
  ExpectSame(listed[0], bath);
  ExpectSame(listed[1], ice);
  ExpectSame(listed[2], bridge);

  // A new certificate for the bridge, then the ice point retired: kept, no longer offered.
  bridge.certificateNumber = QStringLiteral("JZ-2026-0200");
  bridge.due = QDate(2027, 2, 1);
  bridge.model = QString();
  db::UpdateEquipment(*database, bridge);
  db::RetireEquipment(*database, ice.id);
  ice.retired = true;
  listed = db::ReadEquipment(*database);
  ASSERT_EQ(listed.size(), 2);
  ExpectSame(listed[0], bath);
  ExpectSame(listed[1], bridge);
  listed = db::ReadEquipment(*database, true);
  ASSERT_EQ(listed.size(), 3);
  ExpectSame(listed[1], ice);

  // Refused, and nothing changed: no name, no serial, a serial another item holds (a retired one
  // too), an item that is not there.
  EquipmentItem noName = Item(QStringLiteral("meter"), QStringLiteral("  "), QStringLiteral("M-1"), {}, {});
  EquipmentItem noSerial = Item(QStringLiteral("meter"), QStringLiteral("数字表"), QString(), {}, {});
  EquipmentItem takenByRetired = Item(QStringLiteral("meter"), QStringLiteral("数字表"), ice.serial, {}, {});
  EXPECT_THROW(db::AddEquipment(*database, noName), DatabaseError);
  EXPECT_THROW(db::AddEquipment(*database, noSerial), DatabaseError);
  EXPECT_THROW(db::AddEquipment(*database, takenByRetired), DatabaseError);
  EquipmentItem clash = bath;
  clash.serial = bridge.serial;
  EXPECT_THROW(db::UpdateEquipment(*database, clash), DatabaseError);
  EquipmentItem missing = bath;
  missing.id = 999;
  missing.serial = QStringLiteral("NEW");
  EXPECT_THROW(db::UpdateEquipment(*database, missing), DatabaseError);
  EXPECT_THROW(db::RetireEquipment(*database, 999), DatabaseError);
  listed = db::ReadEquipment(*database, true);
  ASSERT_EQ(listed.size(), 3);
  ExpectSame(listed[0], bath);
  ExpectSame(listed[2], bridge);

  // Another station sees the same.
  const std::unique_ptr<Database> other = Database::open(location());
  ASSERT_EQ(db::ReadEquipment(*other, true).size(), 3);
  ExpectSame(db::ReadEquipment(*other, true)[2], bridge);
}

TEST_P(EquipmentTest, TheStandardsGradeIsKeptAndGoesToTheEngine) {
  const std::unique_ptr<Database> database = Database::open(location());
  for (const db::StandardThermometer& s : db::ReadStandards(*database)) EXPECT_EQ(s.grade, "") << s.serial.toStdString();
  db::Certificate c;
  c.a8 = -2e-4;
  c.b8 = -3e-5;
  c.rtp = 25.5;
  c.w100 = 1.3926;
  const qint64 id = db::AddStandard(*database, QStringLiteral("S-1"), c, QStringLiteral("一等标准铂电阻温度计"));
  db::SetStandardGrade(*database, db::ReadStandards(*database).front().id, QStringLiteral("二等标准铂电阻温度计"));
  const QList<db::StandardThermometer> standards = db::ReadStandards(*database);
  ASSERT_EQ(standards.size(), 3);
  EXPECT_EQ(standards[0].grade, "二等标准铂电阻温度计");
  EXPECT_EQ(standards[1].grade, "");
  EXPECT_EQ(standards[2].id, id);
  EXPECT_EQ(standards[2].grade, "一等标准铂电阻温度计");
  const auto entries = db::StandardEntries(*database, ".");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].grade, "二等标准铂电阻温度计");
  EXPECT_EQ(entries[2].grade, "一等标准铂电阻温度计");
  db::RetireStandard(*database, id);
  db::SetStandardGrade(*database, id, QString());
  EXPECT_EQ(db::ReadStandards(*database, true)[2].grade, "");
  EXPECT_THROW(db::SetStandardGrade(*database, 999, QStringLiteral("x")), DatabaseError);
}

// ---- the migration from version 3 ----------------------------------------------------------------

TEST_P(EquipmentTest, AVersion3DatabaseIsMigratedKeepingItsRowsInTheShapeOfANewOne) {
  const record::VerificationRecord old = dbtest::MakeOlderDatabase(location(), 3);
  {
    dbtest::Raw raw(location());
    EXPECT_FALSE(raw.Tables().contains(QStringLiteral("equipment")));
  }
  {
    // What the version 3 rows say, read the way the program reads them.
    dbtest::Raw raw(location());
    QSqlQuery q = raw.session().Run(QStringLiteral("SELECT serial FROM standards ORDER BY id"), {}, QStringLiteral("read"));
    QStringList serials;
    while (q.next()) serials << q.value(0).toString();
    ASSERT_EQ(serials, (QStringList{"7056", "900511", "S-3"}));
  }

  const std::unique_ptr<Database> database = Database::open(location());
  EXPECT_EQ(database->schemaVersion(), Database::currentSchemaVersion());
  const db::AuditResult audit = db::Audit(*database);
  EXPECT_TRUE(audit.intact) << audit.problem.toStdString();
  EXPECT_EQ(audit.entries, 2 + dbtest::RowVersions(location()));
  const std::optional<record::VerificationRecord> kept = db::ReadRecord(*database, old.id);
  ASSERT_TRUE(kept.has_value());
  dbtest::ExpectSameRecord(*kept, old);
  const QList<db::StandardThermometer> standards = db::ReadStandards(*database);
  ASSERT_EQ(standards.size(), 3);
  for (const db::StandardThermometer& s : standards) {
    EXPECT_EQ(s.grade, "");
    ASSERT_EQ(s.certificates.size(), 1);
    EXPECT_EQ(s.certificates.front().number, QStringLiteral("N-") + s.serial);
  }
  EXPECT_TRUE(standards[2].certificates.front().usedByRecord);

  // The new table and column take rows like those of a new database.
  db::SetStandardGrade(*database, standards[2].id, QStringLiteral("二等标准铂电阻温度计"));
  EquipmentItem bath = Item(QStringLiteral("bath"), QStringLiteral("水槽"), QStringLiteral("B-1"), QStringLiteral("C-1"), QDate(2027, 1, 1));
  bath.id = db::AddEquipment(*database, bath);
  ExpectSame(db::ReadEquipment(*database).front(), bath);
  EXPECT_EQ(db::ReadStandards(*database)[2].grade, "二等标准铂电阻温度计");

  // Every table of the migrated database has the shape of the same table in a new one.
  dbtest::Scratch fresh(GetParam());
  Database::open(fresh.location());
  dbtest::Raw migrated(location());
  dbtest::Raw created(fresh.location());
  EXPECT_EQ(migrated.Tables(), created.Tables());
  for (const db::Table* table : db::Tables()) {
    const QString name = QString::fromLatin1(table->name);
    SCOPED_TRACE(name.toStdString());
    const QStringList shape = dbtest::Shape(created.session(), name);
    EXPECT_FALSE(shape.isEmpty());
    EXPECT_EQ(dbtest::Shape(migrated.session(), name).join(QLatin1Char('\n')).toStdString(),
              shape.join(QLatin1Char('\n')).toStdString());
  }
}

INSTANTIATE_TEST_SUITE_P(db, EquipmentTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend>& p) { return dbtest::BackendName(p.param); });

}  // namespace
