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
      {"read_errors empty", set("read_errors", QString()), "\"read_errors\" is empty"},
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

}  // namespace
