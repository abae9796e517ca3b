// A session of the verification station: the plan run point by point through a meter behind a
// channel scanner and a bath controller, as a state machine on Qt Core. The window and
// vestrel-cli session are two faces of it.
//
// At each point (0 °C, 100 °C, t): the bath is set to the point (without a bath controller the
// session waits for the operator to move the load and continue); the standard's temperature,
// t + calc::BathDeviation(certificate, R, t) from its resistance, is watched until it is stable
// (StabilityRule); then for each thermometer, for each of its count rows, the standard, the
// thermometer and the standard again are read. After the last point every thermometer is verified
// on the engine (VerifyThermometer).
//
// A reply that fails its check (a timeout, garbage, an instrument's error, a value outside the
// plausible range, a dropped connection), a reading that could not be kept in the database, or a
// stop: the session pauses there with the message; nothing read before is lost, and run() again
// retries from the step that failed (the bath's set point, the watch for stability, or the reading)
// on new connections. A session continued from the database after a restart sets the bath again
// and waits for stability at its point once more before its next reading.
//
// Threads: run() does the whole work and returns when the session pauses, waits for the operator
// or has finished. Each call opens the instruments and the database on the calling thread and
// closes them before it returns, so a window can move the session to a worker thread and call
// run() there (queued), following the signals. stop() may be called from any thread, directly
// (not queued) while run() works. The other members are for when run() is not working.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "db/Database.h"
#include "instruments/Address.h"
#include "instruments/Instrument.h"
#include "instruments/Profile.h"
#include "station/Clock.h"
#include "station/Outcome.h"
#include "station/Plan.h"
#include "station/Reading.h"
#include "station/Stability.h"

namespace station {

// Where the instruments are and how they are spoken to.
struct Station {
  instruments::Address meter;  // the meter behind the channel scanner, or a thermometry readout
  // The bath controller: none when the operator moves the load by hand; the meter's address when
  // one device (or the simulator) is both, spoken to over one connection.
  std::optional<instruments::Address> bath;
  instruments::Profile profile;  // for both
  instruments::Settings settings;
};

// A session that cannot be begun or continued; the message says why.
class SessionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a session stands, for a progress display.
struct Progress {
  int point = 0;
  QString pointText;       // "0", "100", t
  QString channel;         // the channel read or watched now
  qint64 readingsDone = 0;
  qint64 readingsTotal = 0;
  double secondsLeft = 0;  // an estimate: the readings left at the pace so far, and the stability
                           // time of each point still to settle
};

class Session : public QObject {
  Q_OBJECT

 public:
  enum class State {
    Ready,         // begun, or continued, not yet run
    SettingBath,   // sending the point to the bath controller
    AwaitingLoad,  // waiting for the operator to move the load to the point (no bath controller)
    Settling,      // watching the standard's temperature until it is stable
    Reading,       // taking the readings at the point
    Paused,        // a fault or a stop; run() continues
    Finished,      // every reading taken and every thermometer verified: outcomes()
  };
  Q_ENUM(State)

  // Why a session paused.
  enum class Pause { None, Instrument, Database, Calculation, Stopped };
  Q_ENUM(Pause)

  struct Options {
    StabilityRule stability;
    QString operatorName;
    // Where the session, its readings (as they are taken) and its records are kept; none: nowhere.
    std::optional<db::Location> database;
    std::shared_ptr<Clock> clock;  // the system's when none
  };

  // A new session. The plan is checked (PlanError), the profile too (instruments::ProfileError),
  // and a bath controller needs the profile's set point command (SessionError); nothing is opened
  // yet.
  Session(Plan plan, Station station, Options options, QObject* parent = nullptr);
  ~Session() override;

