// Sessions of the station against the real vestrel-sim on a loopback socket: every step read once
// and only once the bath is stable, each thermometer verified as the engine verifies the truth;
// the simulator's faults pause the session with the instrument's message and it goes on from the
// failed step; kept in a real SQLite file and on the throwaway PostgreSQL server, a session goes on
// after a restart; the operator moves the load where there is no bath controller; and a session
// on a worker thread stops when asked and goes on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "calc/Fault.h"
#include "db/Chain.h"
#include "db/Records.h"
#include "db/Station.h"
#include "instruments/Instrument.h"
#include "numbertext/NumberText.h"
#include "station/Session.h"
#include "tests/support/Database.h"
#include "tests/station/Station.h"
#include "verification/Engine.h"
#include "verification/Fields.h"

namespace {

using station::Session;
using stationtest::kTruth;
using stationtest::Simulator;

// A short rule for the simulator's bath: 1 mK over 1 s, a sample every 100 ms.
station::StabilityRule Quick() { return station::ParseStability(QStringLiteral("1/1")); }

station::Station At(const QString& address, bool bath = true) {
  station::Station s;
  s.meter = instruments::ParseAddress(address);
  if (bath) s.bath = s.meter;
  s.profile = *instruments::BuiltInProfile(QStringLiteral("scpi-scanner-fres"));
  return s;
}

Session::Options Options(std::optional<db::Location> database = {}) {
  Session::Options o;
  o.stability = Quick();
  o.operatorName = QStringLiteral("王芳");
  o.database = std::move(database);
  return o;
}

// Runs the session again after every pause until it finishes; returns the pause messages.
QStringList RunToEnd(Session& session, int most = 200) {
  QStringList pauses;
  session.run();
  while (session.state() == Session::State::Paused && pauses.size() < most) {
    pauses << session.pauseMessage();
    session.run();
  }
  EXPECT_EQ(session.state(), Session::State::Finished) << session.pauseMessage().toStdString();
  return pauses;
}

void ExpectEveryStepOnceFromTheTruth(const station::Plan& plan, const QList<station::Reading>& readings) {
  stationtest::ExpectEveryStepCountedFromTheTruth(kTruth, plan, readings);
}

void ExpectTheEnginesResultsOnTheTruth(const station::Plan& plan, const std::vector<station::Outcome>& outcomes) {
  stationtest::ExpectTheEnginesResultsOnTheTruth(kTruth, plan, outcomes);
}

// The records kept hold every reading of the session that counts once: each its thermometer's
// steps, in order; none that does not count.
void ExpectRecordsHoldEveryReadingOnce(const station::Plan& plan, const QList<station::Reading>& readings, const QList<qint64>& ids,
                                       const db::Database& database) {
  ASSERT_EQ(ids.size(), plan.thermometers.size());
  std::set<qint64> numbers;
  qsizetype entries = 0;
  for (int i = 0; i < ids.size(); ++i) {
    const std::optional<record::VerificationRecord> record = db::ReadRecord(database, ids[i]);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->serial, plan.thermometers[i].serial);
    EXPECT_EQ(record->wiring, QStringLiteral("four-wire"));
    EXPECT_EQ(record->operatorName, QStringLiteral("王芳"));
    const QJsonArray raw = QJsonDocument::fromJson(record->rawReadings.toUtf8()).array();
    EXPECT_EQ(raw.size(), station::kPointCount * plan.count * 3);
    entries += raw.size();
    for (const QJsonValue& item : raw) {
      const qint64 number = static_cast<qint64>(item.toObject().value(QStringLiteral("number")).toDouble());
      EXPECT_TRUE(numbers.insert(number).second) << "reading " << number << " twice";
      ASSERT_GE(number, 1);
      ASSERT_LE(number, readings.size());
      const station::Reading& r = readings[number - 1];
      EXPECT_EQ(r.refused, QString()) << "reading " << number << " does not count";
      EXPECT_EQ(station::StepAt(plan, r.step).thermometer, i);
      const QString channel = item.toObject().value(QStringLiteral("channel")).toString();
      EXPECT_EQ(item.toObject().value(QStringLiteral("reply")).toString().toStdString(),
                stationtest::TruthText(kTruth, channel, r.point));
    }
  }
  EXPECT_EQ(entries, station::StepCount(plan));
  EXPECT_EQ(numbers.size(), static_cast<std::size_t>(station::StepCount(plan)));
  EXPECT_TRUE(db::Audit(database).intact);
}

