// The simulator's model in-process, at moments the test chooses: the truth file and its refusals,
// the bath settling, which truth each channel shows, the error queue and the seeded noise.
#include <gtest/gtest.h>

#include <QByteArray>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "instruments/Profile.h"
#include "numbertext/NumberText.h"
#include "sim/internal/Simulator.h"
#include "sim/internal/Truth.h"
#include "tests/sim/Truth.h"
#include "vestrel/Version.h"

namespace {

using simtest::kShown;
using simtest::kTruth;

sim::Simulator Make(const char* profile = "scpi-scanner-fres", sim::ModelOptions options = {}) {
  return sim::Simulator(*instruments::BuiltInProfile(QString::fromLatin1(profile)),
                        sim::ReadTruth(kTruth, QStringLiteral("0")), options);
}

// The reply to a command at a moment; "<none>" for no reply.
std::string Ask(sim::Simulator& s, const char* command, double seconds) {
  const std::optional<QByteArray> reply = s.handle(command, seconds);
  return reply ? reply->toStdString() : "<none>";
}

std::string Read(sim::Simulator& s, const std::string& channel, double seconds) {
  Ask(s, ("ROUT:CLOS (@" + channel + ")").c_str(), seconds);
  return Ask(s, "MEAS:FRES?", seconds);
}

double Number(const std::string& text) { return static_cast<double>(numtext::ParseReal(text, ".")); }

// A simulator whose bath stands at a point at once, told so at the moment 0.
sim::Simulator AtPoint(const char* profile, sim::ModelOptions options, const char* setPoint) {
  options.settleSeconds = 0;
  sim::Simulator s = Make(profile, options);
  Ask(s, (std::string("SOUR:TEMP ") + setPoint).c_str(), 0);
  return s;
}

TEST(Truth, ReadsEachChannelsThreePointsAndTheStandardOnItsChannel) {
  // Columns in any order; the standard's numbers written differently but equal are one standard.
  const std::string text =
      "channel,t,rit,rst,ri100,rs100,ri0,rs0,rtp,standard,class,sensor,serial\n"
      "A7,150,157.3401,41.11430,138.5207,36.1359,100.0039,25.9466,25.9478,7056,AA,Pt100,\"WZP-2304, 批次 7\"\n"
      "A8,150.0,157.3,41.1143,138.5,36.13590,100.0,25.9466,,7056,A,Pt100,WZP-2305\n";
  const sim::Truth truth = sim::ReadTruth(text, QStringLiteral("S"));
  EXPECT_EQ(truth.points, (std::array<double, 3>{0, 100, 150}));
  ASSERT_EQ(truth.channels.size(), 3u);
  EXPECT_EQ(truth.channels[0].channel, QStringLiteral("A7"));
  EXPECT_EQ(truth.channels[0].texts, (std::array<std::string, 3>{"100.0039", "138.5207", "157.3401"}));
  EXPECT_EQ(truth.channels[1].channel, QStringLiteral("A8"));
  EXPECT_EQ(truth.channels[1].values, (std::array<double, 3>{100.0, 138.5, 157.3}));
  EXPECT_EQ(truth.channels[2].channel, QStringLiteral("S"));
  EXPECT_EQ(truth.channels[2].texts, (std::array<std::string, 3>{"25.9466", "36.1359", "41.11430"}));
}

TEST(Truth, FilesThatDoNotDescribeOneBathAndOneStandardAreRefusedByLineAndColumn) {
  const std::string header = "serial,sensor,class,standard,rtp,rs0,ri0,rs100,ri100,rst,rit,t,channel\n";
  const std::string row1 = "T1,Pt100,A,7056,,25.9486,100.0156,36.1369,138.5320,38.14078,146.1095,,1\n";
  const struct {
    std::string text;
    const char* says;
  } cases[] = {
      {"", "the truth file is empty"},
      {header, "the truth file has no thermometer rows"},
      {"serial,sensor,class,standard,rtp,rs0,ri0,rs100,ri100,rst,rit,t\n" + row1, "truth file line 1: no column channel"},
      {"serial,sensor,class,standard,rtp,rs0,ri0,rs100,ri100,rst,rit,t,chan\n", "truth file line 1: unknown column \"chan\""},
      {"serial,sensor,class,standard,rtp,rs0,ri0,rs100,ri100,rst,rit,t,channel,t\n", "line 1: column t is named twice"},
      {header + "T1,Pt100,A,7056,,25.9486,100.0156,36.1369,138.5320,38.14078,146.1095,1\n",
       "truth file line 2: 12 cells, the header has 13"},
      {header + "T1,Pt100,A,7056,,25.9486,abc,36.1369,138.5320,38.14078,146.1095,,1\n",
       "truth file line 2: column ri0: \"abc\" is not a number"},
      {header + "T1,Pt100,A,7056,,25.9486,100.0156,36.1369,-138.5,38.14078,146.1095,,1\n",
       "line 2: column ri100: \"-138.5\" is not a resistance above 0"},
      {header + "T1,Pt100,A,7056,,25.9486,100.0156,36.1369,138.5320,38.14078,1E400,,1\n",
       "line 2: column rit: \"1E400\" is not a number"},
      {header + "T1,Pt100,A,7056,,,100.0156,36.1369,138.5320,38.14078,146.1095,,1\n", "line 2: column rs0: \"\" is not a number"},
      {header + "T1,Pt100,A,7056,,25.9486,100.0156,36.1369,138.5320,38.14078,146.1095,100,1\n",
       "line 2: column t: the third point must differ from 0 and 100 °C"},
      {header + row1 + "T2,Pt100,A,7056,,25.9470,100.0011,36.1369,138.5010,38.14078,146.2800,,2\n",
       "truth file line 3: column rs0: \"25.9470\" differs from \"25.9486\" on line 2 (one bath and one standard serve every row)"},
      {header + row1 + "T2,Pt100,A,7056,,25.9486,100.0011,36.1369,138.5010,38.14079,146.2800,,2\n",
       "line 3: column rst: \"38.14079\" differs from \"38.14078\" on line 2"},
      {header + row1 + "T2,Pt100,A,7056,,25.9486,100.0011,36.1369,138.5010,38.14078,146.2800,150,2\n",
       "line 3: column t: \"150\" differs from \"120\" on line 2"},
      {header + "T1,Pt100,A,7056,,25.9486,100.0156,36.1369,138.5320,38.14078,146.1095,,\n", "line 2: column channel is empty"},
      {header + "T1,Pt100,A,7056,,25.9486,100.0156,36.1369,138.5320,38.14078,146.1095,,1 2\n",
       "line 2: column channel: \"1 2\" is not a channel"},
      {header + row1 + "T2,Pt100,A,7056,,25.9486,100.0011,36.1369,138.5010,38.14078,146.2800,,1\n",
       "line 3: channel 1 is named twice"},
      {header + "T1,Pt100,A,7056,,25.9486,100.0156,36.1369,138.5320,38.14078,146.1095,,0\n",
       "line 2: channel 0 is the standard's channel"},
      {header + "T\"1,Pt100,A,7056,,25.9486,100.0156,36.1369,138.5320,38.14078,146.1095,,1\n", "truth file line 2: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    try {
      sim::ReadTruth(c.text, QStringLiteral("0"));
      ADD_FAILURE() << "accepted";
    } catch (const sim::TruthError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(sim::ReadTruth(header + row1, QStringLiteral("0 1")), sim::TruthError);
}

TEST(Bath, EveryChannelShowsItsTruthAsWrittenAtEachPointOnceSettled) {
  sim::Simulator s = Make();
  const double points[] = {0, 100, 120};
  double now = 0;
  for (int p = 0; p < 3; ++p) {
    Ask(s, ("SOUR:TEMP " + numtext::RealToText(points[p], ".")).c_str(), now);
    now += 5;  // the default settling time
    EXPECT_EQ(Ask(s, "MEAS:TEMP?", now), numtext::RealToText(points[p], "."));
    for (const simtest::Shown& shown : kShown) {
      SCOPED_TRACE(std::string(shown.channel) + " at " + std::to_string(points[p]));
      const char* expected[] = {shown.at0, shown.at100, shown.at120};
      EXPECT_EQ(Read(s, shown.channel, now), expected[p]);
      EXPECT_EQ(Read(s, shown.channel, now + 1000), expected[p]);
    }
  }
}

TEST(Bath, ReadingsDriftTowardTheirTruthWhileTheBathSettlesThenHold) {
  sim::ModelOptions options;
  options.settleSeconds = 10;
  sim::Simulator s = Make("scpi-scanner-fres", options);
  // Settled at 20 °C before anything is asked: the 0 °C point's truth, 20 K away from it.
  EXPECT_EQ(Ask(s, "MEAS:TEMP?", 0), "20");
  EXPECT_GT(Number(Read(s, "1", 0)), 100.0156);

  Ask(s, "SOUR:TEMP 100", 1);
  EXPECT_EQ(Ask(s, "SOUR:TEMP?", 1), "100");
  std::vector<double> temperatures;
  std::vector<double> standard;
  for (double t = 1; t <= 15; t += 1) {
    temperatures.push_back(Number(Ask(s, "MEAS:TEMP?", t)));
    standard.push_back(Number(Read(s, "0", t)));
  }
  EXPECT_EQ(temperatures.front(), 20);
  EXPECT_EQ(temperatures[5], 60);  // half way after half the settling time
  for (std::size_t i = 1; i < standard.size(); ++i) {
    SCOPED_TRACE(i);
    if (i <= 10) {
      EXPECT_GT(temperatures[i], temperatures[i - 1]);
      EXPECT_GT(standard[i], standard[i - 1]);
      EXPECT_LT(standard[i - 1], 36.1369);
    } else {
      EXPECT_EQ(temperatures[i], 100);
      EXPECT_EQ(standard[i], 36.1369);
    }
  }
  EXPECT_EQ(Read(s, "0", 11), "36.1369");

  // A new set point while settling starts from where the bath stands.
  Ask(s, "SOUR:TEMP 0", 20);
  Ask(s, "SOUR:TEMP 100", 25);
  EXPECT_EQ(Ask(s, "MEAS:TEMP?", 25), "50");
  EXPECT_EQ(Ask(s, "MEAS:TEMP?", 30), "75");
}

TEST(Bath, ChannelsShowThePointNearestTheSetPoint) {
  sim::ModelOptions options;
  options.settleSeconds = 0;
  sim::Simulator s = Make("scpi-scanner-fres", options);
  const struct {
    const char* setPoint;
    double truth;  // of the nearest point
    bool above;    // the bath above that point
  } cases[] = {{"-20", 100.0156, false}, {"49", 100.0156, true},  {"51", 138.532, false},
               {"109", 138.532, true},   {"111", 146.1095, false}, {"300", 146.1095, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setPoint);
    Ask(s, (std::string("SOUR:TEMP ") + c.setPoint).c_str(), 0);
    const double r = Number(Read(s, "1", 0));
    // Away from the point the reading is the point's truth scaled by the distance.
    EXPECT_EQ(r > c.truth, c.above) << r;
    EXPECT_LT(std::abs(r / c.truth - 1), 0.00385 * 200) << r;
  }
}

TEST(SimulatedInstrument, ErrorQueueAsASCPIInstrumentKeepsIt) {
  sim::Simulator s = Make();
  EXPECT_EQ(Ask(s, "SYST:ERR?", 0), "+0,\"No error\"");
  EXPECT_EQ(Ask(s, "MEAS:FRES?", 0), "<none>");  // no channel selected yet
  EXPECT_EQ(Ask(s, "*RST", 0), "<none>");
  EXPECT_EQ(Ask(s, "ROUT:CLOS (@99)", 0), "<none>");
  EXPECT_EQ(Ask(s, "SOUR:TEMP hot", 0), "<none>");
  EXPECT_EQ(Ask(s, "SOUR:TEMP 1500", 0), "<none>");
  EXPECT_EQ(Ask(s, "SYST:ERR?", 0), "-221,\"Settings conflict\"");
  EXPECT_EQ(Ask(s, "SYST:ERR?", 0), "-113,\"Undefined header\"");
  EXPECT_EQ(Ask(s, "syst:err?", 0), "-222,\"Data out of range\"");
  EXPECT_EQ(Ask(s, "SYST:ERR?", 0), "-104,\"Data type error\"");
  EXPECT_EQ(Ask(s, "SYST:ERR?", 0), "-222,\"Data out of range\"");
  EXPECT_EQ(Ask(s, "SYST:ERR?", 0), "+0,\"No error\"");
  EXPECT_EQ(Ask(s, "SOUR:TEMP?", 0), "20");  // the refused set points left the bath alone
  EXPECT_EQ(Ask(s, "*IDN?", 0), std::string("Vestrel,vestrel-sim,0,") + VESTREL_VERSION);

  // The readout reads a channel without selecting it, and knows no scanner command.
  sim::Simulator readout = Make("scpi-thermometry-readout");
  EXPECT_EQ(Ask(readout, "SOUR:TEMP 0", 0), "<none>");
  EXPECT_EQ(Ask(readout, "FETC? (@2)", 100), "100.0011");
  EXPECT_EQ(Ask(readout, "ROUT:CLOS (@2)", 100), "<none>");
  EXPECT_EQ(Ask(readout, "SYST:ERR?", 100), "-113,\"Undefined header\"");
}

TEST(SimulatedInstrument, NoiseComesFromTheSeedAlone) {
  const auto replies = [](unsigned long long seed) {
    sim::ModelOptions options;
    options.noiseOhms = 0.01;
    options.seed = seed;
    options.settleSeconds = 0;
    sim::Simulator s = Make("scpi-thermometry-readout", options);
    Ask(s, "SOUR:TEMP 0", 0);
    std::vector<std::string> out;
    for (int i = 0; i < 20; ++i) out.push_back(Ask(s, "FETC? (@1)", i));
    return out;
  };
  const std::vector<std::string> first = replies(7);
  EXPECT_EQ(replies(7), first);
  EXPECT_NE(replies(8), first);
  for (const std::string& r : first) {
    EXPECT_NE(r, "100.0156");
    EXPECT_LT(std::abs(Number(r) - 100.0156), 0.1) << r;  // ten standard deviations
  }
}

// A readout behind a scanner that has just switched still answers with the channel it read before:
// for its first readings after the switch (stale), or for a while (switch-settle); a switch is a
// channel selected, or read, other than the one before; selecting the same channel again is none.
TEST(SimulatedInstrument, AfterASwitchAReadoutBehindAScannerAnswersForTheChannelBefore) {
  sim::ModelOptions options;
  options.staleReadings = 2;
  sim::Simulator stale = AtPoint("scpi-scanner-fres", options, "0");
  EXPECT_EQ(Read(stale, "0", 1), "25.9486") << "nothing read before: nothing to answer instead";
  EXPECT_EQ(Read(stale, "1", 1), "25.9486");
  EXPECT_EQ(Read(stale, "1", 1), "25.9486");
  EXPECT_EQ(Read(stale, "1", 1), "100.0156");
  EXPECT_EQ(Read(stale, "2", 1), "100.0156");

  options.staleReadings = 0;
  options.switchSettleSeconds = 0.5;
  sim::Simulator slow = AtPoint("scpi-thermometry-readout", options, "100");
  EXPECT_EQ(Ask(slow, "FETC? (@0)", 1), "36.1369");
  EXPECT_EQ(Ask(slow, "FETC? (@3)", 10), "36.1369");
  EXPECT_EQ(Ask(slow, "FETC? (@3)", 10.4), "36.1369");
  EXPECT_EQ(Ask(slow, "FETC? (@3)", 10.5), "1385.3205");
  EXPECT_EQ(Ask(slow, "FETC? (@0)", 10.5), "1385.3205");
  EXPECT_EQ(Ask(slow, "FETC? (@0)", 11), "36.1369");
}

// The standard jumps in its reading just after one of the channel it is told of, so many times;
// a bath that never settles alternates the standard's readings; a misread reading gets no reply and
// leaves -109 in the error queue. Only the standard's readings move.
TEST(SimulatedInstrument, TheStandardJumpsOrNeverSettlesAndAReadingIsMisreadAsTold) {
  const double warmer = 25.9486 * (1 + 0.00385 * 0.1);  // 100 mK
  sim::ModelOptions options;
  options.jumpMillikelvin = 100;
  options.jumpAfter = QStringLiteral("1");
  options.jumpTimes = 2;
  sim::Simulator jumps = AtPoint("scpi-scanner-fres", options, "0");
  const std::vector<std::pair<const char*, double>> reads = {
      {"0", 25.9486}, {"1", 100.0156}, {"0", warmer}, {"0", 25.9486}, {"2", 100.0011}, {"0", 25.9486},
      {"1", 100.0156}, {"0", warmer}, {"1", 100.0156}, {"0", 25.9486}};
  for (std::size_t i = 0; i < reads.size(); ++i) EXPECT_DOUBLE_EQ(Number(Read(jumps, reads[i].first, 1)), reads[i].second) << i;

  sim::ModelOptions unsettled;
  unsettled.unsettledMillikelvin = 20;
  sim::Simulator never = AtPoint("scpi-scanner-fres", unsettled, "0");
  for (int i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(Number(Read(never, "0", i)), i % 2 == 0 ? 25.9486 : 25.9486 * (1 + 0.00385 * 0.02)) << i;
    EXPECT_EQ(Read(never, "1", i), "100.0156");
  }

  sim::ModelOptions misread;
  misread.missingAfter = 2;
  sim::Simulator once = AtPoint("scpi-scanner-fres", misread, "0");
  EXPECT_EQ(Read(once, "0", 1), "25.9486");
  EXPECT_EQ(Read(once, "1", 1), "100.0156");
  EXPECT_EQ(Read(once, "2", 1), "<none>");
  EXPECT_EQ(Ask(once, "SYST:ERR?", 1), "-109,\"Missing parameter\"");
  EXPECT_EQ(Read(once, "2", 1), "100.0011");
  EXPECT_EQ(Ask(once, "SYST:ERR?", 1), "+0,\"No error\"");
}

// Numbers written into the reply format, the truth's texts as the file writes them; the commands
// of a profile's start are taken without a reply or an error.
TEST(SimulatedInstrument, RepliesCarryTheirUnitAndTheCommandsOfTheStartAreTaken) {
  sim::ModelOptions options;
  options.settleSeconds = 0;
  options.replyFormat = QStringLiteral("t: {value} OHM");
  instruments::Profile daq = *instruments::BuiltInProfile(QStringLiteral("scpi-scanner-fres"));
  daq.init = QStringList{QStringLiteral("*RST"), QStringLiteral("CONF:FRES 100,DEF,(@101:120)")};
  sim::Simulator s(daq, sim::ReadTruth(kTruth, QStringLiteral("0")), options);
  EXPECT_EQ(Ask(s, "*RST", 0), "<none>");
  EXPECT_EQ(Ask(s, "conf:fres 100,DEF,(@101:120)", 0), "<none>");
  EXPECT_EQ(Ask(s, "SYST:ERR?", 0), "+0,\"No error\"");
  Ask(s, "SOUR:TEMP 100", 0);
  EXPECT_EQ(Read(s, "1", 1), "t: 138.5320 OHM");
  EXPECT_EQ(Ask(s, "SOUR:TEMP?", 1), "t: 100 OHM");
  EXPECT_EQ(Ask(s, "MEAS:TEMP?", 1), "t: 100 OHM");
}

}  // namespace
