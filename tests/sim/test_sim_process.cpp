// vestrel-sim as the station meets it: the real program on a loopback socket and on a
// pseudo-terminal (read through Qt Serial Port), spoken to by the instruments' own exchange; its
// faults, its refusals, and its clean end on SIGTERM.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <sys/types.h>
#include <optional>
#include <string>
#include <vector>

#include "instruments/Instrument.h"
#include "tests/sim/Truth.h"
#include "tests/support/Readout.h"

namespace {

using instruments::InstrumentError;
using Fault = instruments::InstrumentError::Fault;
using simtest::kShown;

const instruments::Range kOhms{0, 2000};
const instruments::Range kCelsius{-50, 200};

bool Has(const char* text, const std::string& part) { return std::string(text).find(part) != std::string::npos; }

// One run of the simulator. Its first line of output says where it is.
class Simulator {
 public:
  explicit Simulator(const QStringList& arguments) {
    process_.start(QStringLiteral(VESTREL_SIM), arguments);
    started_ = process_.waitForStarted(10000);
  }
  ~Simulator() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(10000);
    }
  }

  // The next line of standard output (ten seconds at most), without its line end.
  QString line() {
    const QDeadlineTimer deadline(10000);
    while (!process_.canReadLine() && process_.state() == QProcess::Running && !deadline.hasExpired())
      process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    return QString::fromLocal8Bit(process_.readLine()).trimmed();
  }

  // The address of a simulator started with --listen or --pty.
  QString address() {
    const QString first = line();
    if (first.startsWith(QStringLiteral("listening on "))) return QStringLiteral("tcp://") + first.mid(13);
    return QStringLiteral("serial:") + first;
  }

  // Ends it with SIGTERM (or SIGINT, as Ctrl+C does) and checks that it ended cleanly.
  void stop(int signal = SIGTERM) {
    ASSERT_TRUE(started_);
    ::kill(static_cast<pid_t>(process_.processId()), signal);
    ASSERT_TRUE(process_.waitForFinished(10000));
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process_.exitCode(), 0) << process_.readAllStandardError().toStdString();
  }

 private:
  QProcess process_;
  bool started_ = false;
};

struct Finished {
  int status = -1;
  std::string out;
  std::string err;
};

Finished RunToEnd(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral(VESTREL_SIM), arguments);
  EXPECT_TRUE(process.waitForFinished(30000));
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput().toStdString(),
          process.readAllStandardError().toStdString()};
}

class SimProcess : public ::testing::Test {
 protected:
  QString file(const QString& name, const std::string& content) {
    const QString path = dir_.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content.data(), static_cast<qint64>(content.size()));
    return path;
  }
  QStringList with(const QStringList& arguments) {
    return QStringList{QStringLiteral("--truth"), file(QStringLiteral("truth.csv"), simtest::kTruth)} + arguments;
  }
  static instruments::Instrument Open(const QString& address, const char* profile = "scpi-scanner-fres", int timeoutMs = 3000) {
    instruments::Profile p = *instruments::BuiltInProfile(QString::fromLatin1(profile));
    p.timeoutMs = timeoutMs;
    return instruments::Instrument(instruments::ParseAddress(address), p);
  }
  QTemporaryDir dir_;
};

TEST_F(SimProcess, EveryChannelReadsItsTruthOverTcpAtEachPoint) {
  Simulator sim(with({"--listen", "127.0.0.1:0", "--settle", "0"}));
  const QString address = sim.address();
  ASSERT_TRUE(address.startsWith(QStringLiteral("tcp://127.0.0.1:"))) << address.toStdString();
  {
    instruments::Instrument station = Open(address);
    EXPECT_TRUE(station.identify().startsWith("Vestrel,vestrel-sim,"));
    const double points[] = {0, 100, 120};
    for (int p = 0; p < 3; ++p) {
      station.setSetPoint(points[p]);
      EXPECT_EQ(station.readSetPoint(kCelsius).value, points[p]);
      EXPECT_EQ(station.readTemperature(kCelsius).value, points[p]);
      for (const simtest::Shown& shown : kShown) {
        SCOPED_TRACE(std::string(shown.channel) + " at point " + std::to_string(p));
        const char* truth[] = {shown.at0, shown.at100, shown.at120};
        EXPECT_EQ(station.readResistance(QString::fromLatin1(shown.channel), kOhms).reply, QByteArray(truth[p]));
      }
    }
  }
  sim.stop();
}

