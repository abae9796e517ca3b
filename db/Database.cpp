#include "db/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDriver>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "db/internal/Schema.h"
#include "db/internal/Session.h"

namespace db {
namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr int kConnectTimeoutSeconds = 10;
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

// Text columns are NOT NULL: a null QString is stored as an empty one.
QVariant Text(const QString& text) { return text.isNull() ? QString::fromLatin1("") : text; }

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
  SchemaVersionOf(Session{check, Backend::SQLite, place}, Migrations().back().version);
  check.close();
}

void CheckFinite(const Session& session, const QString& doing, double a8, double b8, double rtp,
                 double w100) {
  const std::pair<const char*, double> values[] = {
      {"A8", a8}, {"B8", b8}, {"Rtp", rtp}, {"W100", w100}};
  for (const auto& [name, value] : values)
    if (!std::isfinite(value))
      session.Fail(doing, QStringLiteral("%1 is not a finite number").arg(QLatin1String(name)));
}

QString FieldsJson(const QMap<QString, QString>& fields) {
  QJsonObject object;
  for (auto it = fields.cbegin(); it != fields.cend(); ++it) object.insert(it.key(), it.value());
  return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

const QString kCertificateColumns = QStringLiteral(
    "c.id, c.standard_id, c.a8, c.b8, c.rtp, c.w100, c.number, c.calibrated, c.due, c.note, "
    "CASE WHEN EXISTS (SELECT 1 FROM records r WHERE r.certificate_id = c.id) THEN 1 ELSE 0 END");

Certificate CertificateFrom(const QSqlQuery& q) {
  Certificate c;
  c.id = q.value(0).toLongLong();
  c.standardId = q.value(1).toLongLong();
  c.a8 = q.value(2).toDouble();
  c.b8 = q.value(3).toDouble();
  c.rtp = q.value(4).toDouble();
  c.w100 = q.value(5).toDouble();
  c.number = q.value(6).toString();
  c.calibrated = DateFrom(q.value(7));
  c.due = DateFrom(q.value(8));
  c.note = q.value(9).toString();
  c.usedByRecord = q.value(10).toInt() != 0;
  return c;
}

// The newest certificate is in force: undated ones count as the oldest, dated ones follow by
// calibration date, and certificates of the same date (or both undated) keep the order in which
// they were added. The list comes in the order of addition; the sort is stable.
void OrderOldestFirst(QList<Certificate>* certificates) {
  std::stable_sort(certificates->begin(), certificates->end(),
                   [](const Certificate& a, const Certificate& b) {
                     if (a.calibrated.isValid() != b.calibrated.isValid())
                       return !a.calibrated.isValid();
                     return a.calibrated.isValid() && a.calibrated < b.calibrated;
                   });
}

const QString kRecordInsert = QStringLiteral(
    "INSERT INTO records (saved_at, station, operator_name, serial, maker, model, sensor, "
    "accuracy_class, ambient, humidity, note, standard_serial, certificate_id, certificate_number, "
    "certificate_due, a8, b8, rtp, w100, measured_rtp_used, fields, overall_verdict, "
    "program_version) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?)");

QList<QVariant> RecordValues(const Session& s, const VerificationRecord& r) {
  const QDateTime savedAt = r.savedAt.isValid() ? r.savedAt : QDateTime::currentDateTimeUtc();
  return {
      UtcText(savedAt),
      Text(r.station),
      Text(r.operatorName),
      Text(r.serial),
      Text(r.maker),
      Text(r.model),
      Text(r.sensor),
      Text(r.accuracyClass),
      Text(r.ambient),
      Text(r.humidity),
      Text(r.note),
      Text(r.standardSerial),
      r.certificateId == 0 ? QVariant(QMetaType::fromType<qint64>()) : QVariant(r.certificateId),
      Text(r.certificateNumber),
      DateOrNull(r.certificateDue),
      s.Real(r.a8),
      s.Real(r.b8),
      s.Real(r.rtp),
      s.Real(r.w100),
      r.measuredRtpUsed ? 1 : 0,
      FieldsJson(r.fields),
      Text(r.overallVerdict),
      Text(r.programVersion)};
}

// The columns of the records list, in the order of Database::ListQuery, with their names.
struct ListColumn {
  const char* expression;
  const char* name;
};
constexpr ListColumn kListColumns[] = {
    {"r.id", "id"},
    {"r.saved_at", "saved_at"},
    {"r.serial", "serial"},
    {"r.sensor", "sensor"},
    {"r.accuracy_class", "class"},
    {"r.standard_serial", "standard"},
    {"r.overall_verdict", "verdict"},
    {"r.operator_name", "operator"},
    {"CASE WHEN v.record_id IS NULL THEN 0 ELSE 1 END", "voided"},
};
constexpr int kListColumnCount = int(sizeof kListColumns / sizeof kListColumns[0]);

// Text for LIKE ... ESCAPE '!': the person's text matches itself only.
QString LikeContaining(const QString& text) {
  QString escaped;
  escaped.reserve(text.size() + 2);
  for (const QChar c : text) {
    if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_'))
      escaped += QLatin1Char('!');
    escaped += c;
  }
  return QLatin1Char('%') + escaped + QLatin1Char('%');
}

}  // namespace

