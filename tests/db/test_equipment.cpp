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

#include "db/StandardEntries.h"
#include "db/internal/Chaining.h"
#include "db/internal/Schema.h"
#include "db/internal/Tables.h"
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
  EXPECT_TRUE(database->equipment(true).isEmpty());

  EquipmentItem bath = Item(QStringLiteral("bath"), QStringLiteral("恒温油槽"), QStringLiteral("B-01"),
                            QStringLiteral("JZ-2026-0031"), QDate(2027, 1, 31));
  EquipmentItem ice = Item(QStringLiteral("ice-point"), QStringLiteral("冰点器"), QStringLiteral("'; DROP TABLE equipment; --"),
                           QString(), QDate());
  EquipmentItem bridge = Item(QStringLiteral("bridge"), QStringLiteral("测温电桥 \"F700\""), QStringLiteral("BR-7"),
                              QStringLiteral("JZ-2025-0112"), QDate(2026, 2, 1));
  bath.id = database->addEquipment(bath);
  ice.id = database->addEquipment(ice);
  bridge.id = database->addEquipment(bridge);
  QList<EquipmentItem> listed = database->equipment();
  ASSERT_EQ(listed.size(), 3);
  ExpectSame(listed[0], bath);
  ExpectSame(listed[1], ice);
  ExpectSame(listed[2], bridge);

  // A new certificate for the bridge, then the ice point retired: kept, no longer offered.
  bridge.certificateNumber = QStringLiteral("JZ-2026-0200");
  bridge.due = QDate(2027, 2, 1);
  bridge.model = QString();
  database->updateEquipment(bridge);
  database->retireEquipment(ice.id);
  ice.retired = true;
  listed = database->equipment();
  ASSERT_EQ(listed.size(), 2);
  ExpectSame(listed[0], bath);
  ExpectSame(listed[1], bridge);
  listed = database->equipment(true);
  ASSERT_EQ(listed.size(), 3);
  ExpectSame(listed[1], ice);

  // Refused, and nothing changed: no name, no serial, a serial another item holds (a retired one
  // too), an item that is not there.
  EquipmentItem noName = Item(QStringLiteral("meter"), QStringLiteral("  "), QStringLiteral("M-1"), {}, {});
  EquipmentItem noSerial = Item(QStringLiteral("meter"), QStringLiteral("数字表"), QString(), {}, {});
  EquipmentItem takenByRetired = Item(QStringLiteral("meter"), QStringLiteral("数字表"), ice.serial, {}, {});
  EXPECT_THROW(database->addEquipment(noName), DatabaseError);
  EXPECT_THROW(database->addEquipment(noSerial), DatabaseError);
  EXPECT_THROW(database->addEquipment(takenByRetired), DatabaseError);
  EquipmentItem clash = bath;
  clash.serial = bridge.serial;
  EXPECT_THROW(database->updateEquipment(clash), DatabaseError);
  EquipmentItem missing = bath;
  missing.id = 999;
  missing.serial = QStringLiteral("NEW");
  EXPECT_THROW(database->updateEquipment(missing), DatabaseError);
  EXPECT_THROW(database->retireEquipment(999), DatabaseError);
  listed = database->equipment(true);
  ASSERT_EQ(listed.size(), 3);
  ExpectSame(listed[0], bath);
  ExpectSame(listed[2], bridge);

  // Another station sees the same.
  const std::unique_ptr<Database> other = Database::open(location());
  ASSERT_EQ(other->equipment(true).size(), 3);
  ExpectSame(other->equipment(true)[2], bridge);
}

TEST_P(EquipmentTest, TheStandardsGradeIsKeptAndGoesToTheEngine) {
  const std::unique_ptr<Database> database = Database::open(location());
  for (const db::StandardThermometer& s : database->standards()) EXPECT_EQ(s.grade, "") << s.serial.toStdString();
  db::Certificate c;
  c.a8 = -2e-4;
  c.b8 = -3e-5;
  c.rtp = 25.5;
  c.w100 = 1.3926;
  const qint64 id = database->addStandard(QStringLiteral("S-1"), c, QStringLiteral("一等标准铂电阻温度计"));
  database->setStandardGrade(database->standards().front().id, QStringLiteral("二等标准铂电阻温度计"));
  const QList<db::StandardThermometer> standards = database->standards();
  ASSERT_EQ(standards.size(), 3);
  EXPECT_EQ(standards[0].grade, "二等标准铂电阻温度计");
  EXPECT_EQ(standards[1].grade, "");
  EXPECT_EQ(standards[2].id, id);
  EXPECT_EQ(standards[2].grade, "一等标准铂电阻温度计");
  const auto entries = db::StandardEntries(*database, ".");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].grade, "二等标准铂电阻温度计");
  EXPECT_EQ(entries[2].grade, "一等标准铂电阻温度计");
  database->retireStandard(id);
  database->setStandardGrade(id, QString());
  EXPECT_EQ(database->standards(true)[2].grade, "");
  EXPECT_THROW(database->setStandardGrade(999, QStringLiteral("x")), DatabaseError);
}

