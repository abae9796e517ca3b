// The time a session goes by: the system's, or a simulated one that moves only when the session
// waits (for trying a session of many hours in seconds).
#pragma once

#include <QDateTime>
#include <atomic>

namespace station {

class Clock {
 public:
  virtual ~Clock() = default;
  // The present moment, UTC, to the millisecond.
  virtual QDateTime now() = 0;
  // Waits (or lets the simulated time pass) for so many milliseconds.
  virtual void sleep(int ms) = 0;
};

class SystemClock final : public Clock {
 public:
  QDateTime now() override;
  void sleep(int ms) override;  // blocks the calling thread
};

// Starts at a given moment and moves forward only by what is slept; it never blocks.
class SimulatedClock final : public Clock {
 public:
  explicit SimulatedClock(const QDateTime& start);
  QDateTime now() override;
  void sleep(int ms) override;

 private:
  qint64 startMs_;
  std::atomic<qint64> elapsedMs_{0};
};

}  // namespace station