struct Database::Impl {
  Location location;
  Session session;
  QString connectionName;
  int version = 0;

  ~Impl() {
    if (connectionName.isEmpty()) return;
    session.connection.close();
    session.connection = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
  }
};

Database::Database() : impl_(std::make_unique<Impl>()) {}
Database::~Database() = default;

std::unique_ptr<Database> Database::open(const Location& location) {
  std::unique_ptr<Database> database(new Database());
  Impl& impl = *database->impl_;
  impl.location = location;
  const QString place = PlaceOf(location);
  impl.session.place = place;

  if (location.kind == Location::Kind::SQLite) {
    impl.session.backend = Backend::SQLite;
    if (location.file.isEmpty()) throw DatabaseError("No database file was named.");
    const QFileInfo info(location.file);
    if (info.exists()) {
      CheckExistingSqliteFile(location, place);
    } else if (!QDir().mkpath(info.absolutePath())) {
      throw DatabaseError(QStringLiteral("Cannot create %1: the folder %2 cannot be created.")
                              .arg(place, QDir::toNativeSeparators(info.absolutePath()))
                              .toStdString());
    }
    impl.connectionName = NewConnectionName();
    QSqlDatabase connection = AddConnection(QStringLiteral("QSQLITE"), impl.connectionName, place);
    connection.setDatabaseName(location.file);
    connection.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!connection.open())
      throw DatabaseError(QStringLiteral("Cannot open %1: %2. Check that the file and its folder "
                                         "can be read and written.")
                              .arg(place, ErrorText(connection.lastError()))
                              .toStdString());
    impl.session.connection = connection;
    impl.session.RunPlain(QStringLiteral("PRAGMA foreign_keys = ON"),
                          QStringLiteral("switch on foreign keys"));
    // Readers and writers of several windows and processes work side by side. Set once the file
    // is known to be ours or new, and before the schema is created: a first start cut short then
    // leaves a log that readers ignore, not a rollback journal that only a writer may resolve.
    QSqlQuery mode = impl.session.RunPlain(QStringLiteral("PRAGMA journal_mode = WAL"),
                                           QStringLiteral("switch to write-ahead logging"));
    if (!mode.next() ||
        mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
      impl.session.Fail(QStringLiteral("switch to write-ahead logging"),
                        QStringLiteral("the file system does not allow it"));
  } else {
    impl.session.backend = Backend::PostgreSQL;
    impl.connectionName = NewConnectionName();
    QSqlDatabase connection = AddConnection(QStringLiteral("QPSQL"), impl.connectionName, place);
    // No password is set here: libpq takes it from PGPASSWORD or ~/.pgpass.
    connection.setHostName(location.host);
    if (location.port != 0) connection.setPort(location.port);
    connection.setUserName(location.user);
    connection.setDatabaseName(location.databaseName);
    connection.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(kConnectTimeoutSeconds));
    if (!connection.open())
      throw DatabaseError(QStringLiteral("Cannot connect to %1: %2")
                              .arg(place, ErrorText(connection.lastError()))
                              .toStdString());
    impl.session.connection = connection;
  }

  impl.version = Migrate(impl.session, Migrations());
  return database;
}

const Location& Database::location() const { return impl_->location; }
int Database::schemaVersion() const { return impl_->version; }
int Database::currentSchemaVersion() { return Migrations().back().version; }
QSqlDatabase Database::connection() const { return impl_->session.connection; }

