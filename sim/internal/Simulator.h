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
// Replies end with the profile's reply end (the caller sends them); the numbers of the readings,
// the set point and the bath's temperature are written into the reply format ("{value} OHM").
//
// What real instruments do that a station must catch, each on request:
//   - a readout behind a scanner that still answers with the channel it read before: for so many
//     readings after a switch of channel (staleReadings), and for so long after it
//     (switchSettleSeconds); a switch is a channel selected, or read, other than the one before;
//   - a standard that jumps: its reading just after a reading of the channel jumpAfter shows the
//     bath jumpMillikelvin warmer, the first jumpTimes times;
//   - a bath that never settles: the standard's readings alternate between the bath's temperature
//     and unsettledMillikelvin above it;
//   - a reading the instrument misread: the one after missingAfter readings gets no reply and puts
//     -109,"Missing parameter" into the error queue.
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
  QString replyFormat = QStringLiteral("{value}");
  int staleReadings = 0;
  double switchSettleSeconds = 0;
  double jumpMillikelvin = 0;
  QString jumpAfter;
  int jumpTimes = 0;
  double unsettledMillikelvin = 0;
  int missingAfter = -1;      // -1: never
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
  const instruments::Profile& profile() const { return profile_; }

 private:
  const ChannelTruth* find(const QString& channel) const;
  void queueError(const char* error);
  void switchTo(const QString& channel, double seconds);
  std::optional<QByteArray> reading(const QString& channel, double seconds);
  QByteArray shown(const ChannelTruth& truth, double seconds, double offsetMillikelvin);
  QByteArray formatted(const QByteArray& number) const;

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
  // The channel the scanner is on, the one before it, when it switched and the readings since.
  QString current_;
  QString previous_;
  double switchedAt_ = 0;
  int sinceSwitch_ = 0;
  QString lastRead_;    // the channel read last
  int jumpsLeft_ = 0;
  bool warmer_ = false;  // the unsettled bath's next standard reading is the warmer one
  int readings_ = 0;
};

}  // namespace sim
