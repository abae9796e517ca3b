// What instruments do that a station must not trust, shown by vestrel-sim over a loopback socket and
// over a pseudo-terminal: a readout behind a scanner that still answers with the channel before (for
// a while, or for a reading), a standard that jumps within a row, a bath that never settles, a reply
// without end, a reading the instrument misread; a thermometer drifted so far that its readings lie
// outside their window; and instruments as laboratories have them, with CR LF line ends and a unit
// in every reply. Each fault is refused as stated, nothing refused counts or reaches a record, and
// the session, continued, ends with every thermometer verified as the engine verifies the truth.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>
#include <string>

#include "db/Chain.h"
#include "db/Records.h"
#include "db/Station.h"
#include "station/Session.h"
#include "tests/station/Station.h"
#include "tests/support/Database.h"
#include "tests/support/Readout.h"

namespace {

using station::Session;
using stationtest::Simulator;

// A Pt100 of class A drifted 1.5 Ω high at 0 °C and 100 °C and 2 Ω at 150 °C: its readings lie
// outside a window of ten class tolerances, and it fails.
const std::string kDrifted =
    "serial,sensor,class,standard,rtp,rs0,ri0,rs100,ri100,rst,rit,t,channel\n"
    "WZP-2301,Pt100,A,7056,,25.9486,100.0156,36.1369,138.5320,41.1154,157.3412,150,1\n"
    "WZP-9001,Pt100,A,7056,,25.9486,101.5156,36.1369,140.0320,41.1154,159.3412,150,2\n";

class StationTrust : public ::testing::TestWithParam<bool> {
 protected:
  bool pty() const { return GetParam(); }
  // The simulator on the test's line, its bath at each set point at once.
  QStringList sim(const std::string& truth, const QStringList& more) {
    const QString file = stationtest::WriteFile(dir_, QStringLiteral("truth-%1.csv").arg(++files_), truth);
    return QStringList{QStringLiteral("--truth"), file, QStringLiteral("--settle"), QStringLiteral("0")} +
           (pty() ? QStringList{QStringLiteral("--pty")} : QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")}) +
           more;
  }
  static station::Plan Plan(const std::string& truth) {
    station::Plan plan = stationtest::PlanOf(truth, 1);
    while (plan.thermometers.size() > 2) plan.thermometers.removeLast();
    return plan;
  }
  static station::Station At(const QString& address, const instruments::Profile& profile = Scanner()) {
    station::Station s;
    s.meter = instruments::ParseAddress(address);
    s.bath = s.meter;
    s.profile = profile;
    return s;
  }
  static instruments::Profile Scanner() { return *instruments::BuiltInProfile(QStringLiteral("scpi-scanner-fres")); }
  // 1 mK over 1 s on a clock that moves only when the session waits: a point settles at once, and
  // a settle time-out of a minute passes in a moment.
  Session::Options Options() const {
    Session::Options o;
    o.stability = station::ParseStability(QStringLiteral("1/1"));
    o.settleTimeoutMinutes = 1;
    o.operatorName = QStringLiteral("王芳");
    o.database = scratch_.location();
    o.clock = std::make_shared<station::SimulatedClock>(QDateTime::currentDateTimeUtc());
    return o;
  }
  // Runs the session; every pause is one of `why` and says `says`. Returns the pauses' messages.
  static QStringList RunExpecting(Session& session, Session::Pause why, const QString& says, int pauses) {
    QStringList messages;
    session.run();
    while (session.state() == Session::State::Paused && messages.size() < pauses) {
      messages << session.pauseMessage();
      EXPECT_EQ(session.pause(), why) << session.pauseMessage().toStdString();
      EXPECT_TRUE(session.pauseMessage().contains(says)) << session.pauseMessage().toStdString();
      if (messages.size() < pauses) session.run();
    }
    EXPECT_EQ(messages.size(), pauses) << messages.join('\n').toStdString();
    return messages;
  }
  // A finished session: what counts is the truth, each thermometer verified as the engine verifies
  // the truth; every reading kept in the database as taken (its own refusal with it); the records
  // hold the readings that count, and none that does not.
  void ExpectTrusted(Session& session, const std::string& truth, const QString& format = QStringLiteral("{value}")) {
    ASSERT_EQ(session.state(), Session::State::Finished) << session.pauseMessage().toStdString();
    const station::Plan& plan = session.plan();
    stationtest::ExpectEveryStepCountedFromTheTruth(truth, plan, session.readings(), format);
    stationtest::ExpectTheEnginesResultsOnTheTruth(truth, plan, session.outcomes());
    const QList<qint64> ids = session.keepRecords();
    ASSERT_EQ(ids.size(), plan.thermometers.size());
    const std::unique_ptr<db::Database> database = db::Database::open(scratch_.location());
    const QList<db::StationReadingRow> kept = db::ReadStationReadings(*database, session.id());
    ASSERT_EQ(kept.size(), session.readings().size());
    for (qsizetype i = 0; i < kept.size(); ++i) {
      const station::Reading& r = session.readings()[i];
      EXPECT_EQ(kept[i].reply.toUtf8(), r.reply);
      EXPECT_EQ(kept[i].accepted, r.accepted);
      if (!kept[i].refused.isEmpty()) {
        EXPECT_EQ(kept[i].refused, r.refused);
      }
    }
    qsizetype inRecords = 0;
    for (const qint64 id : ids) {
      const std::optional<record::VerificationRecord> record = db::ReadRecord(*database, id);
      ASSERT_TRUE(record.has_value());
      for (const QJsonValue& item : QJsonDocument::fromJson(record->rawReadings.toUtf8()).array()) {
        const qint64 number = static_cast<qint64>(item.toObject().value(QStringLiteral("number")).toDouble());
        ASSERT_GE(number, 1);
        ASSERT_LE(number, session.readings().size());
        EXPECT_EQ(session.readings()[number - 1].refused, QString()) << "reading " << number << " in record " << id;
        ++inRecords;
      }
    }
    EXPECT_EQ(inRecords, station::StepCount(plan));
    EXPECT_TRUE(db::Audit(*database).intact);
  }
  // How many readings were refused when taken (their own rule, not their row's).
  static int RefusedAsTaken(const QList<station::Reading>& readings, const QString& rule) {
    int n = 0;
    for (const station::Reading& r : readings) n += r.refused.startsWith(rule) ? 1 : 0;
    return n;
  }

  QTemporaryDir dir_;
  int files_ = 0;
  dbtest::Scratch scratch_{db::Backend::SQLite};
};

// A readout behind a scanner answers for a while after a switch (or for its first readings after
// it) with the channel read before: the thermometer's reading is the standard's value, far outside
// its window, refused; once the profile waits after a switch (or throws the first readings away),
// the session goes on and every reading that counts is the thermometer's own.
TEST_P(StationTrust, AReadoutThatStillAnswersForTheChannelBeforeIsRefusedUntilItsProfileWaits) {
  const struct {
    const char* fault;
    void (*fix)(instruments::Profile&);
  } cases[] = {
      {"switch-settle=400", [](instruments::Profile& p) { p.switchDelayMs = 700; }},
      {"stale=2", [](instruments::Profile& p) { p.discard = 2; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    Simulator simulator(sim(stationtest::kTruth, {"--fault", c.fault}));
    Session session(Plan(stationtest::kTruth), At(simulator.address()), Options());
    const QStringList pauses =
        RunExpecting(session, Session::Pause::Refused, QStringLiteral(" lies outside the window "), 1);
    ASSERT_EQ(pauses.size(), 1);
    EXPECT_TRUE(pauses[0].startsWith(simulator.address() + QStringLiteral(", channel 1: reading 2 (0 °C, thermometer of WZP-2301, "
                                                                          "row 1) refused: the reply \"25.9486\": 25.9486 Ω lies "
                                                                          "outside the window ")))
        << pauses[0].toStdString();
    EXPECT_TRUE(pauses[0].contains(QStringLiteral("in which a Pt100 of class A reads at the standard's "))) << pauses[0].toStdString();
    EXPECT_EQ(session.outlierThermometer(), 0);
    EXPECT_EQ(session.readings().size(), 2);

    station::Station fixed = session.station();
    c.fix(fixed.profile);
    session.setStation(fixed);
    session.run();
    ExpectTrusted(session, stationtest::kTruth);
    EXPECT_EQ(RefusedAsTaken(session.readings(), QStringLiteral("25.9486 Ω lies outside the window")), 1);
    EXPECT_TRUE(session.readings()[0].refused.startsWith(QStringLiteral("its row was taken again: reading 2 was refused: ")))
        << session.readings()[0].refused.toStdString();
  }
}

// The standard jumps 100 mK in the reading after a thermometer: the row is taken again, up to the
// retries; past them the session pauses, and goes on when continued.
TEST_P(StationTrust, AStandardThatJumpsWithinARowIsTakenAgainAndPausesPastItsRetries) {
  {
    Simulator simulator(sim(stationtest::kTruth, {"--fault", "jump=100@2"}));
    Session session(Plan(stationtest::kTruth), At(simulator.address()), Options());
    session.run();
    ExpectTrusted(session, stationtest::kTruth);
    EXPECT_EQ(RefusedAsTaken(session.readings(), QStringLiteral("the standard moved within the row: ")), 1);
    EXPECT_EQ(session.readings().size(), station::StepCount(session.plan()) + 3);
  }
  {
    Simulator simulator(sim(stationtest::kTruth, {"--fault", "jump=100@1,4"}));
    Session session(Plan(stationtest::kTruth), At(simulator.address()), Options());
    const QStringList pauses = RunExpecting(session, Session::Pause::Refused, QStringLiteral("the standard moved within the row"), 1);
    ASSERT_EQ(pauses.size(), 1);
    EXPECT_TRUE(pauses[0].startsWith(simulator.address() + QStringLiteral(", channel 0: reading 12 (0 °C, standard-after of WZP-2301, "
                                                                          "row 1) refused: the reply ")))
        << pauses[0].toStdString();
    EXPECT_TRUE(pauses[0].contains(QStringLiteral("more than the stability band of 1 mK"))) << pauses[0].toStdString();
    EXPECT_TRUE(pauses[0].contains(QStringLiteral("the row was taken 4 times"))) << pauses[0].toStdString();
    EXPECT_EQ(RefusedAsTaken(session.readings(), QStringLiteral("the standard moved within the row: ")), 4);
    session.run();
    ExpectTrusted(session, stationtest::kTruth);
  }
}

// A bath whose standard never holds still: the session waits the settle time-out, pauses naming
// the spread and the rule, and reads nothing; the bath put right, it goes on.
TEST_P(StationTrust, ABathThatNeverSettlesPausesAtTheSettleTimeOutNamingTheSpread) {
  Session::Options options = Options();
  std::unique_ptr<Session> session;
  {
    Simulator unsettled(sim(stationtest::kTruth, {"--fault", "unsettled=20"}));
    session = std::make_unique<Session>(Plan(stationtest::kTruth), At(unsettled.address()), options);
    const QStringList pauses = RunExpecting(*session, Session::Pause::Unsettled, QStringLiteral("the bath did not settle"), 1);
    ASSERT_EQ(pauses.size(), 1);
    EXPECT_TRUE(pauses[0].startsWith(unsettled.address() + QStringLiteral(", channel 0: the bath did not settle at 0 °C within 1 min: "
                                                                          "the standard's temperature spread ")))
        << pauses[0].toStdString();
    EXPECT_TRUE(pauses[0].contains(QStringLiteral(" mK over the last 1 s (the rule: within 1 mK over 1 s); its last reply \"")))
        << pauses[0].toStdString();
    EXPECT_TRUE(session->readings().isEmpty());
  }
  Simulator steady(sim(stationtest::kTruth, {}));
  session->setStation(At(steady.address()));
  session->run();
  ExpectTrusted(*session, stationtest::kTruth);
}

// An instrument that sends bytes without a line end: a fault as soon as the reply passes the
// profile's longest one, the message quoting only its start; the session goes on.
TEST_P(StationTrust, AReplyWithoutEndIsAFaultAndTheSessionGoesOn) {
  Simulator simulator(sim(stationtest::kTruth, {"--fault", "no-end=30"}));
  Session session(Plan(stationtest::kTruth), At(simulator.address()), Options());
  QStringList pauses;
  session.run();
  while (session.state() == Session::State::Paused && pauses.size() < 20) {
    pauses << session.pauseMessage();
    EXPECT_EQ(session.pause(), Session::Pause::Instrument) << session.pauseMessage().toStdString();
    EXPECT_LT(session.pauseMessage().size(), 800);
    session.run();
  }
  ASSERT_FALSE(pauses.isEmpty());
  EXPECT_TRUE(pauses[0].contains(QStringLiteral("passed the profile's longest reply of 4096 bytes without its line end (LF); "
                                                "it began \"1111")))
      << pauses[0].toStdString();
  EXPECT_TRUE(pauses[0].contains(QStringLiteral("(the first 200 of 4096 bytes)"))) << pauses[0].toStdString();
  ExpectTrusted(session, stationtest::kTruth);
}

// A reading the instrument misread gets no reply: after the timeout the station reads the error
// queue and names what it says.
TEST_P(StationTrust, AMisreadCommandIsNamedByTheInstrumentsErrorQueue) {
  Simulator simulator(sim(stationtest::kTruth, {"--fault", "missing=40"}));
  instruments::Profile profile = Scanner();
  profile.retries = 0;
  profile.timeoutMs = 400;
  Session session(Plan(stationtest::kTruth), At(simulator.address(), profile), Options());
  const QStringList pauses = RunExpecting(session, Session::Pause::Instrument, QStringLiteral("no reply to \"MEAS:FRES?\" within 400 ms"), 1);
  ASSERT_EQ(pauses.size(), 1);
  EXPECT_TRUE(pauses[0].endsWith(QStringLiteral("; the instrument's error queue (\"SYST:ERR?\") reports \"-109,\\\"Missing parameter\\\"\"")))
      << pauses[0].toStdString();
  session.run();
  ExpectTrusted(session, stationtest::kTruth);
}

// A thermometry readout as its manual has it: CR LF after every command and reply, a unit after
// every number, its channel in the reading command, a wait and a reading thrown away after each
// switch. The station reads the numbers and keeps the replies as they came.
TEST_P(StationTrust, CrLfLineEndsAndAUnitInEveryReplyAreReadAsTheProfileSays) {
  const instruments::Profile readout = readouttest::ReadoutWithUnit(QStringLiteral("readout-ohm"), 50, 1);
  const QString profile = stationtest::WriteFile(dir_, QStringLiteral("readout.json"), instruments::ProfileToText(readout).toStdString());
  Simulator simulator(sim(stationtest::kTruth, {"--profile", profile, "--reply-format", "{value} OHM"}));
  Session session(Plan(stationtest::kTruth), At(simulator.address(), readout), Options());
  session.run();
  ExpectTrusted(session, stationtest::kTruth, QStringLiteral("{value} OHM"));
  EXPECT_EQ(session.readings().size(), station::StepCount(session.plan()));
}

// A thermometer drifted far: its reading is refused as an outlier; the operator accepts its
// readings outside their window, the session goes on without pausing for them again, and its
// record says which were accepted: it is verified (and fails) on the truth.
TEST_P(StationTrust, ABadlyDriftedThermometerIsVerifiedOnceTheOperatorAcceptsItsReadings) {
  Simulator simulator(sim(kDrifted, {}));
  Session session(Plan(kDrifted), At(simulator.address()), Options());
  const QStringList pauses = RunExpecting(session, Session::Pause::Refused, QStringLiteral("accept the readings of WZP-9001"), 1);
  ASSERT_EQ(pauses.size(), 1);
  EXPECT_TRUE(pauses[0].contains(QStringLiteral("channel 2: reading 5 (0 °C, thermometer of WZP-9001, row 1) refused: the reply "
                                                "\"101.5156\": 101.5156 Ω lies outside the window")))
      << pauses[0].toStdString();
  ASSERT_EQ(session.outlierThermometer(), 1);
  session.acceptOutliers(session.outlierThermometer());
  session.run();
  ExpectTrusted(session, kDrifted);
  EXPECT_TRUE(session.outcomes()[1].failed);
  EXPECT_FALSE(session.outcomes()[0].failed);
  int accepted = 0;
  for (const station::Reading& r : session.readings()) accepted += r.accepted.isEmpty() ? 0 : 1;
  EXPECT_EQ(accepted, 3) << "one reading at each point";
  const QStringList lines = session.outcomes()[1].record->acceptedOutliers.split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].contains(QStringLiteral("(0 °C, channel 2, row 1): 101.5156 Ω lies outside the window"))) << lines[0].toStdString();
  EXPECT_EQ(session.outcomes()[0].record->acceptedOutliers, QString());
}

// Kept in the database, a session continued after a restart knows from its readings what was
// refused (and the rest of that row, taken again) and whose outliers the operator accepted: the
// drifted thermometer is not refused again, and only readings that count reach the records.
TEST_P(StationTrust, AfterARestartWhatWasRefusedAndWhatWasAcceptedStaySo) {
  Simulator simulator(sim(kDrifted, {"--fault", "drop-after=70"}));
  // One clock for the session's whole life, as the station's own would be.
  Session::Options options = Options();
  const std::shared_ptr<station::Clock> clock = options.clock;
  qint64 id = 0;
  {
    Session first(Plan(kDrifted), At(simulator.address()), options);
    RunExpecting(first, Session::Pause::Refused, QStringLiteral("accept the readings of WZP-9001"), 1);
    id = first.id();
  }
  const auto next = [&] {
    const instruments::Address address = instruments::ParseAddress(simulator.address());
    return Session::Continue(scratch_.location(), id, address, address, clock);
  };
  std::unique_ptr<Session> second = next();
  ASSERT_EQ(second->readings().size(), 5);
  EXPECT_TRUE(second->readings()[4].refused.contains(QStringLiteral("101.5156 Ω lies outside the window")));
  EXPECT_TRUE(second->readings()[3].refused.startsWith(QStringLiteral("its row was taken again: reading 5 was refused: ")))
      << second->readings()[3].refused.toStdString();
  EXPECT_EQ(second->progress().readingsDone, 3) << "the first thermometer's row";
  second->acceptOutliers(1);
  second->run();
  // The connection dropped after a while: what was accepted is in the readings kept.
  int restarts = 0;
  while (second->state() != Session::State::Finished && restarts < 10) {
    ASSERT_EQ(second->pause(), Session::Pause::Instrument) << second->pauseMessage().toStdString();
    if (pty()) simulator.nextAddress();
    second = next();
    second->run();
    ++restarts;
  }
  EXPECT_GT(restarts, 0);
  ExpectTrusted(*second, kDrifted);
  int accepted = 0;
  for (const station::Reading& r : second->readings()) accepted += r.accepted.isEmpty() ? 0 : 1;
  EXPECT_GE(accepted, 3);
}

INSTANTIATE_TEST_SUITE_P(line, StationTrust, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return std::string(p.param ? "PseudoTerminal" : "Tcp"); });

}  // namespace
