// The exchange with an instrument over a real loopback socket, against a peer of the test's own that
// answers, stays silent or misbehaves in a precise way: line endings, timeouts and retries, replies
// that are no reading, the error queue, a dropped connection, no instrument at all.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QThread>
#include <future>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "instruments/Instrument.h"
#include "tests/instruments/Peer.h"

namespace {

using instruments::InstrumentError;
using instruments::LineEnding;
using Fault = instruments::InstrumentError::Fault;
using testpeer::Connection;
using testpeer::Peer;

const instruments::Range kOhms{0, 200};

// The built-in scanner with a short timeout.
instruments::Profile Scanner(int retries = 1, int timeoutMs = 500) {
  instruments::Profile p = *instruments::BuiltInProfile(QStringLiteral("scpi-scanner-fres"));
  p.timeoutMs = timeoutMs;
  p.retries = retries;
  return p;
}

bool Has(const char* text, const char* part) { return std::string(text).find(part) != std::string::npos; }
bool Has(const char* text, const QString& part) { return Has(text, part.toStdString().c_str()); }

// A scanner that answers one reading and an empty error queue, with the given line ending.
Peer::Script AnswersOneReading(const QByteArray& reply, const QByteArray& commandEnd = "\n", const QByteArray& replyEnd = "\n") {
  return [=](Connection& c) {
    c.take(commandEnd);  // ROUT:CLOS
    c.take(commandEnd);  // MEAS:FRES?
    c.send(reply + replyEnd);
    c.take(commandEnd);  // SYST:ERR?
    c.send("+0,\"No error\"" + replyEnd);
    c.awaitClose();
  };
}

// The error a reading ends in; ADD_FAILURE when it gives a reading.
std::optional<InstrumentError> ReadingError(instruments::Instrument& instrument, const QString& channel,
                                            instruments::Range range = kOhms) {
  try {
    const instruments::Reading r = instrument.readResistance(channel, range);
    ADD_FAILURE() << "read " << r.value << " from \"" << r.reply.toStdString() << "\"";
  } catch (const InstrumentError& e) {
    return e;
  }
  return std::nullopt;
}

TEST(Exchange, LineEndingsOfCommandsAndRepliesAreTheInstrumentsOwn) {
  const struct {
    LineEnding command;
    LineEnding reply;
  } cases[] = {{LineEnding::Lf, LineEnding::Lf}, {LineEnding::CrLf, LineEnding::CrLf}, {LineEnding::Cr, LineEnding::Cr},
               {LineEnding::CrLf, LineEnding::Lf}, {LineEnding::Lf, LineEnding::Cr}};
  for (const auto& c : cases) {
    const QByteArray commandEnd = instruments::LineEndingBytes(c.command);
    const QByteArray replyEnd = instruments::LineEndingBytes(c.reply);
    SCOPED_TRACE(instruments::QuotedBytes(commandEnd + replyEnd).toStdString());
    Peer peer({AnswersOneReading("+1.00012300E+02", commandEnd, replyEnd)});
    {
      instruments::Profile profile = Scanner();
      profile.commandEnd = c.command;
      profile.replyEnd = c.reply;
      instruments::Instrument meter(instruments::ParseAddress(peer.address()), profile);
      const instruments::Reading r = meter.readResistance(QStringLiteral("3"), kOhms);
      EXPECT_EQ(r.value, 100.0123);
      EXPECT_EQ(r.reply, QByteArray("+1.00012300E+02"));
    }
    const std::vector<QByteArray> sent = peer.finish();
    EXPECT_EQ(sent, (std::vector<QByteArray>{"ROUT:CLOS (@3)" + commandEnd, "MEAS:FRES?" + commandEnd, "SYST:ERR?" + commandEnd}));
  }
}

// As the station does: the instrument made and used on a worker thread that runs no event loop.
TEST(Exchange, AWorkerThreadWithoutAnEventLoopReads) {
  Peer peer({AnswersOneReading("146.1095")});
  std::optional<instruments::Reading> reading;
  std::thread worker([&] {
    instruments::Instrument meter(instruments::ParseAddress(peer.address()), Scanner());
    reading = meter.readResistance(QStringLiteral("8"), kOhms);
  });
  worker.join();
  ASSERT_TRUE(reading.has_value());
  EXPECT_EQ(reading->value, 146.1095);
}

TEST(Exchange, ReadingsInTheirUsualFormsAreTakenWithTheirReply) {
  const struct {
    const char* reply;
    double value;
  } cases[] = {{"100.0156", 100.0156}, {"+1.000156E+02", 100.0156}, {" 138.5320 ", 138.532}, {"0", 0}, {"200", 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    Peer peer({AnswersOneReading(c.reply)});
    instruments::Instrument meter(instruments::ParseAddress(peer.address()), Scanner());
    const instruments::Reading r = meter.readResistance(QStringLiteral("1"), kOhms);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.reply, QByteArray(c.reply));
  }
}

TEST(Exchange, RepliesThatAreNoPlausibleReadingEndInAnErrorNamingThemExactly) {
  const struct {
    QByteArray reply;
    Fault fault;
    const char* says;
  } cases[] = {
      {"abc", Fault::NotANumber, "the reply \"abc\" to \"MEAS:FRES?\" is not a number"},
      {"", Fault::NotANumber, "the reply \"\" to \"MEAS:FRES?\" is not a number"},
      {QByteArray("\x00\x01" "5\xff\"\\", 6), Fault::NotANumber, "the reply \"\\x00\\x015\\xFF\\\"\\\\\" to"},
      {"100.5\r", Fault::NotANumber, "the reply \"100.5\\r\" to"},
      {"100,5", Fault::NotANumber, "the reply \"100,5\" to"},
      {"NAN", Fault::NotANumber, "\"NAN\""},
      {"1E400", Fault::NotFinite, "the reply \"1E400\" to \"MEAS:FRES?\" is not a finite number"},
      {"+9.9E37", Fault::Overload, "overload: the reply \"+9.9E37\" to \"MEAS:FRES?\" is the instrument's overload value"},
      {"-0.001", Fault::OutOfRange, "is outside the plausible range 0 to 200"},
      {"200.0001", Fault::OutOfRange, "is outside the plausible range 0 to 200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    Peer peer({AnswersOneReading(c.reply)});
    instruments::Instrument meter(instruments::ParseAddress(peer.address()), Scanner());
    const std::optional<InstrumentError> e = ReadingError(meter, QStringLiteral("7"));
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->fault(), c.fault);
    EXPECT_EQ(e->reply(), c.reply);
    EXPECT_EQ(e->channel(), QStringLiteral("7"));
    EXPECT_EQ(e->address(), peer.address());
    EXPECT_TRUE(Has(e->what(), peer.address() + QStringLiteral(", channel 7: "))) << e->what();
    EXPECT_TRUE(Has(e->what(), c.says)) << e->what();
  }
}

// After the last try the line is read until it has been quiet for the profile's settle time (the
// rest of the late reply is thrown away, not taken for the error queue's answer), then the error
// queue is read and its answer named.
TEST(Exchange, ATimedOutCommandIsSentAgainThenNamedWithWhatCameSoFarAndTheErrorQueue) {
  Peer peer({[](Connection& c) {
    c.take();  // ROUT:CLOS
    c.take();  // MEAS:FRES?, left unanswered
    c.take();  // the retry
    c.send("12.3");  // half a reply, no line ending
    QThread::msleep(800);
    c.send("4\n");   // its end, after the instrument gave up
    c.take();  // SYST:ERR?
    c.send("-109,\"Missing parameter\"\n");
    c.awaitClose();
  }});
  {
    instruments::Profile profile = Scanner(1, 300);
    profile.settleMs = 1500;
    instruments::Instrument meter(instruments::ParseAddress(peer.address()), profile);
    const std::optional<InstrumentError> e = ReadingError(meter, QStringLiteral("12"));
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->fault(), Fault::Timeout);
    EXPECT_EQ(e->command(), QByteArray("MEAS:FRES?"));
    EXPECT_EQ(e->reply(), QByteArray("12.3"));
    EXPECT_EQ(std::string(e->what()),
              (peer.address() + QStringLiteral(", channel 12: no reply to \"MEAS:FRES?\" within 300 ms, sent 2 times; "
                                               "reply so far: \"12.3\"; the instrument's error queue (\"SYST:ERR?\") "
                                               "reports \"-109,\\\"Missing parameter\\\"\""))
                  .toStdString());
  }
  EXPECT_EQ(peer.finish(), (std::vector<QByteArray>{"ROUT:CLOS (@12)\n", "MEAS:FRES?\n", "MEAS:FRES?\n", "SYST:ERR?\n"}));
}