class StationSession : public ::testing::Test {
 protected:
  QStringList sim(const QStringList& more) const {
    return QStringList{QStringLiteral("--truth"), truth_, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} + more;
  }
  QTemporaryDir dir_;
  QString truth_ = stationtest::WriteFile(dir_, QStringLiteral("truth.csv"), kTruth);
};

TEST_F(StationSession, ReadsEveryStepOnceWhenTheBathIsStableAndVerifiesEachThermometer) {
  // The bath takes half a second to each point: readings taken before it settled would not be
  // the truth.
  Simulator simulator(sim({"--settle", "0.5"}));
  const station::Plan plan = stationtest::PlanOf(kTruth, 2);
  Session session(plan, At(simulator.address()), Options());
  QList<Session::State> states;
  QList<double> temperatures;
  QList<station::Reading> signalled;
  station::Progress last;
  QObject::connect(&session, &Session::stateChanged, [&](Session::State s) { states << s; });
  QObject::connect(&session, &Session::standardTemperature, [&](const QDateTime&, double c) { temperatures << c; });
  QObject::connect(&session, &Session::readingTaken, [&](const station::Reading& r) { signalled << r; });
  QObject::connect(&session, &Session::progressed, [&](const station::Progress& p) { last = p; });
  bool finished = false;
  QObject::connect(&session, &Session::finished, [&] { finished = true; });

  session.run();
  ASSERT_EQ(session.state(), Session::State::Finished) << session.pauseMessage().toStdString();
  EXPECT_TRUE(finished);
  ExpectEveryStepOnceFromTheTruth(plan, session.readings());
  EXPECT_EQ(signalled.size(), session.readings().size());
  ExpectTheEnginesResultsOnTheTruth(plan, session.outcomes());
  EXPECT_EQ(session.id(), 0);

  const QList<Session::State> points = {Session::State::SettingBath, Session::State::Settling, Session::State::Reading};
  EXPECT_EQ(states, points + points + points + QList<Session::State>{Session::State::Finished});
  // The standard's temperature came from 20 °C down to 0 °C, up to 100 °C and to 150 °C.
  ASSERT_GT(temperatures.size(), 10);
  EXPECT_GT(temperatures.first(), 0.5);
  EXPECT_NEAR(temperatures.last(), 150, 1);
  EXPECT_EQ(last.readingsDone, station::StepCount(plan));
  EXPECT_EQ(last.readingsTotal, station::StepCount(plan));
  EXPECT_EQ(last.secondsLeft, 0);

  // Nothing to keep records in, and nothing more to run.
  EXPECT_THROW(session.keepRecords(), station::SessionError);
  session.run();
  EXPECT_EQ(session.readings().size(), station::StepCount(plan));
}

