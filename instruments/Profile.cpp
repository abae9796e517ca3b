// Instrument profiles: the built-in ones, the checks, the text form, and the templates turned into
// commands (the station's side) and recognised in received lines (the simulator's side).
#include "instruments/Profile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <array>
#include <cmath>
#include <utility>

#include "instruments/Errors.h"

namespace instruments {

namespace {

const QString kChannel = QStringLiteral("{channel}");
const QString kValue = QStringLiteral("{value}");

// Which placeholders a template may hold and must hold when it is not empty.
struct TemplateRule {
  const char* member;
  QString Profile::*field;
  Recognised::Command command;
  bool required;       // must not be empty
  bool channel;        // may hold {channel}
  bool needsChannel;   // must hold {channel} when not empty
  bool value;          // must hold {value} when not empty (and may)
};

const std::array<TemplateRule, 7> kTemplates = {{
    {"identify", &Profile::identify, Recognised::Command::Identify, true, false, false, false},
    {"select_channel", &Profile::selectChannel, Recognised::Command::SelectChannel, false, true, true, false},
    {"read_resistance", &Profile::readResistance, Recognised::Command::ReadResistance, false, true, false, false},
    {"read_errors", &Profile::readErrors, Recognised::Command::ReadErrors, false, false, false, false},
    {"set_point", &Profile::setPoint, Recognised::Command::SetPoint, false, false, false, true},
    {"read_set_point", &Profile::readSetPoint, Recognised::Command::ReadSetPoint, false, false, false, false},
    {"read_temperature", &Profile::readTemperature, Recognised::Command::ReadTemperature, false, false, false, false},
}};

// The whole numbers of a profile with their bounds, both included.
struct NumberRule {
  const char* member;
  int Profile::*field;
  int low;
  int high;
};

const std::array<NumberRule, 6> kNumbers = {{
    {"switch_delay_ms", &Profile::switchDelayMs, 0, 600000},
    {"discard", &Profile::discard, 0, 10},
    {"timeout_ms", &Profile::timeoutMs, 10, 600000},
    {"retries", &Profile::retries, 0, 10},
    {"settle_ms", &Profile::settleMs, 1, 60000},
    {"max_reply", &Profile::maxReply, 16, 1048576},
}};

const char* const kName = "name";
const char* const kNoError = "no_error";
const char* const kInit = "init";
const char* const kCommandEnd = "command_end";
const char* const kReplyEnd = "reply_end";
const char* const kReplyPattern = "reply_pattern";
const char* const kOverload = "overload";
const char* const kChannelPattern = "channel_pattern";

// What a channel never holds, whatever a profile's pattern allows: the separators and brackets of
// SCPI's command lines and channel lists, quotes, braces of the templates and the backslash.
const QString kNeverInChannel = QStringLiteral(";()@,*'\"{}\\");

// What the built-in profiles share: SCPI's identify command and error queue, and the bath
// controller's commands.
Profile Scpi(const char* name, const char* selectChannel, const char* readResistance) {
  Profile p;
  p.name = QString::fromLatin1(name);
  p.identify = QStringLiteral("*IDN?");
  p.selectChannel = QString::fromLatin1(selectChannel);
  p.readResistance = QString::fromLatin1(readResistance);
  p.readErrors = QStringLiteral("SYST:ERR?");
  p.noError = QStringList{QStringLiteral("0"), QStringLiteral("+0")};
  p.setPoint = QStringLiteral("SOUR:TEMP {value}");
  p.readSetPoint = QStringLiteral("SOUR:TEMP?");
  p.readTemperature = QStringLiteral("MEAS:TEMP?");
  return p;
}

// A meter whose reading command starts a new measurement once the scanner's relay has closed.
Profile Triggered(Profile p) {
  p.switchDelayMs = 0;
  p.discard = 0;
  return p;
}

[[noreturn]] void Refuse(const QString& profile, const QString& why) {
  const QString who = profile.isEmpty() ? QStringLiteral("instrument profile") : QStringLiteral("instrument profile \"%1\"").arg(profile);
  throw ProfileError((who + QStringLiteral(": ") + why).toStdString());
}

bool HasControl(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
  return false;
}

// The template with its placeholders taken out, and how often each of them stands in it.
QString WithoutPlaceholders(const QString& templ, int& channels, int& values) {
  QString rest = templ;
  channels = static_cast<int>(rest.count(kChannel));
  values = static_cast<int>(rest.count(kValue));
  rest.remove(kChannel);
  rest.remove(kValue);
  return rest;
}

// The pattern a template matches: its literal parts as they are (a space standing for any run of
// spaces), the placeholders as captures of text without spaces.
QRegularExpression Pattern(const QString& templ, QList<bool>& captureIsChannel) {
  QString pattern = QStringLiteral("^");
  qsizetype at = 0;
  while (at < templ.size()) {
    const qsizetype c = templ.indexOf(kChannel, at);
    const qsizetype v = templ.indexOf(kValue, at);
    qsizetype next = -1;
    bool isChannel = false;
    if (c >= 0 && (v < 0 || c < v)) {
      next = c;
      isChannel = true;
    } else if (v >= 0) {
      next = v;
    }
    const QString literal = templ.mid(at, next < 0 ? -1 : next - at);
    const QStringList words = literal.split(QLatin1Char(' '));
    for (qsizetype i = 0; i < words.size(); ++i) {
      if (i > 0) pattern += QStringLiteral("\\s+");
      pattern += QRegularExpression::escape(words[i]);
    }
    if (next < 0) break;
    pattern += QStringLiteral("(\\S+)");
    captureIsChannel << isChannel;
    at = next + (isChannel ? kChannel : kValue).size();
  }
  pattern += QLatin1Char('$');
  return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

// A member's regular expression, or the refusal naming what is wrong with it.
QRegularExpression Compiled(const QString& profile, const char* member, const QString& text) {
  const QRegularExpression pattern(text);
  if (!pattern.isValid())
    Refuse(profile, QStringLiteral("\"%1\" is not a regular expression (%2 at character %3): \"%4\"")
                        .arg(QLatin1String(member), pattern.errorString())
                        .arg(pattern.patternErrorOffset())
                        .arg(text));
  return pattern;
}

// A command as an instrument compares it: spaces around dropped, runs of spaces one, any case.
QString Normalised(const QString& command) { return command.simplified().toUpper(); }

std::optional<LineEnding> LineEndingNamed(const QString& name) {
  for (const LineEnding e : {LineEnding::Lf, LineEnding::CrLf, LineEnding::Cr})
    if (LineEndingName(e) == name) return e;
  return std::nullopt;
}

QStringList Texts(const QJsonObject& object, const char* member, const QString& profile) {
  const QJsonValue value = object.value(QLatin1String(member));
  if (value.isUndefined()) return {};
  if (!value.isArray()) Refuse(profile, QStringLiteral("\"%1\" is not a list of texts").arg(QLatin1String(member)));
  QStringList texts;
  for (const QJsonValue& item : value.toArray()) {
    if (!item.isString())
      Refuse(profile, QStringLiteral("\"%1\" holds something that is not a text").arg(QLatin1String(member)));
    texts << item.toString();
  }
  return texts;
}

}  // namespace

QByteArray LineEndingBytes(LineEnding ending) {
  switch (ending) {
    case LineEnding::Lf: return QByteArrayLiteral("\n");
    case LineEnding::CrLf: return QByteArrayLiteral("\r\n");
    case LineEnding::Cr: return QByteArrayLiteral("\r");
  }
  return QByteArrayLiteral("\n");
}

QString LineEndingName(LineEnding ending) {
  switch (ending) {
    case LineEnding::Lf: return QStringLiteral("LF");
    case LineEnding::CrLf: return QStringLiteral("CR LF");
    case LineEnding::Cr: return QStringLiteral("CR");
  }
  return QStringLiteral("LF");
}

bool Profile::isNoError(const QByteArray& reply) const {
  const QString text = QString::fromUtf8(reply);
  for (const QString& start : noError)
    if (text.startsWith(start)) return true;
  return false;
}

bool operator==(const Profile& a, const Profile& b) {
  return a.name == b.name && a.identify == b.identify && a.selectChannel == b.selectChannel &&
         a.readResistance == b.readResistance && a.readErrors == b.readErrors && a.noError == b.noError &&
         a.setPoint == b.setPoint && a.readSetPoint == b.readSetPoint && a.readTemperature == b.readTemperature &&
         a.init == b.init && a.commandEnd == b.commandEnd && a.replyEnd == b.replyEnd &&
         a.replyPattern == b.replyPattern && a.overload == b.overload && a.channelPattern == b.channelPattern &&
         a.switchDelayMs == b.switchDelayMs && a.discard == b.discard && a.timeoutMs == b.timeoutMs &&
         a.retries == b.retries && a.settleMs == b.settleMs && a.maxReply == b.maxReply;
}

QList<Profile> BuiltInProfiles() {
  return {Triggered(Scpi("scpi-scanner-fres", "ROUT:CLOS (@{channel})", "MEAS:FRES?")),
          Triggered(Scpi("scpi-scanner-read", "ROUT:CLOS (@{channel})", "READ?")),
          Scpi("scpi-thermometry-readout", "", "FETC? (@{channel})")};
}

std::optional<Profile> BuiltInProfile(const QString& name) {
  for (const Profile& p : BuiltInProfiles())
    if (p.name == name) return p;
  return std::nullopt;
}

void CheckProfile(const Profile& profile) {
  const QString& name = profile.name;
  if (name.trimmed().isEmpty()) Refuse(name, QStringLiteral("\"name\" is empty"));
  if (HasControl(name)) Refuse(name, QStringLiteral("\"name\" holds a control character"));

  QStringList seen;
  for (const TemplateRule& rule : kTemplates) {
    const QString& templ = profile.*rule.field;
    const QString member = QString::fromLatin1(rule.member);
    if (templ.isEmpty()) {
      if (rule.required) Refuse(name, QStringLiteral("\"%1\" is empty").arg(member));
      continue;
    }
    if (templ.trimmed() != templ)
      Refuse(name, QStringLiteral("\"%1\" starts or ends with a space: \"%2\"").arg(member, templ));
    if (HasControl(templ)) Refuse(name, QStringLiteral("\"%1\" holds a control character").arg(member));
    int channels = 0;
    int values = 0;
    const QString rest = WithoutPlaceholders(templ, channels, values);
    if (rest.contains(QLatin1Char('{')) || rest.contains(QLatin1Char('}')))
      Refuse(name, QStringLiteral("\"%1\" holds a brace that is not {channel} or {value}: \"%2\"").arg(member, templ));
    if (channels > 1 || values > 1)
      Refuse(name, QStringLiteral("\"%1\" holds a placeholder more than once: \"%2\"").arg(member, templ));
    if (channels > 0 && !rule.channel)
      Refuse(name, QStringLiteral("\"%1\" takes no {channel}: \"%2\"").arg(member, templ));
    if (values > 0 && !rule.value) Refuse(name, QStringLiteral("\"%1\" takes no {value}: \"%2\"").arg(member, templ));
    if (rule.needsChannel && channels == 0)
      Refuse(name, QStringLiteral("\"%1\" needs {channel}: \"%2\"").arg(member, templ));
    if (rule.value && values == 0) Refuse(name, QStringLiteral("\"%1\" needs {value}: \"%2\"").arg(member, templ));
    if (rest.trimmed().isEmpty())
      Refuse(name, QStringLiteral("\"%1\" is a placeholder alone: \"%2\"").arg(member, templ));
    // An instrument must tell the commands apart.
    for (int i = 0; i < seen.size(); i += 2)
      if (seen[i + 1].compare(templ, Qt::CaseInsensitive) == 0)
        Refuse(name, QStringLiteral("\"%1\" and \"%2\" are the same command \"%3\"").arg(seen[i], member, templ));
    seen << member << templ;
  }
  if (profile.readResistance.isEmpty() && profile.setPoint.isEmpty())
    Refuse(name, QStringLiteral("neither \"read_resistance\" nor \"set_point\" is given: the profile neither reads a "
                                "meter nor sets a bath"));

  if (!profile.readErrors.isEmpty() && profile.noError.isEmpty())
    Refuse(name, QStringLiteral("\"no_error\" lists no reply"));
  for (const QString& start : profile.noError) {
    if (start.isEmpty()) Refuse(name, QStringLiteral("\"no_error\" holds an empty text"));
    if (HasControl(start)) Refuse(name, QStringLiteral("\"no_error\" holds a control character"));
  }

  for (const QString& command : profile.init) {
    if (command.trimmed().isEmpty()) Refuse(name, QStringLiteral("\"init\" holds an empty command"));
    if (command.trimmed() != command)
      Refuse(name, QStringLiteral("\"init\" holds a command that starts or ends with a space: \"%1\"").arg(command));
    if (HasControl(command)) Refuse(name, QStringLiteral("\"init\" holds a control character"));
    if (command.contains(QLatin1Char('{')) || command.contains(QLatin1Char('}')))
      Refuse(name, QStringLiteral("\"init\" takes no placeholder: \"%1\"").arg(command));
  }

  if (!profile.replyPattern.isEmpty()) {
    const QRegularExpression pattern = Compiled(name, kReplyPattern, profile.replyPattern);
    if (pattern.captureCount() != 1)
      Refuse(name, QStringLiteral("\"reply_pattern\" must capture exactly one part, the number; it captures %1: \"%2\"")
                       .arg(pattern.captureCount())
                       .arg(profile.replyPattern));
  }
  for (const QString& overload : profile.overload) {
    if (overload.trimmed().isEmpty()) Refuse(name, QStringLiteral("\"overload\" holds an empty text"));
    if (HasControl(overload)) Refuse(name, QStringLiteral("\"overload\" holds a control character"));
  }

  if (profile.channelPattern.isEmpty()) Refuse(name, QStringLiteral("\"channel_pattern\" is empty"));
  Compiled(name, kChannelPattern, profile.channelPattern);

  for (const NumberRule& rule : kNumbers) {
    const int value = profile.*rule.field;
    if (value < rule.low || value > rule.high)
      Refuse(name, QStringLiteral("\"%1\" is %2, not a whole number from %3 to %4")
                       .arg(QLatin1String(rule.member))
                       .arg(value)
                       .arg(rule.low)
                       .arg(rule.high));
  }
}

QByteArray ProfileToText(const Profile& profile) {
  QJsonObject object;
  object.insert(QLatin1String(kName), profile.name);
  for (const TemplateRule& rule : kTemplates) object.insert(QLatin1String(rule.member), profile.*rule.field);
  object.insert(QLatin1String(kNoError), QJsonArray::fromStringList(profile.noError));
  object.insert(QLatin1String(kInit), QJsonArray::fromStringList(profile.init));
  object.insert(QLatin1String(kCommandEnd), LineEndingName(profile.commandEnd));
  object.insert(QLatin1String(kReplyEnd), LineEndingName(profile.replyEnd));
  object.insert(QLatin1String(kReplyPattern), profile.replyPattern);
  object.insert(QLatin1String(kOverload), QJsonArray::fromStringList(profile.overload));
  object.insert(QLatin1String(kChannelPattern), profile.channelPattern);
  for (const NumberRule& rule : kNumbers) object.insert(QLatin1String(rule.member), profile.*rule.field);
  return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

Profile ParseProfile(const QByteArray& text) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError)
    Refuse({}, QStringLiteral("not JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset));
  if (!document.isObject()) Refuse({}, QStringLiteral("not a JSON object"));
  const QJsonObject object = document.object();

  Profile p;
  const QJsonValue nameValue = object.value(QLatin1String(kName));
  if (!nameValue.isString()) Refuse({}, nameValue.isUndefined() ? QStringLiteral("\"name\" is missing") : QStringLiteral("\"name\" is not a text"));
  p.name = nameValue.toString();

  QStringList known{QString::fromLatin1(kName),        QString::fromLatin1(kNoError),      QString::fromLatin1(kInit),
                    QString::fromLatin1(kCommandEnd),  QString::fromLatin1(kReplyEnd),     QString::fromLatin1(kReplyPattern),
                    QString::fromLatin1(kOverload),    QString::fromLatin1(kChannelPattern)};
  for (const TemplateRule& rule : kTemplates) {
    const QString member = QString::fromLatin1(rule.member);
    known << member;
    const QJsonValue value = object.value(member);
    if (value.isUndefined()) Refuse(p.name, QStringLiteral("\"%1\" is missing").arg(member));
    if (!value.isString()) Refuse(p.name, QStringLiteral("\"%1\" is not a text").arg(member));
    p.*rule.field = value.toString();
  }
  const QJsonValue noError = object.value(QLatin1String(kNoError));
  if (noError.isUndefined()) Refuse(p.name, QStringLiteral("\"no_error\" is missing"));
  p.noError = Texts(object, kNoError, p.name);
  p.init = Texts(object, kInit, p.name);
  p.overload = Texts(object, kOverload, p.name);

  for (const auto& [member, field] : {std::pair{kCommandEnd, &Profile::commandEnd}, std::pair{kReplyEnd, &Profile::replyEnd}}) {
    const QJsonValue value = object.value(QLatin1String(member));
    if (value.isUndefined()) continue;
    const std::optional<LineEnding> ending = value.isString() ? LineEndingNamed(value.toString()) : std::nullopt;
    if (!ending) Refuse(p.name, QStringLiteral("\"%1\" is not one of \"LF\", \"CR\" and \"CR LF\"").arg(QLatin1String(member)));
    p.*field = *ending;
  }
  for (const auto& [member, field] : {std::pair{kReplyPattern, &Profile::replyPattern}, std::pair{kChannelPattern, &Profile::channelPattern}}) {
    const QJsonValue value = object.value(QLatin1String(member));
    if (value.isUndefined()) continue;
    if (!value.isString()) Refuse(p.name, QStringLiteral("\"%1\" is not a text").arg(QLatin1String(member)));
    p.*field = value.toString();
  }
  for (const NumberRule& rule : kNumbers) {
    const QString member = QString::fromLatin1(rule.member);
    known << member;
    const QJsonValue value = object.value(member);
    if (value.isUndefined()) continue;
    const double number = value.toDouble();
    if (!value.isDouble() || number != std::floor(number) || number < rule.low || number > rule.high)
      Refuse(p.name, QStringLiteral("\"%1\" is not a whole number from %2 to %3").arg(member).arg(rule.low).arg(rule.high));
    p.*rule.field = static_cast<int>(number);
  }
  for (auto it = object.begin(); it != object.end(); ++it)
    if (!known.contains(it.key())) Refuse(p.name, QStringLiteral("unknown member \"%1\"").arg(it.key()));

  CheckProfile(p);
  return p;
}

bool IsChannel(const QString& text, const QString& pattern) {
  if (text.isEmpty() || HasControl(text)) return false;
  for (const QChar c : text)
    if (c.isSpace() || kNeverInChannel.contains(c)) return false;
  const QRegularExpression whole(QRegularExpression::anchoredPattern(pattern));
  return whole.isValid() && whole.match(text).hasMatch();
}

QString ChannelRule(const QString& pattern) {
  if (pattern == QLatin1String(kDefaultChannelPattern)) return QStringLiteral("1 to 16 letters, digits, '.', '_' or '-'");
  return QStringLiteral("a text matching %1 without ; ( ) @ , * quotes, braces, backslashes or spaces").arg(pattern);
}

QByteArray ExpandCommand(const QString& templ, const QString& channel, const QString& value) {
  QString command = templ;
  command.replace(kChannel, channel);
  command.replace(kValue, value);
  return command.toUtf8();
}

std::optional<Recognised> Recognise(const Profile& profile, const QByteArray& line) {
  const QString text = QString::fromUtf8(line.trimmed());
  for (const TemplateRule& rule : kTemplates) {
    const QString& templ = profile.*rule.field;
    if (templ.isEmpty()) continue;
    QList<bool> captureIsChannel;
    const QRegularExpressionMatch match = Pattern(templ, captureIsChannel).match(text);
    if (!match.hasMatch()) continue;
    Recognised r{rule.command, {}, {}};
    for (int i = 0; i < captureIsChannel.size(); ++i)
      (captureIsChannel[i] ? r.channel : r.value) = match.captured(i + 1);
    return r;
  }
  for (const QString& command : profile.init)
    if (Normalised(command) == Normalised(text)) return Recognised{Recognised::Command::Init, {}, {}};
  return std::nullopt;
}

}  // namespace instruments