TEST(Exchange, ARetryThatIsAnsweredGivesTheReadingAndNoRetryGivesUpAtOnce) {
  const auto answersTheSecondTime = [](Connection& c) {
    c.take();
    c.take();
    if (c.take().isEmpty()) return;  // without retries the instrument gives up instead
    c.send("100.0011\n");
    c.take();
    c.send("+0,\"No error\"\n");
    c.awaitClose();
  };
  {
    Peer peer({answersTheSecondTime});
    {
      instruments::Instrument meter(instruments::ParseAddress(peer.address()), Scanner(1));
      EXPECT_EQ(meter.readResistance(QStringLiteral("2"), kOhms).value, 100.0011);
    }
    EXPECT_EQ(peer.finish().size(), 4u);
  }
  {
    Peer peer({[](Connection& c) {
      c.take();
      c.take();
      c.awaitClose();
    }});
    {
      instruments::Instrument meter(instruments::ParseAddress(peer.address()), Scanner(0));
      const std::optional<InstrumentError> e = ReadingError(meter, QStringLiteral("2"));
      ASSERT_TRUE(e.has_value());
      EXPECT_EQ(e->fault(), Fault::Timeout);
      EXPECT_TRUE(Has(e->what(), "sent 1 time;")) << e->what();
      EXPECT_TRUE(Has(e->what(), "; the error queue (\"SYST:ERR?\") gave no reply either")) << e->what();
    }
    EXPECT_EQ(peer.finish(), (std::vector<QByteArray>{"ROUT:CLOS (@2)\n", "MEAS:FRES?\n", "SYST:ERR?\n"}));
  }
}