TEST_F(SimProcess, AThermometryReadoutOnThePseudoTerminalReadsThroughASerialLine) {
  Simulator sim(with({"--pty", "--settle", "0", "--profile", "scpi-thermometry-readout", "--standard-channel", "S"}));
  const QString path = sim.address();
  ASSERT_TRUE(path.startsWith(QStringLiteral("serial:/"))) << path.toStdString();
  const QString address = path + QStringLiteral("?baud=115200&stop=2&flow=hardware");
  {
    // A pseudo-terminal carries eight data bits without parity only; the line says what it refused.
    instruments::Instrument sevenBits = Open(path + QStringLiteral("?bits=7"), "scpi-thermometry-readout");
    try {
      sevenBits.open();
      ADD_FAILURE() << "opened";
    } catch (const InstrumentError& e) {
      EXPECT_EQ(e.fault(), Fault::Connect);
      EXPECT_TRUE(Has(e.what(), path.toStdString() + "?bits=7: cannot connect: the line's settings were refused: ")) << e.what();
    }
  }
  {
    instruments::Instrument station = Open(address, "scpi-thermometry-readout");
    station.setSetPoint(100);
    EXPECT_EQ(station.readResistance(QStringLiteral("S"), kOhms).reply, QByteArray("36.1369"));
    EXPECT_EQ(station.readResistance(QStringLiteral("3"), kOhms).reply, QByteArray("1385.3205"));
    station.close();
    // Another program on the same line later: the simulator is still there.
    instruments::Instrument next = Open(address, "scpi-thermometry-readout");
    EXPECT_EQ(next.readResistance(QStringLiteral("2"), kOhms).reply, QByteArray("138.5010"));
  }
  sim.stop(SIGINT);
}

TEST_F(SimProcess, TheStandardDriftsWhileTheBathSettlesThenHoldsItsTruth) {
  Simulator sim(with({"--listen", "127.0.0.1:0", "--settle", "2"}));
  {
    instruments::Instrument station = Open(sim.address());
    station.setSetPoint(100);
    // Read until the bath reports the set point; a station watching it sees it change on the way.
    std::vector<double> drifting;
    double temperature = 0;
    const QDeadlineTimer deadline(60000);
    do {
      // The standard first: when the bath is still short of the set point after it, it was then.
      const instruments::Reading standard = station.readResistance(QStringLiteral("0"), kOhms);
      temperature = station.readTemperature(kCelsius).value;
      if (temperature != 100) {
        EXPECT_NE(standard.reply, QByteArray("36.1369"));
        drifting.push_back(standard.value);
        QThread::msleep(20);
      }
    } while (temperature != 100 && !deadline.hasExpired());
    EXPECT_EQ(temperature, 100);
    ASSERT_FALSE(drifting.empty());
    for (std::size_t i = 1; i < drifting.size(); ++i) EXPECT_GE(drifting[i], drifting[i - 1]);
    EXPECT_LT(drifting.back(), 36.1369);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(station.readResistance(QStringLiteral("0"), kOhms).reply, QByteArray("36.1369"));
  }
  sim.stop();
}

TEST_F(SimProcess, DropAfterClosesTheSocketAndTheNextConnectionCountsAnew) {
  Simulator sim(with({"--listen", "127.0.0.1:0", "--fault", "drop-after=3"}));
  {
    instruments::Instrument station = Open(sim.address());
    for (int i = 0; i < 3; ++i) station.identify();
    try {
      station.identify();
      ADD_FAILURE() << "a fourth reply";
    } catch (const InstrumentError& e) {
      EXPECT_EQ(e.fault(), Fault::Disconnected);
      EXPECT_TRUE(Has(e.what(), station.address().toText().toStdString() + ": the connection was lost waiting for the reply to "
                                                                             "\"*IDN?\"")) << e.what();
    }
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(station.identify().startsWith("Vestrel,"));
    EXPECT_THROW(station.identify(), InstrumentError);
  }
  sim.stop();
}

