// The simulated instrument and bath controller, seen from the instrument's side: it recognises the
// commands of a profile (the same templates the station sends), answers them from the truth file
// and a model of the bath, and keeps an error queue as a SCPI instrument does.
//
// The bath starts settled at 20 °C with its set point there. A set point command moves it: the
// bath's temperature goes in a straight line from where it was to the set point over the settling
// time, then holds. Each channel shows the truth value of the point (0 °C, 100 °C or t) nearest the
// set point, scaled by the bath's distance from that point:
//     R = R_point * (1 + 0.00385 / °C * (T_bath - T_point))
// so the readings drift toward their truth values while the bath settles. Once the bath stands at
// the point itself, a channel answers its truth value as the file writes it (with no noise), else
// the number by the number-text rules. Noise adds a normally distributed error in ohms from a
// generator seeded once.
//
// Time is given by the caller (seconds since any fixed start), so the model is the same whatever
// clock drives it.
#pragma once

#include <QByteArray>
#include <QString>
#include <deque>
#include <optional>
#include <random>

#include "instruments/Profile.h"
#include "sim/internal/Truth.h"

namespace sim {

struct ModelOptions {
  double noiseOhms = 0;       // standard deviation, 0 or more
  unsigned long long seed = 1;
  double settleSeconds = 5;   // 0 or more
};

class Simulator {
 public:
  Simulator(instruments::Profile profile, Truth truth, ModelOptions options);

  // The reply to one command line received at `seconds` (without its line ending), or nothing for
  // a command without a reply. An unknown command puts -113,"Undefined header" into the error
  // queue; a number that is not one puts -104,"Data type error"; a channel the truth file does not
  // know or a set point outside -200 to 1000 °C, -222,"Data out of range"; a reading with no
  // channel selected, -221,"Settings conflict". A query that fails so gives no reply.
  std::optional<QByteArray> handle(const QByteArray& line, double seconds);

  // The model's state at a moment.
  double bathTemperature(double seconds) const;
  double setPoint() const { return setPoint_; }

 private:
  const ChannelTruth* find(const QString& channel) const;
  void queueError(const char* error);
  std::optional<QByteArray> reading(const QString& channel, double seconds);

  instruments::Profile profile_;
  Truth truth_;
  ModelOptions options_;
  std::mt19937_64 noise_;
  // The bath moves from startTemperature_ at startSeconds_ toward setPoint_.
  double startTemperature_ = 20;
  double startSeconds_ = 0;
  double setPoint_ = 20;
  QString selected_;
  std::deque<QByteArray> errors_;
};

}  // namespace sim