// A reply that comes after the instrument gave up on it is not taken for the next command's.
TEST(Exchange, ALateReplyIsNotTakenForTheNextOne) {
  std::promise<void> gaveUp;
  std::promise<void> lateSent;
  std::future<void> gaveUpDone = gaveUp.get_future();
  Peer peer({[&](Connection& c) {
    c.take();
    c.take();
    c.take();  // SYST:ERR? after the timeout, left unanswered too
    gaveUpDone.wait();
    c.send("111.1\n");  // the late reply to the first reading
    lateSent.set_value();
    c.take();  // ROUT:CLOS
    c.take();  // MEAS:FRES?
    c.send("122.2\n");
    c.take();
    c.send("+0,\"No error\"\n");
    c.awaitClose();
  }});
  {
    instruments::Instrument meter(instruments::ParseAddress(peer.address()), Scanner(0));
    EXPECT_TRUE(ReadingError(meter, QStringLiteral("1")).has_value());
    gaveUp.set_value();
    lateSent.get_future().wait();
    EXPECT_EQ(meter.readResistance(QStringLiteral("2"), kOhms).reply, QByteArray("122.2"));
  }
  peer.finish();
}

// A reply so late that it comes after the next reading's commands went out (on a serial line, the
// reading of another channel): after a timeout the line is read until it has been quiet before the
// next command is sent, so the late reply is dropped and the next channel gets its own.
TEST(Exchange, AReplyLaterStillIsNotTakenForTheNextChannels) {
  std::promise<void> gaveUp;
  std::future<void> gaveUpDone = gaveUp.get_future();
  Peer peer({[&](Connection& c) {
    c.take();  // ROUT:CLOS (@1)
    c.take();  // MEAS:FRES?, answered too late
    c.take();  // SYST:ERR? after the timeout, unanswered
    gaveUpDone.wait();
    // The late reply comes just after the commands of channel 2, when they are sent at once; else
    // a moment after the instrument gave up, while it waits for the line to be quiet.
    const bool sentAtOnce = !c.takeWithin(100).isEmpty();
    if (sentAtOnce) c.take();
    c.send("111.1\n");
    if (!sentAtOnce) {
      c.take();  // ROUT:CLOS (@2)
      c.take();  // MEAS:FRES?
    }
    c.send("122.2\n");
    c.take();  // SYST:ERR?
    c.send("+0,\"No error\"\n");
    c.awaitClose();
  }});
  {
    instruments::Instrument meter(instruments::ParseAddress(peer.address()), Scanner(0));
    EXPECT_TRUE(ReadingError(meter, QStringLiteral("1")).has_value());
    gaveUp.set_value();
    QByteArray reply;
    try {
      reply = meter.readResistance(QStringLiteral("2"), kOhms).reply;
    } catch (const InstrumentError& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(reply, QByteArray("122.2")) << "channel 1's late reply taken for channel 2's";
  }
  EXPECT_EQ(peer.finish(),
            (std::vector<QByteArray>{"ROUT:CLOS (@1)\n", "MEAS:FRES?\n", "SYST:ERR?\n", "ROUT:CLOS (@2)\n", "MEAS:FRES?\n",
                                     "SYST:ERR?\n"}));
}

TEST(Exchange, AnErrorInTheQueueEndsTheReadingNamingBothReplies) {
  Peer peer({[](Connection& c) {
    c.take();
    c.take();
    c.send("100.0156\n");
    c.take();
    c.send("-222,\"Data out of range\"\n");
    c.awaitClose();
  }});
  instruments::Instrument meter(instruments::ParseAddress(peer.address()), Scanner());
  const std::optional<InstrumentError> e = ReadingError(meter, QStringLiteral("31"));
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->fault(), Fault::Reported);
  EXPECT_EQ(e->reply(), QByteArray("-222,\"Data out of range\""));
  EXPECT_EQ(std::string(e->what()),
            (peer.address() + QStringLiteral(", channel 31: after \"MEAS:FRES?\" (reply \"100.0156\") the instrument's "
                                             "error queue (\"SYST:ERR?\") reports \"-222,\\\"Data out of range\\\"\""))
                .toStdString());
}

