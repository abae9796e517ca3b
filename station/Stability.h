// When the bath is stable enough to read: the standard's temperature has stayed within a band of
// so many millikelvin over so many seconds (the laboratory's rule; 10 mK over 10 minutes unless it
// says otherwise).
#pragma once

#include <QString>
#include <deque>
#include <stdexcept>

namespace station {

struct StabilityRule {
  double withinMillikelvin = 10;
  double overSeconds = 600;
  // How often the standard is read while the station watches it; 0: a tenth of overSeconds, one
  // second at most.
  double sampleSeconds = 0;

  double samplePeriod() const;
};

// A rule's text that cannot be used; the message says why.
class StabilityError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bounds of a rule, both included: a band a standard thermometer and a bath can show, a time
// of a second to a day, so that no rule waits for ever.
inline constexpr double kMinBandMillikelvin = 0.1;
inline constexpr double kMaxBandMillikelvin = 1000;
inline constexpr double kMinWindowSeconds = 1;
inline constexpr double kMaxWindowSeconds = 86400;

// Throws StabilityError naming the bound a rule's band or time lies outside.
void CheckStability(const StabilityRule& rule);

// "MK/SECONDS", e.g. "10/600" or "2.5/1": numbers by the number-text rules with ".", within the
// bounds above. Anything else throws StabilityError.
StabilityRule ParseStability(const QString& text);
// The same form back ("10/600").
QString StabilityText(const StabilityRule& rule);

// Watches the standard's temperature, one sample after another.
class StabilityWatch {
 public:
  explicit StabilityWatch(StabilityRule rule) : rule_(rule) {}

  // Adds the temperature at a moment (seconds from any fixed start, never going back) and tells
  // whether the bath is stable now: samples have been taken for at least overSeconds since the
  // first, and those of the last overSeconds lie within the band (largest less smallest).
  bool add(double seconds, double celsius);
  // The largest less the smallest temperature of the last overSeconds, in kelvin.
  double spread() const;
  // Samples within the last overSeconds (older ones are let go).
  std::size_t samples() const { return samples_.size(); }

 private:
  struct Sample {
    double seconds;
    double celsius;
  };
  StabilityRule rule_;
  std::deque<Sample> samples_;
  double first_ = 0;
  bool started_ = false;
};

}  // namespace station
