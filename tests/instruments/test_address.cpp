// Instrument addresses: the forms a laboratory writes, their plain text, and what is refused with
// which words.
#include <gtest/gtest.h>

#include "instruments/Address.h"
#include "instruments/Errors.h"

namespace {

using instruments::Address;

struct Good {
  const char* text;
  const char* plain;  // Address::toText()
};

TEST(Address, GoodAddressesReadAndComeBackInPlainForm) {
  const Good cases[] = {
      {"tcp://127.0.0.1:5025", "tcp://127.0.0.1:5025"},
      {"tcp://127.0.0.1", "tcp://127.0.0.1:5025"},
      {"tcp://meter-3.lab.example:1", "tcp://meter-3.lab.example:1"},
      {"tcp://[::1]:5025", "tcp://[::1]:5025"},
      {"tcp://[::1]", "tcp://[::1]:5025"},
      {"tcp://[fe80::1:2]:65535", "tcp://[fe80::1:2]:65535"},
      {"serial:/dev/ttyUSB0", "serial:/dev/ttyUSB0"},
      {"serial:/dev/ttyUSB0?baud=9600&parity=none&bits=8&stop=1&flow=none", "serial:/dev/ttyUSB0"},
      {"serial:/dev/ttyS1?flow=hardware&baud=115200", "serial:/dev/ttyS1?baud=115200&flow=hardware"},
      {"serial:/dev/ttyS1?parity=even&bits=7&stop=2&flow=software",
       "serial:/dev/ttyS1?parity=even&bits=7&stop=2&flow=software"},
      {"serial:/dev/ttyS1?stop=1.5&parity=mark", "serial:/dev/ttyS1?parity=mark&stop=1.5"},
  };
  for (const Good& c : cases) {
    SCOPED_TRACE(c.text);
    const Address a = instruments::ParseAddress(QString::fromUtf8(c.text));
    EXPECT_EQ(a.toText().toStdString(), c.plain);
    EXPECT_EQ(instruments::ParseAddress(a.toText()), a);
  }
}

TEST(Address, PartsOfTheAddressAreWhereTheTransportsLookForThem) {
  const Address tcp = instruments::ParseAddress(QStringLiteral("tcp://[::1]:7000"));
  EXPECT_EQ(tcp.kind, Address::Kind::Tcp);
  EXPECT_EQ(tcp.host, QStringLiteral("::1"));
  EXPECT_EQ(tcp.port, 7000);
  const Address serial = instruments::ParseAddress(QStringLiteral("serial:/dev/ttyUSB2?baud=19200&parity=odd&bits=7&stop=2&flow=hardware"));
  EXPECT_EQ(serial.kind, Address::Kind::Serial);
  EXPECT_EQ(serial.device, QStringLiteral("/dev/ttyUSB2"));
  EXPECT_EQ(serial.baud, 19200);
  EXPECT_EQ(serial.parity, Address::Parity::Odd);
  EXPECT_EQ(serial.dataBits, 7);
  EXPECT_EQ(serial.stopBits, Address::StopBits::Two);
  EXPECT_EQ(serial.flow, Address::Flow::Hardware);
}

struct Bad {
  const char* text;
  const char* says;  // part of the message
};

TEST(Address, BadAddressesAreRefusedNamingWhatIsWrong) {
  const Bad cases[] = {
      {"", "an address is tcp://HOST:PORT or serial:"},
      {"http://127.0.0.1:5025", "an address is tcp://HOST:PORT or serial:"},
      {"TCP://127.0.0.1", "an address is tcp://HOST:PORT or serial:"},
      {"tcp://", "no host"},
      {"tcp://:5025", "no host"},
      {"tcp://127.0.0.1:", "the port \"\" is not a whole number from 1 to 65535"},
      {"tcp://127.0.0.1:0", "the port \"0\" is not a whole number from 1 to 65535"},
      {"tcp://127.0.0.1:65536", "the port \"65536\" is not a whole number from 1 to 65535"},
      {"tcp://127.0.0.1:+80", "the port \"+80\""},
      {"tcp://127.0.0.1:50 25", "the port \"50 25\""},
      {"tcp://::1:5025", "an IPv6 address is written in brackets"},
      {"tcp://[::1:5025", "no closing \"]\""},
      {"tcp://[127.0.0.1]:5025", "\"127.0.0.1\" in brackets is not an IPv6 address"},
      {"tcp://[::1]5025", "\"]\" must be followed by \":PORT\""},
      {"tcp://127.0.0.1:5025/x", "nothing after the port"},
      {"tcp://meter one:5025", "\"meter one\" is not a host name or an IP address"},
      {"serial:", "no device"},
      {"serial:?baud=9600", "no device"},
      {"serial:ttyUSB0", "not an absolute path"},
      {"serial:/dev/ttyUSB0?", "nothing after \"?\""},
      {"serial:/dev/ttyUSB0?baud=0", "baud=0: the rate is a whole number above 0"},
      {"serial:/dev/ttyUSB0?baud=fast", "baud=fast"},
      {"serial:/dev/ttyUSB0?baud=", "the parameter \"baud\" has no value"},
      {"serial:/dev/ttyUSB0?baud", "the parameter \"baud\" has no value"},
      {"serial:/dev/ttyUSB0?baud=9600&baud=19200", "the parameter \"baud\" is given twice"},
      {"serial:/dev/ttyUSB0?parity=N", "parity=N: the parity is one of none, even, odd, mark, space"},
      {"serial:/dev/ttyUSB0?bits=9", "bits=9: the data bits are 5, 6, 7 or 8"},
      {"serial:/dev/ttyUSB0?stop=3", "stop=3: the stop bits are one of 1, 1.5, 2"},
      {"serial:/dev/ttyUSB0?flow=rts", "flow=rts: the flow control is one of none, hardware, software"},
      {"serial:/dev/ttyUSB0?speed=9600", "unknown parameter \"speed\""},
      {"serial:/dev/ttyUSB0?=9600", "a parameter without a name"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      instruments::ParseAddress(QString::fromUtf8(c.text));
      ADD_FAILURE() << "accepted";
    } catch (const instruments::AddressError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(std::string("\"") + c.text + "\""), std::string::npos) << message;
      EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
  }
}

}  // namespace
