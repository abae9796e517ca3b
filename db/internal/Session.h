// One open connection of the database room with what its messages need: the backend and the name
// of the file or server. Every statement goes through Run with bound values; a failure becomes a
// DatabaseError that names the place and says what was being done.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

#include "db/Database.h"

namespace db {

class Watchdog;

// SQLite answered that another connection holds the lock for longer than the busy timeout; the
// whole transaction may be tried again.
class BusyError : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

// A value bound to the placeholder of its column's name (":column").
struct NamedValue {
  const char* column;
  QVariant value;
};

struct Session {
  QSqlDatabase connection;
  Backend backend = Backend::SQLite;
  QString place;  // "the database file …" or "the PostgreSQL database …"
  // A Transaction is open. A failure rolls it back at once, before the failed statement is
  // released: PostgreSQL refuses to release a prepared statement inside an aborted transaction.
  mutable bool inTransaction = false;
  // PostgreSQL: watches each action and drops the connection when the server stops answering; a
  // failure after that says so.
  Watchdog* watchdog = nullptr;

  // Prepares sql, binds values in order and runs it. The query is returned positioned before its
  // first row.
  QSqlQuery Run(const QString& sql, const QList<QVariant>& values, const QString& doing) const;
  // Prepares sql, binds each value to the placeholder of its column's name and runs it.
  QSqlQuery RunNamed(const QString& sql, const std::vector<NamedValue>& values, const QString& doing) const;
  // Runs a statement that carries no values (DDL, PRAGMA, BEGIN) without preparing it.
  QSqlQuery RunPlain(const QString& sql, const QString& doing) const;
  // An INSERT with values bound by name that returns the new row's id.
  qint64 Insert(const QString& sql, const std::vector<NamedValue>& values, const QString& doing) const;
  // Refuses a text value that holds a NUL byte (naming it whole, the byte shown as \0).
  void CheckTexts(const QList<QVariant>& values, const QString& doing) const;
  // Runs a prepared query again with its bound values.
  void Exec(QSqlQuery& query, const QString& doing) const;

  // A condition that the column contains the bound text of LikeContaining, without regard to case
  // (SQLite's LIKE for Latin letters, PostgreSQL's ILIKE for all).
  QString Containing(const QString& column) const;

  // A double to bind, exactly: PostgreSQL gets the shortest text that reads back to the same
  // bits (Qt's own formatting writes -0.0 as "0"), SQLite the double itself.
  QVariant Real(double value) const;

  [[noreturn]] void Fail(const QString& doing, const QSqlError& error) const;
  // Throws "Cannot <doing> in <place>: <why>.<hint>", rolling back an open transaction first.
  [[noreturn]] void Fail(const QString& doing, const QString& why,
                         const QString& hint = QString()) const;

  // Runs a write transaction, on SQLite again (up to a few times, after a short pause) when it
  // met another writer's lock beyond the busy timeout. body opens and commits its Transaction.
  void Retrying(const std::function<void()>& body) const;
};

// "the database file /x/y.sqlite" or "the PostgreSQL database user@host:port/db".
QString PlaceOf(const Location& location);

// The text of a driver error: the database's own words when it has them.
QString ErrorText(const QSqlError& error);
// For an SQLite error that comes from the file's or the folder's permissions, a sentence saying
// what to check (with a leading space); else empty.
QString PermissionHint(Backend backend, const QSqlError& error);

// A write transaction: BEGIN IMMEDIATE on SQLite (the write lock is taken at once, waiting for
// other writers up to the busy timeout), BEGIN on PostgreSQL. Rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(const Session& session, const QString& doing);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  void Commit();

 private:
  const Session& session_;
  QString doing_;
};

// The place at the start of a sentence: "The database file …".
QString AtStart(const QString& place);

// A person's text as messages show it: quoted, cut short when long, a NUL byte shown as \0.
QString Quoted(const QString& text);

// Text for LIKE … ESCAPE '!' that the person's text matches itself only (% and _ are no
// wildcards), anywhere in the column.
QString LikeContaining(const QString& text);

// Values bound as text, so that a null one is a typed NULL.
QVariant TextOrNull(const QString& text);
// A text for a column that is never NULL: a null text is bound as the empty one.
QVariant TextOrEmpty(const QString& text);
QVariant DateOrNull(const QDate& date);
// An optional number in a text column: its shortest text that reads back to the same double, with
// a full stop, or the empty text for none; and read back (an empty or unreadable text is none).
QVariant NumberText(const std::optional<double>& value);
std::optional<double> NumberFromText(const QVariant& value);
// A UTC time as fixed-width ISO text with milliseconds: text order is time order.
QString UtcText(const QDateTime& time);
QDateTime FromUtcText(const QVariant& value);
QDate DateFrom(const QVariant& value);

// Columns read by name: the query's column positions looked up once. A column the query does not
// have reads as NULL (a row of an older schema, during a migration).
class Columns {
 public:
  explicit Columns(const QSqlQuery& query) : query_(query) {}
  QVariant operator[](const char* name) const;

 private:
  const QSqlQuery& query_;
  mutable QList<std::pair<const char*, int>> positions_;
};

}  // namespace db