// Dropped connections and garbage replies: each pauses the session with the instrument's message,
// and it goes on from the step that failed; every reading is kept once, in the database too.
TEST_F(StationSession, FaultsPauseWithTheInstrumentsMessageAndTheSessionGoesOn) {
  const struct {
    const char* fault;
    const char* says;
  } faults[] = {
      {"drop-after=37", "the connection was lost waiting for the reply to"},
      {"garbage=0.04", "\\x"},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.fault);
    Simulator simulator(sim({"--settle", "0", "--seed", "7", "--fault", f.fault}));
    dbtest::Scratch scratch(db::Backend::SQLite);
    const station::Plan plan = stationtest::PlanOf(kTruth, 2);
    Session session(plan, At(simulator.address()), Options(scratch.location()));
    QList<Session::Pause> why;
    QObject::connect(&session, &Session::paused, [&](Session::Pause p, const QString&) { why << p; });
    const QStringList pauses = RunToEnd(session);
    ASSERT_FALSE(pauses.isEmpty());
    for (const QString& message : pauses) {
      EXPECT_TRUE(message.startsWith(simulator.address())) << message.toStdString();
      EXPECT_TRUE(message.contains(QStringLiteral(", channel ")) || message.contains(QStringLiteral(", bath")))
          << message.toStdString();
    }
    EXPECT_TRUE(std::any_of(pauses.begin(), pauses.end(), [&](const QString& m) { return m.contains(QString::fromLatin1(f.says)); }))
        << pauses.join('\n').toStdString();
    EXPECT_EQ(why, QList<Session::Pause>(pauses.size(), Session::Pause::Instrument));
    ExpectEveryStepOnceFromTheTruth(plan, session.readings());
    ExpectTheEnginesResultsOnTheTruth(plan, session.outcomes());

    const QList<qint64> ids = session.keepRecords();
    const std::unique_ptr<db::Database> database = db::Database::open(scratch.location());
    const QList<db::StationReadingRow> kept = db::ReadStationReadings(*database, session.id());
    ASSERT_EQ(kept.size(), session.readings().size());
    for (qsizetype i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(kept[i].number, session.readings()[i].number);
      EXPECT_EQ(kept[i].reply.toUtf8(), session.readings()[i].reply);
      EXPECT_EQ(kept[i].takenAt, session.readings()[i].time);
    }
    ExpectRecordsHoldEveryReadingOnce(plan, session.readings(), ids, *database);
    EXPECT_EQ(db::ReadStationSession(*database, session.id())->state, QStringLiteral("kept"));
    EXPECT_THROW(session.keepRecords(), station::SessionError);
  }
}

TEST_F(StationSession, SlowRepliesPauseOnTheTimeoutAndALongerOneGoesOn) {
  Simulator simulator(sim({"--settle", "0", "--fault", "slow=150"}));
  station::Plan plan = stationtest::PlanOf(kTruth, 1);
  plan.thermometers = {plan.thermometers.front()};
  station::Station hurried = At(simulator.address());
  hurried.profile.timeoutMs = 60;
  hurried.profile.retries = 0;
  Session session(plan, hurried, Options());
  session.run();
  ASSERT_EQ(session.state(), Session::State::Paused);
  EXPECT_EQ(session.pause(), Session::Pause::Instrument);
  EXPECT_TRUE(session.pauseMessage().contains(QStringLiteral("within 60 ms"))) << session.pauseMessage().toStdString();

  station::Station patient = hurried;
  patient.profile.timeoutMs = 3000;
  session.setStation(patient);
  RunToEnd(session);
  ExpectEveryStepOnceFromTheTruth(plan, session.readings());
}

// Kept in a database, a session goes on after a restart: a new session object continues it from
// what was kept, sets the bath again and waits for it to be stable, then takes the next reading.
class StationSessionKept : public StationSession, public ::testing::WithParamInterface<db::Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == db::Backend::PostgreSQL && !dbtest::PostgresServer()) GTEST_SKIP() << dbtest::kNoServer;
  }
};

