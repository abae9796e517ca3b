#include "db/internal/Watchdog.h"

#include <libpq-fe.h>
#include <sys/socket.h>

#include <QSqlDriver>
#include <QVariant>
#include <cstring>

namespace db {
namespace {

// libpq's connection behind a Qt PostgreSQL connection, or nullptr.
PGconn* Handle(const QSqlDatabase& connection) {
  if (!connection.isValid() || !connection.driver()) return nullptr;
  const QVariant handle = connection.driver()->handle();
  // Qt names the type by libpq's struct: "pg_conn*" (PGconn is its typedef).
  if (!handle.isValid() || (std::strcmp(handle.typeName(), "pg_conn*") != 0 &&
                            std::strcmp(handle.typeName(), "PGconn*") != 0))
    return nullptr;
  return *static_cast<PGconn* const*>(handle.constData());
}

}  // namespace

Watchdog::Watchdog(std::chrono::milliseconds limit) : limit_(limit), thread_([this] { Run(); }) {}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void Watchdog::Arm(const QSqlDatabase& connection) {
  PGconn* handle = Handle(connection);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    socket_ = handle ? PQsocket(handle) : -1;
    armed_ = socket_ >= 0;
    fired_ = false;
    deadline_ = std::chrono::steady_clock::now() + limit_;
  }
  changed_.notify_all();
}

void Watchdog::Disarm() {
  std::lock_guard<std::mutex> lock(mutex_);
  armed_ = false;
  socket_ = -1;
}

bool Watchdog::Fired() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fired_;
}

bool Watchdog::Alive(const QSqlDatabase& connection) {
  PGconn* handle = Handle(connection);
  return handle && PQstatus(handle) == CONNECTION_OK;
}

void Watchdog::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (!armed_) {
      changed_.wait(lock);
      continue;
    }
    if (changed_.wait_until(lock, deadline_) != std::cv_status::timeout) continue;
    if (armed_ && !stopping_ && std::chrono::steady_clock::now() >= deadline_) {
      // Under the lock: the action cannot end and hand the socket back meanwhile. Shutting the
      // socket down (not closing it) leaves the descriptor to libpq, which then sees the end of
      // the connection in whatever call it waits.
      ::shutdown(socket_, SHUT_RDWR);
      fired_ = true;
      armed_ = false;
    }
  }
}

}  // namespace db