TEST_F(SimProcess, DropAfterHangsUpThePseudoTerminalAndOffersANewOne) {
  Simulator sim(with({"--pty", "--settle", "0", "--fault", "drop-after=2"}));
  const QString first = sim.address();
  {
    instruments::Instrument station = Open(first);
    station.identify();
    station.identify();
    try {
      station.identify();
      ADD_FAILURE() << "a third reply";
    } catch (const InstrumentError& e) {
      EXPECT_EQ(e.fault(), Fault::Disconnected);
      EXPECT_EQ(e.address(), first);
    }
    const QString second = QStringLiteral("serial:") + sim.line();
    ASSERT_TRUE(second.startsWith(QStringLiteral("serial:/"))) << second.toStdString();
    instruments::Instrument again = Open(second);
    EXPECT_TRUE(again.identify().startsWith("Vestrel,"));
  }
  sim.stop();
}

TEST_F(SimProcess, GarbageRepliesEndInAnErrorShowingEveryByte) {
  {
    Simulator sim(with({"--listen", "127.0.0.1:0", "--fault", "garbage=1"}));
    {
      instruments::Instrument station = Open(sim.address());
      try {
        station.readResistance(QStringLiteral("1"), kOhms);
        ADD_FAILURE() << "read";
      } catch (const InstrumentError& e) {
        // The error queue's reply is garbage too, and the message names it and the reading's reply.
        EXPECT_EQ(e.fault(), Fault::Reported);
        ASSERT_EQ(e.reply().size(), 8);
        EXPECT_LT(static_cast<unsigned char>(e.reply()[0]), 0x20);
        EXPECT_TRUE(Has(e.what(), instruments::QuotedBytes(e.reply()).toStdString())) << e.what();
        EXPECT_TRUE(Has(e.what(), "\\x")) << e.what();
      }
    }
    sim.stop();
  }
  {
    Simulator sim(with({"--listen", "127.0.0.1:0", "--fault", "garbage=0.5", "--seed", "11", "--settle", "0"}));
    {
      instruments::Instrument station = Open(sim.address());
      // Setting the point may end in a garbage error queue reply too; the bath moves all the same.
      for (int i = 0; i < 20; ++i) {
        try {
          station.setSetPoint(0);
          break;
        } catch (const InstrumentError&) {
        }
      }
      int good = 0;
      int bad = 0;
      for (int i = 0; i < 30; ++i) {
        try {
          EXPECT_EQ(station.readResistance(QStringLiteral("2"), kOhms).reply, QByteArray("100.0011"));
          ++good;
        } catch (const InstrumentError& e) {
          EXPECT_TRUE(e.fault() == Fault::Reported || e.fault() == Fault::NotANumber) << e.what();
          ++bad;
        }
      }
      EXPECT_GT(good, 0);
      EXPECT_GT(bad, 0);
    }
    sim.stop();
  }
}

TEST_F(SimProcess, SlowRepliesWithinTheTimeoutAreTakenAndBeyondItNamed) {
  Simulator sim(with({"--listen", "127.0.0.1:0", "--settle", "0", "--fault", "slow=100"}));
  {
    instruments::Instrument patient = Open(sim.address());
    EXPECT_TRUE(patient.identify().startsWith("Vestrel,"));
  }
  sim.stop();

  Simulator slower(with({"--listen", "127.0.0.1:0", "--fault", "slow=3000"}));
  {
    instruments::Instrument station = Open(slower.address(), "scpi-scanner-fres", 300);
    try {
      station.readResistance(QStringLiteral("1"), kOhms);
      ADD_FAILURE() << "read";
    } catch (const InstrumentError& e) {
      EXPECT_EQ(e.fault(), Fault::Timeout);
      EXPECT_TRUE(Has(e.what(), ", channel 1: no reply to \"MEAS:FRES?\" within 300 ms, sent 2 times; reply so far: \"\""))
          << e.what();
    }
  }
  slower.stop();
}

TEST_F(SimProcess, UnknownCommandsAndChannelsGoIntoTheErrorQueue) {
  Simulator sim(with({"--listen", "127.0.0.1:0", "--settle", "0"}));
  {
    instruments::Instrument station = Open(sim.address());
    station.send("*RST");
    try {
      station.checkErrors("*RST");
      ADD_FAILURE() << "no error";
    } catch (const InstrumentError& e) {
      EXPECT_EQ(e.fault(), Fault::Reported);
      EXPECT_EQ(e.reply(), QByteArray("-113,\"Undefined header\""));
    }
    station.readResistance(QStringLiteral("1"), kOhms);
    try {
      station.readResistance(QStringLiteral("9"), kOhms);
      ADD_FAILURE() << "read";
    } catch (const InstrumentError& e) {
      EXPECT_EQ(e.fault(), Fault::Reported);
      EXPECT_EQ(e.reply(), QByteArray("-222,\"Data out of range\""));
      EXPECT_EQ(e.channel(), QStringLiteral("9"));
    }
  }
  sim.stop();
}