TEST(Exchange, ADroppedConnectionIsNamedAndTheNextCommandConnectsAnew) {
  Peer peer({[](Connection& c) {
               c.take();
               c.take();
               c.send("10");
               c.close();
             },
             AnswersOneReading("100.0039")});
  instruments::Instrument meter(instruments::ParseAddress(peer.address()), Scanner());
  const std::optional<InstrumentError> e = ReadingError(meter, QStringLiteral("4"));
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->fault(), Fault::Disconnected);
  EXPECT_EQ(e->reply(), QByteArray("10"));
  EXPECT_TRUE(Has(e->what(), peer.address() + QStringLiteral(", channel 4: the connection was lost waiting for the reply to "
                                                             "\"MEAS:FRES?\"")))
      << e->what();
  EXPECT_TRUE(Has(e->what(), "reply so far: \"10\"")) << e->what();
  EXPECT_FALSE(meter.isOpen());
  EXPECT_EQ(meter.readResistance(QStringLiteral("4"), kOhms).value, 100.0039);
}

TEST(Exchange, NoInstrumentAtTheAddressIsNamed) {
  quint16 port = 0;
  {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    port = closed.serverPort();
  }
  const QString address = QStringLiteral("tcp://127.0.0.1:%1").arg(port);
  instruments::Instrument meter(instruments::ParseAddress(address), Scanner());
  try {
    meter.identify();
    ADD_FAILURE() << "identified";
  } catch (const InstrumentError& e) {
    EXPECT_EQ(e.fault(), Fault::Connect);
    EXPECT_TRUE(Has(e.what(), address + QStringLiteral(": cannot connect: "))) << e.what();
  }
  EXPECT_THROW(meter.open(), InstrumentError);
}