TEST_P(StationSessionKept, ContinuesAfterARestartFromWhatTheDatabaseKept) {
  dbtest::Scratch scratch(GetParam());
  Simulator simulator(sim({"--settle", "0.2", "--fault", "drop-after=150"}));
  const station::Plan plan = stationtest::PlanOf(kTruth, 2);
  qint64 id = 0;
  qsizetype before = 0;
  {
    Session first(plan, At(simulator.address()), Options(scratch.location()));
    first.run();
    ASSERT_EQ(first.state(), Session::State::Paused);
    id = first.id();
    before = first.readings().size();
    ASSERT_GT(before, 0);
    EXPECT_EQ(db::ReadStationSession(*db::Database::open(scratch.location()), id)->state, QStringLiteral("paused"));
  }
  int restarts = 0;
  QList<qint64> ids;
  QList<station::Reading> finalReadings;
  for (;;) {
    ASSERT_LT(restarts, 20);
    ++restarts;
    std::unique_ptr<Session> next = Session::Continue(scratch.location(), id, instruments::ParseAddress(simulator.address()),
                                                      instruments::ParseAddress(simulator.address()));
    EXPECT_EQ(next->readings().size(), before);
    EXPECT_EQ(next->options().operatorName, QStringLiteral("王芳"));
    EXPECT_EQ(next->options().stability.overSeconds, Quick().overSeconds);
    QList<Session::State> states;
    QObject::connect(next.get(), &Session::stateChanged, [&](Session::State s) { states << s; });
    next->run();
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states[0], Session::State::SettingBath) << "the bath is set again first";
    if (states.contains(Session::State::Reading)) {
      EXPECT_TRUE(states.contains(Session::State::Settling));
      EXPECT_LT(states.indexOf(Session::State::Settling), states.indexOf(Session::State::Reading))
          << "stable again before the next reading";
    }
    before = next->readings().size();
    if (next->state() == Session::State::Finished) {
      ExpectEveryStepOnceFromTheTruth(plan, next->readings());
      ids = next->keepRecords();
      finalReadings = next->readings();
      break;
    }
    EXPECT_EQ(next->pause(), Session::Pause::Instrument);
  }
  EXPECT_GT(restarts, 0);
  const std::unique_ptr<db::Database> database = db::Database::open(scratch.location());
  ExpectRecordsHoldEveryReadingOnce(plan, finalReadings, ids, *database);
  const auto refused = [&](qint64 which) {
    try {
      Session::Continue(scratch.location(), which, instruments::ParseAddress(simulator.address()), std::nullopt);
    } catch (const station::SessionError& e) {
      return std::string(e.what());
    }
    return std::string("(continued)");
  };
  EXPECT_NE(refused(id).find("is closed: its records were kept"), std::string::npos) << refused(id);
  EXPECT_NE(refused(id + 1).find("there is no session"), std::string::npos) << refused(id + 1);
}

INSTANTIATE_TEST_SUITE_P(station, StationSessionKept, ::testing::Values(db::Backend::SQLite, db::Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<db::Backend>& p) { return dbtest::BackendName(p.param); });

// Without a bath controller the session asks the operator to move the load at each point, and
// watches the standard once the operator says it is done.
TEST_F(StationSession, WithoutABathControllerTheOperatorMovesTheLoad) {
  Simulator simulator(sim({"--settle", "0"}));
  const station::Plan plan = stationtest::PlanOf(kTruth, 1);
  Session session(plan, At(simulator.address(), false), Options());
  QList<int> asked;
  QObject::connect(&session, &Session::awaitingLoad, [&](int point, const QString& message) {
    asked << point;
    EXPECT_TRUE(message.contains(station::PointText(plan, point) + QStringLiteral(" °C"))) << message.toStdString();
  });
  const double points[] = {0, 100, 150};
  for (int point = 0; point < 3; ++point) {
    session.run();
    ASSERT_EQ(session.state(), Session::State::AwaitingLoad);
    EXPECT_EQ(asked.size(), point + 1);
    EXPECT_EQ(session.readings().size(), point * station::StepCount(plan) / 3);
    // The operator's bath (the simulator's) is brought to the point by hand.
    instruments::Instrument hand(instruments::ParseAddress(simulator.address()), session.station().profile);
    hand.setSetPoint(points[point]);
  }
  session.run();
  ASSERT_EQ(session.state(), Session::State::Finished) << session.pauseMessage().toStdString();
  EXPECT_EQ(asked, (QList<int>{0, 1, 2}));
  ExpectEveryStepOnceFromTheTruth(plan, session.readings());
}

