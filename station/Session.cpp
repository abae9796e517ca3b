// The station's session: the walk through the points, the watch for stability, the readings in
// their order and their checks, the pauses, and what is kept in the database as it goes.
#include "station/Session.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

#include "calc/Fault.h"
#include "calc/Industrial.h"
#include "calc/MathLib.h"
#include "calc/Standard.h"
#include "calc/Tolerances.h"
#include "db/Station.h"
#include "laboratory/Settings.h"

namespace station {
namespace {

const QString kRunning = QStringLiteral("running");
const QString kPaused = QStringLiteral("paused");
const QString kFinished = QStringLiteral("finished");

// The plausible readings of the standard while the bath settles: from a twentieth to five times
// its Rtp, wide enough for a bath still on its way from room temperature to any point of the
// regulation, narrow enough to catch an open or shorted channel.
constexpr double kLowest = 0.05;
constexpr double kHighest = 5;

constexpr double kMaxBathDeviationLimit = 10;  // °C
constexpr double kMinOutlierFactor = 1;
constexpr double kMaxOutlierFactor = 1000;

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// Numbers in messages: ohms and degrees to a tenth of a milli-unit, millikelvin to a hundredth.
QString Ohms(double x) { return QString::number(x, 'f', 4); }
QString Celsius(double x) { return QString::number(x, 'f', 4); }
QString Millikelvin(double x) { return QString::number(x, 'f', 2); }
QString Plain(double x) { return QString::number(x, 'g', 10); }

}  // namespace

// What one run() opens on its thread and closes before it returns.
struct Session::Work {
  std::unique_ptr<db::Database> database;
  std::unique_ptr<instruments::Instrument> meter;
  std::unique_ptr<instruments::Instrument> ownBath;
  instruments::Instrument* bath = nullptr;
};

double DefaultBathDeviationLimit() { return laboratory::DefaultNumber(laboratory::Setting::BathDeviationLimit); }

void TakeLaboratorySettings(const laboratory::Source& values, Session::Options& options) {
  const laboratory::Reader read(values);
  options.bathDeviationLimit = read.number(laboratory::Setting::BathDeviationLimit);
  options.outlierFactor = read.number(laboratory::Setting::OutlierFactor);
}

void CheckOptions(const Session::Options& o) {
  try {
    CheckStability(o.stability);
  } catch (const StabilityError& e) {
    throw SessionError(e.what());
  }
  if (o.settleTimeoutMinutes < kMinSettleTimeoutMinutes || o.settleTimeoutMinutes > kMaxSettleTimeoutMinutes)
    throw SessionError(QStringLiteral("the settle time-out %1 min is outside its bounds, %2 to %3 min")
                           .arg(o.settleTimeoutMinutes)
                           .arg(kMinSettleTimeoutMinutes)
                           .arg(kMaxSettleTimeoutMinutes)
                           .toStdString());
  if (o.settleTimeoutMinutes * 60.0 < o.stability.overSeconds)
    throw SessionError(QStringLiteral("the settle time-out %1 min is shorter than the stability time %2 s: the bath could "
                                      "never be found stable")
                           .arg(o.settleTimeoutMinutes)
                           .arg(Plain(o.stability.overSeconds))
                           .toStdString());
  if (o.retries < kMinRetries || o.retries > kMaxRetries)
    throw SessionError(QStringLiteral("the retries %1 are outside their bounds, %2 to %3").arg(o.retries).arg(kMinRetries).arg(kMaxRetries).toStdString());
  if (!(o.bathDeviationLimit > 0 && o.bathDeviationLimit <= kMaxBathDeviationLimit))
    throw SessionError(QStringLiteral("the bath-deviation limit %1 °C is outside its bounds, above 0 to %2 °C")
                           .arg(Plain(o.bathDeviationLimit), Plain(kMaxBathDeviationLimit))
                           .toStdString());
  if (!(o.outlierFactor >= kMinOutlierFactor && o.outlierFactor <= kMaxOutlierFactor))
    throw SessionError(QStringLiteral("the outlier factor %1 is outside its bounds, %2 to %3")
                           .arg(Plain(o.outlierFactor), Plain(kMinOutlierFactor), Plain(kMaxOutlierFactor))
                           .toStdString());
}

Session::Session(Plan plan, Station station, Options options, QObject* parent)
    : QObject(parent), plan_(std::move(plan)), station_(std::move(station)), options_(std::move(options)) {
  qRegisterMetaType<station::Reading>();
  qRegisterMetaType<station::Progress>();
  qRegisterMetaType<station::Session::State>();
  qRegisterMetaType<station::Session::Pause>();
  CheckOptions(options_);
  setStation(station_);
  if (!options_.clock) options_.clock = std::make_shared<SystemClock>();
}

Session::~Session() = default;

void Session::setStation(Station station) {
  instruments::CheckProfile(station.profile);
  if (station.bathProfile) instruments::CheckProfile(*station.bathProfile);
  if (station.profile.readResistance.isEmpty())
    throw SessionError(QStringLiteral("the profile \"%1\" has no command to read a resistance: it cannot be the meter's")
                           .arg(station.profile.name)
                           .toStdString());
  CheckPlan(plan_, station.profile.channelPattern);
  if (station.bath && *station.bath == station.meter && station.bathProfile && *station.bathProfile != station.profile)
    throw SessionError(QStringLiteral("the bath controller is the meter at %1: one device on one connection speaks one "
                                      "profile, \"%2\", not also \"%3\"")
                           .arg(station.meter.toText(), station.profile.name, station.bathProfile->name)
                           .toStdString());
  if (station.bath && station.bathSpeaks().setPoint.isEmpty())
    throw SessionError(QStringLiteral("the profile \"%1\" has no command to set the bath's set point; without a bath "
                                      "controller the operator moves the load")
                           .arg(station.bathSpeaks().name)
                           .toStdString());
  // A bath controller at another address has not been given the point yet.
  if (station.bath != station_.bath) {
    bathSet_ = false;
    stable_ = false;
  }
  station_ = std::move(station);
}

void Session::acceptOutliers(int thermometer) {
  if (thermometer >= 0 && thermometer < plan_.thermometers.size()) accepting_.insert(thermometer);
}

void Session::setAcceptOutliers(bool all) { options_.acceptOutliers = all; }

bool Session::accepting(int thermometer) const {
  if (options_.acceptOutliers || accepting_.contains(thermometer)) return true;
  // Once the operator accepted a thermometer's reading, its later ones are accepted too, also
  // after a restart.
  for (const Reading& r : readings_)
    if (!r.accepted.isEmpty() && r.step >= 0 && StepAt(plan_, r.step).thermometer == thermometer) return true;
  return false;
}

void Session::setState(State state) {
  if (state_ == state) return;
  state_ = state;
  emit stateChanged(state);
}

Progress Session::progress() const {
  Progress p;
  p.readingsDone = ledger_.stepsDone();
  p.readingsTotal = StepCount(plan_);
  const bool done = p.readingsDone >= p.readingsTotal;
  p.point = done ? kPointCount - 1 : StepAt(plan_, p.readingsDone).point;
  p.pointText = PointText(plan_, p.point);
  p.channel = channelNow_;
  const double perReading = timedReadings_ > 0 ? readingSeconds_ / static_cast<double>(timedReadings_) : 1.0;
  const int toSettle = done ? 0 : kPointCount - p.point - (stable_ && preparedPoint_ == p.point ? 1 : 0);
  p.secondsLeft = static_cast<double>(p.readingsTotal - p.readingsDone) * perReading +
                  toSettle * options_.stability.overSeconds;
  return p;
}

instruments::Range Session::plausible(const Step& step) const {
  const double nominal = step.role == Role::Thermometer
                             ? NominalResistance(plan_.thermometers[step.thermometer].sensor)
                             : plan_.standard.certificate.Rtp;
  return {nominal * kLowest, nominal * kHighest};
}

QString Session::where(const QString& channel) const { return station_.meter.toText() + QStringLiteral(", channel ") + channel; }

void Session::stop() { stop_ = true; }

bool Session::wait(int ms) {
  while (ms > 0) {
    if (stopRequested()) return false;
    const int slice = std::min(ms, 100);
    options_.clock->sleep(slice);
    ms -= slice;
  }
  return !stopRequested();
}

void Session::pauseWith(Work& work, Pause why, const QString& message) {
  pause_ = why;
  pauseMessage_ = message;
  if (work.database && id_ != 0) {
    try {
      db::SetStationSessionState(*work.database, id_, kPaused, message);
    } catch (const db::DatabaseError& e) {
      pauseMessage_ += QStringLiteral(" (the pause itself could not be kept: %1)").arg(Utf8(e.what()));
    }
  }
  setState(State::Paused);
  emit paused(why, pauseMessage_);
}

void Session::run() {
  if (working_.exchange(true)) return;
  struct Done {
    std::atomic<bool>& working;
    ~Done() { working = false; }
  } done{working_};
  if (state_ == State::Finished) return;
  stop_ = false;
  pause_ = Pause::None;
  pauseMessage_.clear();
  outlierThermometer_ = -1;
  retakes_ = 0;
  // A row the last run left unfinished is taken again from its first standard reading.
  if (!ledger_.attempt().isEmpty()) ledger_.restartRow(readings_, InterruptedRow());

  Work work;
  if (options_.database) {
    try {
      work.database = db::Database::open(*options_.database);
      if (id_ == 0)
        id_ = db::AddStationSession(*work.database, QString::fromUtf8(PlanToText(plan_)),
                                    QString::fromUtf8(SettingsToText(station_, options_)),
                                    options_.operatorName);
      else
        db::SetStationSessionState(*work.database, id_, kRunning, {});
    } catch (const db::DatabaseError& e) {
      return pauseWith(work, Pause::Database, Utf8(e.what()));
    }
  }
  try {
    work.meter = std::make_unique<instruments::Instrument>(station_.meter, station_.profile);
    if (station_.bath) {
      if (*station_.bath == station_.meter) {
        work.bath = work.meter.get();
      } else {
        work.ownBath = std::make_unique<instruments::Instrument>(*station_.bath, station_.bathSpeaks());
        work.bath = work.ownBath.get();
      }
    }
  } catch (const instruments::Error& e) {
    return pauseWith(work, Pause::Instrument, Utf8(e.what()));
  }

  const qint64 total = StepCount(plan_);
  while (ledger_.nextStep() < total) {
    if (!prepare(work, StepAt(plan_, ledger_.nextStep()).point)) return;
    if (!take(work)) return;
  }
  verifyAll(work);
}

// The bath at the point, stable: set (or the load moved) and watched, unless that was done.
bool Session::prepare(Work& work, int point) {
  if (preparedPoint_ != point) {
    preparedPoint_ = point;
    bathSet_ = false;
    awaitingLoad_ = false;
    stable_ = false;
  }
  if (stable_) return true;
  if (!bathSet_) {
    if (work.bath) {
      setState(State::SettingBath);
      channelNow_ = QStringLiteral("bath");
      emit progressed(progress());
      try {
        work.bath->setSetPoint(PointTemperature(plan_, point));
      } catch (const instruments::Error& e) {
        pauseWith(work, Pause::Instrument, Utf8(e.what()));
        return false;
      }
      bathSet_ = true;
    } else if (!awaitingLoad_) {
      awaitingLoad_ = true;
      const QString message = QStringLiteral("Move the thermometers and the standard into the bath at %1 °C, then continue.")
                                  .arg(PointText(plan_, point));
      if (work.database && id_ != 0) {
        try {
          db::SetStationSessionState(*work.database, id_, kPaused, message);
        } catch (const db::DatabaseError&) {
          // Only the message is not kept; nothing was read yet at this point.
        }
      }
      setState(State::AwaitingLoad);
      emit awaitingLoad(point, message);
      return false;
    } else {
      bathSet_ = true;  // the operator moved the load and said so by running the session again
    }
  }
  return settle(work, point);
}

// The standard's temperature from its resistance: the point's nominal temperature plus the bath
// deviation the engine computes from the standard's resistance there; none, with why, when the
// calculation fails.
std::optional<double> Session::temperatureOf(int point, double ohms, QString& failure) const {
  const double nominal = PointTemperature(plan_, point);
  std::string reports;
  double celsius = 0;
  try {
    const calc::MathReportsInto sink(reports);
    celsius = nominal + calc::BathDeviation(plan_.standard.certificate, ohms, nominal);
  } catch (const calc::Error& e) {
    failure = Utf8(e.what());
    return std::nullopt;
  }
  if (!reports.empty() || !std::isfinite(celsius)) {
    failure = reports.empty() ? QStringLiteral("no finite temperature") : QString::fromStdString(reports);
    return std::nullopt;
  }
  return celsius;
}

bool Session::settle(Work& work, int point) {
  setState(State::Settling);
  channelNow_ = plan_.standardChannel;
  StabilityWatch watch(options_.stability);
  const int period = std::max(1, static_cast<int>(std::lround(options_.stability.samplePeriod() * 1000)));
  const Step standard{point, 0, 1, Role::StandardBefore};
  const QString pointText = PointText(plan_, point);
  const double nominal = PointTemperature(plan_, point);
  const QDateTime began = options_.clock->now();
  const qint64 timeoutMs = qint64{options_.settleTimeoutMinutes} * 60 * 1000;
  const QString stopped = QStringLiteral("Stopped by the operator while the bath settled at %1 °C.").arg(pointText);
  for (;;) {
    if (stopRequested()) {
      pauseWith(work, Pause::Stopped, stopped);
      return false;
    }
    instruments::Reading reading;
    try {
      reading = work.meter->readResistance(plan_.standardChannel, plausible(standard));
    } catch (const instruments::Error& e) {
      pauseWith(work, Pause::Instrument, Utf8(e.what()));
      return false;
    }
    const QDateTime now = options_.clock->now();
    QString failure;
    const std::optional<double> celsius = temperatureOf(point, reading.value, failure);
    if (!celsius) {
      pauseWith(work, Pause::Calculation,
                QStringLiteral("%1: the standard's reply %2 gives no temperature at %3 °C: %4")
                    .arg(where(plan_.standardChannel), instruments::QuotedReply(reading.reply), pointText, failure));
      return false;
    }
    emit standardTemperature(now, *celsius);
    const bool stable = watch.add(static_cast<double>(now.toMSecsSinceEpoch()) / 1000.0, *celsius);
    const double deviation = *celsius - nominal;
    const bool near = std::fabs(deviation) <= options_.bathDeviationLimit;
    emit progressed(progress());
    if (stable && near) {
      stable_ = true;
      return true;
    }
    if (began.msecsTo(now) >= timeoutMs) {
      QString message = QStringLiteral("%1: the bath did not settle at %2 °C within %3 min: the standard's temperature "
                                       "spread %4 mK over the last %5 s (the rule: within %6 mK over %5 s); its last reply %7 "
                                       "gives %8 °C")
                            .arg(where(plan_.standardChannel), pointText)
                            .arg(options_.settleTimeoutMinutes)
                            .arg(Millikelvin(watch.spread() * 1000), Plain(options_.stability.overSeconds),
                                 Plain(options_.stability.withinMillikelvin), instruments::QuotedReply(reading.reply),
                                 Celsius(*celsius));
      if (!near)
        message += QStringLiteral(", %1 °C from the point, beyond the bath-deviation limit of %2 °C")
                       .arg(Celsius(deviation), Plain(options_.bathDeviationLimit));
      // Continued, the bath is given its point again (a controller that was put right) and watched anew.
      bathSet_ = false;
      pauseWith(work, Pause::Unsettled, message);
      return false;
    }
    if (!wait(period)) {
      pauseWith(work, Pause::Stopped, stopped);
      return false;
    }
  }
}

// The rules a reading of a step is held to. standardCelsius: the temperature of the row's first
// standard reading, set by it.
Session::Verdict Session::check(const Step& step, const Reading& reading, std::optional<double>& standardCelsius) {
  Verdict v;
  const QString pointText = PointText(plan_, step.point);
  const double nominal = PointTemperature(plan_, step.point);
  if (step.role != Role::Thermometer) {
    QString failure;
    const std::optional<double> celsius = temperatureOf(step.point, reading.value, failure);
    if (!celsius) {
      v.refused = QStringLiteral("the standard's reading gives no temperature at %1 °C: %2").arg(pointText, failure);
      return v;
    }
    if (std::fabs(*celsius - nominal) > options_.bathDeviationLimit) {
      v.refused = QStringLiteral("the standard's reading gives %1 °C, %2 °C from the point %3 °C, beyond the bath-deviation "
                                 "limit of %4 °C")
                      .arg(Celsius(*celsius), Celsius(*celsius - nominal), pointText, Plain(options_.bathDeviationLimit));
      return v;
    }
    if (step.role == Role::StandardBefore) {
      standardCelsius = *celsius;
      return v;
    }
    // The standard after the thermometer against the one before it: the bath held still while the
    // thermometer was read, by the stability band in the standard's own ohms at the point.
    const qsizetype before = ledger_.attempt().isEmpty() ? -1 : ledger_.attempt().front();
    if (before < 0) return v;
    const double sensitivity = calc::StandardSlope(plan_.standard.certificate, nominal) * plan_.standard.certificate.Rtp;
    const double allowed = options_.stability.withinMillikelvin / 1000 * sensitivity;
    const double moved = reading.value - readings_[before].value;
    if (std::isfinite(allowed) && std::fabs(moved) > allowed) {
      v.moved = true;
      v.refused = QStringLiteral("the standard moved within the row: its readings around the thermometer (%1 and %2) "
                                 "differ by %3 Ω (%4 mK), more than the stability band of %5 mK (%6 Ω at %7 °C)")
                      .arg(instruments::QuotedReply(readings_[before].text), instruments::QuotedReply(reading.text),
                           Ohms(std::fabs(moved)),
                           Millikelvin(std::fabs(moved) / sensitivity * 1000), Plain(options_.stability.withinMillikelvin),
                           Ohms(allowed), pointText);
    }
    return v;
  }

  // The thermometer: what its sensor must read at the standard's temperature of that moment.
  const Thermometer& th = plan_.thermometers[step.thermometer];
  const double r0 = NominalResistance(th.sensor);
  const std::optional<calc::Table1Band> band = calc::Table1BandOf(th.accuracyClass.toStdString());
  const double at = standardCelsius.value_or(nominal);
  double expected = 0;
  double slope = 0;
  std::string reports;
  try {
    const calc::MathReportsInto sink(reports);
    expected = calc::PtResistance(r0, at);
    slope = calc::PtSlope(r0, at);
  } catch (const calc::Error&) {
    expected = slope = std::nan("");
  }
  const double tolerance = band ? band->c + band->k * std::fabs(at) : std::nan("");
  const double half = options_.outlierFactor * tolerance * slope;
  const double low = expected - half;
  const double high = expected + half;
  if (!(std::isfinite(low) && std::isfinite(high) && reading.value >= low && reading.value <= high)) {
    const QString rule = QStringLiteral("%1 Ω lies outside the window %2 to %3 Ω in which a %4 of class %5 reads at the "
                                        "standard's %6 °C (%7 Ω ± %8 × its class tolerance of %9 °C)")
                             .arg(Ohms(reading.value), Ohms(low), Ohms(high), th.sensor, th.accuracyClass, Celsius(at),
                                  Ohms(expected), Plain(options_.outlierFactor), Celsius(tolerance));
    if (accepting(step.thermometer))
      v.accepted = rule;
    else {
      v.refused = rule;
      v.outlier = true;
    }
  }
  return v;
}

bool Session::take(Work& work) {
  const Step step = StepAt(plan_, ledger_.nextStep());
  if (stopRequested()) {
    pauseWith(work, Pause::Stopped, QStringLiteral("Stopped by the operator before reading %1.").arg(readings_.size() + 1));
    return false;
  }
  setState(State::Reading);
  const QString channel = StepChannel(plan_, step);
  channelNow_ = channel;
  const QDateTime began = options_.clock->now();
  instruments::Reading got;
  try {
    got = work.meter->readResistance(channel, std::nullopt);
  } catch (const instruments::Error& e) {
    pauseWith(work, Pause::Instrument, Utf8(e.what()));
    return false;
  }
  Reading reading;
  reading.number = readings_.size() + 1;
  reading.time = options_.clock->now();
  reading.point = step.point;
  reading.channel = channel;
  reading.row = step.row;
  reading.role = step.role;
  reading.value = got.value;
  reading.reply = got.reply;
  reading.text = got.text;
  std::optional<double> standardCelsius = rowStandardCelsius_;
  const Verdict verdict = check(step, reading, standardCelsius);
  reading.refused = verdict.refused;
  reading.accepted = verdict.accepted;
  if (work.database) {
    db::StationReadingRow row;
    row.number = reading.number;
    row.takenAt = reading.time;
    row.point = reading.point;
    row.channel = reading.channel;
    row.reading = reading.row;
    row.role = RoleName(reading.role);
    row.value = reading.value;
    row.reply = QString::fromUtf8(reading.reply);
    row.refused = reading.refused;
    row.accepted = reading.accepted;
    try {
      db::AddStationReading(*work.database, id_, row);
    } catch (const db::DatabaseError& e) {
      pauseWith(work, Pause::Database,
                QStringLiteral("Reading %1 (channel %2, reply %3) could not be kept, so it will be taken again: %4")
                    .arg(reading.number)
                    .arg(channel, instruments::QuotedReply(reading.reply), Utf8(e.what())));
      return false;
    }
  }
  readings_.append(reading);
  ledger_.add(readings_, readings_.size() - 1);
  if (step.role == Role::StandardBefore) rowStandardCelsius_ = standardCelsius;
  readingSeconds_ += static_cast<double>(began.msecsTo(reading.time)) / 1000.0;
  ++timedReadings_;
  emit readingTaken(readings_.back());
  if (step.role != Role::Thermometer && verdict.refused.isEmpty()) {
    QString failure;
    if (const std::optional<double> celsius = temperatureOf(step.point, reading.value, failure))
      emit standardTemperature(reading.time, *celsius);
  }
  emit progressed(progress());
  if (verdict.refused.isEmpty()) {
    if (step.role == Role::StandardAfter) retakes_ = 0;
    return true;
  }
  const QString message = QStringLiteral("%1: reading %2 (%3 °C, %4 of %5, row %6) refused: the reply %7: %8")
                              .arg(where(channel))
                              .arg(reading.number)
                              .arg(PointText(plan_, step.point), RoleName(step.role),
                                   plan_.thermometers[step.thermometer].serial)
                              .arg(step.row)
                              .arg(instruments::QuotedReply(reading.reply), verdict.refused);
  if (verdict.moved && retakes_ < options_.retries) {
    ++retakes_;  // the row is taken again at once
    return true;
  }
  if (verdict.moved) {
    pauseWith(work, Pause::Refused,
              message + QStringLiteral("; the row was taken %1 times, the standard moved each time: continue when the bath is "
                                       "steady to take it again")
                            .arg(retakes_ + 1));
    return false;
  }
  if (verdict.outlier) {
    outlierThermometer_ = step.thermometer;
    pauseWith(work, Pause::Refused,
              message + QStringLiteral("; continue to take the row again, or accept the readings of %1 outside their window")
                            .arg(plan_.thermometers[step.thermometer].serial));
    return false;
  }
  pauseWith(work, Pause::Refused, message + QStringLiteral("; continue to take the row again"));
  return false;
}

void Session::verifyAll(Work& work) {
  std::vector<Outcome> outcomes;
  outcomes.reserve(static_cast<std::size_t>(plan_.thermometers.size()));
  for (int i = 0; i < plan_.thermometers.size(); ++i)
    outcomes.push_back(VerifyThermometer(plan_, readings_, i, options_.operatorName, options_.bathDeviationLimit));
  if (work.database) {
    try {
      db::SetStationSessionState(*work.database, id_, kFinished, {});
    } catch (const db::DatabaseError& e) {
      return pauseWith(work, Pause::Database, Utf8(e.what()));
    }
  }
  outcomes_ = std::move(outcomes);
  channelNow_.clear();
  setState(State::Finished);
  emit progressed(progress());
  emit finished();
}

QList<qint64> Session::keepRecords() {
  if (state_ != State::Finished) throw SessionError("the session has not finished: its records cannot be kept yet");
  if (!options_.database || id_ == 0) throw SessionError("the session is kept in no database");
  if (!keptRecords_.isEmpty()) throw SessionError("the session's records were kept already");
  std::vector<db::PreparedRecord> prepared;
  for (const Outcome& outcome : outcomes_)
    if (outcome.record) prepared.emplace_back(*outcome.record);
  const std::unique_ptr<db::Database> database = db::Database::open(*options_.database);
  keptRecords_ = db::KeepStationRecords(*database, id_, prepared);
  return keptRecords_;
}

// ---- kept sessions ---------------------------------------------------------------------------

namespace {

QJsonObject ProfileObject(const instruments::Profile& profile) {
  return QJsonDocument::fromJson(instruments::ProfileToText(profile)).object();
}

instruments::Profile ProfileFrom(const QJsonValue& value, const char* what) {
  try {
    return instruments::ParseProfile(QJsonDocument(value.toObject()).toJson());
  } catch (const instruments::ProfileError& e) {
    throw SessionError(std::string("the session's ") + what + " cannot be used: " + e.what());
  }
}

}  // namespace

QByteArray SettingsToText(const Station& station, const Session::Options& options) {
  QJsonObject object{
      {QStringLiteral("profile"), ProfileObject(station.profile)},
      {QStringLiteral("stability"),
       QJsonObject{{QStringLiteral("within_mk"), options.stability.withinMillikelvin},
                   {QStringLiteral("over_seconds"), options.stability.overSeconds},
                   {QStringLiteral("sample_seconds"), options.stability.sampleSeconds}}},
      {QStringLiteral("settle_timeout_min"), options.settleTimeoutMinutes},
      {QStringLiteral("retries"), options.retries},
      {QStringLiteral("bath_deviation_limit_c"), options.bathDeviationLimit},
      {QStringLiteral("outlier_factor"), options.outlierFactor},
      {QStringLiteral("meter"), station.meter.toText()},
      {QStringLiteral("bath"), station.bath ? station.bath->toText() : QString()},
  };
  if (station.bathProfile) object.insert(QStringLiteral("bath_profile"), ProfileObject(*station.bathProfile));
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void ParseSettings(const QByteArray& text, Station& station, Session::Options& options) {
  const QJsonDocument document = QJsonDocument::fromJson(text);
  const QJsonObject object = document.object();
  const QJsonValue profileValue = object.value(QStringLiteral("profile"));
  const QJsonObject rule = object.value(QStringLiteral("stability")).toObject();
  const QJsonValue within = rule.value(QStringLiteral("within_mk"));
  const QJsonValue over = rule.value(QStringLiteral("over_seconds"));
  const QJsonValue sample = rule.value(QStringLiteral("sample_seconds"));
  if (!document.isObject() || !profileValue.isObject() || !within.isDouble() || !over.isDouble() || !sample.isDouble())
    throw SessionError("the session's settings are not those of this program");
  station.profile = ProfileFrom(profileValue, "instrument profile");
  const QJsonValue bathProfile = object.value(QStringLiteral("bath_profile"));
  if (bathProfile.isObject())
    station.bathProfile = ProfileFrom(bathProfile, "bath controller's profile");
  else
    station.bathProfile.reset();
  options.stability.withinMillikelvin = within.toDouble();
  options.stability.overSeconds = over.toDouble();
  options.stability.sampleSeconds = sample.toDouble();
  // Settings a session kept before they existed stand at their defaults.
  const auto whole = [&](const char* name, int fallback) {
    const QJsonValue v = object.value(QLatin1String(name));
    if (v.isUndefined()) return fallback;
    if (!v.isDouble() || v.toDouble() != std::floor(v.toDouble()))
      throw SessionError(std::string("the session's setting ") + name + " is not a whole number");
    return static_cast<int>(v.toDouble());
  };
  const auto real = [&](const char* name, double fallback) {
    const QJsonValue v = object.value(QLatin1String(name));
    if (v.isUndefined()) return fallback;
    if (!v.isDouble()) throw SessionError(std::string("the session's setting ") + name + " is not a number");
    return v.toDouble();
  };
  options.settleTimeoutMinutes = whole("settle_timeout_min", kDefaultSettleTimeoutMinutes);
  options.retries = whole("retries", kDefaultRetries);
  options.bathDeviationLimit = real("bath_deviation_limit_c", DefaultBathDeviationLimit());
  options.outlierFactor = real("outlier_factor", kDefaultOutlierFactor);
}

std::unique_ptr<Session> Session::Continue(const db::Location& location, qint64 id, const instruments::Address& meter,
                                           const std::optional<instruments::Address>& bath, std::shared_ptr<Clock> clock) {
  QList<db::StationReadingRow> rows;
  std::optional<db::StationSessionRow> row;
  {
    const std::unique_ptr<db::Database> database = db::Database::open(location);
    row = db::ReadStationSession(*database, id);
    if (!row)
      throw SessionError(QStringLiteral("there is no session %1 in %2").arg(id).arg(location.display()).toStdString());
    if (row->state == QLatin1String("kept"))
      throw SessionError(QStringLiteral("session %1 is closed: its records were kept (numbers %2)")
                             .arg(id)
                             .arg(row->records)
                             .toStdString());
    rows = db::ReadStationReadings(*database, id);
  }
  Station station;
  station.meter = meter;
  station.bath = bath;
  Options options;
  ParseSettings(row->settings.toUtf8(), station, options);
  options.operatorName = row->operatorName;
  options.database = location;
  options.clock = std::move(clock);
  Plan plan;
  try {
    plan = ParsePlan(row->plan.toUtf8(), station.profile.channelPattern);
  } catch (const PlanError& e) {
    throw SessionError(QStringLiteral("the plan of session %1 cannot be read: %2").arg(id).arg(Utf8(e.what())).toStdString());
  }
  // A bath controller of its own dialect stays with the session only where it is another device.
  if (bath && *bath == meter) station.bathProfile.reset();

  std::unique_ptr<Session> session;
  try {
    session = std::make_unique<Session>(std::move(plan), std::move(station), std::move(options));
  } catch (const PlanError& e) {
    throw SessionError(QStringLiteral("session %1 cannot be continued: %2").arg(id).arg(Utf8(e.what())).toStdString());
  } catch (const instruments::ProfileError& e) {
    throw SessionError(QStringLiteral("session %1 cannot be continued: %2").arg(id).arg(Utf8(e.what())).toStdString());
  }
  session->id_ = id;
  for (const db::StationReadingRow& r : rows) {
    Reading reading;
    reading.number = r.number;
    reading.time = r.takenAt;
    reading.point = r.point;
    reading.channel = r.channel;
    reading.row = r.reading;
    bool known = false;
    for (const Role role : {Role::StandardBefore, Role::Thermometer, Role::StandardAfter})
      if (RoleName(role) == r.role) {
        reading.role = role;
        known = true;
      }
    reading.value = r.value;
    reading.reply = r.reply.toUtf8();
    reading.refused = r.refused;
    reading.accepted = r.accepted;
    // The number as the profile reads it from the reply kept.
    try {
      reading.text = instruments::ReadReply(session->station_.profile, reading.reply).text;
    } catch (const instruments::InstrumentError&) {
      reading.text = reading.reply;
    }
    if (!known || r.number != session->readings_.size() + 1 || !session->ledger_.fits(reading))
      throw SessionError(QStringLiteral("reading %1 of session %2 is not the one its plan takes at that place")
                             .arg(r.number)
                             .arg(id)
                             .toStdString());
    session->readings_.append(reading);
    session->ledger_.add(session->readings_, session->readings_.size() - 1);
  }
  return session;
}

}  // namespace station
