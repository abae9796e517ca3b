// One instrument at an address, spoken to by a profile: a meter behind a channel scanner, a
// thermometry readout, a bath controller, or one device that is all of them.
//
// Synchronous: every call blocks until its answer is in or its timeout has passed, and needs no
// event loop. An Instrument belongs to the thread that created it and is used there only (the
// station runs a session on a worker thread; the command line runs it headless).
//
// How the line is spoken (line ends, the timeout and retries, the quiet time after a timeout, the
// longest reply, the commands sent when a connection opens, the wait and the readings thrown away
// after a switch) is the profile's. Every reply is checked before it is returned: the number is
// what the profile's reply pattern takes from it, it is no overload, it is a number by the
// number-text rules (numtext::ParseReal with "."), finite, and within the plausible range the
// caller gives; after it the instrument's error queue (when the profile has one) must say "no
// error". Anything else throws InstrumentError naming the instrument, the channel and the reply.
// A reply is never kept beyond the profile's longest one, so an instrument that sends bytes without
// end costs a bounded amount of memory and one timeout. Nothing is written to any file by this
// room; while a serial line is open, Qt Serial Port keeps the usual lock file for the device
// (LCK..ttyUSB0 in the system's lock folder) so that no other program opens it meanwhile, and
// removes it on close.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

#include "instruments/Address.h"
#include "instruments/Errors.h"
#include "instruments/Profile.h"

namespace instruments {

// The plausible values of one reading, both ends included.
struct Range {
  double low = 0;
  double high = 0;
};

// A checked reading: the number, its text as the reply wrote it (what the profile's reply pattern
// took), and the reply as it came without its line ending (the station keeps all three).
struct Reading {
  double value = 0;
  QByteArray text;
  QByteArray reply;
};

// The number of a reply by the profile: the text its reply pattern captures (the whole reply when
// it has none), checked to be no overload and a finite number by the number-text rules. Throws
// InstrumentError (NotANumber, Overload, NotFinite) naming `where` (the instrument and the channel,
// as messages begin), the command and the reply. The station reads kept replies back with it.
Reading ReadReply(const Profile& profile, const QByteArray& reply, const QByteArray& command = {},
                  const QString& address = {}, const QString& channel = {});

class Instrument {
 public:
  // Nothing is opened yet. A profile CheckProfile refuses throws ProfileError.
  Instrument(Address address, Profile profile);
  ~Instrument();
  Instrument(const Instrument&) = delete;
  Instrument& operator=(const Instrument&) = delete;

  const Address& address() const;
  const Profile& profile() const;

  // Opens the connection (TCP) or the line (serial) and sends the profile's commands of the start
  // (init), then reads the error queue. Every command opens it first when it is not open, so this
  // is only needed to find out early; after a dropped connection the next command opens a new one.
  // Throws InstrumentError (Connect, or a fault of the commands of the start).
  void open();
  void close();
  bool isOpen() const;

  // The identify command's reply, as it came.
  QByteArray identify();

  // Selects the channel (when the profile has a command for that); when the channel differs from
  // the one read last on this connection, waits the profile's switch delay and reads and throws
  // away its discard count of readings; then reads its resistance, reads the error queue (an error
  // there throws Reported, the message naming both replies), and checks the reply: a number, no
  // overload, finite, within the plausible range when one is given. The channel is a text the
  // profile's channel pattern takes (IsChannel); anything else throws Error before anything is
  // sent. A profile without read_resistance throws InstrumentError (NoCommand).
  Reading readResistance(const QString& channel, std::optional<Range> plausible);

  // The bath controller (the channel in messages is "bath"): moves the set point to a temperature
  // in °C (written by the number-text rules), then checks the error queue; reads the set point and
  // the bath's temperature. A profile without the command throws InstrumentError (NoCommand).
  void setSetPoint(double celsius);
  Reading readSetPoint(Range plausible);
  Reading readTemperature(Range plausible);

  // Below the checked calls: a command and its reply (retried on a timeout as the profile says),
  // and a command without a reply. The channel only names what the command is for in messages.
  QByteArray query(const QByteArray& command, const QString& channel = {});
  void send(const QByteArray& command, const QString& channel = {});
  // Reads the error queue once (nothing when the profile has none); a reply that is not "no
  // error" throws InstrumentError (Reported) naming the command `after` (whose effect was checked)
  // and the error queue's reply.
  void checkErrors(const QByteArray& after, const QString& channel = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace instruments
