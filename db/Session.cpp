#include "db/internal/Session.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QSqlRecord>
#include <QThread>
#include <QTimeZone>
#include <cmath>
#include <cstring>

#include "db/internal/Watchdog.h"

namespace db {

QString PlaceOf(const Location& location) {
  return location.kind == Location::Kind::SQLite
             ? QStringLiteral("the database file %1").arg(location.display())
             : QStringLiteral("the PostgreSQL database %1").arg(location.display());
}

QString ErrorText(const QSqlError& error) {
  QString text = error.databaseText().trimmed();
  if (text.isEmpty()) text = error.driverText().trimmed();
  if (text.isEmpty()) text = QStringLiteral("unknown error");
  return text;
}

QString PermissionHint(Backend backend, const QSqlError& error) {
  if (backend != Backend::SQLite) return {};
  bool ok = false;
  const int code = error.nativeErrorCode().toInt(&ok) & 0xff;  // the primary result code
  constexpr int kPerm = 3, kReadOnly = 8, kCantOpen = 14, kAuth = 23;
  if (!ok || (code != kPerm && code != kReadOnly && code != kCantOpen && code != kAuth)) return {};
  return QStringLiteral(" Check that the file and its folder can be read and written.");
}

namespace {

// SQLite's primary result codes of a lock held by another connection.
bool IsBusy(Backend backend, const QSqlError& error) {
  if (backend != Backend::SQLite) return false;
  bool ok = false;
  const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
  constexpr int kBusy = 5, kLocked = 6;
  return ok && (code == kBusy || code == kLocked);
}

QString Message(const QString& doing, const QString& place, const QString& why, const QString& hint) {
  QString message = QStringLiteral("Cannot %1 in %2: %3").arg(doing, place, why);
  if (!message.endsWith(QLatin1Char('.'))) message += QLatin1Char('.');
  return message + hint;
}

}  // namespace

void Session::Fail(const QString& doing, const QString& why, const QString& hint) const {
  if (inTransaction) {
    inTransaction = false;
    // A lost connection has nothing to roll back; and a closed one is not asked (Qt would warn).
    if (connection.isOpen() && (backend == Backend::SQLite || Watchdog::Alive(connection))) {
      QSqlQuery rollback(connection);
      rollback.exec(QStringLiteral("ROLLBACK"));
    }
  }
  throw DatabaseError(Message(doing, place, why, hint).toStdString());
}

void Session::Fail(const QString& doing, const QSqlError& error) const {
  if (watchdog && watchdog->Fired())
    Fail(doing, QStringLiteral("the server did not answer within %1 s; the connection was closed, "
                               "and the next action opens a new one")
                    .arg(static_cast<double>(watchdog->limit().count()) / 1000.0));
  if (IsBusy(backend, error)) {
    if (inTransaction) {
      inTransaction = false;
      QSqlQuery rollback(connection);
      rollback.exec(QStringLiteral("ROLLBACK"));
    }
    throw BusyError(Message(doing, place, ErrorText(error), {}).toStdString());
  }
  Fail(doing, ErrorText(error), PermissionHint(backend, error));
}

void Session::Retrying(const std::function<void()>& body) const {
  constexpr int kAttempts = 8;
  for (int attempt = 1;; ++attempt) {
    try {
      body();
      return;
    } catch (const BusyError&) {
      if (attempt == kAttempts) throw;
      // Another writer held the lock for the whole busy timeout: wait a moment (not in step with
      // the others) and try the transaction again from its start.
      QThread::msleep(50 + QRandomGenerator::global()->bounded(200 * attempt));
    }
  }
}

QString Session::Containing(const QString& column) const {
  return backend == Backend::PostgreSQL ? column + QStringLiteral(" ILIKE ? ESCAPE '!'")
                                        : column + QStringLiteral(" LIKE ? ESCAPE '!'");
}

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

QVariant Session::Real(double value) const {
  if (backend == Backend::SQLite) return value;
  if (value == 0 && std::signbit(value)) return QStringLiteral("-0");
  return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// A text with a NUL byte: PostgreSQL cannot store it, and a driver may cut it there. Refused on
// both backends, with the text shown whole.
void Session::CheckTexts(const QList<QVariant>& values, const QString& doing) const {
  for (const QVariant& value : values) {
    if (value.metaType() != QMetaType::fromType<QString>()) continue;
    const QString text = value.toString();
    if (text.contains(QChar(0))) {
      QString shown = text;
      shown.replace(QChar(0), QStringLiteral("\\0"));
      Fail(doing, QStringLiteral("the text \"%1\" holds a NUL byte (shown as \\0), which cannot be "
                                 "stored")
                      .arg(shown));
    }
  }
}

QSqlQuery Session::Run(const QString& sql, const QList<QVariant>& values,
                       const QString& doing) const {
  CheckTexts(values, doing);
  QSqlQuery query(connection);
  query.setForwardOnly(true);
  const Watched watched(watchdog, connection);
  if (!query.prepare(sql)) Fail(doing, query.lastError());
  for (const QVariant& value : values) query.addBindValue(value);
  if (!query.exec()) Fail(doing, query.lastError());
  return query;
}

QSqlQuery Session::RunNamed(const QString& sql, const std::vector<NamedValue>& values,
                            const QString& doing) const {
  QList<QVariant> texts;
  texts.reserve(qsizetype(values.size()));
  for (const NamedValue& value : values) texts << value.value;
  CheckTexts(texts, doing);
  QSqlQuery query(connection);
  query.setForwardOnly(true);
  const Watched watched(watchdog, connection);
  if (!query.prepare(sql)) Fail(doing, query.lastError());
  for (const NamedValue& value : values)
    query.bindValue(QLatin1Char(':') + QLatin1String(value.column), value.value);
  if (!query.exec()) Fail(doing, query.lastError());
  return query;
}

void Session::Exec(QSqlQuery& query, const QString& doing) const {
  CheckTexts(query.boundValues(), doing);
  const Watched watched(watchdog, connection);
  if (!query.exec()) Fail(doing, query.lastError());
}

QSqlQuery Session::RunPlain(const QString& sql, const QString& doing) const {
  QSqlQuery query(connection);
  query.setForwardOnly(true);
  const Watched watched(watchdog, connection);
  if (!query.exec(sql)) Fail(doing, query.lastError());
  return query;
}

qint64 Session::Insert(const QString& sql, const std::vector<NamedValue>& values,
                       const QString& doing) const {
  if (backend == Backend::PostgreSQL) {
    QSqlQuery query = RunNamed(sql + QStringLiteral(" RETURNING id"), values, doing);
    if (!query.next()) Fail(doing, query.lastError());
    return query.value(0).toLongLong();
  }
  QSqlQuery query = RunNamed(sql, values, doing);
  const QVariant id = query.lastInsertId();
  if (!id.isValid()) Fail(doing, QStringLiteral("the new row's id is unknown"));
  return id.toLongLong();
}

Transaction::Transaction(const Session& session, const QString& doing)
    : session_(session), doing_(doing) {
  session_.RunPlain(session_.backend == Backend::SQLite ? QStringLiteral("BEGIN IMMEDIATE")
                                                        : QStringLiteral("BEGIN"),
                    doing_);
  session_.inTransaction = true;
}

Transaction::~Transaction() {
  if (!session_.inTransaction) return;
  session_.inTransaction = false;
  QSqlQuery query(session_.connection);
  query.exec(QStringLiteral("ROLLBACK"));  // a lost connection has nothing left to roll back
}

void Transaction::Commit() {
  session_.RunPlain(QStringLiteral("COMMIT"), doing_);
  session_.inTransaction = false;
}

QString AtStart(const QString& place) {
  return place.isEmpty() ? place : place.left(1).toUpper() + place.mid(1);
}

QString Quoted(const QString& text) {
  constexpr int kShown = 40;
  QString shown = text.size() > kShown ? text.left(kShown) + QStringLiteral("…") : text;
  shown.replace(QChar(0), QStringLiteral("\\0"));
  return QLatin1Char('"') + shown + QLatin1Char('"');
}

QVariant TextOrNull(const QString& text) {
  return text.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

QVariant TextOrEmpty(const QString& text) { return text.isNull() ? QString::fromLatin1("") : text; }

QVariant NumberText(const std::optional<double>& value) {
  return value ? QString::number(*value, 'g', QLocale::FloatingPointShortest) : QString::fromLatin1("");
}

std::optional<double> NumberFromText(const QVariant& value) {
  bool read = false;
  const double number = value.toString().toDouble(&read);
  if (!read) return std::nullopt;
  return number;
}

QVariant DateOrNull(const QDate& date) {
  return date.isValid() ? QVariant(date.toString(Qt::ISODate))
                        : QVariant(QMetaType::fromType<QString>());
}

QString UtcText(const QDateTime& time) {
  // Written by hand: QDateTime's own formatting is slow for a value written for every record.
  const QDateTime utc = time.toUTC();
  const QDate d = utc.date();
  const QTime t = utc.time();
  if (!d.isValid() || d.year() < 1 || d.year() > 9999)
    return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
  char text[] = "0000-00-00T00:00:00.000Z";
  const auto put = [&](int at, int value, int width) {
    for (int i = at + width - 1; i >= at; --i, value /= 10) text[i] = char('0' + value % 10);
  };
  put(0, d.year(), 4);
  put(5, d.month(), 2);
  put(8, d.day(), 2);
  put(11, t.hour(), 2);
  put(14, t.minute(), 2);
  put(17, t.second(), 2);
  put(20, t.msec(), 3);
  return QString::fromLatin1(text, 24);
}

QDateTime FromUtcText(const QVariant& value) {
  if (value.isNull()) return {};
  QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
  return time.isValid() ? time.toUTC() : time;
}

QDate DateFrom(const QVariant& value) {
  if (value.isNull()) return {};
  if (value.metaType() == QMetaType::fromType<QDate>()) return value.toDate();
  return QDate::fromString(value.toString(), Qt::ISODate);
}

QVariant Columns::operator[](const char* name) const {
  // The same literal comes back for every row: its address is compared first.
  for (const auto& [known, position] : positions_)
    if (known == name) return position >= 0 ? query_.value(position) : QVariant();
  for (const auto& [known, position] : positions_)
    if (std::strcmp(known, name) == 0) return position >= 0 ? query_.value(position) : QVariant();
  // A column the row does not have (a row of an older schema) reads as NULL.
  const int position = query_.record().indexOf(QLatin1String(name));
  positions_.append({name, position});
  return position >= 0 ? query_.value(position) : QVariant();
}

}  // namespace db
