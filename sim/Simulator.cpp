// The simulated instrument and bath: commands recognised by the profile's templates, answers from the
// truth file and the bath model.
#include "sim/internal/Simulator.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <utility>

#include "calc/Fault.h"
#include "numbertext/NumberText.h"
#include "vestrel/Version.h"

namespace sim {

namespace {

// How much a platinum resistance changes per kelvin, relative to its value: enough to make the
// readings follow the bath as a thermometer's would.
constexpr double kAlpha = 0.00385;
constexpr double kLowestSetPoint = -200;
constexpr double kHighestSetPoint = 1000;
constexpr std::size_t kQueueLength = 20;

QByteArray Text(double x) { return QByteArray::fromStdString(numtext::RealToText(x, ".")); }

}  // namespace

Simulator::Simulator(instruments::Profile profile, Truth truth, ModelOptions options)
    : profile_(std::move(profile)), truth_(std::move(truth)), options_(options), noise_(options.seed) {}

double Simulator::bathTemperature(double seconds) const {
  const double elapsed = seconds - startSeconds_;
  if (options_.settleSeconds <= 0 || elapsed >= options_.settleSeconds) return setPoint_;
  const double part = elapsed <= 0 ? 0 : elapsed / options_.settleSeconds;
  return startTemperature_ + (setPoint_ - startTemperature_) * part;
}

const ChannelTruth* Simulator::find(const QString& channel) const {
  for (const ChannelTruth& c : truth_.channels)
    if (c.channel == channel) return &c;
  return nullptr;
}

void Simulator::queueError(const char* error) {
  if (errors_.size() < kQueueLength) errors_.emplace_back(error);
}

std::optional<QByteArray> Simulator::reading(const QString& channel, double seconds) {
  if (channel.isEmpty()) {
    queueError("-221,\"Settings conflict\"");
    return std::nullopt;
  }
  const ChannelTruth* truth = find(channel);
  if (truth == nullptr) {
    queueError("-222,\"Data out of range\"");
    return std::nullopt;
  }
  // The point nearest the set point (the first of equally near ones).
  std::size_t point = 0;
  for (std::size_t p = 1; p < truth_.points.size(); ++p)
    if (std::fabs(setPoint_ - truth_.points[p]) < std::fabs(setPoint_ - truth_.points[point])) point = p;
  const double temperature = bathTemperature(seconds);
  if (options_.noiseOhms == 0 && temperature == truth_.points[point])
    return QByteArray::fromStdString(truth->texts[point]);
  double r = truth->values[point] * (1 + kAlpha * (temperature - truth_.points[point]));
  if (options_.noiseOhms > 0) r += std::normal_distribution<double>(0, options_.noiseOhms)(noise_);
  return Text(r);
}

std::optional<QByteArray> Simulator::handle(const QByteArray& line, double seconds) {
  using Command = instruments::Recognised::Command;
  const std::optional<instruments::Recognised> command = instruments::Recognise(profile_, line);
  if (!command) {
    queueError("-113,\"Undefined header\"");
    return std::nullopt;
  }
  switch (command->command) {
    case Command::Identify:
      return QByteArrayLiteral("Vestrel,vestrel-sim,0,") + QByteArrayLiteral(VESTREL_VERSION);
    case Command::SelectChannel:
      if (find(command->channel) != nullptr)
        selected_ = command->channel;
      else
        queueError("-222,\"Data out of range\"");
      return std::nullopt;
    case Command::ReadResistance:
      // A template without {channel} reads the channel selected before.
      return reading(command->channel.isEmpty() ? selected_ : command->channel, seconds);
    case Command::ReadErrors: {
      if (errors_.empty()) return QByteArrayLiteral("+0,\"No error\"");
      QByteArray error = errors_.front();
      errors_.pop_front();
      return error;
    }
    case Command::SetPoint: {
      double value = 0;
      try {
        value = static_cast<double>(numtext::ParseReal(command->value.toStdString(), "."));
      } catch (const calc::Error&) {
        queueError("-104,\"Data type error\"");
        return std::nullopt;
      }
      if (!(value >= kLowestSetPoint && value <= kHighestSetPoint)) {
        queueError("-222,\"Data out of range\"");
        return std::nullopt;
      }
      startTemperature_ = bathTemperature(seconds);
      startSeconds_ = seconds;
      setPoint_ = value;
      return std::nullopt;
    }
    case Command::ReadSetPoint:
      return Text(setPoint_);
    case Command::ReadTemperature:
      return Text(bathTemperature(seconds));
  }
  return std::nullopt;
}

}  // namespace sim