QList<StandardThermometer> Database::standards(bool includeRetired) const {
  const Session& s = impl_->session;
  const QString doing = QStringLiteral("read the standards");
  QList<StandardThermometer> list;
  {
    QSqlQuery q = s.Run(
        includeRetired ? QStringLiteral("SELECT id, serial, retired FROM standards ORDER BY id")
                       : QStringLiteral("SELECT id, serial, retired FROM standards "
                                        "WHERE retired = ? ORDER BY id"),
        includeRetired ? QList<QVariant>{} : QList<QVariant>{0}, doing);
    while (q.next()) {
      StandardThermometer standard;
      standard.id = q.value(0).toLongLong();
      standard.serial = q.value(1).toString();
      standard.retired = q.value(2).toInt() != 0;
      list << standard;
    }
    if (q.lastError().isValid()) s.Fail(doing, q.lastError());
  }
  QSqlQuery q =
      s.Run(QStringLiteral("SELECT %1 FROM certificates c ORDER BY c.id").arg(kCertificateColumns),
            {}, doing);
  while (q.next()) {
    const Certificate certificate = CertificateFrom(q);
    for (StandardThermometer& standard : list)
      if (standard.id == certificate.standardId) standard.certificates << certificate;
  }
  if (q.lastError().isValid()) s.Fail(doing, q.lastError());
  for (StandardThermometer& standard : list) OrderOldestFirst(&standard.certificates);
  return list;
}

