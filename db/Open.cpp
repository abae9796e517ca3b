// Opening the database: the checks before anything is written to a file, the connection on either
// backend, read-write (created and migrated) or read-only (nothing written), and opening it again
// after a server stopped answering.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <atomic>
#include <exception>

#include "db/Schema.h"
#include "db/Tables.h"
#include "db/internal/Connection.h"

namespace db {
namespace {

// Several stations writing one SQLite file wait for each other this long for its lock (and a
// transaction that still meets it is tried again, see Session::Retrying).
constexpr int kBusyTimeoutMs = 30000;
constexpr int kDefaultActionTimeoutMs = 15000;
const QByteArray kSqliteHeader("SQLite format 3\0", 16);

// Every connection of every Database object has its own name.
QString NewConnectionName() {
  static std::atomic<quint64> counter{0};
  return QStringLiteral("vestrel-db-%1").arg(++counter);
}

// Removes a connection when leaving the scope; declare it before the QSqlDatabase it guards, so
// that the handle is gone first.
struct ConnectionGuard {
  QString name;
  ~ConnectionGuard() { QSqlDatabase::removeDatabase(name); }
};

QSqlDatabase AddConnection(const QString& driver, const QString& name, const QString& place) {
  QSqlDatabase connection = QSqlDatabase::addDatabase(driver, name);
  if (!connection.isValid())
    throw DatabaseError(QStringLiteral("Cannot open %1: the Qt SQL driver %2 is not installed.")
                            .arg(place, driver)
                            .toStdString());
  return connection;
}

// Before anything is written to an existing SQLite file: it must be empty (0 bytes), or an SQLite
// database that is empty or carries our schema at a version this program knows. It is read
// through a read-only connection, so nothing of a file that is not ours is ever written, repaired
// or rolled back.
void CheckExistingSqliteFile(const Location& location, const QString& place) {
  const QFileInfo info(location.file);
  if (info.isDir())
    throw DatabaseError(QStringLiteral("Cannot open %1: it is a folder.").arg(place).toStdString());
  if (info.size() == 0) return;
  QFile file(location.file);
  if (!file.open(QIODevice::ReadOnly))
    throw DatabaseError(QStringLiteral("Cannot read %1: %2. Check that it can be read and written.")
                            .arg(place, file.errorString())
                            .toStdString());
  const QByteArray header = file.read(kSqliteHeader.size());
  file.close();
  if (header != kSqliteHeader)
    throw DatabaseError(QStringLiteral("%1 is not a Vestrel database: it is not an SQLite "
                                       "database file. It was left as it is.")
                            .arg(AtStart(place))
                            .toStdString());

  const ConnectionGuard guard{NewConnectionName() + QStringLiteral("-check")};
  QSqlDatabase check = AddConnection(QStringLiteral("QSQLITE"), guard.name, place);
  check.setDatabaseName(location.file);
  check.setConnectOptions(
      QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
  if (!check.open())
    throw DatabaseError(QStringLiteral("Cannot open %1: %2. Check that the file and its folder can "
                                       "be read and written.")
                            .arg(place, ErrorText(check.lastError()))
                            .toStdString());
  SchemaVersionOf(Session{check, Backend::SQLite, place}, NewestVersion(Migrations()));
  check.close();
}

// A database file in a folder this user cannot write, with no write-ahead log or shared memory
// beside it: no connection is open on it and none can write it.
bool Unchangeable(const QString& file) {
  const QFileInfo info(file);
  const QFileInfo folder(info.absolutePath());
  return !folder.isWritable() && !QFileInfo::exists(file + QStringLiteral("-wal")) &&
         !QFileInfo::exists(file + QStringLiteral("-shm"));
}

int ActionTimeoutMs(const OpenOptions& options) {
  if (options.actionTimeoutMs > 0) return options.actionTimeoutMs;
  bool ok = false;
  const double seconds = qEnvironmentVariable("VESTREL_DATABASE_TIMEOUT").toDouble(&ok);
  if (ok && seconds > 0) return static_cast<int>(seconds * 1000);
  return kDefaultActionTimeoutMs;
}

}  // namespace

Database::Impl::~Impl() {
  recordInserter.reset();
  if (connectionName.isEmpty()) return;
  session.connection.close();
  session.connection = QSqlDatabase();
  QSqlDatabase::removeDatabase(connectionName);
}

void Database::Impl::Connect() {
  const bool readOnly = options.access == Access::ReadOnly;
  const QString place = session.place;
  recordInserter.reset();
  QSqlDatabase connection = session.connection;
  if (location.kind == Location::Kind::SQLite) {
    if (!connection.open())
      throw DatabaseError(QStringLiteral("Cannot open %1: %2. Check that the file and its folder "
                                         "can be read%3.")
                              .arg(place, ErrorText(connection.lastError()),
                                   readOnly ? QString() : QStringLiteral(" and written"))
                              .toStdString());
    session.RunPlain(QStringLiteral("PRAGMA foreign_keys = ON"),
                     QStringLiteral("switch on foreign keys"));
    if (!readOnly) {
      // Readers and writers of several windows and processes work side by side. Set once the
      // file is known to be ours or new, and before the schema is created: a first start cut
      // short then leaves a log that readers ignore, not a rollback journal that only a writer
      // may resolve.
      // Another process making the same new file holds it for a moment: tried again then.
      session.Retrying([&] {
        QSqlQuery mode = session.RunPlain(QStringLiteral("PRAGMA journal_mode = WAL"),
                                          QStringLiteral("switch to write-ahead logging"));
        if (!mode.next() ||
            mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
          session.Fail(QStringLiteral("switch to write-ahead logging"),
                       QStringLiteral("the file system does not allow it"));
      });
    }
  } else {
    if (connection.isOpen()) connection.close();
    if (!connection.open())
      throw DatabaseError(QStringLiteral("Cannot connect to %1: %2")
                              .arg(place, ErrorText(connection.lastError()))
                              .toStdString());
    if (readOnly)
      session.RunPlain(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"),
                       QStringLiteral("open the database to read only"));
  }
  lost = false;
}

Action::Action(const Database& database) : impl_(Of(database)), exceptions_(std::uncaught_exceptions()) {
  if (impl_.lost) impl_.Connect();
}

Action::~Action() {
  if (!impl_.watchdog) return;
  const bool fired = impl_.watchdog->Fired();
  if (std::uncaught_exceptions() > exceptions_ &&
      (fired || !Watchdog::Alive(impl_.session.connection))) {
    // The server is gone or does not answer: let the next action start on a new connection. The
    // old one is closed now, so that nothing more is sent on it.
    impl_.recordInserter.reset();
    impl_.session.inTransaction = false;
    impl_.session.connection.close();
    impl_.lost = true;
  }
}

Database::Database() : impl_(std::make_unique<Impl>()) {}
Database::~Database() = default;

std::unique_ptr<Database> Database::open(const Location& location, const OpenOptions& options) {
  std::unique_ptr<Database> database(new Database());
  Impl& impl = *database->impl_;
  impl.location = location;
  impl.options = options;
  const bool readOnly = options.access == Access::ReadOnly;
  const QString place = PlaceOf(location);
  impl.session.place = place;
  impl.connectionName = NewConnectionName();

  if (location.kind == Location::Kind::SQLite) {
    impl.session.backend = Backend::SQLite;
    if (location.file.isEmpty()) throw DatabaseError("No database file was named.");
    const QFileInfo info(location.file);
    if (readOnly) {
      if (!info.exists())
        throw DatabaseError(QStringLiteral("Cannot open %1: it does not exist; nothing was created.")
                                .arg(place)
                                .toStdString());
      if (info.isDir())
        throw DatabaseError(QStringLiteral("Cannot open %1: it is a folder.").arg(place).toStdString());
    } else if (info.exists()) {
      CheckExistingSqliteFile(location, place);
    } else if (!QDir().mkpath(info.absolutePath())) {
      throw DatabaseError(QStringLiteral("Cannot create %1: the folder %2 cannot be created.")
                              .arg(place, QDir::toNativeSeparators(info.absolutePath()))
                              .toStdString());
    }
    QSqlDatabase connection = AddConnection(QStringLiteral("QSQLITE"), impl.connectionName, place);
    connection.setConnectOptions(QStringLiteral("%1QSQLITE_BUSY_TIMEOUT=%2")
                                     .arg(readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI;")
                                                   : QString())
                                     .arg(kBusyTimeoutMs));
    if (readOnly && Unchangeable(location.file)) {
      // Nothing can change the file (no writer could make its log beside it), and SQLite could
      // not make its shared-memory file here to read it the usual way: read it as it stands.
      QUrl url = QUrl::fromLocalFile(location.file);
      url.setQuery(QStringLiteral("immutable=1"));
      connection.setDatabaseName(url.toString(QUrl::FullyEncoded));
    } else {
      connection.setDatabaseName(location.file);
    }
    impl.session.connection = connection;
  } else {
    impl.session.backend = Backend::PostgreSQL;
    const int timeoutMs = ActionTimeoutMs(options);
    QSqlDatabase connection = AddConnection(QStringLiteral("QPSQL"), impl.connectionName, place);
    // No password is set here: libpq takes it from PGPASSWORD or ~/.pgpass.
    connection.setHostName(location.host);
    if (location.port != 0) connection.setPort(location.port);
    connection.setUserName(location.user);
    connection.setDatabaseName(location.databaseName);
    connection.setConnectOptions(
        QStringLiteral("connect_timeout=%1").arg(std::max(2, (timeoutMs + 999) / 1000)));
    impl.session.connection = connection;
    impl.watchdog = std::make_unique<Watchdog>(std::chrono::milliseconds(timeoutMs));
    impl.session.watchdog = impl.watchdog.get();
  }
  impl.Connect();

  const Action action(*database);
  if (readOnly) {
    CheckCurrent(impl.session, NewestVersion(Migrations()));
    impl.version = NewestVersion(Migrations());
  } else {
    impl.version = Migrate(impl.session, Migrations());
  }
  if (impl.session.backend == Backend::PostgreSQL) {
    QSqlQuery index = impl.session.Run(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"),
                                       {QString::fromLatin1(RecordsSerialSearch().name)},
                                       QStringLiteral("open the database"));
    impl.serialSearchIndexed = index.next() && index.value(0).toBool();
  }
  return database;
}

const Location& Database::location() const { return impl_->location; }
int Database::schemaVersion() const { return impl_->version; }
int Database::currentSchemaVersion() { return NewestVersion(Migrations()); }
QSqlDatabase Database::connection() const {
  if (impl_->lost) impl_->Connect();
  return impl_->session.connection;
}

}  // namespace db