TEST_F(SimProcess, ALaboratorysOwnProfileFromAFile) {
  instruments::Profile own = *instruments::BuiltInProfile(QStringLiteral("scpi-scanner-read"));
  own.name = QStringLiteral("lab-scanner");
  own.selectChannel = QStringLiteral("ROUTE:CLOSE (@{channel})");
  own.readErrors = QStringLiteral("SYSTEM:ERROR?");
  const QByteArray text = instruments::ProfileToText(own);
  const QString path = file(QStringLiteral("lab-scanner.json"), text.toStdString());
  Simulator sim(with({"--listen", "127.0.0.1:0", "--settle", "0", "--profile", path}));
  {
    instruments::Instrument station(instruments::ParseAddress(sim.address()), own);
    station.setSetPoint(0);
    EXPECT_EQ(station.readResistance(QStringLiteral("3"), kOhms).reply, QByteArray("1000.3908"));
  }
  sim.stop();
}

// A readout as its manual has it, from a profile file: CR LF after commands and replies, a unit
// after every number; and a reply that never ends, which the exchange cuts off at its longest.
TEST_F(SimProcess, RepliesEndAsTheProfileSaysWithTheirUnitAndOneNeverEnds) {
  const instruments::Profile readout = readouttest::ReadoutWithUnit(QStringLiteral("readout-crlf"), 0, 0);
  const QString path = file(QStringLiteral("readout.json"), instruments::ProfileToText(readout).toStdString());
  Simulator sim(with({"--listen", "127.0.0.1:0", "--settle", "0", "--profile", path, "--reply-format", "{value} OHM",
                      "--fault", "no-end=7"}));
  const QString address = sim.address();
  {
    // Each call below is answered twice (its own reply, the error queue's), the set point once.
    instruments::Instrument station(instruments::ParseAddress(address), readout);
    station.setSetPoint(100);
    EXPECT_EQ(station.readTemperature(kCelsius).reply, QByteArray("100 OHM"));
    const instruments::Reading r = station.readResistance(QStringLiteral("3"), kOhms);
    EXPECT_EQ(r.reply, QByteArray("1385.3205 OHM"));
    EXPECT_EQ(r.text, QByteArray("1385.3205"));
    EXPECT_EQ(station.readResistance(QStringLiteral("0"), kOhms).value, 36.1369);
    // The eighth reply never ends.
    try {
      station.readResistance(QStringLiteral("1"), kOhms);
      ADD_FAILURE() << "read";
    } catch (const InstrumentError& e) {
      EXPECT_EQ(e.fault(), Fault::TooLong);
      EXPECT_EQ(e.reply(), QByteArray(4096, '1'));
    }
    EXPECT_EQ(station.readResistance(QStringLiteral("1"), kOhms).reply, QByteArray("138.5320 OHM"));
  }
  sim.stop();
}

TEST_F(SimProcess, ListensOnIPv6Loopback) {
  Simulator sim(with({"--listen", "[::1]:0", "--settle", "0"}));
  const QString address = sim.address();
  if (address.isEmpty() || address == QStringLiteral("serial:")) GTEST_SKIP() << "no IPv6 loopback here";
  ASSERT_TRUE(address.startsWith(QStringLiteral("tcp://[::1]:"))) << address.toStdString();
  {
    instruments::Instrument station = Open(address);
    EXPECT_TRUE(station.identify().startsWith("Vestrel,"));
  }
  sim.stop();
}

