// Instrument profiles: the built-in ones, their text form read back, the faults the reader names,
// and the instrument's side recognising exactly the commands the station's side writes.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>

#include "instruments/Errors.h"
#include "instruments/Profile.h"

namespace {

using instruments::Profile;
using instruments::Recognised;

TEST(Profile, BuiltInProfilesPassTheirOwnChecksAndSurviveTheirTextForm) {
  const QList<Profile> builtIn = instruments::BuiltInProfiles();
  ASSERT_EQ(builtIn.size(), 3);
  for (const Profile& p : builtIn) {
    SCOPED_TRACE(p.name.toStdString());
    EXPECT_NO_THROW(instruments::CheckProfile(p));
    EXPECT_EQ(instruments::ParseProfile(instruments::ProfileToText(p)), p);
    // Each can serve as the bath controller too.
    EXPECT_FALSE(p.setPoint.isEmpty());
    EXPECT_FALSE(p.readSetPoint.isEmpty());
    EXPECT_FALSE(p.readTemperature.isEmpty());
    ASSERT_TRUE(instruments::BuiltInProfile(p.name).has_value());
    EXPECT_EQ(*instruments::BuiltInProfile(p.name), p);
  }
  EXPECT_FALSE(instruments::BuiltInProfile(QStringLiteral("no-such-profile")).has_value());

  const Profile scanner = builtIn[0];
  EXPECT_EQ(instruments::ExpandCommand(scanner.selectChannel, QStringLiteral("101")), QByteArray("ROUT:CLOS (@101)"));
  EXPECT_EQ(instruments::ExpandCommand(scanner.readResistance), QByteArray("MEAS:FRES?"));
  EXPECT_EQ(instruments::ExpandCommand(builtIn[1].readResistance), QByteArray("READ?"));
  EXPECT_EQ(instruments::ExpandCommand(builtIn[2].readResistance, QStringLiteral("3")), QByteArray("FETC? (@3)"));
  EXPECT_TRUE(builtIn[2].selectChannel.isEmpty());
}

TEST(Profile, ALaboratorysChangedCopyReadsBack) {
  Profile p = *instruments::BuiltInProfile(QStringLiteral("scpi-thermometry-readout"));
  p.name = QStringLiteral("读数仪 1590 改");
  p.readResistance = QStringLiteral("MEAS:RES? (@{channel}),DEF");
  p.noError = QStringList{QStringLiteral("0,"), QStringLiteral("+0,"), QStringLiteral("No error")};
  p.setPoint.clear();
  p.readSetPoint.clear();
  p.readTemperature.clear();
  const QByteArray text = instruments::ProfileToText(p);
  EXPECT_EQ(instruments::ParseProfile(text), p);
  // The same text whatever the order of the members.
  EXPECT_EQ(instruments::ProfileToText(instruments::ParseProfile(text)), text);
}

TEST(Profile, TheNoErrorReplyIsRecognisedByItsStart) {
  const Profile p = instruments::BuiltInProfiles().first();
  EXPECT_TRUE(p.isNoError("+0,\"No error\""));
  EXPECT_TRUE(p.isNoError("0,\"No error\""));
  EXPECT_FALSE(p.isNoError("-113,\"Undefined header\""));
  EXPECT_FALSE(p.isNoError("+100,\"Device-specific\""));
  EXPECT_FALSE(p.isNoError(""));
  EXPECT_FALSE(p.isNoError(" +0"));
}

struct Refusal {
  const char* name;
  std::function<void(QJsonObject&)> change;
  const char* says;
};

TEST(Profile, TheTextFormIsCheckedFieldByField) {
  const QJsonObject good = QJsonDocument::fromJson(instruments::ProfileToText(instruments::BuiltInProfiles().first())).object();
  const auto set = [](const char* member, QJsonValue value) {
    return [member, value](QJsonObject& o) { o.insert(QLatin1String(member), value); };
  };
  const auto drop = [](const char* member) { return [member](QJsonObject& o) { o.remove(QLatin1String(member)); }; };
  const Refusal cases[] = {
      {"no name", drop("name"), "\"name\" is missing"},
      {"empty name", set("name", QStringLiteral("  ")), "\"name\" is empty"},
      {"name a number", set("name", 7), "\"name\" is not a text"},
      {"identify missing", drop("identify"), "\"identify\" is missing"},
      {"identify empty", set("identify", QString()), "\"identify\" is empty"},
      {"read_resistance a list", set("read_resistance", QJsonArray{}), "\"read_resistance\" is not a text"},
      {"neither a meter nor a bath", [](QJsonObject& o) {
         o.insert(QStringLiteral("read_resistance"), QString());
         o.insert(QStringLiteral("set_point"), QString());
       }, "neither \"read_resistance\" nor \"set_point\" is given"},
      {"select without channel", set("select_channel", QStringLiteral("ROUT:CLOS (@1)")), "\"select_channel\" needs {channel}"},
      {"set point without value", set("set_point", QStringLiteral("SOUR:TEMP 20")), "\"set_point\" needs {value}"},
      {"value where none is taken", set("read_resistance", QStringLiteral("MEAS:FRES? {value}")),
       "\"read_resistance\" takes no {value}"},
      {"channel where none is taken", set("identify", QStringLiteral("*IDN? {channel}")), "\"identify\" takes no {channel}"},
      {"unknown placeholder", set("read_resistance", QStringLiteral("FETC? (@{chan})")), "a brace that is not {channel} or {value}"},
      {"placeholder twice", set("select_channel", QStringLiteral("ROUT:CLOS (@{channel},{channel})")),
       "\"select_channel\" holds a placeholder more than once"},
      {"placeholder alone", set("select_channel", QStringLiteral("{channel}")), "\"select_channel\" is a placeholder alone"},
      {"line end inside", set("identify", QStringLiteral("*IDN?\n*RST")), "\"identify\" holds a control character"},
      {"space around", set("read_errors", QStringLiteral("SYST:ERR? ")), "\"read_errors\" starts or ends with a space"},
      {"two purposes, one command", set("read_set_point", QStringLiteral("meas:temp?")),
       "\"read_set_point\" and \"read_temperature\" are the same command"},
      {"no_error missing", drop("no_error"), "\"no_error\" is missing"},
      {"no_error a text", set("no_error", QStringLiteral("0")), "\"no_error\" is not a list of texts"},
      {"no_error empty list", set("no_error", QJsonArray{}), "\"no_error\" lists no reply"},
      {"no_error empty text", set("no_error", QJsonArray{QStringLiteral("0"), QString()}), "\"no_error\" holds an empty text"},
      {"no_error a number", set("no_error", QJsonArray{0}), "\"no_error\" holds something that is not a text"},
      {"unknown member", set("terminator", QStringLiteral("\n")), "unknown member \"terminator\""},
      {"bath member missing", drop("read_temperature"), "\"read_temperature\" is missing"},
      {"line end unnamed", set("command_end", QStringLiteral("CRLF")), "\"command_end\" is not one of \"LF\", \"CR\" and \"CR LF\""},
      {"line end a number", set("reply_end", 10), "\"reply_end\" is not one of"},
      {"init a text", set("init", QStringLiteral("*RST")), "\"init\" is not a list of texts"},
      {"init with a placeholder", set("init", QJsonArray{QStringLiteral("ROUT:CLOS (@{channel})")}), "\"init\" takes no placeholder"},
      {"init with a line end", set("init", QJsonArray{QStringLiteral("*RST\n*CLS")}), "\"init\" holds a control character"},
      {"reply pattern broken", set("reply_pattern", QStringLiteral("(\\S+")), "\"reply_pattern\" is not a regular expression"},
      {"reply pattern without capture", set("reply_pattern", QStringLiteral("\\S+ OHM")), "must capture exactly one part, the number; it captures 0"},
      {"reply pattern of two captures", set("reply_pattern", QStringLiteral("(\\S+) (OHM)")), "it captures 2"},
      {"overload empty", set("overload", QJsonArray{QStringLiteral(" ")}), "\"overload\" holds an empty text"},
      {"channel pattern empty", set("channel_pattern", QString()), "\"channel_pattern\" is empty"},
      {"channel pattern broken", set("channel_pattern", QStringLiteral("[0-9")), "\"channel_pattern\" is not a regular expression"},
      {"discard beyond", set("discard", 11), "\"discard\" is not a whole number from 0 to 10"},
      {"delay not whole", set("switch_delay_ms", 1.5), "\"switch_delay_ms\" is not a whole number from 0 to 600000"},
      {"timeout too short", set("timeout_ms", 5), "\"timeout_ms\" is not a whole number from 10 to 600000"},
      {"retries a text", set("retries", QStringLiteral("3")), "\"retries\" is not a whole number from 0 to 10"},
      {"settle time 0", set("settle_ms", 0), "\"settle_ms\" is not a whole number from 1 to 60000"},
      {"longest reply too short", set("max_reply", 15), "\"max_reply\" is not a whole number from 16 to 1048576"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject o = good;
    c.change(o);
    try {
      instruments::ParseProfile(QJsonDocument(o).toJson());
      ADD_FAILURE() << "accepted";
    } catch (const instruments::ProfileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  for (const char* text : {"", "not json", "[1, 2]", "{\"name\": \"x\""}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(instruments::ParseProfile(text), instruments::ProfileError);
  }
  // The message names the profile once its name is known.
  QJsonObject named = good;
  named.insert(QStringLiteral("identify"), QString());
  try {
    instruments::ParseProfile(QJsonDocument(named).toJson());
    ADD_FAILURE() << "accepted";
  } catch (const instruments::ProfileError& e) {
    EXPECT_EQ(std::string(e.what()), "instrument profile \"scpi-scanner-fres\": \"identify\" is empty");
  }
}

// What the station sends, the simulator takes for the same command with the same channel and value.
TEST(Profile, TheInstrumentsSideRecognisesTheStationsCommands) {
  using C = Recognised::Command;
  for (const Profile& p : instruments::BuiltInProfiles()) {
    SCOPED_TRACE(p.name.toStdString());
    const struct {
      QString templ;
      C command;
    } commands[] = {
        {p.identify, C::Identify},         {p.selectChannel, C::SelectChannel}, {p.readResistance, C::ReadResistance},
        {p.readErrors, C::ReadErrors},     {p.setPoint, C::SetPoint},           {p.readSetPoint, C::ReadSetPoint},
        {p.readTemperature, C::ReadTemperature},
    };
    for (const auto& c : commands) {
      if (c.templ.isEmpty()) continue;
      SCOPED_TRACE(c.templ.toStdString());
      const QByteArray line = instruments::ExpandCommand(c.templ, QStringLiteral("104"), QStringLiteral("-38.8344"));
      const std::optional<Recognised> r = instruments::Recognise(p, line);
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(r->command, c.command);
      EXPECT_EQ(r->channel, c.templ.contains(QStringLiteral("{channel}")) ? QStringLiteral("104") : QString());
      EXPECT_EQ(r->value, c.templ.contains(QStringLiteral("{value}")) ? QStringLiteral("-38.8344") : QString());
      // Letters in either case, spaces around, a carriage return left by a CR LF line end.
      EXPECT_TRUE(instruments::Recognise(p, "  " + line.toLower() + "\r").has_value());
    }
    EXPECT_FALSE(instruments::Recognise(p, "MEAS:FRES").has_value());
    EXPECT_FALSE(instruments::Recognise(p, "*IDN? extra").has_value());
    EXPECT_FALSE(instruments::Recognise(p, "").has_value());
  }
  const Profile scanner = instruments::BuiltInProfiles().first();
  const std::optional<Recognised> spaced = instruments::Recognise(scanner, "SOUR:TEMP   100");
  ASSERT_TRUE(spaced.has_value());
  EXPECT_EQ(spaced->value, QStringLiteral("100"));
  EXPECT_FALSE(instruments::Recognise(scanner, "ROUT:CLOS (@)").has_value());
  EXPECT_FALSE(instruments::Recognise(scanner, "SOUR:TEMP").has_value());
}

// A profile kept before the members of the line and the reply existed loads with their defaults;
// one that names them keeps them through its text form.
TEST(Profile, AProfileKeptBeforeLoadsWithTheNewMembersAtTheirDefaults) {
  const QByteArray kept = R"json({
    "identify": "*IDN?", "name": "lab-scanner", "no_error": ["0", "+0"], "read_errors": "SYSTEM:ERROR?",
    "read_resistance": "READ?", "read_set_point": "SOUR:TEMP?", "read_temperature": "MEAS:TEMP?",
    "select_channel": "ROUTE:CLOSE (@{channel})", "set_point": "SOUR:TEMP {value}"})json";
  const Profile p = instruments::ParseProfile(kept);
  EXPECT_EQ(p.name, QStringLiteral("lab-scanner"));
  EXPECT_EQ(p.selectChannel, QStringLiteral("ROUTE:CLOSE (@{channel})"));
  const Profile defaults;
  EXPECT_EQ(p.init, defaults.init);
  EXPECT_EQ(p.commandEnd, instruments::LineEnding::Lf);
  EXPECT_EQ(p.replyEnd, instruments::LineEnding::Lf);
  EXPECT_EQ(p.replyPattern, QString());
  EXPECT_EQ(p.overload, QStringList());
  EXPECT_EQ(p.channelPattern, QStringLiteral("[A-Za-z0-9._-]{1,16}"));
  EXPECT_EQ(p.switchDelayMs, 1000);
  EXPECT_EQ(p.discard, 1);
  EXPECT_EQ(p.timeoutMs, 3000);
  EXPECT_EQ(p.retries, 1);
  EXPECT_EQ(p.settleMs, 500);
  EXPECT_EQ(p.maxReply, 4096);

  Profile daq = p;
  daq.name = QStringLiteral("daq-multiplexer");
  daq.init = QStringList{QStringLiteral("*RST"), QStringLiteral("CONF:FRES 100,DEF,(@101:120)")};
  daq.commandEnd = instruments::LineEnding::CrLf;
  daq.replyEnd = instruments::LineEnding::Cr;
  daq.replyPattern = QStringLiteral(R"(^\s*([^,\s]+))");
  daq.overload = QStringList{QStringLiteral("OVLD")};
  daq.channelPattern = QStringLiteral("1[0-2][0-9]");
  daq.switchDelayMs = 0;
  daq.discard = 0;
  daq.timeoutMs = 10000;
  daq.retries = 0;
  daq.settleMs = 2000;
  daq.maxReply = 256;
  daq.readErrors.clear();
  daq.noError.clear();
  const QByteArray text = instruments::ProfileToText(daq);
  EXPECT_EQ(instruments::ParseProfile(text), daq);
  EXPECT_NE(instruments::ParseProfile(text), p);
  const QJsonObject members = QJsonDocument::fromJson(text).object();
  EXPECT_EQ(members.value(QStringLiteral("command_end")).toString(), QStringLiteral("CR LF"));
  EXPECT_EQ(members.value(QStringLiteral("reply_end")).toString(), QStringLiteral("CR"));
  EXPECT_EQ(members.size(), 21);
}

// A channel never carries a command of its own into a template, whatever the profile's pattern.
TEST(Profile, AChannelIsOnlyWhatThePatternTakesAndNeverHoldsACommand) {
  const QString wide = QStringLiteral(".*");
  const QString card = QStringLiteral("[1-3][0-9]{2}");
  const struct {
    const char* channel;
    bool byDefault;
    bool byWide;
    bool byCard;
  } cases[] = {
      {"0", true, true, false},
      {"101", true, true, true},
      {"A.01_b-2", true, true, false},
      {"1234567890123456", true, true, false},
      {"12345678901234567", false, true, false},
      {"", false, false, false},
      {"1);*RST;ROUT:CLOS(@1", false, false, false},
      {"1;*RST", false, false, false},
      {"(@101)", false, false, false},
      {"101,102", false, false, false},
      {"1*", false, false, false},
      {"'1'", false, false, false},
      {"\"1\"", false, false, false},
      {"1 2", false, false, false},
      {"1\t", false, false, false},
      {"1\n*RST", false, false, false},
      {"{value}", false, false, false},
      {"1\\2", false, false, false},
      {"1:3", false, true, false},
      {"通道1", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    const QString channel = QString::fromUtf8(c.channel);
    EXPECT_EQ(instruments::IsChannel(channel), c.byDefault);
    EXPECT_EQ(instruments::IsChannel(channel, wide), c.byWide);
    EXPECT_EQ(instruments::IsChannel(channel, card), c.byCard);
  }
}

TEST(Profile, TheInstrumentsSideRecognisesTheCommandsOfTheStart) {
  Profile p = instruments::BuiltInProfiles().first();
  p.init = QStringList{QStringLiteral("*RST"), QStringLiteral("CONF:FRES 100,DEF,(@101:120)")};
  for (const QByteArray& line : {QByteArray("*RST"), QByteArray("*rst\r"), QByteArray("  conf:fres   100,DEF,(@101:120) ")}) {
    const std::optional<Recognised> r = instruments::Recognise(p, line);
    ASSERT_TRUE(r.has_value()) << line.toStdString();
    EXPECT_EQ(r->command, Recognised::Command::Init);
  }
  EXPECT_FALSE(instruments::Recognise(p, "CONF:FRES 100").has_value());
  EXPECT_FALSE(instruments::Recognise(instruments::BuiltInProfiles().first(), "*RST").has_value());
}

}  // namespace
