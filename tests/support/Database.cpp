#include "tests/support/Database.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QTimeZone>
#include <algorithm>
#include <atomic>
#include <utility>

#include "db/Chain.h"
#include "db/RowCodec.h"
#include "db/Schema.h"
#include "db/Standards.h"
#include "db/Tables.h"
#include "db/internal/Chaining.h"
#include "db/internal/StoredRows.h"

namespace dbtest {
namespace {

QString UniqueName(const char* what) {
  static std::atomic<int> counter{0};
  return QStringLiteral("%1_%2_%3")
      .arg(QLatin1String(what))
      .arg(QCoreApplication::applicationPid())
      .arg(++counter);
}

void OpenPostgres(QSqlDatabase& connection, const db::Location& location) {
  connection.setHostName(location.host);
  if (location.port != 0) connection.setPort(location.port);
  connection.setUserName(location.user);
  connection.setDatabaseName(location.databaseName);
}

}  // namespace

std::optional<db::Location> PostgresServer() {
  const QString text = qEnvironmentVariable("VESTREL_TEST_POSTGRES");
  if (text.isEmpty()) return std::nullopt;
  return db::ParseLocation(text);
}

std::string BackendName(db::Backend backend) {
  return backend == db::Backend::SQLite ? "SQLite" : "PostgreSQL";
}

Scratch::Scratch(db::Backend backend) : backend_(backend) {
  if (backend == db::Backend::SQLite) {
    location_ = db::ParseLocation(folder_.filePath(QStringLiteral("lab/vestrel.sqlite")));
    return;
  }
  const std::optional<db::Location> server = PostgresServer();
  if (!server) throw std::runtime_error(kNoServer);
  location_ = *server;
  location_.databaseName = UniqueName("vestrel_test");
  server_connection_ = UniqueName("server");
  QSqlDatabase connection = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), server_connection_);
  OpenPostgres(connection, *server);
  if (!connection.open())
    throw std::runtime_error("cannot reach the test server: " +
                             connection.lastError().text().toStdString());
  // The name is made here, not typed by anyone.
  QSqlQuery create(connection);
  if (!create.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(location_.databaseName)))
    throw std::runtime_error("cannot create a test database: " +
                             create.lastError().text().toStdString());
}

Scratch::~Scratch() {
  if (server_connection_.isEmpty()) return;
  {
    QSqlDatabase connection = QSqlDatabase::database(server_connection_);
    QSqlQuery drop(connection);
    if (!drop.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)")
                       .arg(location_.databaseName)))
      ADD_FAILURE() << "cannot drop the test database: " << drop.lastError().text().toStdString();
    connection.close();
  }
  QSqlDatabase::removeDatabase(server_connection_);
}

Raw::Raw(const db::Location& location) : name_(UniqueName("raw")) {
  const bool sqlite = location.kind == db::Location::Kind::SQLite;
  QSqlDatabase connection = QSqlDatabase::addDatabase(
      sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name_);
  if (sqlite) {
    connection.setDatabaseName(location.file);
    connection.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
  } else {
    OpenPostgres(connection, location);
  }
  if (!connection.open())
    ADD_FAILURE() << "raw connection: " << connection.lastError().text().toStdString();
  session_ = db::Session{connection, sqlite ? db::Backend::SQLite : db::Backend::PostgreSQL,
                         db::PlaceOf(location)};
}

Raw::~Raw() {
  session_.connection.close();
  session_.connection = QSqlDatabase();
  QSqlDatabase::removeDatabase(name_);
}

void Raw::Exec(const QString& sql) const {
  QSqlQuery query(session_.connection);
  EXPECT_TRUE(query.exec(sql)) << sql.toStdString() << ": "
                               << query.lastError().text().toStdString();
}

QStringList Raw::Tables() const {
  QStringList tables = session_.connection.tables();
  tables.sort();
  return tables;
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot read " << path.toStdString();
    return {};
  }
  return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

db::Document NoticeDraft(qint64 recordId, const QDate& issuedOn) {
  return DocumentDraft(recordId, db::kNoticeKind, issuedOn);
}

db::StationReadingRow SampleReading() {
  db::StationReadingRow reading;
  reading.number = 1;
  reading.takenAt = QDateTime::currentDateTimeUtc();
  reading.channel = QStringLiteral("3");
  reading.reading = 1;
  reading.role = QStringLiteral("thermometer");
  reading.value = 100.0123;
  reading.reply = QStringLiteral("+1.000123E+02");
  return reading;
}

