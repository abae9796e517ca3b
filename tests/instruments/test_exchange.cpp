// The exchange with an instrument over a real loopback socket, against a peer of the test's own that
// answers, stays silent or misbehaves in a precise way: line endings, timeouts and retries, replies
// that are no reading, the error queue, a dropped connection, no instrument at all.
#include <gtest/gtest.h>

#include <QTcpServer>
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

instruments::Profile Scanner() { return *instruments::BuiltInProfile(QStringLiteral("scpi-scanner-fres")); }

instruments::Settings Quick(int retries = 1, int timeoutMs = 500) {
  instruments::Settings s;
  s.timeoutMs = timeoutMs;
  s.retries = retries;
  return s;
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
      instruments::Settings settings = Quick();
      settings.commandEnd = c.command;
      settings.replyEnd = c.reply;
      instruments::Instrument meter(instruments::ParseAddress(peer.address()), Scanner(), settings);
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
    instruments::Instrument meter(instruments::ParseAddress(peer.address()), Scanner(), Quick());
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
    instruments::Instrument meter(instruments::ParseAddress(peer.address()), Scanner(), Quick());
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
      {"+9.9E37", Fault::OutOfRange, "the reply \"+9.9E37\" to \"MEAS:FRES?\" is outside the plausible range 0 to 200"},
      {"-0.001", Fault::OutOfRange, "is outside the plausible range 0 to 200"},
      {"200.0001", Fault::OutOfRange, "is outside the plausible range 0 to 200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    Peer peer({AnswersOneReading(c.reply)});
    instruments::Instrument meter(instruments::ParseAddress(peer.address()), Scanner(), Quick());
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

TEST(Exchange, ATimedOutCommandIsSentAgainThenNamedWithWhatCameSoFar) {
  Peer peer({[](Connection& c) {
    c.take();  // ROUT:CLOS
    c.take();  // MEAS:FRES?, left unanswered
    c.take();  // the retry
    c.send("12.3");  // half a reply, no line ending
    c.awaitClose();
  }});
  {
    instruments::Instrument meter(instruments::ParseAddress(peer.address()), Scanner(), Quick(1));
    const std::optional<InstrumentError> e = ReadingError(meter, QStringLiteral("12"));
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->fault(), Fault::Timeout);
    EXPECT_EQ(e->command(), QByteArray("MEAS:FRES?"));
    EXPECT_EQ(e->reply(), QByteArray("12.3"));
    EXPECT_EQ(std::string(e->what()), (peer.address() + QStringLiteral(", channel 12: no reply to \"MEAS:FRES?\" within "
                                                                      "500 ms, sent 2 times; reply so far: \"12.3\""))
                                          .toStdString());
  }
  EXPECT_EQ(peer.finish(), (std::vector<QByteArray>{"ROUT:CLOS (@12)\n", "MEAS:FRES?\n", "MEAS:FRES?\n"}));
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
      instruments::Instrument meter(instruments::ParseAddress(peer.address()), Scanner(), Quick(1));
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
      instruments::Instrument meter(instruments::ParseAddress(peer.address()), Scanner(), Quick(0));
      const std::optional<InstrumentError> e = ReadingError(meter, QStringLiteral("2"));
      ASSERT_TRUE(e.has_value());
      EXPECT_EQ(e->fault(), Fault::Timeout);
      EXPECT_TRUE(Has(e->what(), "sent 1 time;")) << e->what();
    }
    EXPECT_EQ(peer.finish().size(), 2u);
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
    instruments::Instrument meter(instruments::ParseAddress(peer.address()), Scanner(), Quick(0));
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
    instruments::Instrument meter(instruments::ParseAddress(peer.address()), Scanner(), Quick(0));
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
            (std::vector<QByteArray>{"ROUT:CLOS (@1)\n", "MEAS:FRES?\n", "ROUT:CLOS (@2)\n", "MEAS:FRES?\n", "SYST:ERR?\n"}));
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
  instruments::Instrument meter(instruments::ParseAddress(peer.address()), Scanner(), Quick());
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
  instruments::Instrument meter(instruments::ParseAddress(peer.address()), Scanner(), Quick());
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
  instruments::Instrument meter(instruments::ParseAddress(address), Scanner(), Quick());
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
    instruments::Instrument bath(instruments::ParseAddress(peer.address()), Scanner(), Quick());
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
    instruments::Instrument meter(instruments::ParseAddress(peer.address()), meterOnly, Quick());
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
    instruments::Instrument meter(instruments::ParseAddress(peer.address()), Scanner(), Quick());
    meter.open();
    for (const QString& channel : {QString(), QStringLiteral("1 2"), QStringLiteral("1\n*RST")})
      EXPECT_THROW(meter.readResistance(channel, kOhms), instruments::Error) << channel.toStdString();
    EXPECT_THROW(meter.readResistance(QStringLiteral("1"), {200, 0}), instruments::Error);
    EXPECT_THROW(meter.setSetPoint(std::numeric_limits<double>::infinity()), instruments::Error);
  }
  EXPECT_TRUE(peer.finish().empty());
  EXPECT_THROW(instruments::Instrument(instruments::ParseAddress(peer.address()), Scanner(), Quick(-1)), instruments::Error);
  EXPECT_THROW(instruments::Instrument(instruments::ParseAddress(peer.address()), Scanner(), Quick(1, 0)), instruments::Error);
  instruments::Profile broken = Scanner();
  broken.readErrors.clear();
  EXPECT_THROW(instruments::Instrument(instruments::ParseAddress(peer.address()), broken, Quick()), instruments::ProfileError);
}

TEST(Exchange, AnInstrumentOnIPv6Loopback) {
  Peer peer({AnswersOneReading("138.5320")}, QHostAddress(QHostAddress::LocalHostIPv6));
  if (!peer.listening()) GTEST_SKIP() << "no IPv6 loopback here";
  instruments::Instrument meter(instruments::ParseAddress(peer.address()), Scanner(), Quick());
  EXPECT_EQ(meter.address().toText(), peer.address());
  EXPECT_EQ(meter.readResistance(QStringLiteral("5"), kOhms).value, 138.532);
}

}  // namespace
