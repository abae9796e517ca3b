// A PostgreSQL server that stops while a Database is open. The test server is shared by the other
// cases, so this one runs db_writer under a second throwaway server of its own (a nested
// scripts/with-postgres.sh), which db_writer stops with the script's stop program.
#include <gtest/gtest.h>

#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <functional>

#include "db/Chain.h"
#include "db/Documents.h"
#include "db/Laboratory.h"
#include "db/RecordList.h"
#include "db/Records.h"
#include "db/Standards.h"
#include "db/Station.h"
#include "tests/support/Database.h"

namespace {

TEST(dbPostgresServer, StoppedServerMakesEveryNextActionFailWithItsName) {
  if (!dbtest::PostgresServer()) GTEST_SKIP() << dbtest::kNoServer;
  QProcess process;
  process.start(QStringLiteral(VESTREL_WITH_POSTGRES),
                {QStringLiteral(VESTREL_DB_WRITER), QStringLiteral("server-stop")});
  ASSERT_TRUE(process.waitForFinished(180000));
  const QString output = QString::fromUtf8(process.readAllStandardOutput());
  const QString errors = QString::fromUtf8(process.readAllStandardError());
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0) << output.toStdString() << errors.toStdString();

  QString place;
  int refused = 0;
  for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    if (line.startsWith(QLatin1String("place: "))) place = line.mid(7);
    if (!line.startsWith(QLatin1String("refused: "))) continue;
    ++refused;
    ASSERT_FALSE(place.isEmpty());
    EXPECT_TRUE(line.contains(place)) << line.toStdString();
  }
  EXPECT_TRUE(place.startsWith(QLatin1String("postgres@/"))) << place.toStdString();
  EXPECT_EQ(refused, 6) << output.toStdString();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// A backend that stops answering (stopped with SIGSTOP: statement timeouts and keepalives would
// have to be answered by it), over the Unix socket and over TCP: the action ends within the set
// time with a message naming the server and no Qt warning, and the next action works on a new
// connection once the server answers again.

namespace {

// Stops a process until the end of the scope, whatever the test does meanwhile.
class Stopped {
 public:
  explicit Stopped(qint64 pid) : pid_(static_cast<pid_t>(pid)) { stopped_ = ::kill(pid_, SIGSTOP) == 0; }
  ~Stopped() { resume(); }
  Stopped(const Stopped&) = delete;
  Stopped& operator=(const Stopped&) = delete;
  bool stopped() const { return stopped_; }
  void resume() {
    if (stopped_) ::kill(pid_, SIGCONT);
    stopped_ = false;
  }

 private:
  pid_t pid_;
  bool stopped_ = false;
};

QStringList g_warnings;
void Record(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtDebugMsg) g_warnings << message;
}

void StoppedBackendIsDropped(const db::Location& location) {
  db::OpenOptions options;
  options.actionTimeoutMs = 1500;
  const auto database = db::Database::open(location, options);
  db::SaveRecord(*database, dbtest::SampleRecord(1));
  qint64 backend = 0;
  {
    QSqlQuery q(database->connection());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next());
    backend = q.value(0).toLongLong();
  }
  g_warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(Record);
  std::string message;
  qint64 elapsed = 0;
  {
    Stopped stopped(backend);
    ASSERT_TRUE(stopped.stopped()) << "cannot stop the backend " << backend;
    QElapsedTimer timer;
    timer.start();
    try {
      db::SaveRecord(*database, dbtest::SampleRecord(2));
      ADD_FAILURE() << "saved on a stopped backend";
    } catch (const db::DatabaseError& error) {
      message = error.what();
    }
    elapsed = timer.elapsed();
    // Reading goes no better while it stays stopped: a new connection is refused in its time too,
    // or made to the same server and served by a new backend.
    stopped.resume();
  }
  qInstallMessageHandler(previous);
  EXPECT_NE(message.find(location.display().toStdString()), std::string::npos) << message;
  EXPECT_NE(message.find("did not answer within 1.5 s"), std::string::npos) << message;
  // Ended by the watchdog, not by anything slower: well before ten times the set time.
  EXPECT_LT(elapsed, 15000) << message;
  // Nothing ran on a closed connection (Qt would warn "QSqlQuery::exec: database not open"), and no
  // Qt text made it into the message. (Qt's driver does warn that it could not free the prepared
  // statements of the dropped connection; the command line keeps such warnings off its output.)
  for (const QString& warning : g_warnings)
    EXPECT_FALSE(warning.contains(QLatin1String("not open"))) << warning.toStdString();
  EXPECT_EQ(message.find("QSql"), std::string::npos) << message;

  // The next action opens a new connection and goes through; what failed was not kept.
  const qint64 id = db::SaveRecord(*database, dbtest::SampleRecord(3));
  EXPECT_GT(id, 0);
  const db::AuditResult audit = db::Audit(*database);
  EXPECT_TRUE(audit.intact) << audit.problem.toStdString();
  EXPECT_EQ(audit.entries, 2 + dbtest::RowVersions(location));

  // Reading the records list is watched the same way.
  {
    QSqlQuery q(database->connection());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next());
    backend = q.value(0).toLongLong();
  }
  message.clear();
  {
    Stopped stopped(backend);
    ASSERT_TRUE(stopped.stopped()) << "cannot stop the backend " << backend;
    try {
      db::ReadListPage(*database, {});
      ADD_FAILURE() << "read a page from a stopped backend";
    } catch (const db::DatabaseError& error) {
      message = error.what();
    }
  }
  EXPECT_NE(message.find("did not answer within 1.5 s"), std::string::npos) << message;
  EXPECT_EQ(db::ReadListPage(*database, {}).rows.size(), 2);
}

