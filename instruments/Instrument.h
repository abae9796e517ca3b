// One instrument at an address, spoken to by a profile: a meter behind a channel scanner, a
// thermometry readout, a bath controller, or one device that is all of them.
//
// Synchronous: every call blocks until its answer is in or its timeout has passed, and needs no
// event loop. An Instrument belongs to the thread that created it and is used there only (the
// station runs a session on a worker thread; the command line runs it headless).
//
// Every reply is checked before it is returned: a reading is a number by the number-text rules
// (numtext::ParseReal with "."), finite, and within the plausible range the caller gives; after it
// the instrument's error queue must say "no error". Anything else throws InstrumentError naming the
// instrument, the channel and the reply exactly. Nothing is written to any file by this room; while
// a serial line is open, Qt Serial Port keeps the usual lock file for the device (LCK..ttyUSB0 in
// the system's lock folder) so that no other program opens it meanwhile, and removes it on close.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "instruments/Address.h"
#include "instruments/Errors.h"
#include "instruments/Profile.h"

namespace instruments {

enum class LineEnding { Lf, CrLf, Cr };
// "\n", "\r\n" or "\r".
QByteArray LineEndingBytes(LineEnding ending);

// How an instrument is spoken to, set per instrument.
struct Settings {
  LineEnding commandEnd = LineEnding::Lf;  // sent after every command
  LineEnding replyEnd = LineEnding::Lf;    // ends every reply
  int timeoutMs = 3000;  // for connecting, for sending a command and for each reply, above 0
  int retries = 1;       // how often a command whose reply timed out is sent again, 0 or more
  // After a reply timed out the instrument may still send it. Before the next command (the retry
  // too) the line is read and what comes is dropped until it has been quiet this long, above 0;
  // when it does not fall quiet within the timeout and this time, the connection is opened anew.
  int quietMs = 500;
};

// The plausible values of one reading, both ends included.
struct Range {
  double low = 0;
  double high = 0;
};

// A checked reading: the number and the reply it was read from, as it came without its line
// ending (the station keeps both).
struct Reading {
  double value = 0;
  QByteArray reply;
};

class Instrument {
 public:
  // Nothing is opened yet. Settings with a timeout or a quiet time of 0 or less or negative
  // retries, or a profile CheckProfile refuses, throw Error.
  Instrument(Address address, Profile profile, Settings settings = {});
  ~Instrument();
  Instrument(const Instrument&) = delete;
  Instrument& operator=(const Instrument&) = delete;

  const Address& address() const;
  const Profile& profile() const;
  const Settings& settings() const;

  // Opens the connection (TCP) or the line (serial). Every command opens it first when it is not
  // open, so this is only needed to find out early; after a dropped connection the next command
  // opens a new one. Throws InstrumentError (Connect).
  void open();
  void close();
  bool isOpen() const;

  // The identify command's reply, as it came.
  QByteArray identify();

  // Selects the channel (when the profile has a command for that), reads its resistance, reads the
  // error queue (an error there throws Reported, the message naming both replies), then checks the
  // reply: a number, finite, within the plausible range. The channel is a text IsChannel accepts
  // ("3", "101"); anything else throws Error.
  Reading readResistance(const QString& channel, Range plausible);

  // The bath controller (the channel in messages is "bath"): moves the set point to a temperature
  // in °C (written by the number-text rules), then checks the error queue; reads the set point and
  // the bath's temperature. A profile without the command throws InstrumentError (NoCommand).
  void setSetPoint(double celsius);
  Reading readSetPoint(Range plausible);
  Reading readTemperature(Range plausible);

  // Below the checked calls: a command and its reply (retried on a timeout as the settings say),
  // and a command without a reply. The channel only names what the command is for in messages.
  QByteArray query(const QByteArray& command, const QString& channel = {});
  void send(const QByteArray& command, const QString& channel = {});
  // Reads the error queue once; a reply that is not "no error" throws InstrumentError (Reported)
  // naming the command `after` (whose effect was checked) and the error queue's reply.
  void checkErrors(const QByteArray& after, const QString& channel = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace instruments
