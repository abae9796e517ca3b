// What a Database object holds: where the database is, how it was opened, and its connection,
// which on PostgreSQL is watched and opened anew after the server stopped answering. The
// repositories reach the connection through an Action.
#pragma once

#include <QSqlQuery>
#include <memory>
#include <optional>

#include "db/Database.h"
#include "db/internal/RecordInserter.h"
#include "db/internal/Session.h"
#include "db/internal/Watchdog.h"

namespace db {

struct Database::Impl {
  Location location;
  OpenOptions options;
  Session session;
  QString connectionName;
  int version = 0;
  // The serial filter of three characters or more has its index (always on SQLite; on PostgreSQL
  // where pg_trgm could be had).
  bool serialSearchIndexed = true;
  std::unique_ptr<Watchdog> watchdog;
  // The connection was lost (the watchdog dropped it, or the server closed it): the next action
  // opens a new one.
  bool lost = false;
  // The records' INSERT, prepared once per connection.
  std::unique_ptr<RecordInserter> recordInserter;

  ~Impl();
  // Opens the connection (again), with the settings of the access.
  void Connect();
};

// One action on the database, for the life of the scope: a new connection first when the last one
// was lost, and the connection marked lost when the action fails because the server is gone or did
// not answer (the watchdog watches each statement, see Session). Every function of a repository
// runs its statements through the session of an Action.
class Action {
 public:
  explicit Action(const Database& database);
  ~Action();
  Action(const Action&) = delete;
  Action& operator=(const Action&) = delete;

  const Session& session() const { return impl_.session; }
  Database::Impl& impl() const { return impl_; }
  // What a database holds, without an action (nothing is sent to it).
  static Database::Impl& Of(const Database& database) { return *database.impl_; }

 private:
  Database::Impl& impl_;
  int exceptions_;
};

}  // namespace db
