// The verification station's tables, the same cases on SQLite and on PostgreSQL: a database of
// schema version 5 brought forward to the station's schema, the laboratory's instrument profiles,
// and sessions with their kept readings and records.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimeZone>
#include <memory>
#include <string>

#include "db/Chain.h"
#include "db/Records.h"
#include "db/Station.h"
#include "db/Tables.h"
#include "tests/support/Database.h"

using db::Backend;
using db::Database;
using db::DatabaseError;

namespace {

class StationTables : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::PostgreSQL && !dbtest::PostgresServer()) GTEST_SKIP() << dbtest::kNoServer;
    scratch_ = std::make_unique<dbtest::Scratch>(GetParam());
  }
  const db::Location& location() const { return scratch_->location(); }

  // Runs fn, which must throw DatabaseError; returns its message.
  template <typename Fn>
  static std::string Refusal(Fn fn) {
    try {
      fn();
    } catch (const DatabaseError& e) {
      return e.what();
    }
    ADD_FAILURE() << "no DatabaseError";
    return {};
  }

  static db::StationReadingRow Reading(qint64 number, double value) {
    db::StationReadingRow r;
    r.number = number;
    r.takenAt = QDateTime(QDate(2026, 5, 4), QTime(9, 30, 1, 250), QTimeZone::utc()).addMSecs(number * 1500);
    r.point = 1;
    r.channel = QStringLiteral("101");
    r.reading = static_cast<int>(number);
    r.role = QStringLiteral("thermometer");
    r.value = value;
    r.reply = QStringLiteral("+1.385010E+02");
    return r;
  }

  static int Count(const dbtest::Raw& raw, const char* table) {
    QSqlQuery q = raw.session().Run(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)), {},
                                    QStringLiteral("count"));
    return q.next() ? q.value(0).toInt() : -1;
  }

  std::unique_ptr<dbtest::Scratch> scratch_;
};

// Everything a schema is made of, table by table, as the backend describes it: each table's
// columns, indexes, triggers and (PostgreSQL) constraints, a table's columns in any order, as the
// code reads them by name (a column a migration added comes last, wherever the description has it).
QStringList Shape(const dbtest::Raw& raw) {
  QStringList shape;
  for (const db::Table* table : db::Tables()) {
    const QString name = QString::fromLatin1(table->name);
    for (const QString& part : dbtest::Shape(raw.session(), name)) shape << name + QLatin1Char(' ') + part;
  }
  return shape;
}

// A database as the version before the station's left it (a new one without the station's tables,
// at version 5) with a record in it is brought to the newest version: its schema is then that of a
// new database, and the record is still there as it was.
TEST_P(StationTables, ADatabaseWithoutTheStationsTablesMigratedHasTheNewShapeAndKeepsItsRows) {
  const record::VerificationRecord sample = dbtest::SampleRecord(3);
  qint64 id = 0;
  {
    const std::unique_ptr<Database> database = Database::open(location());
    id = db::SaveRecord(*database, sample);
  }
  {
    dbtest::Raw raw(location());
    dbtest::WithoutRowVersions(raw.session());
    for (const char* table : {"station_readings", "station_sessions", "instrument_profiles"})
      raw.Exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
    // What later versions added: the accepted outliers of version 8, the uncertainty budget's
    // inputs and the budget a record keeps of version 9, the laboratory's tables of version 12,
    // whether a document states U of version 13, a document's laboratory items and its prints of
    // version 14.
    const char* const added[] = {
        "records accepted_outliers",        "records uncertainty",          "records uncertainty_0",
        "records uncertainty_100",          "records uncertainty_t",        "records uncertainty_alpha",
        "certificates uncertainty",         "certificates coverage_factor", "equipment accuracy_reading_ppm",
        "equipment accuracy_range_ppm",     "equipment accuracy_ranges",    "equipment accuracy_ohms",
        "equipment uniformity",             "equipment stability",          "documents states_uncertainty",
        "documents laboratory_items",
        "documents trace_certificate",       "documents trace_calibrated",   "documents trace_due"};
    for (const char* column : added) {
      const QStringList parts = QString::fromLatin1(column).split(QLatin1Char(' '));
      raw.Exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(parts[0], parts[1]));
    }
    // And the chain's head row of version 10.
    raw.Exec(QStringLiteral("DROP TABLE chain_head"));
    for (const char* table :
         {"document_prints", "standard_set_members", "standard_sets", "signatories", "laboratory_settings"})
      raw.Exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
    raw.Exec(QStringLiteral("UPDATE vestrel_schema SET version = 5"));
    EXPECT_FALSE(raw.Tables().contains(QStringLiteral("station_sessions")));
  }
  {
    const std::unique_ptr<Database> database = Database::open(location());
    EXPECT_EQ(database->schemaVersion(), Database::currentSchemaVersion());
    std::optional<record::VerificationRecord> kept = db::ReadRecord(*database, id);
    ASSERT_TRUE(kept.has_value());
    record::VerificationRecord expected = sample;
    expected.id = id;
    dbtest::ExpectSameRecord(*kept, expected);
    EXPECT_TRUE(db::Audit(*database).intact);
    // The new tables work in the migrated database.
    const qint64 session = db::AddStationSession(*database, QStringLiteral("{}"), QStringLiteral("{}"), QStringLiteral("李"));
    db::AddStationReading(*database, session, Reading(1, 138.501));
    EXPECT_EQ(db::ReadStationReadings(*database, session).size(), 1);
  }
  dbtest::Scratch fresh(GetParam());
  Database::open(fresh.location());
  dbtest::Raw migrated(location());
  dbtest::Raw made(fresh.location());
  const QStringList migratedShape = Shape(migrated);
  ASSERT_FALSE(migratedShape.isEmpty());
  EXPECT_EQ(migratedShape, Shape(made));
}