TEST(Exchange, TheBathIsSetAndReadWithTheProfilesCommands) {
  Peer peer({[](Connection& c) {
    c.take();  // SOUR:TEMP
    c.take();
    c.send("+0,\"No error\"\n");
    c.take();  // SOUR:TEMP?
    c.send("-38.8344\n");
    c.take();
    c.send("+0,\"No error\"\n");
    c.take();  // MEAS:TEMP?
    c.send("-38.80\n");
    c.take();
    c.send("+0,\"No error\"\n");
    c.take();  // SOUR:TEMP, refused
    c.take();
    c.send("-222,\"Data out of range\"\n");
    c.awaitClose();
  }});
  {
    instruments::Instrument bath(instruments::ParseAddress(peer.address()), Scanner());
    bath.setSetPoint(-38.8344);
    EXPECT_EQ(bath.readSetPoint({-50, 50}).value, -38.8344);
    EXPECT_EQ(bath.readTemperature({-50, 50}).reply, QByteArray("-38.80"));
    try {
      bath.setSetPoint(2000);
      ADD_FAILURE() << "set";
    } catch (const InstrumentError& e) {
      EXPECT_EQ(e.fault(), Fault::Reported);
      EXPECT_EQ(e.channel(), QStringLiteral("bath"));
      EXPECT_EQ(e.command(), QByteArray("SOUR:TEMP 2000"));
      EXPECT_TRUE(Has(e.what(), peer.address() + QStringLiteral(", bath: after \"SOUR:TEMP 2000\" the instrument's")))
          << e.what();
    }
  }
  EXPECT_EQ(peer.finish(), (std::vector<QByteArray>{"SOUR:TEMP -38.8344\n", "SYST:ERR?\n", "SOUR:TEMP?\n", "SYST:ERR?\n",
                                                    "MEAS:TEMP?\n", "SYST:ERR?\n", "SOUR:TEMP 2000\n", "SYST:ERR?\n"}));
}

TEST(Exchange, AProfileWithoutTheBathsCommandsSaysSoWithoutSendingAnything) {
  Peer peer({[](Connection& c) { c.awaitClose(); }});
  instruments::Profile meterOnly = Scanner();
  meterOnly.setPoint.clear();
  meterOnly.readTemperature.clear();
  {
    instruments::Instrument meter(instruments::ParseAddress(peer.address()), meterOnly);
    meter.open();
    try {
      meter.setSetPoint(100);
      ADD_FAILURE() << "set";
    } catch (const InstrumentError& e) {
      EXPECT_EQ(e.fault(), Fault::NoCommand);
      EXPECT_TRUE(Has(e.what(), "the profile \"scpi-scanner-fres\" has no command to set the bath's set point")) << e.what();
    }
    EXPECT_THROW(meter.readTemperature({0, 200}), InstrumentError);
  }
  EXPECT_TRUE(peer.finish().empty());
}

TEST(Exchange, CallerFaultsAreRefusedBeforeAnythingIsSent) {
  Peer peer({[](Connection& c) { c.awaitClose(); }});
  {
    instruments::Instrument meter(instruments::ParseAddress(peer.address()), Scanner());
    meter.open();
    for (const QString& channel : {QString(), QStringLiteral("1 2"), QStringLiteral("1\n*RST"), QStringLiteral("1);*RST;ROUT:CLOS(@1"),
                                   QStringLiteral("12345678901234567")})
      EXPECT_THROW(meter.readResistance(channel, kOhms), instruments::Error) << channel.toStdString();
    EXPECT_THROW(meter.readResistance(QStringLiteral("1"), instruments::Range{200, 0}), instruments::Error);
    EXPECT_THROW(meter.setSetPoint(std::numeric_limits<double>::infinity()), instruments::Error);
  }
  EXPECT_TRUE(peer.finish().empty());
  EXPECT_THROW(instruments::Instrument(instruments::ParseAddress(peer.address()), Scanner(-1)), instruments::ProfileError);
  EXPECT_THROW(instruments::Instrument(instruments::ParseAddress(peer.address()), Scanner(1, 0)), instruments::ProfileError);
  instruments::Profile broken = Scanner();
  broken.readResistance.clear();
  broken.setPoint.clear();
  EXPECT_THROW(instruments::Instrument(instruments::ParseAddress(peer.address()), broken), instruments::ProfileError);
}

