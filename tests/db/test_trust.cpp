// What an auditor relies on, on both backends: kept rows that no SQL changes, a chain that names the
// first row changed behind the program's back, a schema brought forward without losing or
// rewriting a row, a certificate that cannot change under a record, and opening to read only.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>
#include <map>
#include <set>
#include <string>

#include "db/Chain.h"
#include "db/Records.h"
#include "db/StandardEntries.h"
#include "db/Schema.h"
#include "db/Standards.h"
#include "db/Tables.h"
#include "tests/support/Database.h"

using db::Backend;
using db::Database;
using db::DatabaseError;
using record::VerificationRecord;

namespace db {
void PrintTo(Backend backend, std::ostream* out);
}  // namespace db

namespace {

class TrustTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::PostgreSQL && !dbtest::PostgresServer())
      GTEST_SKIP() << dbtest::kNoServer;
    scratch_ = std::make_unique<dbtest::Scratch>(GetParam());
  }
  bool sqlite() const { return GetParam() == Backend::SQLite; }
  const db::Location& location() const { return scratch_->location(); }
  std::unique_ptr<Database> Open(db::Access access = db::Access::ReadWrite) const {
    db::OpenOptions options;
    options.access = access;
    return Database::open(location(), options);
  }
  template <typename Fn>
  static std::string Refusal(Fn fn) {
    try {
      fn();
    } catch (const DatabaseError& error) {
      return error.what();
    }
    ADD_FAILURE() << "no DatabaseError";
    return {};
  }

  std::unique_ptr<dbtest::Scratch> scratch_;
};

// Every statement of a table of cases that must fail, on a raw connection outside the program.
void ExpectAllRefused(const dbtest::Raw& raw, const std::vector<std::string>& statements) {
  for (const std::string& sql : statements) {
    QSqlQuery query(raw.session().connection);
    EXPECT_FALSE(query.exec(QString::fromStdString(sql))) << "went through: " << sql;
  }
}

// A kept record, its void and the certificate it used stay exactly as they were whatever SQL is
// typed against the tables: UPDATE, DELETE, SQLite's REPLACE forms and UPSERT, PostgreSQL's TRUNCATE
// and its UPSERT.
TEST_P(TrustTest, KeptRowsAndUsedCertificatesResistEveryStatement) {
  const auto database = Open();
  const db::Certificate certificate = *db::ReadStandards(*database).front().inForce();
  const VerificationRecord kept =
      dbtest::WithCertificate(dbtest::SampleRecord(1), certificate);
  const qint64 id = db::SaveRecord(*database, kept);
  const qint64 other = db::SaveRecord(*database, dbtest::SampleRecord(2));
  db::VoidRecord(*database, other, QStringLiteral("读数抄错"), QStringLiteral("李娜"));
  const VerificationRecord before = *db::ReadRecord(*database, id);
  const VerificationRecord voidBefore = *db::ReadRecord(*database, other);

  const std::string record = std::to_string(id);
  const std::string certificateId = std::to_string(certificate.id);
  std::vector<std::string> statements = {
      "UPDATE records SET serial = 'changed' WHERE id = " + record,
      "DELETE FROM records WHERE id = " + record,
      "UPDATE voids SET reason = 'changed'",
      "DELETE FROM voids",
      "UPDATE certificates SET rtp = 99 WHERE id = " + certificateId,
      "DELETE FROM certificates WHERE id = " + certificateId,
      "INSERT INTO records SELECT * FROM records WHERE id = " + record +
          " ON CONFLICT (id) DO UPDATE SET serial = 'changed'",
      "INSERT INTO voids SELECT * FROM voids WHERE true ON CONFLICT (record_id) DO UPDATE SET reason = 'x'",
  };
  if (sqlite()) {
    for (const std::string& table : {std::string("records"), std::string("voids")}) {
      statements.push_back("INSERT OR REPLACE INTO " + table + " SELECT * FROM " + table);
      statements.push_back("REPLACE INTO " + table + " SELECT * FROM " + table);
    }
    statements.push_back("UPDATE OR REPLACE records SET id = " + std::to_string(other) +
                         " WHERE id = " + record);
    statements.push_back("INSERT OR REPLACE INTO certificates SELECT * FROM certificates WHERE id = " +
                         certificateId);
    statements.push_back("REPLACE INTO certificates SELECT * FROM certificates WHERE id = " +
                         certificateId);
  } else {
    statements.push_back("TRUNCATE records CASCADE");
    statements.push_back("TRUNCATE voids");
    statements.push_back("TRUNCATE certificates CASCADE");
    statements.push_back("TRUNCATE records, voids, certificates, standards");
  }
  {
    dbtest::Raw raw(location());
    // A hand-typed session of SQLite has no foreign keys and no recursive triggers switched on.
    ExpectAllRefused(raw, statements);
  }
  dbtest::ExpectSameRecord(*db::ReadRecord(*database, id), before);
  dbtest::ExpectSameRecord(*db::ReadRecord(*database, other), voidBefore);
  const db::Certificate after = *db::ReadStandards(*database).front().inForce();
  EXPECT_EQ(dbtest::Bits(after.rtp), dbtest::Bits(certificate.rtp));
  EXPECT_TRUE(after.usedByRecord);
  EXPECT_TRUE(db::Audit(*database).intact) << db::Audit(*database).problem.toStdString();

  // A certificate no record uses may still be corrected, by the program or by hand.
  db::Certificate unused = certificate;
  unused.rtp = 25.5;
  const qint64 standard = db::AddStandard(*database, QStringLiteral("U-9"), unused);
  dbtest::Raw raw(location());
  raw.Exec(QStringLiteral("UPDATE certificates SET note = 'checked' WHERE standard_id = %1").arg(standard));
}