TEST_F(SimProcess, BadOptionsAndTruthFilesAreRefusedWithAMessage) {
  const QString truth = file(QStringLiteral("truth.csv"), simtest::kTruth);
  const QString twoBaths = file(QStringLiteral("two-baths.csv"),
                                simtest::kTruth + "T4,Pt100,A,7056,,25.9486,100.0156,36.1369,138.5320,38.14078,146.1095,150,4\n");
  const struct {
    QStringList arguments;
    std::string says;
  } cases[] = {
      {{"--listen", "127.0.0.1:0"}, "no truth file (--truth FILE)"},
      {{"--truth", truth}, "give either --listen HOST:PORT or --pty"},
      {{"--truth", truth, "--pty", "--listen", "127.0.0.1:0"}, "give either --listen HOST:PORT or --pty"},
      {{"--truth", truth, "--listen", "127.0.0.1"}, "--listen 127.0.0.1: give HOST:PORT"},
      {{"--truth", truth, "--listen", "lab:5025"}, "\"lab\" is not an IP address"},
      {{"--truth", truth, "--listen", "127.0.0.1:70000"}, "--listen 127.0.0.1:70000: the port \"70000\" is not a whole number from 0 to 65535"},
      {{"--truth", truth, "--pty", "--noise", "-1"}, "--noise -1: not a number from 0 to"},
      {{"--truth", truth, "--pty", "--settle", "soon"}, "--settle soon: not a number"},
      {{"--truth", truth, "--pty", "--seed", "x"}, "--seed x"},
      {{"--truth", truth, "--pty", "--fault", "crash=1"}, "--fault crash=1: the faults are drop-after=N, garbage=RATE, slow=MS, no-end=N, "
                                                           "missing=N, stale=N, switch-settle=MS, jump=MK@CHANNEL[,TIMES] and unsettled=MK"},
      {{"--truth", truth, "--pty", "--fault", "jump=100"}, "--fault jump=100: give jump=MK@CHANNEL or jump=MK@CHANNEL,TIMES"},
      {{"--truth", truth, "--pty", "--fault", "jump=100@1,0"}, "--fault jump=100@1,0: not a whole number from 1 to"},
      {{"--truth", truth, "--pty", "--fault", "stale=-1"}, "--fault stale=-1: not a whole number from 0 to 100"},
      {{"--truth", truth, "--pty", "--fault", "unsettled=x"}, "--fault unsettled=x: not a number"},
      {{"--truth", truth, "--pty", "--reply-format", "OHM"}, "--reply-format OHM: give a text with {value} once and no line end"},
      {{"--truth", truth, "--pty", "--fault", "garbage=2"}, "--fault garbage=2: not a number from 0 to 1"},
      {{"--truth", truth, "--pty", "--fault", "slow=1", "--fault", "slow=2"}, "slow is given twice"},
      {{"--truth", truth, "--pty", "--fault", "drop-after=-1"}, "--fault drop-after=-1: not a whole number from 0 to"},
      {{"--truth", truth, "--pty", "--profile", "no-such"}, "--profile no-such: no such built-in profile"},
      {{"--truth", truth, "--pty", "--profile", truth}, "--profile " + truth.toStdString() + ": instrument profile: not JSON"},
      {{"--truth", dir_.filePath("missing.csv"), "--pty"}, "cannot read"},
      {{"--truth", twoBaths, "--pty"},
       twoBaths.toStdString() + ": truth file line 5: column t: \"150\" differs from \"120\" on line 2"},
      {{"--truth", truth, "--pty", "--standard-channel", "1"}, "truth file line 2: channel 1 is the standard's channel"},
      {{"--truth", truth, "--pty", "extra"}, "unexpected argument \"extra\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const Finished r = RunToEnd(c.arguments);
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Has(r.err.c_str(), std::string("vestrel-sim: "))) << r.err;
    EXPECT_TRUE(Has(r.err.c_str(), c.says)) << r.err;
  }
}

TEST_F(SimProcess, HelpDocumentsEveryOptionAndFault) {
  const Finished r = RunToEnd({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* word : {"--listen", "--pty", "--profile", "--truth", "--noise", "--seed", "--settle", "--standard-channel",
                           "--fault", "drop-after=N", "garbage=RATE", "slow=MS", "no-end=N", "missing=N", "stale=N",
                           "switch-settle=MS", "jump=MK@CHANNEL[,TIMES]", "unsettled=MK", "--reply-format", "reply_end",
                           "scpi-scanner-fres", "scpi-scanner-read",
                           "scpi-thermometry-readout", "listening on HOST:PORT", "SIGTERM", "-113,\"Undefined header\""})
    EXPECT_TRUE(Has(r.out.c_str(), word)) << word;
}

}  // namespace