qint64 Database::addStandard(const QString& serial, const Certificate& first) {
  const Session& s = impl_->session;
  const QString doing = QStringLiteral("add the standard %1").arg(Quoted(serial));
  if (serial.trimmed().isEmpty()) s.Fail(doing, QStringLiteral("the serial number is empty"));
  CheckFinite(s, doing, first.a8, first.b8, first.rtp, first.w100);
  Transaction transaction(s, doing);
  {
    QSqlQuery taken =
        s.Run(QStringLiteral("SELECT retired FROM standards WHERE serial = ?"), {serial}, doing);
    if (taken.next())
      s.Fail(doing, taken.value(0).toInt() != 0
                        ? QStringLiteral("the serial number is taken by a retired standard")
                        : QStringLiteral("the serial number is already taken"));
  }
  const QString now = UtcText(QDateTime::currentDateTimeUtc());
  const qint64 id = s.Insert(
      QStringLiteral("INSERT INTO standards (serial, retired, created_at) VALUES (?, ?, ?)"),
      {serial, 0, now}, doing);
  s.Insert(
      QStringLiteral("INSERT INTO certificates (standard_id, a8, b8, rtp, w100, number, "
                     "calibrated, due, note, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
      {id, s.Real(first.a8), s.Real(first.b8), s.Real(first.rtp), s.Real(first.w100),
       Text(first.number), DateOrNull(first.calibrated), DateOrNull(first.due), Text(first.note),
       now},
      doing);
  transaction.Commit();
  return id;
}

qint64 Database::addCertificate(qint64 standardId, const Certificate& certificate) {
  const Session& s = impl_->session;
  const QString doing = QStringLiteral("add a certificate to standard %1").arg(standardId);
  CheckFinite(s, doing, certificate.a8, certificate.b8, certificate.rtp, certificate.w100);
  Transaction transaction(s, doing);
  {
    QSqlQuery standard =
        s.Run(QStringLiteral("SELECT id FROM standards WHERE id = ?"), {standardId}, doing);
    if (!standard.next()) s.Fail(doing, QStringLiteral("there is no such standard"));
  }
  const qint64 id =
      s.Insert(QStringLiteral(
                   "INSERT INTO certificates (standard_id, a8, b8, rtp, w100, number, calibrated, "
                   "due, note, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {standardId, s.Real(certificate.a8), s.Real(certificate.b8), s.Real(certificate.rtp),
                s.Real(certificate.w100), Text(certificate.number),
                DateOrNull(certificate.calibrated), DateOrNull(certificate.due),
                Text(certificate.note), UtcText(QDateTime::currentDateTimeUtc())},
               doing);
  transaction.Commit();
  return id;
}

void Database::updateCertificate(const Certificate& certificate) {
  const Session& s = impl_->session;
  const QString doing = QStringLiteral("change certificate %1").arg(certificate.id);
  CheckFinite(s, doing, certificate.a8, certificate.b8, certificate.rtp, certificate.w100);
  Transaction transaction(s, doing);
  {
    // On PostgreSQL the row lock waits for, and then blocks, a record being saved with this
    // certificate at the same moment (its foreign key check shares the row).
    QSqlQuery row =
        s.Run(s.backend == Backend::PostgreSQL
                  ? QStringLiteral("SELECT id FROM certificates WHERE id = ? FOR UPDATE")
                  : QStringLiteral("SELECT id FROM certificates WHERE id = ?"),
              {certificate.id}, doing);
    if (!row.next()) s.Fail(doing, QStringLiteral("there is no such certificate"));
  }
  {
    QSqlQuery used =
        s.Run(QStringLiteral("SELECT id FROM records WHERE certificate_id = ? LIMIT 1"),
              {certificate.id}, doing);
    if (used.next())
      s.Fail(doing,
             QStringLiteral("saved records use it (record %1); add a new certificate instead")
                 .arg(used.value(0).toLongLong()));
  }
  s.Run(QStringLiteral("UPDATE certificates SET a8 = ?, b8 = ?, rtp = ?, w100 = ?, number = ?, "
                       "calibrated = ?, due = ?, note = ? WHERE id = ?"),
        {s.Real(certificate.a8), s.Real(certificate.b8), s.Real(certificate.rtp),
         s.Real(certificate.w100), Text(certificate.number), DateOrNull(certificate.calibrated),
         DateOrNull(certificate.due), Text(certificate.note), certificate.id},
        doing);
  transaction.Commit();
}

void Database::retireStandard(qint64 standardId) {
  const Session& s = impl_->session;
  const QString doing = QStringLiteral("retire standard %1").arg(standardId);
  Transaction transaction(s, doing);
  QSqlQuery q = s.Run(QStringLiteral("UPDATE standards SET retired = ? WHERE id = ?"),
                      {1, standardId}, doing);
  if (q.numRowsAffected() != 1) s.Fail(doing, QStringLiteral("there is no such standard"));
  q.finish();
  transaction.Commit();
}

qint64 Database::saveRecord(const VerificationRecord& record) {
  return saveRecords({record}).front();
}

QList<qint64> Database::saveRecords(const QList<VerificationRecord>& records) {
  const Session& s = impl_->session;
  const QString doing = records.size() == 1 ? QStringLiteral("save the record")
                                            : QStringLiteral("save %1 records").arg(records.size());
  for (const VerificationRecord& r : records) CheckFinite(s, doing, r.a8, r.b8, r.rtp, r.w100);
  QList<qint64> ids;
  ids.reserve(records.size());
  Transaction transaction(s, doing);
  {
    const bool returning = s.backend == Backend::PostgreSQL;
    QSqlQuery q(s.connection);
    q.setForwardOnly(true);
    if (!q.prepare(returning ? kRecordInsert + QStringLiteral(" RETURNING id") : kRecordInsert))
      s.Fail(doing, q.lastError());
    for (const VerificationRecord& r : records) {
      const QList<QVariant> values = RecordValues(s, r);
      for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
      if (!q.exec()) s.Fail(doing, q.lastError());
      if (returning) {
        if (!q.next()) s.Fail(doing, q.lastError());
        ids << q.value(0).toLongLong();
      } else {
        ids << q.lastInsertId().toLongLong();
      }
    }
  }
  transaction.Commit();
  return ids;
}

void Database::voidRecord(qint64 id, const QString& reason, const QString& voidedBy) {
  const Session& s = impl_->session;
  const QString doing = QStringLiteral("void record %1").arg(id);
  if (reason.trimmed().isEmpty()) s.Fail(doing, QStringLiteral("a reason is needed"));
  Transaction transaction(s, doing);
  {
    QSqlQuery q = s.Run(QStringLiteral("SELECT r.id, v.record_id FROM records r "
                                       "LEFT JOIN voids v ON v.record_id = r.id WHERE r.id = ?"),
                        {id}, doing);
    if (!q.next()) s.Fail(doing, QStringLiteral("there is no such record"));
    if (!q.value(1).isNull()) s.Fail(doing, QStringLiteral("it is already void"));
  }
  s.Run(QStringLiteral(
            "INSERT INTO voids (record_id, reason, voided_by, voided_at) VALUES (?, ?, ?, ?)"),
        {id, reason, Text(voidedBy), UtcText(QDateTime::currentDateTimeUtc())}, doing);
  transaction.Commit();
}

std::optional<VerificationRecord> Database::record(qint64 id) const {
  const Session& s = impl_->session;
  const QString doing = QStringLiteral("read record %1").arg(id);
  QSqlQuery q =
      s.Run(QStringLiteral(
                "SELECT r.id, r.saved_at, r.station, r.operator_name, r.serial, r.maker, r.model, "
                "r.sensor, r.accuracy_class, r.ambient, r.humidity, r.note, r.standard_serial, "
                "r.certificate_id, r.certificate_number, r.certificate_due, r.a8, r.b8, r.rtp, "
                "r.w100, r.measured_rtp_used, r.fields, r.overall_verdict, r.program_version, "
                "v.record_id, v.reason, v.voided_by, v.voided_at "
                "FROM records r LEFT JOIN voids v ON v.record_id = r.id WHERE r.id = ?"),
            {id}, doing);
  if (!q.next()) {
    if (q.lastError().isValid()) s.Fail(doing, q.lastError());
    return std::nullopt;
  }
  VerificationRecord r;
  r.id = q.value(0).toLongLong();
  r.savedAt = FromUtcText(q.value(1));
  r.station = q.value(2).toString();
  r.operatorName = q.value(3).toString();
  r.serial = q.value(4).toString();
  r.maker = q.value(5).toString();
  r.model = q.value(6).toString();
  r.sensor = q.value(7).toString();
  r.accuracyClass = q.value(8).toString();
  r.ambient = q.value(9).toString();
  r.humidity = q.value(10).toString();
  r.note = q.value(11).toString();
  r.standardSerial = q.value(12).toString();
  r.certificateId = q.value(13).isNull() ? 0 : q.value(13).toLongLong();
  r.certificateNumber = q.value(14).toString();
  r.certificateDue = DateFrom(q.value(15));
  r.a8 = q.value(16).toDouble();
  r.b8 = q.value(17).toDouble();
  r.rtp = q.value(18).toDouble();
  r.w100 = q.value(19).toDouble();
  r.measuredRtpUsed = q.value(20).toInt() != 0;
  QJsonParseError error{};
  const QJsonDocument fields = QJsonDocument::fromJson(q.value(21).toString().toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !fields.isObject())
    s.Fail(doing, QStringLiteral("its field texts cannot be read (%1)").arg(error.errorString()));
  const QJsonObject object = fields.object();
  for (auto it = object.begin(); it != object.end(); ++it)
    r.fields.insert(it.key(), it.value().toString());
  r.overallVerdict = q.value(22).toString();
  r.programVersion = q.value(23).toString();
  r.voided = !q.value(24).isNull();
  if (r.voided) {
    r.voidReason = q.value(25).toString();
    r.voidedBy = q.value(26).toString();
    r.voidedAt = FromUtcText(q.value(27));
  }
  return r;
}

Database::ListQuery Database::recordListQuery(const RecordFilter& filter, int orderColumn,
                                              Qt::SortOrder order) const {
  ListQuery list;
  QStringList columns;
  for (const ListColumn& column : kListColumns)
    columns << QStringLiteral("%1 AS %2")
                   .arg(QLatin1String(column.expression), QLatin1String(column.name));
  list.sql = QStringLiteral("SELECT %1 FROM records r LEFT JOIN voids v ON v.record_id = r.id")
                 .arg(columns.join(QStringLiteral(", ")));

  QStringList conditions;
  if (!filter.serialContains.isEmpty()) {
    // Case is ignored: SQLite's LIKE for Latin letters, PostgreSQL's ILIKE for all.
    conditions << (impl_->session.backend == Backend::PostgreSQL
                       ? QStringLiteral("r.serial ILIKE ? ESCAPE '!'")
                       : QStringLiteral("r.serial LIKE ? ESCAPE '!'"));
    list.values << LikeContaining(filter.serialContains);
  }
  // Local calendar days, both ends included, as UTC bounds on the saved time.
  if (filter.from.isValid()) {
    conditions << QStringLiteral("r.saved_at >= ?");
    list.values << UtcText(QDateTime(filter.from, QTime(0, 0)));
  }
  if (filter.to.isValid()) {
    conditions << QStringLiteral("r.saved_at < ?");
    list.values << UtcText(QDateTime(filter.to.addDays(1), QTime(0, 0)));
  }
  if (!conditions.isEmpty())
    list.sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));

  if (orderColumn < 0 || orderColumn >= kListColumnCount) orderColumn = 1;
  const QString direction =
      order == Qt::DescendingOrder ? QStringLiteral("DESC") : QStringLiteral("ASC");
  list.sql += QStringLiteral(" ORDER BY %1 %2")
                  .arg(QLatin1String(kListColumns[orderColumn].expression), direction);
  if (orderColumn != 0) list.sql += QStringLiteral(", r.id %1").arg(direction);
  return list;
}

}  // namespace db
