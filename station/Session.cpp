// The station's session: the walk through the points, the watch for stability, the readings in
// their order, the pauses, and what is kept in the database as it goes.
#include "station/Session.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

#include "calc/Fault.h"
#include "calc/MathLib.h"
#include "calc/Standard.h"
#include "db/Station.h"

namespace station {
namespace {

const QString kRunning = QStringLiteral("running");
const QString kPaused = QStringLiteral("paused");
const QString kFinished = QStringLiteral("finished");

// The plausible readings: from a twentieth to five times the nominal resistance (the standard's
// Rtp, the thermometer's R0), wide enough for a bath still on its way from room temperature to any
// point of the regulation, narrow enough to catch an open or shorted channel and an overload.
constexpr double kLowest = 0.05;
constexpr double kHighest = 5;


QString Utf8(const char* text) { return QString::fromUtf8(text); }

}  // namespace

// What one run() opens on its thread and closes before it returns.
struct Session::Work {
  std::unique_ptr<db::Database> database;
  std::unique_ptr<instruments::Instrument> meter;
  std::unique_ptr<instruments::Instrument> ownBath;
  instruments::Instrument* bath = nullptr;
};

Session::Session(Plan plan, Station station, Options options, QObject* parent)
    : QObject(parent), plan_(std::move(plan)), station_(std::move(station)), options_(std::move(options)) {
  qRegisterMetaType<station::Reading>();
  qRegisterMetaType<station::Progress>();
  qRegisterMetaType<station::Session::State>();
  qRegisterMetaType<station::Session::Pause>();
  CheckPlan(plan_);
  setStation(station_);
  if (!options_.clock) options_.clock = std::make_shared<SystemClock>();
}

Session::~Session() = default;

void Session::setStation(Station station) {
  instruments::CheckProfile(station.profile);
  if (station.bath && station.profile.setPoint.isEmpty())
    throw SessionError(QStringLiteral("the profile \"%1\" has no command to set the bath's set point; without a bath "
                                      "controller the operator moves the load")
                           .arg(station.profile.name)
                           .toStdString());
  station_ = std::move(station);
}

void Session::setState(State state) {
  if (state_ == state) return;
  state_ = state;
  emit stateChanged(state);
}

Progress Session::progress() const {
  Progress p;
  p.readingsDone = readings_.size();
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

  Work work;
  if (options_.database) {
    try {
      work.database = db::Database::open(*options_.database);
      if (id_ == 0)
        id_ = db::AddStationSession(*work.database, QString::fromUtf8(PlanToText(plan_)),
                                    QString::fromUtf8(SettingsToText(station_, options_.stability)),
                                    options_.operatorName);
      else
        db::SetStationSessionState(*work.database, id_, kRunning, {});
    } catch (const db::DatabaseError& e) {
      return pauseWith(work, Pause::Database, Utf8(e.what()));
    }
  }
  try {
    work.meter = std::make_unique<instruments::Instrument>(station_.meter, station_.profile, station_.settings);
    if (station_.bath) {
      if (*station_.bath == station_.meter) {
        work.bath = work.meter.get();
      } else {
        work.ownBath = std::make_unique<instruments::Instrument>(*station_.bath, station_.profile, station_.settings);
        work.bath = work.ownBath.get();
      }
    }
  } catch (const instruments::Error& e) {
    return pauseWith(work, Pause::Instrument, Utf8(e.what()));
  }

  const qint64 total = StepCount(plan_);
  while (readings_.size() < total) {
    if (!prepare(work, StepAt(plan_, readings_.size()).point)) return;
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

// The standard's temperature from a reading of it: the point's nominal temperature plus the bath
// deviation the engine computes from the standard's resistance there.
bool Session::standardTemperatureOf(Work& work, int point, const instruments::Reading& reading, const QDateTime& time,
                                    double& celsius) {
  const double nominal = PointTemperature(plan_, point);
  std::string reports;
  QString failure;
  try {
    const calc::MathReportsInto sink(reports);
    celsius = nominal + calc::BathDeviation(plan_.standard.certificate, reading.value, nominal);
  } catch (const calc::Error& e) {
    failure = Utf8(e.what());
  }
  if (failure.isEmpty() && !reports.empty()) failure = QString::fromStdString(reports);
  if (!failure.isEmpty()) {
    pauseWith(work, Pause::Calculation,
              QStringLiteral("channel %1: the standard's reading %2 gives no temperature at %3 °C: %4")
                  .arg(plan_.standardChannel, QString::fromUtf8(reading.reply), PointText(plan_, point), failure));
    return false;
  }
  emit standardTemperature(time, celsius);
  return true;
}

bool Session::settle(Work& work, int point) {
  setState(State::Settling);
  channelNow_ = plan_.standardChannel;
  StabilityWatch watch(options_.stability);
  const int period = std::max(1, static_cast<int>(std::lround(options_.stability.samplePeriod() * 1000)));
  const Step standard{point, 0, 1, Role::StandardBefore};
  for (;;) {
    if (stopRequested()) {
      pauseWith(work, Pause::Stopped, QStringLiteral("Stopped by the operator while the bath settled at %1 °C.").arg(PointText(plan_, point)));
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
    double celsius = 0;
    if (!standardTemperatureOf(work, point, reading, now, celsius)) return false;
    const bool stable = watch.add(static_cast<double>(now.toMSecsSinceEpoch()) / 1000.0, celsius);
    emit progressed(progress());
    if (stable) {
      stable_ = true;
      return true;
    }
    if (!wait(period)) {
      pauseWith(work, Pause::Stopped, QStringLiteral("Stopped by the operator while the bath settled at %1 °C.").arg(PointText(plan_, point)));
      return false;
    }
  }
}

bool Session::take(Work& work) {
  const qint64 index = readings_.size();
  const Step step = StepAt(plan_, index);
  if (stopRequested()) {
    pauseWith(work, Pause::Stopped, QStringLiteral("Stopped by the operator before reading %1.").arg(index + 1));
    return false;
  }
  setState(State::Reading);
  const QString channel = StepChannel(plan_, step);
  channelNow_ = channel;
  const QDateTime began = options_.clock->now();
  instruments::Reading got;
  try {
    got = work.meter->readResistance(channel, plausible(step));
  } catch (const instruments::Error& e) {
    pauseWith(work, Pause::Instrument, Utf8(e.what()));
    return false;
  }
  Reading reading;
  reading.number = index + 1;
  reading.time = options_.clock->now();
  reading.point = step.point;
  reading.channel = channel;
  reading.row = step.row;
  reading.role = step.role;
  reading.value = got.value;
  reading.reply = got.reply;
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
    try {
      db::AddStationReading(*work.database, id_, row);
    } catch (const db::DatabaseError& e) {
      pauseWith(work, Pause::Database,
                QStringLiteral("Reading %1 (channel %2, reply %3) could not be kept, so it will be taken again: %4")
                    .arg(reading.number)
                    .arg(channel, instruments::QuotedBytes(reading.reply), Utf8(e.what())));
      return false;
    }
  }
  readings_.append(reading);
  readingSeconds_ += static_cast<double>(began.msecsTo(reading.time)) / 1000.0;
  ++timedReadings_;
  emit readingTaken(reading);
  if (step.role != Role::Thermometer) {
    double celsius = 0;
    if (!standardTemperatureOf(work, step.point, got, reading.time, celsius)) return false;
  }
  emit progressed(progress());
  return true;
}

void Session::verifyAll(Work& work) {
  std::vector<Outcome> outcomes;
  outcomes.reserve(static_cast<std::size_t>(plan_.thermometers.size()));
  for (int i = 0; i < plan_.thermometers.size(); ++i)
    outcomes.push_back(VerifyThermometer(plan_, readings_, i, options_.operatorName));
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

QByteArray SettingsToText(const Station& station, const StabilityRule& stability) {
  const QJsonObject object{
      {QStringLiteral("profile"), QJsonDocument::fromJson(instruments::ProfileToText(station.profile)).object()},
      {QStringLiteral("stability"),
       QJsonObject{{QStringLiteral("within_mk"), stability.withinMillikelvin},
                   {QStringLiteral("over_seconds"), stability.overSeconds},
                   {QStringLiteral("sample_seconds"), stability.sampleSeconds}}},
      {QStringLiteral("meter"), station.meter.toText()},
      {QStringLiteral("bath"), station.bath ? station.bath->toText() : QString()},
  };
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void ParseSettings(const QByteArray& text, instruments::Profile& profile, StabilityRule& stability) {
  const QJsonDocument document = QJsonDocument::fromJson(text);
  const QJsonObject object = document.object();
  const QJsonValue profileValue = object.value(QStringLiteral("profile"));
  const QJsonObject rule = object.value(QStringLiteral("stability")).toObject();
  const QJsonValue within = rule.value(QStringLiteral("within_mk"));
  const QJsonValue over = rule.value(QStringLiteral("over_seconds"));
  const QJsonValue sample = rule.value(QStringLiteral("sample_seconds"));
  if (!document.isObject() || !profileValue.isObject() || !within.isDouble() || !over.isDouble() || !sample.isDouble())
    throw SessionError("the session's settings are not those of this program");
  try {
    profile = instruments::ParseProfile(QJsonDocument(profileValue.toObject()).toJson());
  } catch (const instruments::ProfileError& e) {
    throw SessionError(std::string("the session's instrument profile cannot be used: ") + e.what());
  }
  stability.withinMillikelvin = within.toDouble();
  stability.overSeconds = over.toDouble();
  stability.sampleSeconds = sample.toDouble();
}

std::unique_ptr<Session> Session::Continue(const db::Location& location, qint64 id, const instruments::Address& meter,
                                           const std::optional<instruments::Address>& bath,
                                           instruments::Settings settings, std::shared_ptr<Clock> clock) {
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
  Plan plan;
  try {
    plan = ParsePlan(row->plan.toUtf8());
  } catch (const PlanError& e) {
    throw SessionError(QStringLiteral("the plan of session %1 cannot be read: %2").arg(id).arg(Utf8(e.what())).toStdString());
  }
  Station station;
  station.meter = meter;
  station.bath = bath;
  station.settings = settings;
  Options options;
  ParseSettings(row->settings.toUtf8(), station.profile, options.stability);
  options.operatorName = row->operatorName;
  options.database = location;
  options.clock = std::move(clock);

  auto session = std::make_unique<Session>(std::move(plan), std::move(station), std::move(options));
  session->id_ = id;
  const qint64 total = StepCount(session->plan_);
  for (const db::StationReadingRow& r : rows) {
    const qint64 index = session->readings_.size();
    const Step step = index < total ? StepAt(session->plan_, index) : Step{};
    if (index >= total || r.number != index + 1 || r.point != step.point ||
        r.channel != StepChannel(session->plan_, step) || r.reading != step.row || r.role != RoleName(step.role))
      throw SessionError(QStringLiteral("reading %1 of session %2 is not the one its plan takes at that place")
                             .arg(r.number)
                             .arg(id)
                             .toStdString());
    Reading reading;
    reading.number = r.number;
    reading.time = r.takenAt;
    reading.point = r.point;
    reading.channel = r.channel;
    reading.row = r.reading;
    reading.role = step.role;
    reading.value = r.value;
    reading.reply = r.reply.toUtf8();
    session->readings_.append(reading);
  }
  return session;
}

}  // namespace station
