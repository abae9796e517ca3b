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
    : profile_(std::move(profile)), truth_(std::move(truth)), options_(std::move(options)), noise_(options_.seed),
      jumpsLeft_(options_.jumpTimes) {}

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

QByteArray Simulator::formatted(const QByteArray& number) const {
  QString text = options_.replyFormat;
  return text.replace(QStringLiteral("{value}"), QString::fromUtf8(number)).toUtf8();
}

void Simulator::switchTo(const QString& channel, double seconds) {
  if (channel == current_) return;
  previous_ = current_;
  current_ = channel;
  switchedAt_ = seconds;
  sinceSwitch_ = 0;
}

// What a channel shows at a moment, the bath offsetMillikelvin warmer than the model has it.
QByteArray Simulator::shown(const ChannelTruth& truth, double seconds, double offsetMillikelvin) {
  // The point nearest the set point (the first of equally near ones).
  std::size_t point = 0;
  for (std::size_t p = 1; p < truth_.points.size(); ++p)
    if (std::fabs(setPoint_ - truth_.points[p]) < std::fabs(setPoint_ - truth_.points[point])) point = p;
  const double temperature = bathTemperature(seconds) + offsetMillikelvin / 1000;
  if (options_.noiseOhms == 0 && temperature == truth_.points[point]) return formatted(QByteArray::fromStdString(truth.texts[point]));
  double r = truth.values[point] * (1 + kAlpha * (temperature - truth_.points[point]));
  if (options_.noiseOhms > 0) r += std::normal_distribution<double>(0, options_.noiseOhms)(noise_);
  return formatted(Text(r));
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
  if (readings_++ == options_.missingAfter) {
    queueError("-109,\"Missing parameter\"");
    return std::nullopt;
  }
  switchTo(channel, seconds);
  // Behind a scanner that has just switched, the readout may still show the channel before.
  const bool stale = !previous_.isEmpty() &&
                     (sinceSwitch_ < options_.staleReadings || seconds - switchedAt_ < options_.switchSettleSeconds);
  ++sinceSwitch_;
  const ChannelTruth* answered = stale ? find(previous_) : truth;
  double offset = 0;
  if (channel == truth_.channels.back().channel) {
    if (jumpsLeft_ > 0 && lastRead_ == options_.jumpAfter) {
      offset += options_.jumpMillikelvin;
      --jumpsLeft_;
    }
    if (options_.unsettledMillikelvin > 0) {
      if (warmer_) offset += options_.unsettledMillikelvin;
      warmer_ = !warmer_;
    }
  }
  lastRead_ = channel;
  return shown(*answered, seconds, offset);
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
      if (find(command->channel) != nullptr) {
        selected_ = command->channel;
        switchTo(selected_, seconds);
      } else {
        queueError("-222,\"Data out of range\"");
      }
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
      return formatted(Text(setPoint_));
    case Command::ReadTemperature:
      return formatted(Text(bathTemperature(seconds)));
    case Command::Init:
      // The commands of the start configure a real instrument; the simulator is configured already.
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace sim
