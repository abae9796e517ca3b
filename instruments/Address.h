// Where an instrument is: a raw SCPI socket over TCP or a serial line.
//
//   tcp://HOST[:PORT]      a host name, an IPv4 address or an IPv6 address in brackets
//                          (tcp://[::1]:5025); PORT 1 to 65535, 5025 when none is given
//   serial:DEVICE[?PARAMETERS]
//                          DEVICE an absolute path (/dev/ttyUSB0); PARAMETERS name=value joined
//                          by "&", each at most once, any order, each optional:
//                            baud=9600     a whole number of bits per second, above 0
//                            parity=none   none, even, odd, mark or space
//                            bits=8        5, 6, 7 or 8 data bits
//                            stop=1        1, 1.5 or 2 stop bits
//                            flow=none     none, hardware (RTS/CTS) or software (XON/XOFF)
#pragma once

#include <QString>

namespace instruments {

struct Address {
  enum class Kind { Tcp, Serial };
  enum class Parity { None, Even, Odd, Mark, Space };
  enum class StopBits { One, OneAndHalf, Two };
  enum class Flow { None, Hardware, Software };

  Kind kind = Kind::Tcp;

  // TCP: the host as written (an IPv6 address without its brackets) and the port.
  QString host;
  int port = 5025;

  // Serial: the device and the line's settings.
  QString device;
  int baud = 9600;
  Parity parity = Parity::None;
  int dataBits = 8;
  StopBits stopBits = StopBits::One;
  Flow flow = Flow::None;

  // The address in its plain form: tcp://HOST:PORT (always with the port), or serial:DEVICE with
  // only the parameters that differ from their defaults, in the order baud, parity, bits, stop,
  // flow. ParseAddress(a.toText()) gives a back. Messages name the instrument by this text.
  QString toText() const;

  friend bool operator==(const Address& a, const Address& b);
  friend bool operator!=(const Address& a, const Address& b) { return !(a == b); }
};

// Reads an address. Anything else throws AddressError, whose message quotes the address and says
// what is wrong (an unknown kind, no host, a port that is not 1 to 65535, an unbracketed IPv6
// address, a device that is not an absolute path, an unknown, repeated or empty parameter, a value
// a parameter does not take).
Address ParseAddress(const QString& text);

}  // namespace instruments
