#include "station/Clock.h"

#include <QThread>
#include <QTimeZone>

namespace station {

QDateTime SystemClock::now() { return QDateTime::currentDateTimeUtc(); }

void SystemClock::sleep(int ms) {
  if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

SimulatedClock::SimulatedClock(const QDateTime& start) : startMs_(start.toMSecsSinceEpoch()) {}

QDateTime SimulatedClock::now() { return QDateTime::fromMSecsSinceEpoch(startMs_ + elapsedMs_.load(), QTimeZone::utc()); }

void SimulatedClock::sleep(int ms) {
  if (ms > 0) elapsedMs_ += ms;
}

}  // namespace station