// A record whose stored bytes were changed with the triggers out of the way, and a record removed
// from the middle of the chain: the audit names the first entry that does not match.
TEST_P(TrustTest, AuditNamesTheFirstEntryChangedOrMissing) {
  const auto database = Open();
  QList<qint64> ids;
  for (int n = 1; n <= 5; ++n) ids << db::SaveRecord(*database, dbtest::SampleRecord(n));
  db::VoidRecord(*database, ids[1], QStringLiteral("重复"), QStringLiteral("王工"));
  db::AuditResult result = db::Audit(*database);
  ASSERT_TRUE(result.intact) << result.problem.toStdString();
  EXPECT_EQ(result.entries, 6 + dbtest::RowVersions(location()));
  EXPECT_FALSE(result.stopped);
  // Asked to stop (the records page closing while it checks a long chain): it ends at once and
  // says it did not finish.
  const std::atomic<bool> stop{true};
  const db::AuditResult stopped = db::Audit(*database, &stop);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(stopped.entries, 0);

  {
    dbtest::Raw raw(location());
    db::DropTriggers(raw.session(), QStringLiteral("tamper"));
    raw.Exec(QStringLiteral("UPDATE records SET serial = 'PT-000003' || '' WHERE id = %1").arg(ids[2]));
  }
  result = db::Audit(*database);
  EXPECT_TRUE(result.intact) << "a write of the same value changes nothing: "
                             << result.problem.toStdString();
  {
    // One byte of the fourth record's serial, and nothing else.
    dbtest::Raw raw(location());
    raw.Exec(QStringLiteral("UPDATE records SET serial = 'PT-000005' WHERE id = %1").arg(ids[3]));
  }
  result = db::Audit(*database);
  EXPECT_FALSE(result.intact);
  EXPECT_NE(result.problem.indexOf(QStringLiteral("record %1 ").arg(ids[3])), -1)
      << result.problem.toStdString();
  EXPECT_EQ(result.kind, QStringLiteral("record"));
  EXPECT_EQ(result.id, ids[3]);

  // The voided reason changed instead: the void is named.
  {
    dbtest::Raw raw(location());
    raw.Exec(QStringLiteral("UPDATE records SET serial = 'PT-000004' WHERE id = %1").arg(ids[3]));
    raw.Exec(QStringLiteral("UPDATE voids SET reason = '重复了' WHERE record_id = %1").arg(ids[1]));
  }
  result = db::Audit(*database);
  EXPECT_FALSE(result.intact);
  EXPECT_NE(result.problem.indexOf(QStringLiteral("void %1 ").arg(ids[1])), -1)
      << result.problem.toStdString();
  EXPECT_EQ(result.kind, QStringLiteral("void"));
  EXPECT_EQ(result.id, ids[1]);

  // A record removed: the chain breaks before the one after it.
  {
    dbtest::Raw raw(location());
    raw.Exec(QStringLiteral("UPDATE voids SET reason = '重复' WHERE record_id = %1").arg(ids[1]));
    ASSERT_TRUE(db::Audit(*database).intact);
    raw.Exec(QStringLiteral("DELETE FROM records WHERE id = %1").arg(ids[4]));
    raw.Exec(QStringLiteral("DELETE FROM records WHERE id = %1").arg(ids[2]));
  }
  result = db::Audit(*database);
  EXPECT_FALSE(result.intact);
  EXPECT_NE(result.problem.indexOf(QStringLiteral("missing")), -1) << result.problem.toStdString();
  EXPECT_NE(result.problem.indexOf(QStringLiteral("record %1").arg(ids[3])), -1)
      << result.problem.toStdString();
}