record::VerificationRecord SampleRecord(int n) {
  record::VerificationRecord r;
  r.savedAt =
      QDateTime(QDate(2024, 3, 5), QTime(13, 14, 15, 678), QTimeZone(8 * 3600)).addSecs(n * 61);
  r.station = QStringLiteral("检定台-%1").arg(n % 3);
  r.operatorName = QStringLiteral("张伟");
  r.serial = QStringLiteral("PT-%1").arg(n, 6, 10, QLatin1Char('0'));
  r.maker = QStringLiteral("上海自动化仪表三厂");
  r.model = QStringLiteral("WZP-231");
  r.sensor = QStringLiteral("Pt100");
  r.accuracyClass = QStringLiteral("A");
  r.ambient = QStringLiteral("20.5");
  r.humidity = QStringLiteral("55");
  r.note = QStringLiteral("复检\n第二行");
  r.standardSerial = QStringLiteral("7056");
  r.certificateId = 0;
  r.certificateNumber = QStringLiteral("JZ-2024-0117");
  r.certificateDue = QDate(2025, 6, 30);
  r.a8 = -2.413E-4;
  r.b8 = -2.8E-5;
  r.rtp = 25.947612345678901;
  r.w100 = 1.39267;
  r.measuredRtpUsed = true;
  for (int i = 1; i <= 109; ++i)
    r.fields.insert(QStringLiteral("Edit%1").arg(i), QString::number(100.0 + i / 7.0, 'f', 4));
  r.fields[QStringLiteral("ComboBox1")] = QStringLiteral("Pt100");
  r.fields[QStringLiteral("ComboBox2")] = QStringLiteral("A");
  r.fields[QStringLiteral("ComboBox3")] = QStringLiteral("7056");
  r.fields[QStringLiteral("CheckBox1")] = QStringLiteral("1");
  r.fields[QStringLiteral("Edit20")] = QStringLiteral("合格");
  r.fields[QStringLiteral("Edit21")] = QStringLiteral("不合格");
  r.fields[QStringLiteral("Edit40")] = QString();
  r.overallVerdict = QStringLiteral("不合格");
  r.programVersion = QStringLiteral("2.1");
  r.client = QStringLiteral("华东计量客户 %1 有限公司").arg(n);
  r.clientAddress = QStringLiteral("上海市徐汇区 \"漕溪路\" 1 号");
  r.verificationDate = QDate(2024, 3, 4);
  r.place = QStringLiteral("本所二楼温度室");
  r.verificationKind = QStringLiteral("subsequent");
  r.elementType = QStringLiteral("film");
  r.wiring = QStringLiteral("three-wire");
  r.appearance = QStringLiteral("合格");
  r.appearanceRemark = QStringLiteral("护套轻微划痕");
  r.insulation = QStringLiteral("250");
  r.insulationLimit = QStringLiteral("100");
  r.insulationVerdict = QStringLiteral("合格");
  r.checker = QStringLiteral("李娜");
  r.standardGrade = QStringLiteral("二等标准铂电阻温度计");
  r.standardExpired = n % 2 == 1;
  r.equipment = {{QStringLiteral("bath"), QStringLiteral("恒温油槽"), QStringLiteral("RTS-300"),
                  QStringLiteral("B-17"), QStringLiteral("JZ-2023-88"), QDate(2025, 1, 31), true},
                 {QStringLiteral("bridge"), QStringLiteral("测温电桥"), QStringLiteral("F-700"),
                  QStringLiteral("{\"x\":1}"), QString(), QDate(), false}};
  r.warnings = QStringLiteral("W100 1.3931 lies outside 1.3925 ± 0.0005\nsecond warning");
  r.rawReadings = QStringLiteral("[{\"channel\":\"3\",\"value\":\"100.0123\"}]");
  return r;
}

record::VerificationRecord IssuableRecord(int n, bool passed) {
  record::VerificationRecord r = SampleRecord(n);
  for (const char* verdict : {"Edit17", "Edit18", "Edit29", "Edit30", "Edit31", "Edit34"})
    r.fields[QString::fromLatin1(verdict)] = QStringLiteral("合格");
  if (!passed) r.fields[QStringLiteral("Edit31")] = QStringLiteral("不合格");
  r.overallVerdict = passed ? QStringLiteral("合格") : QStringLiteral("不合格");
  r.standardExpired = false;
  r.equipment[1].serial = QStringLiteral("E-2");
  r.equipment[1].certificateNumber = QStringLiteral("JZ-2023-07");
  r.equipment[1].due = QDate(2025, 1, 31);
  r.equipment[1].inForce = true;
  return r;
}

