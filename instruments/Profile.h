// Instrument profiles: how to talk to a kind of instrument, as data. A profile is a named set of
// command templates and the habits of the instrument's line; the station sends the templates, and
// the simulator recognises the very same templates from the instrument's side. Nothing of an
// instrument is code: a laboratory describes its data-acquisition unit, its thermometry readout or
// its bath controller in a profile of its own.
//
// Templates are texts with two placeholders: {channel} (the channel being read, as the plan names
// it, e.g. "3" or "101") and {value} (a number written by the number-text rules with "." as the
// decimal separator, e.g. "100" or "0.5"). No other braces are allowed; no control characters.
//
// The text form is a JSON object with these members (a laboratory copies a built-in one and
// changes it; the database keeps it as this text). The first nine are needed; every other member
// may be left out and then has the default shown, so that a profile kept before it existed still
// loads:
//   "name"              text, not empty
//   "identify"          template, not empty, no placeholder          e.g. "*IDN?"
//   "select_channel"    template, may be empty, {channel} when not   e.g. "ROUT:CLOS (@{channel})"
//   "read_resistance"   template, may be empty, {channel} at most    e.g. "MEAS:FRES?"
//   "read_errors"       template, may be empty (no error queue), no placeholder   e.g. "SYST:ERR?"
//   "no_error"          list of texts, none empty, not empty when there is read_errors: a reply of
//                       read_errors that starts with one of them means "no error"   e.g. ["0", "+0"]
//   "set_point"         template, may be empty, {value} when not     e.g. "SOUR:TEMP {value}"
//   "read_set_point"    template, may be empty, no placeholder       e.g. "SOUR:TEMP?"
//   "read_temperature"  template, may be empty, no placeholder       e.g. "MEAS:TEMP?"
//   "init"              list of commands sent, in order, each time a connection is opened, before
//                       anything else (then the error queue is read); no placeholder    default []
//                                                                    e.g. ["*RST", "CONF:FRES 100,DEF,(@101:120)"]
//   "command_end"       the line end after every command: "LF", "CR" or "CR LF"    default "LF"
//   "reply_end"         the line end of every reply: "LF", "CR" or "CR LF"         default "LF"
//   "reply_pattern"     a regular expression with exactly one capture: the number of a reply is
//                       what the capture takes from the first match in it; empty: the whole reply
//                                                                    default ""  e.g. "^\\s*(\\S+)\\s*OHM"
//   "overload"          list of replies that mean an overload, besides ±9.9E+37, which always does
//                       (compared as numbers when they are numbers, else as texts)   default []
//   "channel_pattern"   a regular expression a channel must match as a whole; a channel never
//                       holds ; ( ) @ , * ' " { } \ spaces or control characters, whatever the
//                       pattern says          default "[A-Za-z0-9._-]{1,16}"
//   "switch_delay_ms"   milliseconds to wait after the channel read changes, 0 to 600000   default 1000
//   "discard"           readings thrown away after the channel read changes, 0 to 10       default 1
//   "timeout_ms"        for connecting, sending a command and each reply, 10 to 600000    default 3000
//   "retries"           how often a command whose reply timed out is sent again, 0 to 10   default 1
//   "settle_ms"         after a reply timed out, input is read and thrown away until the line has
//                       been quiet this long, 1 to 60000                                   default 500
//   "max_reply"         the longest reply in bytes, without its line end; past it the reply is a
//                       fault, 16 to 1048576                                               default 4096
// The defaults of switch_delay_ms and discard suit a readout behind a scanner, which may still
// answer with the channel it read before for a while after a switch. A profile needs either
// read_resistance (a meter) or set_point (a bath controller) or both; read_set_point and
// read_temperature are the bath controller's too.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace instruments {

enum class LineEnding { Lf, CrLf, Cr };
// "\n", "\r\n" or "\r".
QByteArray LineEndingBytes(LineEnding ending);
// "LF", "CR LF" or "CR": the names of the text form.
QString LineEndingName(LineEnding ending);

// What a channel is when the profile says nothing else: 1 to 16 letters, digits, ".", "_" or "-".
inline const char kDefaultChannelPattern[] = "[A-Za-z0-9._-]{1,16}";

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

  QStringList init;
  LineEnding commandEnd = LineEnding::Lf;
  LineEnding replyEnd = LineEnding::Lf;
  QString replyPattern;
  QStringList overload;
  QString channelPattern = QString::fromLatin1(kDefaultChannelPattern);
  int switchDelayMs = 1000;
  int discard = 1;
  int timeoutMs = 3000;
  int retries = 1;
  int settleMs = 500;
  int maxReply = 4096;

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
// The meters' MEAS:FRES? and READ? start a new measurement after the relay closed, so their
// profiles wait and discard nothing after a switch; the readout's FETC? gives its latest reading
// and keeps the defaults. The first is the default.
QList<Profile> BuiltInProfiles();
// The built-in profile of that name, if there is one.
std::optional<Profile> BuiltInProfile(const QString& name);

// Checks every field (see above). Throws ProfileError naming the profile and the field.
void CheckProfile(const Profile& profile);

// The text form: indented JSON with every member, in alphabetical order, UTF-8.
QByteArray ProfileToText(const Profile& profile);
// Reads the text form and checks it: text that is not a JSON object, a needed member missing, a
// member unknown or of the wrong type, and every fault CheckProfile finds throw ProfileError naming
// what is wrong.
Profile ParseProfile(const QByteArray& text);

// Whether a text can stand for {channel}: it matches the pattern as a whole and holds none of the
// characters a channel never holds (see "channel_pattern" above), so that a channel can never
// carry a command of its own into a template ("1);*RST;ROUT:CLOS(@1" is no channel).
bool IsChannel(const QString& text, const QString& pattern = QString::fromLatin1(kDefaultChannelPattern));
// What a channel is by that pattern, for messages: "1 to 16 letters, digits, '.', '_' or '-'" for
// the default, else "a text matching PATTERN".
QString ChannelRule(const QString& pattern);

// A command from a template: {channel} and {value} replaced by their texts.
QByteArray ExpandCommand(const QString& templ, const QString& channel = {}, const QString& value = {});

// The instrument's side: what a command line received is, by the profile's templates and its
// commands sent at the start. Letters are compared without regard to case, as SCPI instruments
// do; spaces around the line are ignored.
struct Recognised {
  enum class Command { Identify, SelectChannel, ReadResistance, ReadErrors, SetPoint, ReadSetPoint, ReadTemperature, Init };
  Command command;
  QString channel;  // the text in place of {channel}, if the template has it
  QString value;    // the text in place of {value}, if the template has it
};
std::optional<Recognised> Recognise(const Profile& profile, const QByteArray& line);

}  // namespace instruments
