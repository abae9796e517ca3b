// What a Database object holds: where the database is, how it was opened, and its connection,
// which on PostgreSQL is watched and opened anew after the server stopped answering.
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

// One action on the database: a new connection first when the last one was lost, and the
// connection marked lost when the action fails because the server is gone or did not answer (the
// watchdog watches each statement, see Session).
class Action {
 public:
  Action(Database::Impl& impl);
  ~Action();
  Action(const Action&) = delete;
  Action& operator=(const Action&) = delete;

 private:
  Database::Impl& impl_;
  int exceptions_;
};

}  // namespace db
