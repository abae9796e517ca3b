#include "db/internal/Session.h"

#include <QLocale>
#include <QTimeZone>
#include <cmath>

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

void Session::Fail(const QString& doing, const QString& why, const QString& hint) const {
  if (inTransaction) {
    inTransaction = false;
    QSqlQuery rollback(connection);
    rollback.exec(QStringLiteral("ROLLBACK"));  // a lost connection has nothing to roll back
  }
  QString message = QStringLiteral("Cannot %1 in %2: %3").arg(doing, place, why);
  if (!message.endsWith(QLatin1Char('.'))) message += QLatin1Char('.');
  throw DatabaseError((message + hint).toStdString());
}

void Session::Fail(const QString& doing, const QSqlError& error) const {
  Fail(doing, ErrorText(error), PermissionHint(backend, error));
}

QVariant Session::Real(double value) const {
  if (backend == Backend::SQLite) return value;
  if (value == 0 && std::signbit(value)) return QStringLiteral("-0");
  return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QSqlQuery Session::Run(const QString& sql, const QList<QVariant>& values,
                       const QString& doing) const {
  QSqlQuery query(connection);
  query.setForwardOnly(true);
  if (!query.prepare(sql)) Fail(doing, query.lastError());
  for (const QVariant& value : values) query.addBindValue(value);
  if (!query.exec()) Fail(doing, query.lastError());
  return query;
}

QSqlQuery Session::RunPlain(const QString& sql, const QString& doing) const {
  QSqlQuery query(connection);
  query.setForwardOnly(true);
  if (!query.exec(sql)) Fail(doing, query.lastError());
  return query;
}

qint64 Session::Insert(const QString& sql, const QList<QVariant>& values,
                       const QString& doing) const {
  if (backend == Backend::PostgreSQL) {
    QSqlQuery query = Run(sql + QStringLiteral(" RETURNING id"), values, doing);
    if (!query.next()) Fail(doing, query.lastError());
    return query.value(0).toLongLong();
  }
  QSqlQuery query = Run(sql, values, doing);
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
  return QLatin1Char('"') +
         (text.size() > kShown ? text.left(kShown) + QStringLiteral("…") : text) + QLatin1Char('"');
}

QVariant TextOrNull(const QString& text) {
  return text.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

QVariant DateOrNull(const QDate& date) {
  return date.isValid() ? QVariant(date.toString(Qt::ISODate))
                        : QVariant(QMetaType::fromType<QString>());
}

QString UtcText(const QDateTime& time) {
  return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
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

}  // namespace db