TEST(Exchange, AnInstrumentOnIPv6Loopback) {
  Peer peer({AnswersOneReading("138.5320")}, QHostAddress(QHostAddress::LocalHostIPv6));
  if (!peer.listening()) GTEST_SKIP() << "no IPv6 loopback here";
  instruments::Instrument meter(instruments::ParseAddress(peer.address()), Scanner());
  EXPECT_EQ(meter.address().toText(), peer.address());
  EXPECT_EQ(meter.readResistance(QStringLiteral("5"), kOhms).value, 138.532);
}

// A readout as its manual has it: commands and replies ended by CR LF, replies with a unit or a
// label, or several values of which the first is the reading. The profile's pattern takes the
// number; the reading keeps the reply as it came and the number's text as the reply wrote it.
TEST(Exchange, RepliesWithAUnitALabelOrSeveralValuesAreReadByTheProfilesPattern) {
  const struct {
    const char* pattern;
    QByteArray reply;
    double value;
    QByteArray text;
  } cases[] = {
      {R"(^\s*(\S+)\s+OHM$)", "100.01234 OHM", 100.01234, "100.01234"},
      {R"(^t:\s*(\S+)\s*C$)", "t: 100.002 C", 100.002, "100.002"},
      {R"(^([^,]+))", "+1.00012345E+02,+2.012E+01,+3", 100.012345, "+1.00012345E+02"},
      {"", "138.5320", 138.532, "138.5320"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.toStdString());
    Peer peer({[&](Connection& connection) {
      connection.take("\r\n");  // FETC? (@5)
      connection.send(c.reply + "\r\n");
      connection.take("\r\n");  // SYST:ERR?
      connection.send("+0,\"No error\"\r\n");
      connection.awaitClose();
    }});
    {
      instruments::Profile readout = *instruments::BuiltInProfile(QStringLiteral("scpi-thermometry-readout"));
      readout.commandEnd = LineEnding::CrLf;
      readout.replyEnd = LineEnding::CrLf;
      readout.replyPattern = QString::fromLatin1(c.pattern);
      readout.switchDelayMs = 0;
      readout.discard = 0;
      instruments::Instrument meter(instruments::ParseAddress(peer.address()), readout);
      const instruments::Reading r = meter.readResistance(QStringLiteral("5"), kOhms);
      EXPECT_EQ(r.value, c.value);
      EXPECT_EQ(r.text, c.text);
      EXPECT_EQ(r.reply, c.reply);
    }
    EXPECT_EQ(peer.finish(), (std::vector<QByteArray>{"FETC? (@5)\r\n", "SYST:ERR?\r\n"}));
  }

  // A reply the pattern does not take is no reading.
  Peer peer({AnswersOneReading("100.01234 V")});
  instruments::Profile withUnit = Scanner();
  withUnit.replyPattern = QStringLiteral(R"(^\s*(\S+)\s+OHM$)");
  instruments::Instrument meter(instruments::ParseAddress(peer.address()), withUnit);
  const std::optional<InstrumentError> e = ReadingError(meter, QStringLiteral("9"));
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->fault(), Fault::NotANumber);
  EXPECT_TRUE(Has(e->what(), peer.address() + QStringLiteral(", channel 9: the reply \"100.01234 V\" to \"MEAS:FRES?\" does "
                                                             "not match the profile's reply pattern")))
      << e->what();
}