TEST_P(StationTables, ProfilesAreKeptByNameAndReplaced) {
  const std::unique_ptr<Database> database = Database::open(location());
  EXPECT_TRUE(db::ReadInstrumentProfiles(*database).isEmpty());
  db::SaveInstrumentProfile(*database, QStringLiteral("lab-scanner"), QByteArray("{\"name\": \"lab-scanner\", \"v\": 1}\n"));
  db::SaveInstrumentProfile(*database, QStringLiteral("bridge 2"), QByteArray("{\"name\": \"bridge 2\"}"));
  db::SaveInstrumentProfile(*database, QStringLiteral("lab-scanner"), QByteArray("{\"name\": \"lab-scanner\", \"v\": 2}\n"));
  const QList<db::InstrumentProfileRow> profiles = db::ReadInstrumentProfiles(*database);
  ASSERT_EQ(profiles.size(), 2);
  EXPECT_EQ(profiles[0].name, QStringLiteral("bridge 2"));
  EXPECT_EQ(profiles[1].name, QStringLiteral("lab-scanner"));
  EXPECT_EQ(profiles[1].text, QByteArray("{\"name\": \"lab-scanner\", \"v\": 2}\n"));
  EXPECT_TRUE(profiles[1].savedAt.isValid());
  Refusal([&] { db::SaveInstrumentProfile(*database, QStringLiteral(" "), QByteArray("{}")); });
  Refusal([&] { db::SaveInstrumentProfile(*database, QStringLiteral("empty"), QByteArray()); });
  EXPECT_EQ(db::ReadInstrumentProfiles(*database).size(), 2);
}