TEST(dbPostgresServer, StoppedBackendIsDroppedOverTheSocket) {
  if (!dbtest::PostgresServer()) GTEST_SKIP() << dbtest::kNoServer;
  dbtest::Scratch scratch(db::Backend::PostgreSQL);
  StoppedBackendIsDropped(scratch.location());
}

TEST(dbPostgresServer, StoppedBackendIsDroppedOverTcp) {
  const QString tcp = qEnvironmentVariable("VESTREL_TEST_POSTGRES_TCP");
  if (tcp.isEmpty()) GTEST_SKIP() << "VESTREL_TEST_POSTGRES_TCP is not set";
  dbtest::Scratch scratch(db::Backend::PostgreSQL);
  db::Location location = db::ParseLocation(tcp);
  location.databaseName = scratch.location().databaseName;
  StoppedBackendIsDropped(location);
}

// ---------------------------------------------------------------------------------------------
// The roles of README: an owner that creates and migrates the schema, and a station role with
// only what a station needs. The station's cases go through as that role; what it must not do is
// refused by the server.

QString Script(const char* name, const QString& owner, const QString& station) {
  QFile file(QStringLiteral(VESTREL_SOURCE_DIR "/docs/") + QLatin1String(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  QString text = QString::fromUtf8(file.readAll());
  text.replace(QLatin1String("vestrel_owner"), owner).replace(QLatin1String("vestrel_station"), station);
  return text;
}

// The statements of an SQL file of ours (no statement holds a ";" of its own), comments left out.
QStringList Statements(const QString& script) {
  QStringList lines;
  for (const QString& line : script.split(QLatin1Char('\n')))
    if (!line.trimmed().startsWith(QLatin1String("--"))) lines << line;
  QStringList statements;
  for (const QString& statement : lines.join(QLatin1Char('\n')).split(QLatin1Char(';')))
    if (!statement.trimmed().isEmpty()) statements << statement.trimmed();
  return statements;
}

TEST(dbPostgresServer, StationRoleDoesWhatAStationDoesAndNoMore) {
  if (!dbtest::PostgresServer()) GTEST_SKIP() << dbtest::kNoServer;
  dbtest::Scratch scratch(db::Backend::PostgreSQL);
  const QString suffix = QString::number(QCoreApplication::applicationPid());
  const QString owner = QStringLiteral("vestrel_owner_") + suffix;
  const QString station = QStringLiteral("vestrel_station_") + suffix;
  db::Location asOwner = scratch.location();
  asOwner.user = owner;
  db::Location asStation = scratch.location();
  asStation.user = station;
  {
    dbtest::Raw superuser(scratch.location());
    for (const QString& statement : Statements(Script("postgres-roles.sql", owner, station)))
      superuser.Exec(statement);
  }
  struct DropRoles {
    db::Location server;
    QString owner, station;
    ~DropRoles() {
      dbtest::Raw superuser(server);
      superuser.Exec(QStringLiteral("DROP OWNED BY %1, %2").arg(owner, station));
      superuser.Exec(QStringLiteral("DROP ROLE %1, %2").arg(owner, station));
    }
  } drop{scratch.location(), owner, station};

  // The station cannot make the schema: the owner's first start does.
  EXPECT_THROW(db::Database::open(asStation), db::DatabaseError);
  // The extension the superuser installed gives the owner's schema its serial index.
  EXPECT_TRUE(db::SerialSearchIndexed(*db::Database::open(asOwner)));
  // Before the owner grants the stations their rights, the station is told it may not keep records.
  try {
    db::Database::open(asStation);
    ADD_FAILURE() << "opened without rights";
  } catch (const db::DatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find(station.toStdString()), std::string::npos) << error.what();
  }
  {
    dbtest::Raw ownerConnection(asOwner);
    for (const QString& statement : Statements(Script("postgres-station-grants.sql", owner, station)))
      ownerConnection.Exec(statement);
  }

  const auto database = db::Database::open(asStation);
  EXPECT_TRUE(db::SerialSearchIndexed(*database));
  const db::Certificate certificate = *db::ReadStandards(*database).front().inForce();
  const qint64 kept = db::SaveRecord(*database, dbtest::WithCertificate(dbtest::SampleRecord(1), certificate));
  const qint64 other = db::SaveRecords(*database, {dbtest::SampleRecord(2), dbtest::SampleRecord(3)}).front();
  db::VoidRecord(*database, other, QStringLiteral("重复"), QStringLiteral("王工"));
  db::Certificate next = certificate;
  next.number = QStringLiteral("N-1");
  const qint64 standard = db::AddStandard(*database, QStringLiteral("S-1"), next);
  db::Certificate unused = db::ReadStandards(*database).back().certificates.front();
  unused.note = QStringLiteral("corrected");
  db::UpdateCertificate(*database, unused);
  db::AddCertificate(*database, standard, next);
  db::RetireStandard(*database, standard);
  // Issuing a certificate and correcting it; a station's session and its readings.
  db::Document draft = dbtest::NoticeDraft(kept, QDate(2026, 12, 1));
  const auto number = [](int year, qint64 sequence) { return QStringLiteral("R%1-%2").arg(year).arg(sequence); };
  const db::Document issued = db::IssueDocument(*database, draft, number);
  draft.replaces = issued.id;
  db::IssueDocument(*database, draft, number, QStringLiteral("批准人签错"));
  const qint64 session = db::AddStationSession(*database, QStringLiteral("{\"plan\":1}"), QStringLiteral("{}"),
                                                     QStringLiteral("王工"));
  db::AddStationReading(*database, session, dbtest::SampleReading());
  EXPECT_EQ(db::ReadStationReadings(*database, session).size(), 1);
  EXPECT_TRUE(db::Audit(*database).intact);
  // Three records, a void, two documents, a supersession; and the versions of the standards,
  // certificates, session and reading the station added or changed.
  EXPECT_EQ(db::Audit(*database).entries, 7 + dbtest::RowVersions(scratch.location()));

  // The laboratory's settings, roster and standard sets are the owner's to change; the station
  // reads them and is told who may change them, and moves none of its own settings in.
  db::SetLaboratorySetting(*db::Database::open(asOwner), laboratory::Setting::InsulationLimit, QStringLiteral("200"),
                           QStringLiteral("主任"));
  const auto refusedToStation = [&](const std::function<void()>& change) {
    try {
      change();
      ADD_FAILURE() << "a station changed the laboratory's rows";
    } catch (const db::DatabaseError& error) {
      EXPECT_NE(std::string(error.what()).find("only the database's owner role changes the laboratory's settings"),
                std::string::npos)
          << error.what();
      EXPECT_NE(std::string(error.what()).find(station.toStdString()), std::string::npos) << error.what();
    }
  };
  refusedToStation([&] {
    db::SetLaboratorySetting(*database, laboratory::Setting::InsulationLimit, QStringLiteral("1"), QStringLiteral("站"));
  });
  laboratory::Signatory signatory;
  signatory.name = QStringLiteral("张伟");
  signatory.verifier = true;
  refusedToStation([&] { db::EnterSignatory(*database, signatory, QStringLiteral("站")); });
  db::StandardSet set;
  set.name = QStringLiteral("装置");
  refusedToStation([&] { db::EnterStandardSet(*database, set, QStringLiteral("站")); });
  refusedToStation([&] { db::AssignStandardToSet(*database, QStringLiteral("7056"), QString(), QStringLiteral("站")); });
  laboratory::Values stationFile;
  stationFile.set(QStringLiteral("laboratory/name"), QStringLiteral("站的名字"));
  EXPECT_TRUE(db::MoveStationSettings(*database, stationFile, QStringLiteral("站")).isEmpty());
  const laboratory::Values values = db::ReadLaboratorySettings(*database);
  EXPECT_EQ(laboratory::Reader(values).text(laboratory::Setting::InsulationLimit), QStringLiteral("200"));
  EXPECT_FALSE(laboratory::Reader(values).given(laboratory::Setting::LaboratoryName).has_value());

  dbtest::Raw raw(asStation);
  for (const char* sql : {"UPDATE records SET serial = 'x'", "DELETE FROM voids", "TRUNCATE records CASCADE",
                          "UPDATE vestrel_schema SET version = 99", "DROP TABLE voids",
                          "INSERT INTO vestrel_schema (version) VALUES (7)", "DELETE FROM documents",
                          "UPDATE supersessions SET reason = 'x'", "DELETE FROM station_readings",
                          "DELETE FROM chain_head", "TRUNCATE chain_head", "INSERT INTO chain_head (id) VALUES (2)"}) {
    QSqlQuery q(raw.session().connection);
    EXPECT_FALSE(q.exec(QString::fromLatin1(sql))) << "went through: " << sql;
    // 42501: insufficient privilege (refused by the server's rights, not by a trigger).
    EXPECT_EQ(q.lastError().nativeErrorCode(), QStringLiteral("42501"))
        << sql << ": " << q.lastError().databaseText().toStdString();
  }
  EXPECT_EQ(db::ReadRecord(*database, kept)->serial, QStringLiteral("PT-000001"));
  EXPECT_TRUE(db::ReadRecord(*database, other)->voided);
}

}  // namespace
