// What goes wrong with an instrument: an address or a profile that cannot be used, and a command
// or a reply that did not give a usable answer. Every message names what is wrong; messages about a
// reply name the instrument by its address, the channel and the reply exactly as it came, with the
// bytes that are not printable written as escapes.
#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>
#include <string>

namespace instruments {

// The base of every error of the instruments; what() is the message, UTF-8.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An address text that does not parse; the message names the address and what is wrong with it.
class AddressError : public Error {
 public:
  using Error::Error;
};

// A profile that cannot be used (its text form or one of its fields); the message names the field.
class ProfileError : public Error {
 public:
  using Error::Error;
};

// A command that gave no usable answer. The message names the instrument's address, the channel
// (or the bath), the command and the reply as it came (at most its first 200 bytes).
class InstrumentError : public Error {
 public:
  enum class Fault {
    Connect,      // the connection could not be opened
    Write,        // the command could not be sent
    Timeout,      // no complete reply within the timeout, after every retry
    TooLong,      // the reply passed the profile's maximum length without its line end
    Disconnected, // the connection dropped while a reply was awaited
    NotANumber,   // the reply is not a number by the number-text rules
    NotFinite,    // the reply is a number beyond the range of a double
    Overload,     // the reply is the instrument's overload value (±9.9E+37 or one the profile names)
    OutOfRange,   // the number lies outside the plausible range the caller gave
    Reported,     // the instrument's error queue holds an error
    NoCommand,    // the profile has no command for what was asked
  };

  InstrumentError(Fault fault, const QString& address, const QString& channel, const QByteArray& command,
                  const QByteArray& reply, const QString& message);

  Fault fault() const { return fault_; }
  // The instrument's address as Address::toText() writes it.
  const QString& address() const { return address_; }
  // The channel read, "bath" for the bath controller, empty for a command of neither.
  const QString& channel() const { return channel_; }
  // The command whose reply failed (for Reported: the command whose reply was checked), without
  // the line ending.
  const QByteArray& command() const { return command_; }
  // The reply as it came, without the line ending: for a timeout or a dropped connection, the bytes
  // that came before it (maybe none); for a reply too long, its first max_reply bytes; for
  // Reported, the error queue's reply.
  const QByteArray& reply() const { return reply_; }

 private:
  Fault fault_;
  QString address_;
  QString channel_;
  QByteArray command_;
  QByteArray reply_;
};

// Bytes as a quoted text for a message: printable ASCII as it is (a quote and a backslash behind a
// backslash), \t \r \n for those, \xHH for every other byte. Nothing is left out.
QString QuotedBytes(const QByteArray& bytes);

// How much of a reply a message quotes.
inline constexpr int kQuotedReplyBytes = 200;
// A reply for a message: its first 200 bytes quoted as QuotedBytes does and, when it is longer,
// how long it was, e.g. "1.000…" (the first 200 of 4096 bytes).
QString QuotedReply(const QByteArray& bytes);

}  // namespace instruments