// ---- the migration from version 3 ----------------------------------------------------------------

// The shape of a table as the backend describes it: each column's name, type, whether it may be
// NULL and its default; its indexes, triggers and (PostgreSQL) constraints; sorted, since the code
// reads columns by name (a column added by a migration comes last, wherever the description has
// it).
QStringList Shape(const db::Session& s, const QString& table) {
  QStringList shape;
  const QString doing = QStringLiteral("read the shape");
  if (s.backend == Backend::SQLite) {
    QSqlQuery columns = s.RunPlain(QStringLiteral("PRAGMA table_info(%1)").arg(table), doing);
    while (columns.next())
      shape << QStringLiteral("column %1 %2 notnull=%3 default=%4 pk=%5")
                   .arg(columns.value(1).toString(), columns.value(2).toString(), columns.value(3).toString(),
                        columns.value(4).toString(), columns.value(5).toString());
    QSqlQuery objects = s.Run(QStringLiteral("SELECT type, name FROM sqlite_master WHERE tbl_name = ? AND "
                                             "type IN ('index', 'trigger') ORDER BY type, name"),
                              {table}, doing);
    while (objects.next()) shape << objects.value(0).toString() + QLatin1Char(' ') + objects.value(1).toString();
    shape.sort();
    return shape;
  }
  QSqlQuery columns = s.Run(QStringLiteral("SELECT column_name, data_type, is_nullable, column_default, is_identity "
                                           "FROM information_schema.columns WHERE table_schema = current_schema() "
                                           "AND table_name = ? ORDER BY ordinal_position"),
                            {table}, doing);
  while (columns.next())
    shape << QStringLiteral("column %1 %2 nullable=%3 default=%4 identity=%5")
                 .arg(columns.value(0).toString(), columns.value(1).toString(), columns.value(2).toString(),
                      columns.value(3).toString(), columns.value(4).toString());
  QStringList more;
  QSqlQuery indexes = s.Run(QStringLiteral("SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = "
                                           "current_schema() AND tablename = ?"),
                            {table}, doing);
  while (indexes.next()) more << QStringLiteral("index ") + indexes.value(1).toString();
  QSqlQuery triggers = s.Run(QStringLiteral("SELECT t.tgname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                                            "WHERE NOT t.tgisinternal AND c.relname = ?"),
                             {table}, doing);
  while (triggers.next()) more << QStringLiteral("trigger ") + triggers.value(0).toString();
  QSqlQuery constraints = s.Run(QStringLiteral("SELECT pg_get_constraintdef(k.oid) FROM pg_constraint k "
                                               "JOIN pg_class c ON c.oid = k.conrelid WHERE c.relname = ?"),
                                {table}, doing);
  while (constraints.next()) more << QStringLiteral("constraint ") + constraints.value(0).toString();
  shape << more;
  shape.sort();
  return shape;
}

// A database as the program at schema version 3 left it: the first schema, the migrations to
// version 3, the two seeded standards and a third one with a dated certificate, a record with
// everything version 3 keeps, and its void, both entries of the chain.
struct Version3 {
  record::VerificationRecord record;
  QString voidReason = QStringLiteral("送检单位填错");
};

Version3 MakeVersion3(const db::Location& location) {
  Version3 made;
  if (location.kind == db::Location::Kind::SQLite) {
    EXPECT_TRUE(QDir().mkpath(QFileInfo(location.file).path()));
  }
  dbtest::Raw raw(location);
  const db::Session& s = raw.session();
  const QString doing = QStringLiteral("make a version 3 database");
  const auto insert = [&](const QString& sql, const QList<QVariant>& values) { return s.Insert(sql, values, doing); };
  s.Retrying([&] {
    db::Transaction t(s, doing);
    for (const QString& statement : db::VersionOneStatements(s.backend)) s.RunPlain(statement, doing);
    const QString now = QStringLiteral("2024-01-02T03:04:05.000Z");
    qint64 certificate = 0;
    for (const char* serial : {"7056", "900511", "S-3"}) {
      const qint64 standard = insert(QStringLiteral("INSERT INTO standards (serial, retired, created_at) VALUES (?, ?, ?)"),
                                     {QString::fromLatin1(serial), 0, now});
      certificate = insert(QStringLiteral("INSERT INTO certificates (standard_id, a8, b8, rtp, w100, number, "
                                          "calibrated, due, note, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                           {standard, s.Real(-2e-4), s.Real(-3e-5), s.Real(25.5), s.Real(1.3926),
                            QStringLiteral("N-%1").arg(QLatin1String(serial)), db::DateOrNull(QDate(2024, 1, 1)),
                            db::DateOrNull(QDate(2025, 1, 1)), QStringLiteral("备注"), now});
    }
    for (const db::Migration& migration : db::Migrations()) {
      if (migration.version > 3) continue;
      for (const QString& statement : s.backend == Backend::SQLite ? migration.sqlite : migration.postgres)
        s.RunPlain(statement, doing);
      if (migration.rows) migration.rows(s);
    }
    s.Run(QStringLiteral("INSERT INTO vestrel_schema (version) VALUES (?)"), {3}, doing);
    if (s.backend == Backend::SQLite)
      s.RunPlain(QStringLiteral("PRAGMA application_id = %1").arg(db::kSqliteApplicationId), doing);
    // (The triggers and indexes of version 3 are not made: opening drops the derived objects before
    // it migrates and makes those of the program's version after, so they do not matter here.)

    // The record and its void, kept as the program keeps them.
    made.record = dbtest::SampleRecord(3);
    made.record.certificateId = certificate;
    made.record.certificateNumber = QStringLiteral("N-S-3");
    made.record.certificateDue = QDate(2025, 1, 1);
    made.record.a8 = -2e-4;
    made.record.b8 = -3e-5;
    made.record.w100 = 1.3926;
    // The chain's first entries (at version 3 the chain has records and voids only).
    db::ChainHead head{0, db::ChainStart()};
    made.record.id = db::NextId(s, db::RecordsTable(), doing);
    const db::Cells cells = db::RecordCells(made.record);
    ++head.number;
    head.hash = db::ChainHash(head.hash, "record", made.record.id, head.number, db::Digest(db::RecordsTable(), cells));
    QSqlQuery row(s.connection);
    EXPECT_TRUE(row.prepare(db::InsertStatement(db::RecordsTable())));
    db::BindRow(row, s, made.record.id, cells, head.number, head.hash);
    s.Exec(row, doing);
    made.record.voided = true;
    made.record.voidReason = made.voidReason;
    made.record.voidedBy = QStringLiteral("李四");
    made.record.voidedAt = QDateTime(QDate(2024, 3, 6), QTime(1, 2, 3), QTimeZone::utc());
    const db::Cells voidCells = db::VoidCells(made.voidReason, made.record.voidedBy, made.record.voidedAt);
    ++head.number;
    head.hash = db::ChainHash(head.hash, "void", made.record.id, head.number, db::Digest(db::VoidsTable(), voidCells));
    QSqlQuery voidRow(s.connection);
    EXPECT_TRUE(voidRow.prepare(db::InsertStatement(db::VoidsTable())));
    db::BindRow(voidRow, s, made.record.id, voidCells, head.number, head.hash);
    s.Exec(voidRow, doing);
    t.Commit();
  });
  EXPECT_EQ(db::SchemaVersionOf(s, 99), 3);
  EXPECT_FALSE(raw.Tables().contains(QStringLiteral("equipment")));
  return made;
}

TEST_P(EquipmentTest, AVersion3DatabaseIsMigratedKeepingItsRowsInTheShapeOfANewOne) {
  const Version3 old = MakeVersion3(location());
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
  const db::AuditResult audit = database->audit();
  EXPECT_TRUE(audit.intact) << audit.problem.toStdString();
  EXPECT_EQ(audit.entries, 2);
  const std::optional<record::VerificationRecord> kept = database->record(old.record.id);
  ASSERT_TRUE(kept.has_value());
  dbtest::ExpectSameRecord(*kept, old.record);
  const QList<db::StandardThermometer> standards = database->standards();
  ASSERT_EQ(standards.size(), 3);
  for (const db::StandardThermometer& s : standards) {
    EXPECT_EQ(s.grade, "");
    ASSERT_EQ(s.certificates.size(), 1);
    EXPECT_EQ(s.certificates.front().number, QStringLiteral("N-") + s.serial);
  }
  EXPECT_TRUE(standards[2].certificates.front().usedByRecord);

  // The new table and column take rows like those of a new database.
  database->setStandardGrade(standards[2].id, QStringLiteral("二等标准铂电阻温度计"));
  EquipmentItem bath = Item(QStringLiteral("bath"), QStringLiteral("水槽"), QStringLiteral("B-1"), QStringLiteral("C-1"), QDate(2027, 1, 1));
  bath.id = database->addEquipment(bath);
  ExpectSame(database->equipment().front(), bath);
  EXPECT_EQ(database->standards()[2].grade, "二等标准铂电阻温度计");

  // Every table of the migrated database has the shape of the same table in a new one.
  dbtest::Scratch fresh(GetParam());
  Database::open(fresh.location());
  dbtest::Raw migrated(location());
  dbtest::Raw created(fresh.location());
  EXPECT_EQ(migrated.Tables(), created.Tables());
  for (const db::Table* table : db::Tables()) {
    const QString name = QString::fromLatin1(table->name);
    SCOPED_TRACE(name.toStdString());
    const QStringList shape = Shape(created.session(), name);
    EXPECT_FALSE(shape.isEmpty());
    EXPECT_EQ(Shape(migrated.session(), name).join(QLatin1Char('\n')).toStdString(),
              shape.join(QLatin1Char('\n')).toStdString());
  }
}

INSTANTIATE_TEST_SUITE_P(db, EquipmentTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend>& p) { return dbtest::BackendName(p.param); });

}  // namespace