// The columns of every table as the database describes them.
std::map<std::string, std::set<std::string>> Shape(const dbtest::Raw& raw, Backend backend) {
  std::map<std::string, std::set<std::string>> shape;
  for (const db::Table* table : db::Tables()) {
    const QString name = QString::fromLatin1(table->name);
    QSqlQuery q(raw.session().connection);
    if (backend == Backend::SQLite) {
      EXPECT_TRUE(q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(name)));
      while (q.next())
        shape[table->name].insert(QStringLiteral("%1 %2 notnull=%3 default=%4 key=%5")
                                      .arg(q.value(1).toString(), q.value(2).toString(),
                                           q.value(3).toString(), q.value(4).toString(),
                                           q.value(5).toString())
                                      .toStdString());
    } else {
      EXPECT_TRUE(q.exec(QStringLiteral("SELECT column_name, data_type, is_nullable, "
                                        "column_default, is_identity FROM information_schema.columns "
                                        "WHERE table_name = '%1' AND table_schema = current_schema()")
                             .arg(name)));
      while (q.next())
        shape[table->name].insert(QStringLiteral("%1 %2 null=%3 default=%4 identity=%5")
                                      .arg(q.value(0).toString(), q.value(1).toString(),
                                           q.value(2).toString(), q.value(3).toString(),
                                           q.value(4).toString())
                                      .toStdString());
    }
  }
  QSqlQuery q(raw.session().connection);
  EXPECT_TRUE(q.exec(backend == Backend::SQLite
                         ? QStringLiteral("SELECT type || ' ' || name FROM sqlite_master "
                                          "WHERE type IN ('index', 'trigger') AND name NOT LIKE 'sqlite_%'")
                         : QStringLiteral("SELECT 'index ' || indexname FROM pg_indexes WHERE "
                                          "schemaname = current_schema() UNION ALL SELECT 'trigger ' || "
                                          "tgname FROM pg_trigger WHERE NOT tgisinternal")));
  while (q.next()) shape["objects"].insert(q.value(0).toString().toStdString());
  return shape;
}

// A database of the first schema, as the first program left it, with records and a void: opening it
// brings it to the program's schema in one step, every record as it was, the existing records and
// voids chained in the order they were kept, and a shape equal to a new database's.
TEST_P(TrustTest, VersionOneDatabaseIsBroughtForwardKeepingEveryRow) {
  if (sqlite()) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(location().file).path()));
  }
  const QDateTime first(QDate(2023, 5, 1), QTime(9, 0), Qt::UTC);
  {
    dbtest::Raw raw(location());
    for (const QString& statement : db::VersionOneStatements(GetParam())) raw.Exec(statement);
    raw.Exec(QStringLiteral("INSERT INTO vestrel_schema (version) VALUES (1)"));
    if (sqlite()) {
      raw.Exec(QStringLiteral("PRAGMA application_id = %1").arg(db::kSqliteApplicationId));
    }
    raw.Exec(QStringLiteral("INSERT INTO standards (serial, retired, created_at) VALUES "
                            "('7056', 0, '2023-01-01T00:00:00.000Z')"));
    const QString insert = QStringLiteral(
        "INSERT INTO records (id, saved_at, station, operator_name, serial, maker, model, sensor, "
        "accuracy_class, ambient, humidity, note, standard_serial, certificate_number, a8, b8, rtp, "
        "w100, measured_rtp_used, fields, overall_verdict, program_version) VALUES "
        "(?, ?, 'st', 'op', ?, '', '', 'Pt100', 'A', '', '', '', '7056', '', ?, ?, ?, ?, 0, "
        "'{\"Edit1\":\"100.0\"}', '合格', '2.0')");
    // Kept out of id order: the chain follows the saved times.
    const int order[] = {3, 1, 2};
    for (int i = 0; i < 3; ++i)
      raw.session().Run(insert,
                        {order[i], db::UtcText(first.addSecs(order[i] * 3600)),
                         QStringLiteral("OLD-%1").arg(order[i]), raw.session().Real(-2.413E-4),
                         raw.session().Real(-2.8E-5), raw.session().Real(25.9476),
                         raw.session().Real(1.39267)},
                        QStringLiteral("fill version 1"));
    raw.session().Run(QStringLiteral("INSERT INTO voids (record_id, reason, voided_by, voided_at) "
                                     "VALUES (1, 'wrong', 'boss', ?)"),
                      {db::UtcText(first.addSecs(90 * 60))}, QStringLiteral("fill version 1"));
  }
  {
    const auto database = Open();
    EXPECT_EQ(database->schemaVersion(), Database::currentSchemaVersion());
    for (int id = 1; id <= 3; ++id) {
      const std::optional<VerificationRecord> r = db::ReadRecord(*database, id);
      ASSERT_TRUE(r);
      EXPECT_EQ(r->serial, QStringLiteral("OLD-%1").arg(id));
      EXPECT_EQ(r->savedAt, first.addSecs(id * 3600));
      EXPECT_EQ(r->fields.value(QStringLiteral("Edit1")), QStringLiteral("100.0"));
      EXPECT_EQ(r->client, QString());
    }
    EXPECT_TRUE(db::ReadRecord(*database, 1)->voided);
    const db::AuditResult audit = db::Audit(*database);
    EXPECT_TRUE(audit.intact) << audit.problem.toStdString();
    EXPECT_EQ(audit.entries, 4 + dbtest::RowVersions(location()));
    // record 1 (09:00 + 1 h), the void (10:30), record 2, record 3.
    dbtest::Raw raw(location());
    QSqlQuery q = raw.session().Run(
        QStringLiteral("SELECT chain_no FROM records ORDER BY id"), {}, QStringLiteral("read"));
    QList<qint64> numbers;
    while (q.next()) numbers << q.value(0).toLongLong();
    EXPECT_EQ(numbers, (QList<qint64>{1, 3, 4}));
    // The triggers came back: the migrated rows are kept rows.
    ExpectAllRefused(raw, {"UPDATE records SET serial = 'x'", "DELETE FROM voids"});
    const auto migrated = Shape(raw, GetParam());
    dbtest::Scratch fresh(GetParam());
    Database::open(fresh.location());
    dbtest::Raw freshRaw(fresh.location());
    EXPECT_EQ(migrated, Shape(freshRaw, GetParam()));
  }
}