record::VerificationRecord WithCertificate(record::VerificationRecord r, const db::Certificate& c) {
  r.certificateId = c.id;
  r.certificateNumber = c.number;
  r.certificateDue = c.due;
  r.a8 = c.a8;
  r.b8 = c.b8;
  r.w100 = c.w100;
  if (!r.measuredRtpUsed) r.rtp = c.rtp;
  return r;
}

void ExpectSameRecord(const record::VerificationRecord& a, const record::VerificationRecord& e) {
  EXPECT_EQ(a.id, e.id);
  EXPECT_EQ(a.savedAt, e.savedAt);
  EXPECT_EQ(a.savedAt.timeZone(), QTimeZone::utc());
  EXPECT_EQ(a.station, e.station);
  EXPECT_EQ(a.operatorName, e.operatorName);
  EXPECT_EQ(a.serial, e.serial);
  EXPECT_EQ(a.maker, e.maker);
  EXPECT_EQ(a.model, e.model);
  EXPECT_EQ(a.sensor, e.sensor);
  EXPECT_EQ(a.accuracyClass, e.accuracyClass);
  EXPECT_EQ(a.ambient, e.ambient);
  EXPECT_EQ(a.humidity, e.humidity);
  EXPECT_EQ(a.note, e.note);
  EXPECT_EQ(a.standardSerial, e.standardSerial);
  EXPECT_EQ(a.certificateId, e.certificateId);
  EXPECT_EQ(a.certificateNumber, e.certificateNumber);
  EXPECT_EQ(a.certificateDue, e.certificateDue);
  EXPECT_EQ(Bits(a.a8), Bits(e.a8));
  EXPECT_EQ(Bits(a.b8), Bits(e.b8));
  EXPECT_EQ(Bits(a.rtp), Bits(e.rtp));
  EXPECT_EQ(Bits(a.w100), Bits(e.w100));
  EXPECT_EQ(a.measuredRtpUsed, e.measuredRtpUsed);
  EXPECT_EQ(a.fields, e.fields);
  EXPECT_EQ(a.overallVerdict, e.overallVerdict);
  EXPECT_EQ(a.programVersion, e.programVersion);
  EXPECT_EQ(a.client, e.client);
  EXPECT_EQ(a.clientAddress, e.clientAddress);
  EXPECT_EQ(a.verificationDate, e.verificationDate);
  EXPECT_EQ(a.place, e.place);
  EXPECT_EQ(a.verificationKind, e.verificationKind);
  EXPECT_EQ(a.elementType, e.elementType);
  EXPECT_EQ(a.wiring, e.wiring);
  EXPECT_EQ(a.appearance, e.appearance);
  EXPECT_EQ(a.appearanceRemark, e.appearanceRemark);
  EXPECT_EQ(a.insulation, e.insulation);
  EXPECT_EQ(a.insulationLimit, e.insulationLimit);
  EXPECT_EQ(a.insulationVerdict, e.insulationVerdict);
  EXPECT_EQ(a.checker, e.checker);
  EXPECT_EQ(a.standardGrade, e.standardGrade);
  EXPECT_EQ(a.standardExpired, e.standardExpired);
  EXPECT_TRUE(a.equipment == e.equipment);
  EXPECT_EQ(a.warnings, e.warnings);
  EXPECT_EQ(a.rawReadings, e.rawReadings);
  EXPECT_EQ(a.acceptedOutliers, e.acceptedOutliers);
  EXPECT_EQ(a.uncertainty, e.uncertainty);
  EXPECT_TRUE(a.pointUncertainty == e.pointUncertainty);
  EXPECT_EQ(a.alphaUncertainty, e.alphaUncertainty);
  EXPECT_EQ(a.voided, e.voided);
  EXPECT_EQ(a.voidReason, e.voidReason);
  EXPECT_EQ(a.voidedBy, e.voidedBy);
  EXPECT_EQ(a.voidedAt, e.voidedAt);
}

