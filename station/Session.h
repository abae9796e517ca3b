// A session of the verification station: the plan run point by point through a meter behind a
// channel scanner and a bath controller, as a state machine on Qt Core. The window and
// vestrel-cli session are two faces of it.
//
// At each point (0 °C, 100 °C, t): the bath is set to the point (without a bath controller the
// session waits for the operator to move the load and continue); the standard's temperature,
// t + calc::BathDeviation(certificate, R, t) from its resistance, is watched until it is stable
// (StabilityRule) and within the laboratory's bath-deviation limit of the point, for at most the
// settle time-out; then for each thermometer, for each of its count rows, the standard, the
// thermometer and the standard again are read. After the last point every thermometer is verified
// on the engine (VerifyThermometer).
//
// A number reaches a record only when the station had reason to trust it. Each reading is checked
// as it is taken, and one that fails is refused: kept in the session's readings with its rule, but
// never counted:
//   - the standard's reading must give a temperature within the bath-deviation limit of the point;
//   - the thermometer's must lie within its window: the nominal resistance of its sensor at the
//     standard's temperature just before it, ± its class tolerance there widened by the outlier
//     factor (a reading that belongs to another channel lies far outside);
//   - the two standard readings around the thermometer must not differ by more than the stability
//     band, turned into ohms with the standard's own sensitivity at the point: the row is taken
//     again, up to the retries, before the session pauses.
// A refused reading ends its row's attempt (Ledger), and the row is taken again from its first
// standard reading; so is a row a pause interrupted. The operator may accept the readings of a
// thermometer outside their window (acceptOutliers, or the option for every thermometer): they
// count then, marked accepted, and its record says so.
//
// A reply that fails its check (a timeout, garbage, an overload, an instrument's error, a dropped
// connection), a refused reading, a bath that does not settle in time, a reading that could not be
// kept in the database, or a stop: the session pauses there with a message naming the instrument,
// the channel, the reply and the rule; nothing read before is lost, and run() again goes on from
// the step that failed (the bath's set point, the watch for stability, or the row) on new
// connections. A session continued from the database after a restart sets the bath again and waits
// for stability at its point once more before its next reading.
//
// Threads: run() does the whole work and returns when the session pauses, waits for the operator
// or has finished. Each call opens the instruments and the database on the calling thread and
// closes them before it returns, so a window can move the session to a worker thread and call
// run() there (queued), following the signals. stop() may be called from any thread, directly
// (not queued) while run() works. The other members are for when run() is not working.
#pragma once

#include <QList>
#include <QObject>
#include <QSet>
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
#include "laboratory/Settings.h"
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
  // one device (or the simulator) is both, spoken to over one connection with the meter's profile.
  std::optional<instruments::Address> bath;
  instruments::Profile profile;  // the meter's
  // The bath controller's own dialect, when it is another device; none: the meter's profile.
  std::optional<instruments::Profile> bathProfile;

  // The profile the bath controller is spoken to with.
  const instruments::Profile& bathSpeaks() const { return bathProfile ? *bathProfile : profile; }
};

// A session that cannot be begun or continued; the message says why.
class SessionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The settings of a session that are no stability rule, with their defaults and bounds.
inline constexpr int kDefaultSettleTimeoutMinutes = 60;  // per point
inline constexpr int kMinSettleTimeoutMinutes = 1;
inline constexpr int kMaxSettleTimeoutMinutes = 1440;
inline constexpr int kDefaultRetries = 3;  // a row taken again when the standard moved within it
inline constexpr int kMinRetries = 0;
inline constexpr int kMaxRetries = 10;
// A thermometer's window: its class tolerance widened so much. The laboratory sets it; this is the
// value when it says nothing.
inline constexpr double kDefaultOutlierFactor = 10;
// The laboratory's bath-deviation limit, °C, when it says nothing (the laboratory's table).
double DefaultBathDeviationLimit();