// The certificate a run loaded was corrected before the record reached the database: the save is
// refused in its own transaction, nothing is kept, and once the run uses the corrected certificate
// the record is kept.
TEST_P(TrustTest, CertificateChangedAfterTheRunLoadedItIsRefused) {
  const auto station = Open();
  db::Certificate values = *db::ReadStandards(*station).front().inForce();
  values.number = QStringLiteral("C-1");
  values.due = QDate(2030, 1, 1);
  const qint64 standard = db::AddStandard(*station, QStringLiteral("S-7"), values);
  const std::vector<verification::StandardEntry> loaded = db::StandardEntries(*station, ".");
  const verification::StandardEntry& entry = loaded.back();
  ASSERT_EQ(entry.serial, "S-7");

  VerificationRecord r = dbtest::SampleRecord(3);
  r.measuredRtpUsed = false;
  r.standardSerial = QStringLiteral("S-7");
  r.certificateId = entry.certificateId;
  r.certificateNumber = QString::fromStdString(entry.certificateNumber);
  r.certificateDue = QDate::fromString(QString::fromStdString(entry.dueDate), Qt::ISODate);
  r.a8 = entry.certificate.a8;
  r.b8 = entry.certificate.b8;
  r.rtp = entry.certificate.Rtp;
  r.w100 = entry.certificate.W100;

  // Another station corrects the (still unused) certificate meanwhile.
  {
    const auto other = Open();
    db::Certificate corrected = db::ReadStandards(*other).back().certificates.back();
    corrected.rtp = 25.9501;
    db::UpdateCertificate(*other, corrected);
  }
  const std::string message = Refusal([&] { db::SaveRecord(*station, r); });
  EXPECT_NE(message.find("changed after the run loaded it"), std::string::npos) << message;
  EXPECT_NE(message.find("S-7"), std::string::npos) << message;
  EXPECT_EQ(db::Audit(*station).entries, dbtest::RowVersions(location()));

  // By hand, a record whose values differ from its certificate is refused by the database itself.
  {
    dbtest::Raw raw(location());
    QSqlQuery q(raw.session().connection);
    EXPECT_FALSE(q.exec(QStringLiteral(
        "INSERT INTO records (saved_at, station, operator_name, serial, maker, model, sensor, "
        "accuracy_class, ambient, humidity, note, standard_serial, certificate_id, "
        "certificate_number, certificate_due, a8, b8, rtp, w100, measured_rtp_used, fields, "
        "overall_verdict, program_version, chain_no, chain_hash) SELECT '2024-01-01T00:00:00.000Z', "
        "'', '', 'X', '', '', '', '', '', '', '', 'S-7', id, number, due, a8, b8, rtp + 1, w100, 0, "
        "'{}', '', '', 99, '' FROM certificates WHERE standard_id = %1")
                            .arg(standard)));
  }
  r.rtp = 25.9501;
  EXPECT_GT(db::SaveRecord(*station, r), 0);
  EXPECT_TRUE(db::Audit(*station).intact);
}

