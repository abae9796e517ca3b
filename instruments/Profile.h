// Instrument profiles: how to talk to a kind of instrument, as data. A profile is a named set of
// command templates; the station sends them, and the simulator recognises the very same templates
// from the instrument's side.
//
// Templates are texts with two placeholders: {channel} (the channel being read, as the caller names
// it, e.g. "3" or "101") and {value} (a number written by the number-text rules with "." as the
// decimal separator, e.g. "100" or "0.5"). No other braces are allowed; no control characters.
//
// The text form is a JSON object with exactly these members (a laboratory copies a built-in one and
// changes it; the database keeps it as this text):
//   "name"              text, not empty
//   "identify"          template, not empty, no placeholder          e.g. "*IDN?"
//   "select_channel"    template, may be empty, {channel} when not   e.g. "ROUT:CLOS (@{channel})"
//   "read_resistance"   template, not empty, {channel} at most       e.g. "MEAS:FRES?"
//   "read_errors"       template, not empty, no placeholder          e.g. "SYST:ERR?"
//   "no_error"          list of texts, not empty, none empty: a reply of read_errors that starts
//                       with one of them means "no error"            e.g. ["0", "+0"]
//   "set_point"         template, may be empty, {value} when not     e.g. "SOUR:TEMP {value}"
//   "read_set_point"    template, may be empty, no placeholder       e.g. "SOUR:TEMP?"
//   "read_temperature"  template, may be empty, no placeholder       e.g. "MEAS:TEMP?"
// The last three are the bath controller's; a profile without them reads resistances only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace instruments {

struct Profile {
  QString name;
  QString identify;
  QString selectChannel;
  QString readResistance;
  QString readErrors;
  QStringList noError;
  QString setPoint;
  QString readSetPoint;
  QString readTemperature;

  // Whether a reply of read_errors says "no error".
  bool isNoError(const QByteArray& reply) const;

  friend bool operator==(const Profile& a, const Profile& b);
  friend bool operator!=(const Profile& a, const Profile& b) { return !(a == b); }
};

// The built-in profiles, each with the bath controller's commands (so one device can serve as meter
// and bath at once):
//   "scpi-scanner-fres"        a SCPI meter behind a channel scanner: ROUT:CLOS (@{channel}), then
//                              MEAS:FRES? (four-wire resistance)
//   "scpi-scanner-read"        the same, reading with READ? (the meter keeps its configuration)
//   "scpi-thermometry-readout" a SCPI thermometry readout: FETC? (@{channel}), no channel selection
// The first is the default.
QList<Profile> BuiltInProfiles();
// The built-in profile of that name, if there is one.
std::optional<Profile> BuiltInProfile(const QString& name);

// Checks every field (see above). Throws ProfileError naming the profile and the field.
void CheckProfile(const Profile& profile);

// The text form: indented JSON, members in alphabetical order, UTF-8.
QByteArray ProfileToText(const Profile& profile);
// Reads the text form and checks it: text that is not a JSON object, a member missing, unknown or
// of the wrong type, and every fault CheckProfile finds throw ProfileError naming what is wrong.
Profile ParseProfile(const QByteArray& text);

// Whether a text can stand for {channel}: not empty, no spaces, no control characters ("3", "101").
bool IsChannel(const QString& text);

// A command from a template: {channel} and {value} replaced by their texts.
QByteArray ExpandCommand(const QString& templ, const QString& channel = {}, const QString& value = {});

// The instrument's side: what a command line received is, by the profile's templates. Letters are
// compared without regard to case, as SCPI instruments do; spaces around the line are ignored.
struct Recognised {
  enum class Command { Identify, SelectChannel, ReadResistance, ReadErrors, SetPoint, ReadSetPoint, ReadTemperature };
  Command command;
  QString channel;  // the text in place of {channel}, if the template has it
  QString value;    // the text in place of {value}, if the template has it
};
std::optional<Recognised> Recognise(const Profile& profile, const QByteArray& line);

}  // namespace instruments