// Where a session stands, for a progress display.
struct Progress {
  int point = 0;
  QString pointText;       // "0", "100", t
  QString channel;         // the channel read or watched now
  qint64 readingsDone = 0; // the readings that count so far (refused ones and retaken rows left out)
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
    Paused,        // a fault, a refusal or a stop; run() continues
    Finished,      // every reading taken and every thermometer verified: outcomes()
  };
  Q_ENUM(State)

  // Why a session paused.
  enum class Pause {
    None,
    Instrument,   // an instrument's fault
    Refused,      // a reading refused by a rule (outlierThermometer() says whether it may be accepted)
    Unsettled,    // the bath did not settle at the point within the settle time-out
    Database,
    Calculation,
    Stopped,
  };
  Q_ENUM(Pause)

  struct Options {
    StabilityRule stability;
    int settleTimeoutMinutes = kDefaultSettleTimeoutMinutes;  // at least the stability time
    int retries = kDefaultRetries;
    // The laboratory's: the largest deviation of the bath from the point, °C, and how far a
    // thermometer's window reaches, in class tolerances. Whoever starts a session passes them.
    double bathDeviationLimit = DefaultBathDeviationLimit();
    double outlierFactor = kDefaultOutlierFactor;
    // Every thermometer's readings outside their window are accepted (headless: --accept-outliers).
    // Given for a run, never kept with the session.
    bool acceptOutliers = false;
    QString operatorName;
    // Where the session, its readings (as they are taken) and its records are kept; none: nowhere.
    std::optional<db::Location> database;
    std::shared_ptr<Clock> clock;  // the system's when none
  };

  // A new session. The plan is checked (PlanError, channels by the meter's profile), the profile
  // too (instruments::ProfileError), and the station and the settings (SessionError naming the
  // bound a setting lies outside); nothing is opened yet.
  Session(Plan plan, Station station, Options options, QObject* parent = nullptr);
  ~Session() override;

  // A session kept in the database, with its plan, profiles, settings, operator and readings, to
  // continue on the addresses given (its profiles are the ones kept with the session). Throws
  // SessionError: no such session, one whose records were kept, a plan or settings that cannot be
  // read, readings out of their order; and db::DatabaseError when the database cannot be read.
  static std::unique_ptr<Session> Continue(const db::Location& database, qint64 id, const instruments::Address& meter,
                                           const std::optional<instruments::Address>& bath,
                                           std::shared_ptr<Clock> clock = {});

  const Plan& plan() const { return plan_; }
  const Station& station() const { return station_; }
  const Options& options() const { return options_; }
  // Other addresses (a serial line that came back under a new name) before run().
  void setStation(Station station);
  // Readings of that thermometer outside their window are accepted from now on (the operator's
  // button), or, with all, every thermometer's for the next runs.
  void acceptOutliers(int thermometer);
  void setAcceptOutliers(bool all);

  State state() const { return state_; }
  Pause pause() const { return pause_; }
  QString pauseMessage() const { return pauseMessage_; }
  // After a pause on a thermometer's reading outside its window: the thermometer (its index in the
  // plan), whose outliers the operator may accept; -1 otherwise.
  int outlierThermometer() const { return outlierThermometer_; }
  // The session's number in the database; 0 before the first run() or without a database.
  qint64 id() const { return id_; }
  // Every reading taken, refused ones too, in the order taken.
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
  // Every reading taken, refused ones too (reading.refused says why).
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
  // What a reading is checked against, and what the check found.
  struct Verdict {
    QString refused;
    QString accepted;
    bool moved = false;    // the standard moved within the row: the row is taken again
    bool outlier = false;  // outside the thermometer's window: the operator may accept it
  };
  void setState(State state);
  void pauseWith(Work& work, Pause why, const QString& message);
  bool prepare(Work& work, int point);
  bool settle(Work& work, int point);
  bool take(Work& work);
  Verdict check(const Step& step, const Reading& reading, std::optional<double>& standardCelsius);
  bool accepting(int thermometer) const;
  std::optional<double> temperatureOf(int point, double ohms, QString& failure) const;
  void verifyAll(Work& work);
  bool stopRequested() const { return stop_.load(); }
  bool wait(int ms);
  instruments::Range plausible(const Step& step) const;
  QString where(const QString& channel) const;

  Plan plan_;
  Station station_;
  Options options_;
  State state_ = State::Ready;
  Pause pause_ = Pause::None;
  QString pauseMessage_;
  int outlierThermometer_ = -1;
  qint64 id_ = 0;
  QList<Reading> readings_;
  Ledger ledger_{plan_};
  std::vector<Outcome> outcomes_;
  QList<qint64> keptRecords_;
  QSet<int> accepting_;  // thermometers whose outliers the operator accepted
  std::atomic<bool> stop_{false};
  std::atomic<bool> working_{false};

  // Where the work at the current point stands.
  int preparedPoint_ = -1;      // the point the bath was set to (or the load moved to)
  bool bathSet_ = false;        // the bath controller took preparedPoint_, or the operator moved the load
  bool awaitingLoad_ = false;   // the operator was asked to move the load to preparedPoint_
  bool stable_ = false;         // the bath at preparedPoint_ was found stable
  int retakes_ = 0;             // the current row taken again because the standard moved, this run
  std::optional<double> rowStandardCelsius_;  // the temperature of the row's first standard reading
  QString channelNow_;
  // The pace of readings so far, for the estimate of the time left.
  double readingSeconds_ = 0;
  qint64 timedReadings_ = 0;
};

// The settings kept with a session (the profiles, the stability rule, the settle time-out, the
// retries, the bath-deviation limit and the outlier factor, and the addresses it began on, for the
// record), as JSON text; and read back (SessionError), a setting kept before it existed at its
// default.
QByteArray SettingsToText(const Station& station, const Session::Options& options);
void ParseSettings(const QByteArray& text, Station& station, Session::Options& options);

// Throws SessionError naming the bound a setting lies outside: the stability rule's band and time,
// the settle time-out (1 to 1440 min, and at least the stability time), the retries (0 to 10), a
// bath-deviation limit above 0 and at most 10 °C, an outlier factor from 1 to 1000.
void CheckOptions(const Session::Options& options);
// The laboratory's bath-deviation limit and outlier factor, as the window and the batch read the
// laboratory's settings, into a session's options (laboratory::SettingError for a value outside
// its key's bounds; CheckOptions holds them to the session's bounds).
void TakeLaboratorySettings(const laboratory::Source& values, Session::Options& options);

}  // namespace station

Q_DECLARE_METATYPE(station::Progress)
