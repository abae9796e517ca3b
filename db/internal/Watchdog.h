// Watches the statements on a PostgreSQL connection. A backend that stops answering (stopped, cut
// off by the network) is never noticed by statement timeouts or keepalives, which it would have to
// answer itself: so each statement is given a time to be answered, and past it the watchdog shuts
// down the connection's socket (libpq's, through the driver's handle). The waiting call then fails
// at once, the action ends with a message naming the server, and the next action opens a new
// connection.
#pragma once

#include <QSqlDatabase>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace db {

class Watchdog {
 public:
  explicit Watchdog(std::chrono::milliseconds limit);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  std::chrono::milliseconds limit() const { return limit_; }

  // Starts watching the statement now sent on the connection; Disarm ends it. Fired tells whether
  // the watchdog closed the connection during the last statement.
  void Arm(const QSqlDatabase& connection);
  void Disarm();
  bool Fired() const;

  // Whether the connection is still good (libpq's status); false after the watchdog fired or the
  // server closed it.
  static bool Alive(const QSqlDatabase& connection);

 private:
  void Run();

  const std::chrono::milliseconds limit_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int socket_ = -1;
  bool armed_ = false;
  bool fired_ = false;
  bool stopping_ = false;
  std::chrono::steady_clock::time_point deadline_;
  std::thread thread_;
};

// Arms a watchdog (when there is one) for the life of the scope.
class Watched {
 public:
  Watched(Watchdog* watchdog, const QSqlDatabase& connection) : watchdog_(watchdog) {
    if (watchdog_) watchdog_->Arm(connection);
  }
  ~Watched() {
    if (watchdog_) watchdog_->Disarm();
  }
  Watched(const Watched&) = delete;
  Watched& operator=(const Watched&) = delete;

 private:
  Watchdog* watchdog_;
};

}  // namespace db