// A session's readings are numbered without gaps and kept unchanged; its records are kept with its
// end in one step, once, and the session is closed then.
TEST_P(StationTables, SessionsKeepTheirReadingsInOrderAndTheirRecordsOnce) {
  const std::unique_ptr<Database> database = Database::open(location());
  const qint64 id = db::AddStationSession(*database, QStringLiteral("{\"plan\": 1}"), QStringLiteral("{\"settings\": 2}"),
                                                QStringLiteral("王芳"));
  const double values[] = {25.948600000000003, 138.50100000000001, 4.9406564584124654e-324};
  for (int i = 0; i < 3; ++i) db::AddStationReading(*database, id, Reading(i + 1, values[i]));
  EXPECT_NE(Refusal([&] { db::AddStationReading(*database, id, Reading(5, 1)); }).find("the next reading of the session is number 4"),
            std::string::npos);
  Refusal([&] { db::AddStationReading(*database, id, Reading(3, 1)); });
  Refusal([&] { db::AddStationReading(*database, id + 100, Reading(1, 1)); });

  const QList<db::StationReadingRow> readings = db::ReadStationReadings(*database, id);
  ASSERT_EQ(readings.size(), 3);
  for (int i = 0; i < 3; ++i) {
    const db::StationReadingRow expected = Reading(i + 1, values[i]);
    EXPECT_EQ(readings[i].number, expected.number);
    EXPECT_EQ(readings[i].takenAt, expected.takenAt);
    EXPECT_EQ(readings[i].point, expected.point);
    EXPECT_EQ(readings[i].channel, expected.channel);
    EXPECT_EQ(readings[i].reading, expected.reading);
    EXPECT_EQ(readings[i].role, expected.role);
    EXPECT_EQ(dbtest::Bits(readings[i].value), dbtest::Bits(values[i]));
    EXPECT_EQ(readings[i].reply, expected.reply);
  }

  db::SetStationSessionState(*database, id, QStringLiteral("paused"), QStringLiteral("tcp://127.0.0.1:5025, channel 3: no reply"));
  std::optional<db::StationSessionRow> row = db::ReadStationSession(*database, id);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->plan, QStringLiteral("{\"plan\": 1}"));
  EXPECT_EQ(row->settings, QStringLiteral("{\"settings\": 2}"));
  EXPECT_EQ(row->state, QStringLiteral("paused"));
  EXPECT_EQ(row->message, QStringLiteral("tcp://127.0.0.1:5025, channel 3: no reply"));
  EXPECT_EQ(row->operatorName, QStringLiteral("王芳"));
  EXPECT_FALSE(row->station.isNull());
  EXPECT_TRUE(row->startedAt.isValid());
  EXPECT_GE(row->updatedAt, row->startedAt);
  EXPECT_TRUE(row->records.isEmpty());
  Refusal([&] { db::SetStationSessionState(*database, id, QStringLiteral("kept"), {}); });
  EXPECT_FALSE(db::ReadStationSession(*database, id + 100).has_value());

  {
    // Readings are kept rows: never changed or deleted, whoever writes to the database.
    dbtest::Raw raw(location());
    QSqlQuery update(raw.session().connection);
    EXPECT_FALSE(update.exec(QStringLiteral("UPDATE station_readings SET value = 1")));
    QSqlQuery remove(raw.session().connection);
    EXPECT_FALSE(remove.exec(QStringLiteral("DELETE FROM station_readings")));
    EXPECT_EQ(Count(raw, "station_readings"), 3);
  }

  const qint64 other = db::AddStationSession(*database, QStringLiteral("{}"), QStringLiteral("{}"), QString());
  QList<db::StationSessionRow> open = db::ReadOpenStationSessions(*database);
  ASSERT_EQ(open.size(), 2);
  EXPECT_EQ(open[0].id, other) << "newest first";
  EXPECT_EQ(open[1].id, id);

  std::vector<db::PreparedRecord> records;
  records.emplace_back(dbtest::SampleRecord(1));
  records.emplace_back(dbtest::SampleRecord(2));
  const QList<qint64> ids = db::KeepStationRecords(*database, id, records);
  ASSERT_EQ(ids.size(), 2);
  row = db::ReadStationSession(*database, id);
  EXPECT_EQ(row->state, QStringLiteral("kept"));
  EXPECT_EQ(row->records, QStringLiteral("%1,%2").arg(ids[0]).arg(ids[1]));
  EXPECT_TRUE(db::ReadRecord(*database, ids[1]).has_value());

  // Closed: no second set of records, no more readings, no other state.
  const std::string again = Refusal([&] { db::KeepStationRecords(*database, id, records); });
  EXPECT_NE(again.find(QStringLiteral("numbers %1,%2").arg(ids[0]).arg(ids[1]).toStdString()), std::string::npos) << again;
  Refusal([&] { db::AddStationReading(*database, id, Reading(4, 1)); });
  Refusal([&] { db::SetStationSessionState(*database, id, QStringLiteral("running"), {}); });
  open = db::ReadOpenStationSessions(*database);
  ASSERT_EQ(open.size(), 1);
  EXPECT_EQ(open[0].id, other) << "a session whose records were kept is no longer open";
  dbtest::Raw raw(location());
  EXPECT_EQ(Count(raw, "records"), 2);
  EXPECT_EQ(Count(raw, "station_readings"), 3);
  EXPECT_TRUE(db::Audit(*database).intact);
}

INSTANTIATE_TEST_SUITE_P(db, StationTables, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend>& p) { return dbtest::BackendName(p.param); });

}  // namespace