  // A session kept in the database, with its plan, profile, stability rule, operator and readings,
  // to continue on the station given (its profile is the one kept with the session). Throws
  // SessionError: no such session, one whose records were kept, a plan or settings that cannot be
  // read, readings out of their order; and db::DatabaseError when the database cannot be read.
  static std::unique_ptr<Session> Continue(const db::Location& database, qint64 id, const instruments::Address& meter,
                                           const std::optional<instruments::Address>& bath,
                                           instruments::Settings settings = {}, std::shared_ptr<Clock> clock = {});

  const Plan& plan() const { return plan_; }
  const Station& station() const { return station_; }
  const Options& options() const { return options_; }
  // Other addresses or settings (a serial line that came back under a new name) before run().
  void setStation(Station station);

  State state() const { return state_; }
  Pause pause() const { return pause_; }
  QString pauseMessage() const { return pauseMessage_; }
  // The session's number in the database; 0 before the first run() or without a database.
  qint64 id() const { return id_; }
  const QList<Reading>& readings() const { return readings_; }
  // One outcome per thermometer, in the plan's order, once Finished.
  const std::vector<Outcome>& outcomes() const { return outcomes_; }
  Progress progress() const;

  // Keeps the record of every thermometer verified without an error, in one transaction with the
  // session's end; returns their numbers. Only once, for a Finished session kept in a database
  // (SessionError otherwise); db::DatabaseError when they cannot be kept (nothing is then).
  QList<qint64> keepRecords();
  // The numbers of the records kept; empty before.
  const QList<qint64>& keptRecords() const { return keptRecords_; }

 public slots:
  // Begins, continues after a pause, or goes on after the operator moved the load; returns when
  // the session pauses, waits for the operator again, or has finished. Does nothing when Finished,
  // or when it is working already. A stop() asked for before it began is forgotten.
  void run();
  // Asks a working run() to pause at its next step (a reading, or a sample of the standard).
  void stop();

 signals:
  void stateChanged(station::Session::State state);
  void progressed(const station::Progress& progress);
  void readingTaken(const station::Reading& reading);
  // The standard's temperature in °C at a moment: every sample while watching for stability, and
  // every reading of the standard.
  void standardTemperature(const QDateTime& time, double celsius);
  // No bath controller: the operator moves the load to the point's bath, then calls run().
  void awaitingLoad(int point, const QString& message);
  void paused(station::Session::Pause why, const QString& message);
  void finished();

 private:
  struct Work;
  void setState(State state);
  void pauseWith(Work& work, Pause why, const QString& message);
  bool prepare(Work& work, int point);
  bool settle(Work& work, int point);
  bool take(Work& work);
  bool standardTemperatureOf(Work& work, int point, const instruments::Reading& reading, const QDateTime& time,
                             double& celsius);
  void verifyAll(Work& work);
  bool stopRequested() const { return stop_.load(); }
  bool wait(int ms);
  instruments::Range plausible(const Step& step) const;

  Plan plan_;
  Station station_;
  Options options_;
  State state_ = State::Ready;
  Pause pause_ = Pause::None;
  QString pauseMessage_;
  qint64 id_ = 0;
  QList<Reading> readings_;
  std::vector<Outcome> outcomes_;
  QList<qint64> keptRecords_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> working_{false};

  // Where the work at the current point stands.
  int preparedPoint_ = -1;      // the point the bath was set to (or the load moved to)
  bool bathSet_ = false;        // the bath controller took preparedPoint_, or the operator moved the load
  bool awaitingLoad_ = false;   // the operator was asked to move the load to preparedPoint_
  bool stable_ = false;         // the bath at preparedPoint_ was found stable
  QString channelNow_;
  // The pace of readings so far, for the estimate of the time left.
  double readingSeconds_ = 0;
  qint64 timedReadings_ = 0;
};

// The settings kept with a session (the profile and the stability rule, and the addresses it
// began on, for the record), as JSON text; and read back (SessionError).
QByteArray SettingsToText(const Station& station, const StabilityRule& stability);
void ParseSettings(const QByteArray& text, instruments::Profile& profile, StabilityRule& stability);

}  // namespace station

Q_DECLARE_METATYPE(station::Progress)