// SCPI's overload value of either sign, and the overloads a profile names (a word, a number), are
// faults naming the channel, whatever range was given; a number near them is a reading.
TEST(Exchange, OverloadsAreFaultsNamingTheChannel) {
  const struct {
    QByteArray reply;
    bool overload;
  } cases[] = {{"+9.90000000E+37", true}, {"-9.90000000E+37", true}, {"9.9E37", true},     {"ovld", true},
               {" OVLD ", true},          {"1E38", true},            {"9.8E+37", false}, {"150.25", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.toStdString());
    Peer peer({AnswersOneReading(c.reply)});
    instruments::Profile profile = Scanner();
    profile.overload = QStringList{QStringLiteral("OVLD"), QStringLiteral("+1.0E+38")};
    instruments::Instrument meter(instruments::ParseAddress(peer.address()), profile);
    if (!c.overload) {
      EXPECT_EQ(meter.readResistance(QStringLiteral("104"), std::nullopt).reply, c.reply);
      continue;
    }
    const std::optional<InstrumentError> e = ReadingError(meter, QStringLiteral("104"), {-1e40, 1e40});
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->fault(), Fault::Overload);
    EXPECT_EQ(e->channel(), QStringLiteral("104"));
    EXPECT_TRUE(Has(e->what(), peer.address() + QStringLiteral(", channel 104: overload: the reply ") +
                                   instruments::QuotedBytes(c.reply)))
        << e->what();
  }
}

// The commands of the start go once on each connection, before anything else, and the error queue
// is read after them; one the instrument refused is named, and the next command starts again.
TEST(Exchange, TheCommandsOfTheStartGoOncePerConnectionAndARefusedOneIsNamed) {
  const auto starts = [](Connection& c, const QByteArray& queue) {
    c.take();  // *RST
    c.take();  // CONF:FRES 100,DEF
    c.take();  // SYST:ERR?
    c.send(queue + "\n");
  };
  const auto reading = [](Connection& c, const QByteArray& reply) {
    c.take();  // ROUT:CLOS
    c.take();  // MEAS:FRES?
    c.send(reply + "\n");
    c.take();  // SYST:ERR?
    c.send("+0,\"No error\"\n");
  };
  Peer peer({[&](Connection& c) {
               starts(c, "+0,\"No error\"");
               reading(c, "100.0011");
               reading(c, "100.0012");
               c.awaitClose();
             },
             [&](Connection& c) {
               starts(c, "-109,\"Missing parameter\"");
               c.awaitClose();
             },
             [&](Connection& c) {
               starts(c, "+0,\"No error\"");
               reading(c, "100.0013");
               c.awaitClose();
             }});
  {
    instruments::Profile profile = Scanner();
    profile.init = QStringList{QStringLiteral("*RST"), QStringLiteral("CONF:FRES 100,DEF")};
    instruments::Instrument meter(instruments::ParseAddress(peer.address()), profile);
    EXPECT_EQ(meter.readResistance(QStringLiteral("1"), kOhms).value, 100.0011);
    EXPECT_EQ(meter.readResistance(QStringLiteral("1"), kOhms).value, 100.0012);
    // A second connection, whose commands of the start are refused.
    meter.close();
    const std::optional<InstrumentError> e = ReadingError(meter, QStringLiteral("1"));
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->fault(), Fault::Reported);
    EXPECT_EQ(e->command(), QByteArray("CONF:FRES 100,DEF"));
    EXPECT_TRUE(Has(e->what(), "after \"CONF:FRES 100,DEF\" the instrument's error queue (\"SYST:ERR?\") reports "
                               "\"-109,\\\"Missing parameter\\\"\""))
        << e->what();
    EXPECT_FALSE(meter.isOpen());
    EXPECT_EQ(meter.readResistance(QStringLiteral("1"), kOhms).value, 100.0013);
  }
  const std::vector<QByteArray> sent = peer.finish();
  const std::vector<QByteArray> start{"*RST\n", "CONF:FRES 100,DEF\n", "SYST:ERR?\n"};
  const std::vector<QByteArray> read{"ROUT:CLOS (@1)\n", "MEAS:FRES?\n", "SYST:ERR?\n"};
  std::vector<QByteArray> expected;
  for (const auto* part : {&start, &read, &read, &start, &start, &read}) expected.insert(expected.end(), part->begin(), part->end());
  EXPECT_EQ(sent, expected);
}