// The shape of a table as the backend describes it: each column's name, type, whether it may be
// NULL and its default; its indexes, triggers and (PostgreSQL) constraints; sorted, since the code
// reads columns by name (a column added by a migration comes last, wherever the description has
// it).
QStringList Shape(const db::Session& s, const QString& table) {
  QStringList shape;
  const QString doing = QStringLiteral("read the shape");
  if (s.backend == db::Backend::SQLite) {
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

record::VerificationRecord MakeOlderDatabase(const db::Location& location, int version) {
  struct {
    record::VerificationRecord record;
    QString voidReason = QStringLiteral("送检单位填错");
  } made;
  if (location.kind == db::Location::Kind::SQLite) {
    EXPECT_TRUE(QDir().mkpath(QFileInfo(location.file).path()));
  }
  dbtest::Raw raw(location);
  const db::Session& s = raw.session();
  const QString doing = QStringLiteral("make a database of an older version");
  const auto insert = [&](const QString& sql, const std::vector<db::NamedValue>& values) {
    return s.Insert(sql, values, doing);
  };
  s.Retrying([&] {
    db::Transaction t(s, doing);
    for (const QString& statement : db::VersionOneStatements(s.backend)) s.RunPlain(statement, doing);
    const QString now = QStringLiteral("2024-01-02T03:04:05.000Z");
    qint64 certificate = 0;
    for (const char* serial : {"7056", "900511", "S-3"}) {
      const qint64 standard =
          insert(QStringLiteral("INSERT INTO standards (serial, retired, created_at) "
                                "VALUES (:serial, :retired, :created_at)"),
                 {{"serial", QString::fromLatin1(serial)}, {"retired", 0}, {"created_at", now}});
      certificate = insert(QStringLiteral("INSERT INTO certificates (standard_id, a8, b8, rtp, w100, number, "
                                          "calibrated, due, note, created_at) VALUES (:standard_id, :a8, :b8, "
                                          ":rtp, :w100, :number, :calibrated, :due, :note, :created_at)"),
                           {{"standard_id", standard},
                            {"a8", s.Real(-2e-4)},
                            {"b8", s.Real(-3e-5)},
                            {"rtp", s.Real(25.5)},
                            {"w100", s.Real(1.3926)},
                            {"number", QStringLiteral("N-%1").arg(QLatin1String(serial))},
                            {"calibrated", db::DateOrNull(QDate(2024, 1, 1))},
                            {"due", db::DateOrNull(QDate(2025, 1, 1))},
                            {"note", QStringLiteral("备注")},
                            {"created_at", now}});
    }
    for (const db::Migration& migration : db::Migrations()) {
      if (migration.version > version) continue;
      for (const QString& statement : s.backend == db::Backend::SQLite ? migration.sqlite : migration.postgres)
        s.RunPlain(statement, doing);
      if (migration.rows) migration.rows(s);
    }
    s.Run(QStringLiteral("INSERT INTO vestrel_schema (version) VALUES (?)"), {version}, doing);
    if (s.backend == db::Backend::SQLite)
      s.RunPlain(QStringLiteral("PRAGMA application_id = %1").arg(db::kSqliteApplicationId), doing);
    // (The triggers and indexes of that version are not made: opening drops the derived objects
    // before it migrates and makes those of the program's version after, so they do not matter here.)

    // The record and its void, kept as the program keeps them.
    made.record = dbtest::SampleRecord(3);
    made.record.certificateId = certificate;
    made.record.certificateNumber = QStringLiteral("N-S-3");
    made.record.certificateDue = QDate(2025, 1, 1);
    made.record.a8 = -2e-4;
    made.record.b8 = -3e-5;
    made.record.w100 = 1.3926;
    // The chain's first entries (before version 5 the chain has records and voids only).
    db::ChainHead head{0, db::ChainStart()};
    made.record.id = db::NextId(s, db::RecordsTable(), doing);
    db::Cells cells = db::RecordCells(made.record);
    ++head.number;
    head.hash = db::ChainHash(head.hash, "record", made.record.id, head.number, db::Digest(db::RecordsTable(), cells));
    // The records table of that version: without the columns later versions added (they hold their
    // defaults in this record, and so stay out of its digest).
    // They are the last of its values, so their cells are the last ones.
    db::Table records = db::RecordsTable();
    const std::pair<const char*, int> added[] = {{"uncertainty_alpha", 9}, {"uncertainty_t", 9}, {"uncertainty_100", 9},
                                                 {"uncertainty_0", 9},     {"uncertainty", 9},   {"accepted_outliers", 8}};
    for (const auto& [name, since] : added) {
      if (version >= since) continue;
      records.columns.erase(std::find_if(records.columns.begin(), records.columns.end(), [name = name](const db::Column& c) {
        return QLatin1String(c.name) == QLatin1String(name);
      }));
      cells.pop_back();
    }
    db::InsertChainedRow(s, records, made.record.id, cells, head.number, head.hash, doing);
    made.record.voided = true;
    made.record.voidReason = made.voidReason;
    made.record.voidedBy = QStringLiteral("李四");
    made.record.voidedAt = QDateTime(QDate(2024, 3, 6), QTime(1, 2, 3), QTimeZone::utc());
    const db::Cells voidCells = db::VoidCells(made.voidReason, made.record.voidedBy, made.record.voidedAt);
    ++head.number;
    head.hash = db::ChainHash(head.hash, "void", made.record.id, head.number, db::Digest(db::VoidsTable(), voidCells));
    db::InsertChainedRow(s, db::VoidsTable(), made.record.id, voidCells, head.number, head.hash, doing);
    // From version 10 on, the head row names the last entry.
    if (version >= 10)
      s.Run(QStringLiteral("UPDATE chain_head SET chain_no = ?, chain_hash = ?"),
            {head.number, QString::fromLatin1(head.hash)}, doing);
    t.Commit();
  });
  EXPECT_EQ(db::SchemaVersionOf(s, 99), version);
  return made.record;
}

qint64 RowVersions(const db::Location& location) {
  dbtest::Raw raw(location);
  QSqlQuery q = raw.session().Run(QStringLiteral("SELECT COUNT(*) FROM row_versions"), {},
                                  QStringLiteral("count the row versions"));
  EXPECT_TRUE(q.next());
  return q.value(0).toLongLong();
}

void WithoutRowVersions(const db::Session& s) {
  const QString doing = QStringLiteral("take the row versions out of the chain");
  db::DropTriggers(s, doing);
  s.RunPlain(QStringLiteral("DROP TABLE row_versions"), doing);
  struct Entry {
    qint64 number;
    const db::ChainedTable* chained;
    qint64 id;
    QByteArray digest;
  };
  std::vector<Entry> entries;
  for (const db::ChainedTable& chained : db::ChainedTables()) {
    const db::Table& table = *chained.table;
    if (&table == &db::RowVersionsTable()) continue;
    QSqlQuery q = s.Run(QStringLiteral("SELECT %1 FROM %2 t").arg(db::ColumnList(table, QStringLiteral("t")),
                                                                 QLatin1String(table.name)),
                        {}, doing);
    const db::Columns c(q);
    while (q.next()) {
      QByteArray digest;
      if (&table == &db::RecordsTable())
        digest = db::Digest(table, db::RecordCells(db::RecordFrom(c, s, doing)));
      else if (&table == &db::VoidsTable())
        digest = db::Digest(table, db::VoidCells(c["reason"].toString(), c["voided_by"].toString(),
                                                 db::FromUtcText(c["voided_at"])));
      else
        digest = db::Digest(table, db::StoredCells(table, c));
      entries.push_back({c["chain_no"].toLongLong(), &chained, c[table.keyColumn().name].toLongLong(), digest});
    }
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.number < b.number; });
  db::ChainHead head{0, db::ChainStart()};
  for (const Entry& e : entries) {
    ++head.number;
    head.hash = db::ChainHash(head.hash, e.chained->kind, e.id, head.number, e.digest);
    s.Run(QStringLiteral("UPDATE %1 SET chain_no = ?, chain_hash = ? WHERE %2 = ?")
              .arg(QLatin1String(e.chained->table->name), e.chained->table->key()),
          {head.number, QString::fromLatin1(head.hash), e.id}, doing);
  }
  QSqlQuery q = s.Run(QStringLiteral("SELECT COUNT(*) FROM chain_head"), {}, doing);
  EXPECT_TRUE(q.next());
  if (q.value(0).toLongLong() > 0)
    s.Run(QStringLiteral("UPDATE chain_head SET chain_no = ?, chain_hash = ?"),
          {head.number, QString::fromLatin1(head.hash)}, doing);
}

db::Document DocumentDraft(qint64 recordId, const char* kind, const QDate& issuedOn) {
  db::Document draft;
  draft.kind = QString::fromLatin1(kind);
  draft.recordId = recordId;
  draft.issuedOn = issuedOn;
  draft.verifier = QStringLiteral("张伟");
  draft.checker = QStringLiteral("李娜");
  draft.approver = QStringLiteral("王强");
  return draft;
}

db::NumberFormat TestNumbers(const QString& prefix) {
  return [prefix](int year, qint64 sequence) { return QStringLiteral("%1%2-%3").arg(prefix).arg(year).arg(sequence); };
}

}  // namespace dbtest
