/*
 * Holds a stability rule (a band in millikelvin over a time in seconds), converts it from and to
 * text, and judges a run of temperatures against it. ParseStability splits and converts the text
 * and then passes the rule through CheckStability, so what it returns lies within the bounds.
 * StabilityWatch takes samples in time order, keeps a sliding window of them and works out the
 * spread anew on each call.
 */
#include "station/Stability.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "numbertext/NumberText.h"

namespace station {
namespace {

double Number(const QString& text, const QString& whole) {
  const std::optional<long double> value = numtext::NumberOrNone(text.toStdString(), ".");
  if (!value)
    throw StabilityError(QStringLiteral("the stability \"%1\": \"%2\" is not a number").arg(whole, text).toStdString());
  return static_cast<double>(*value);
}

}  // namespace

double StabilityRule::samplePeriod() const {
  if (sampleSeconds > 0) return sampleSeconds;
  // A tenth of the window, one second at most: 600 s gives 1 s, 5 s gives 0.5 s.
  return std::min(1.0, overSeconds / 10);
}

void CheckStability(const StabilityRule& rule) {
  const auto text = [](double x) { return QString::fromStdString(numtext::RealToText(x, ".")); };
  // Written as a negated "inside" test so that a NaN, which fails both comparisons, is refused
  // too.
  if (!(rule.withinMillikelvin >= kMinBandMillikelvin && rule.withinMillikelvin <= kMaxBandMillikelvin))
    throw StabilityError(QStringLiteral("the stability band %1 mK is outside its bounds, %2 to %3 mK")
                             .arg(text(rule.withinMillikelvin), text(kMinBandMillikelvin), text(kMaxBandMillikelvin))
                             .toStdString());
  if (!(rule.overSeconds >= kMinWindowSeconds && rule.overSeconds <= kMaxWindowSeconds))
    throw StabilityError(QStringLiteral("the stability time %1 s is outside its bounds, %2 to %3 s")
                             .arg(text(rule.overSeconds), text(kMinWindowSeconds), text(kMaxWindowSeconds))
                             .toStdString());
}

StabilityRule ParseStability(const QString& text) {
  const qsizetype slash = text.indexOf(QLatin1Char('/'));
  if (slash < 0 || text.indexOf(QLatin1Char('/'), slash + 1) >= 0)
    throw StabilityError(
        QStringLiteral("the stability \"%1\" is not MK/SECONDS (e.g. 10/600: within 10 mK over 600 s)").arg(text).toStdString());
  StabilityRule rule;
  rule.withinMillikelvin = Number(text.left(slash), text);
  rule.overSeconds = Number(text.mid(slash + 1), text);
  try {
    CheckStability(rule);
  } catch (const StabilityError& e) {
    throw StabilityError(QStringLiteral("the stability \"%1\": %2").arg(text, QString::fromUtf8(e.what())).toStdString());
  }
  return rule;
}

QString StabilityText(const StabilityRule& rule) {
  return QString::fromStdString(numtext::RealToText(rule.withinMillikelvin, ".")) + QLatin1Char('/') +
         QString::fromStdString(numtext::RealToText(rule.overSeconds, "."));
}

bool StabilityWatch::add(double seconds, double celsius) {
  if (!started_) {
    started_ = true;
    first_ = seconds;
  }
  // With a positive overSeconds the new sample is never old enough to drop, so the loop below
  // stops at it at the latest and front() has an element.
  samples_.push_back({seconds, celsius});
  while (samples_.front().seconds < seconds - rule_.overSeconds) samples_.pop_front();
  // first_ is kept apart because trimmed samples no longer tell how long the watch has run. With
  // 10/600 begun at 0 s, 599 s is too early; at 600 s a spread of 0.007 K counts as 7 mK and
  // passes.
  return seconds - first_ >= rule_.overSeconds && spread() * 1000 <= rule_.withinMillikelvin;
}

double StabilityWatch::spread() const {
  if (samples_.empty()) return 0;
  const auto [low, high] = std::minmax_element(samples_.begin(), samples_.end(),
                                               [](const Sample& a, const Sample& b) { return a.celsius < b.celsius; });
  return high->celsius - low->celsius;
}

}  // namespace station