// A readout behind a scanner: after a switch of channel the profile's delay passes and its discard
// count of readings is read and thrown away before the reading that is kept; reading the same
// channel again is no switch.
TEST(Exchange, AfterASwitchTheProfilesDelayPassesAndItsDiscardedReadingsAreThrownAway) {
  qint64 waited = -1;
  Peer peer({[&](Connection& c) {
    const auto reading = [&](std::initializer_list<QByteArray> thrownAway, const QByteArray& kept) {
      c.take();  // ROUT:CLOS
      QElapsedTimer sinceSwitch;
      sinceSwitch.start();
      for (const QByteArray& stale : thrownAway) {
        c.take();  // MEAS:FRES?
        if (waited < 0) waited = sinceSwitch.elapsed();
        c.send(stale + "\n");
      }
      c.take();
      c.send(kept + "\n");
      c.take();  // SYST:ERR?
      c.send("+0,\"No error\"\n");
    };
    reading({"25.9486", "25.9490"}, "100.0156");
    reading({}, "100.0157");
    reading({"100.0157", "100.0158"}, "138.5320");
    c.awaitClose();
  }});
  {
    instruments::Profile profile = Scanner();
    profile.switchDelayMs = 400;
    profile.discard = 2;
    instruments::Instrument meter(instruments::ParseAddress(peer.address()), profile);
    EXPECT_EQ(meter.readResistance(QStringLiteral("1"), kOhms).reply, QByteArray("100.0156"));
    EXPECT_EQ(meter.readResistance(QStringLiteral("1"), kOhms).reply, QByteArray("100.0157"));
    EXPECT_EQ(meter.readResistance(QStringLiteral("2"), kOhms).reply, QByteArray("138.5320"));
  }
  const std::vector<QByteArray> sent = peer.finish();
  // Measured on this side, from the select's arrival: the delay less what its delivery took, which
  // on a busy machine can be a good part of a millisecond; without the delay it is next to none.
  EXPECT_GE(waited, 300) << "the first reading after the switch came before the profile's delay";
  EXPECT_EQ(sent, (std::vector<QByteArray>{"ROUT:CLOS (@1)\n", "MEAS:FRES?\n", "MEAS:FRES?\n", "MEAS:FRES?\n", "SYST:ERR?\n",
                                           "ROUT:CLOS (@1)\n", "MEAS:FRES?\n", "SYST:ERR?\n", "ROUT:CLOS (@2)\n", "MEAS:FRES?\n",
                                           "MEAS:FRES?\n", "MEAS:FRES?\n", "SYST:ERR?\n"}));
}

// An instrument that sends bytes without a line end: the reply is a fault as soon as it passes the
// profile's longest reply (not after the timeout), the message quotes only its start, and the next
// reading opens a new connection.
TEST(Exchange, AReplyWithoutALineEndIsAFaultAtItsLongestAndTheNextReadingConnectsAnew) {
  Peer peer({[](Connection& c) {
               c.take();
               c.take();
               c.send(QByteArray(1 << 20, '1'));  // a megabyte of digits, no line end
             },
             AnswersOneReading("100.0039")});
  instruments::Profile profile = Scanner(1, 60000);
  instruments::Instrument meter(instruments::ParseAddress(peer.address()), profile);
  const std::optional<InstrumentError> e = ReadingError(meter, QStringLiteral("6"));
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->fault(), Fault::TooLong);
  EXPECT_EQ(e->reply(), QByteArray(4096, '1'));
  const std::string what = e->what();
  EXPECT_TRUE(Has(what.c_str(), peer.address() + QStringLiteral(", channel 6: the reply to \"MEAS:FRES?\" passed the profile's "
                                                                "longest reply of 4096 bytes without its line end (LF); it began \"")))
      << what;
  EXPECT_TRUE(Has(what.c_str(), "\" (the first 200 of 4096 bytes)")) << what;
  EXPECT_LT(what.size(), 600u);
  EXPECT_FALSE(meter.isOpen());
  EXPECT_EQ(meter.readResistance(QStringLiteral("6"), kOhms).value, 100.0039);
}

}  // namespace