// A text with a NUL byte is refused whole on both backends (PostgreSQL could not store it, a driver
// could cut it), and the message shows the byte as \0.
TEST_P(TrustTest, NulByteIsRefusedAndShown) {
  const auto database = Open();
  VerificationRecord r = dbtest::SampleRecord(4);
  r.serial = QStringLiteral("PT-") + QChar(0) + QStringLiteral("-tail");
  const std::string message = Refusal([&] { db::SaveRecord(*database, r); });
  EXPECT_NE(message.find("PT-\\0-tail"), std::string::npos) << message;
  EXPECT_EQ(db::Audit(*database).entries, dbtest::RowVersions(location()));
  r.serial = QStringLiteral("PT-4");
  EXPECT_GT(db::SaveRecord(*database, r), 0);
}

// Opened to read only, the database is read and never written; a database that does not exist is
// not made, and an older schema is refused with a message saying how to bring it forward.
TEST_P(TrustTest, ReadOnlyOpeningWritesNothing) {
  if (sqlite()) {
    const std::string missing = Refusal([&] { Open(db::Access::ReadOnly); });
    EXPECT_NE(missing.find("does not exist"), std::string::npos) << missing;
    EXPECT_NE(missing.find(location().file.toStdString()), std::string::npos) << missing;
    EXPECT_FALSE(QFileInfo::exists(location().file));
  }
  db::SaveRecord(*Open(), dbtest::SampleRecord(1));
  const QByteArray before = sqlite() ? dbtest::FileBytes(location().file) : QByteArray();
  {
    const auto reader = Open(db::Access::ReadOnly);
    EXPECT_EQ(db::ReadStandards(*reader).size(), 2);
    EXPECT_TRUE(db::ReadRecord(*reader, 1));
    EXPECT_TRUE(db::Audit(*reader).intact);
    const std::string message = Refusal([&] { db::SaveRecord(*reader, dbtest::SampleRecord(2)); });
    EXPECT_FALSE(message.empty());
  }
  EXPECT_EQ(db::Audit(*Open()).entries, 1 + dbtest::RowVersions(location()));
  if (sqlite()) {
    EXPECT_EQ(dbtest::FileBytes(location().file), before);
  }

  // An older schema: refused, nothing changed.
  {
    dbtest::Raw raw(location());
    raw.Exec(QStringLiteral("UPDATE vestrel_schema SET version = 1"));
  }
  const QByteArray older = sqlite() ? dbtest::FileBytes(location().file) : QByteArray();
  const std::string message = Refusal([&] { Open(db::Access::ReadOnly); });
  EXPECT_NE(message.find("older"), std::string::npos) << message;
  EXPECT_NE(message.find("--save"), std::string::npos) << message;
  if (sqlite()) {
    EXPECT_EQ(dbtest::FileBytes(location().file), older);
  }
}

INSTANTIATE_TEST_SUITE_P(db, TrustTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend>& p) {
                           return dbtest::BackendName(p.param);
                         });

// An SQLite file with no table yet, but marked by another application (its application id) or
// carrying a user version we never write: not ours, refused, left byte for byte.
TEST(TrustSqlite, ForeignHeaderOfAnEmptyFileIsRefused) {
  for (const char* pragma : {"PRAGMA application_id = 1234", "PRAGMA user_version = 7"}) {
    SCOPED_TRACE(pragma);
    dbtest::Scratch scratch(Backend::SQLite);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(scratch.location().file).path()));
    {
      dbtest::Raw raw(scratch.location());
      raw.Exec(QString::fromLatin1(pragma));
    }
    const QByteArray before = dbtest::FileBytes(scratch.location().file);
    ASSERT_FALSE(before.isEmpty());
    try {
      Database::open(scratch.location());
      ADD_FAILURE() << "opened";
    } catch (const DatabaseError& error) {
      EXPECT_NE(std::string(error.what()).find("not a Vestrel database"), std::string::npos) << error.what();
    }
    EXPECT_EQ(dbtest::FileBytes(scratch.location().file), before);
  }
}

}  // namespace