// A bath controller of its own: the set points go to it, over a connection of its own, and the
// meter's readings come from the other device, whose bath stays at 20 °C: the session never reads
// at a point its standard does not stand at, and pauses once the settle time-out has passed.
TEST_F(StationSession, ABathControllerAtAnotherAddressTakesTheSetPoints) {
  Simulator meter(sim({"--settle", "0"}));
  Simulator bath(sim({"--settle", "0"}));
  station::Plan plan = stationtest::PlanOf(kTruth, 1);
  plan.thermometers = {plan.thermometers.front()};
  station::Station two = At(meter.address());
  two.bath = instruments::ParseAddress(bath.address());
  Session::Options options = Options();
  options.settleTimeoutMinutes = 1;
  options.clock = std::make_shared<station::SimulatedClock>(QDateTime::currentDateTimeUtc());
  Session session(plan, two, options);
  session.run();
  ASSERT_EQ(session.state(), Session::State::Paused);
  EXPECT_EQ(session.pause(), Session::Pause::Unsettled);
  EXPECT_TRUE(session.readings().isEmpty());
  EXPECT_TRUE(session.pauseMessage().startsWith(meter.address() + QStringLiteral(", channel 0: the bath did not settle at 0 °C "
                                                                                 "within 1 min")))
      << session.pauseMessage().toStdString();
  EXPECT_TRUE(session.pauseMessage().contains(QStringLiteral("beyond the bath-deviation limit of 0.5 °C")))
      << session.pauseMessage().toStdString();
  const instruments::Range celsius{-50, 300};
  EXPECT_EQ(instruments::Instrument(two.bath.value(), two.profile).readSetPoint(celsius).value, 0);
  EXPECT_EQ(instruments::Instrument(two.meter, two.profile).readSetPoint(celsius).value, 20) << "the meter's bath never moved";
}

// The window's way: the session on a worker thread, followed by its signals on this one; a stop
// pauses it at its next step, and it goes on when run again.
TEST_F(StationSession, OnAWorkerThreadItStopsWhenAskedAndGoesOn) {
  Simulator simulator(sim({"--settle", "0"}));
  const station::Plan plan = stationtest::PlanOf(kTruth, 2);
  auto* session = new Session(plan, At(simulator.address()), Options());
  QThread worker;
  session->moveToThread(&worker);
  worker.start();

  QObject here;
  int taken = 0;
  bool paused = false;
  bool finished = false;
  Session::Pause why = Session::Pause::None;
  QList<Session::State> states;
  QObject::connect(session, &Session::readingTaken, &here, [&](const station::Reading& r) {
    EXPECT_EQ(QThread::currentThread(), here.thread());
    EXPECT_EQ(r.number, ++taken);
    if (taken == 5) session->stop();
  });
  QObject::connect(session, &Session::stateChanged, &here, [&](Session::State s) { states << s; });
  QObject::connect(session, &Session::paused, &here, [&](Session::Pause p, const QString&) {
    why = p;
    paused = true;
  });
  QObject::connect(session, &Session::finished, &here, [&] { finished = true; });
  const auto waitFor = [](const bool& flag) {
    const QDeadlineTimer deadline(60000);
    while (!flag && !deadline.hasExpired()) {
      QCoreApplication::processEvents();
      QThread::msleep(2);
    }
    return flag;
  };

  QMetaObject::invokeMethod(session, "run", Qt::QueuedConnection);
  ASSERT_TRUE(waitFor(paused));
  EXPECT_EQ(why, Session::Pause::Stopped);
  EXPECT_TRUE(states.contains(Session::State::Paused));
  QMetaObject::invokeMethod(session, "run", Qt::QueuedConnection);
  ASSERT_TRUE(waitFor(finished));
  QCoreApplication::processEvents();
  worker.quit();
  worker.wait();
  EXPECT_GE(taken, 5);
  // A stop that came within a row had the row taken again from its first standard reading: at most
  // two readings more than the steps were taken, and they do not count.
  EXPECT_EQ(taken, session->readings().size());
  EXPECT_GE(taken, station::StepCount(plan));
  EXPECT_LE(taken, station::StepCount(plan) + 2);
  ExpectEveryStepOnceFromTheTruth(plan, session->readings());
  delete session;
}

}  // namespace
