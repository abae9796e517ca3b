// Commands and replies of one instrument: the exchange with its timeout and retries, and the
// checks every reply goes through before the caller sees it.
#include "instruments/Instrument.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <string>

#include "calc/Fault.h"
#include "instruments/internal/Line.h"
#include "numbertext/NumberText.h"

namespace instruments {

namespace {

const QString kBath = QStringLiteral("bath");

// SCPI instruments answer ±9.9E+37 for a reading beyond their range.
constexpr double kScpiOverload = 9.9e37;

QString Number(double x) { return QString::fromStdString(numtext::RealToText(x, ".")); }

// The instrument, and the channel or the bath, as messages name them.
QString Where(const QString& address, const QString& channel) {
  if (channel.isEmpty()) return address;
  const QString what = channel == kBath ? QStringLiteral("bath") : QStringLiteral("channel ") + channel;
  return address.isEmpty() ? what : address + QStringLiteral(", ") + what;
}

[[noreturn]] void Fail(InstrumentError::Fault fault, const QString& address, const QString& channel, const QByteArray& command,
                       const QByteArray& reply, const QString& what) {
  throw InstrumentError(fault, address, channel, command, reply, Where(address, channel) + QStringLiteral(": ") + what);
}

// The number a text stands for by the number-text rules, if it is one.
std::optional<double> NumberOf(const QByteArray& text) {
  try {
    return static_cast<double>(numtext::ParseReal(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), "."));
  } catch (const calc::Error&) {
    return std::nullopt;
  }
}

bool SameNumber(double a, double b) { return a == b || std::fabs(a - b) <= std::fabs(b) * 1e-12; }

}  // namespace

Reading ReadReply(const Profile& profile, const QByteArray& reply, const QByteArray& command, const QString& address,
                  const QString& channel) {
  QByteArray text = reply;
  if (!profile.replyPattern.isEmpty()) {
    const QRegularExpressionMatch match = QRegularExpression(profile.replyPattern).match(QString::fromUtf8(reply));
    if (!match.hasMatch() || match.captured(1).isEmpty())
      Fail(InstrumentError::Fault::NotANumber, address, channel, command, reply,
           QStringLiteral("the reply %1 to %2 does not match the profile's reply pattern %3")
               .arg(QuotedReply(reply), QuotedBytes(command), QuotedBytes(profile.replyPattern.toUtf8())));
    text = match.captured(1).toUtf8();
  }
  const auto overload = [&] {
    Fail(InstrumentError::Fault::Overload, address, channel, command, reply,
         QStringLiteral("overload: the reply %1 to %2 is the instrument's overload value")
             .arg(QuotedReply(reply), QuotedBytes(command)));
  };
  // Overloads the profile names as words (OVLD, OL) are no numbers: they are known before parsing.
  for (const QString& word : profile.overload)
    if (!NumberOf(word.toUtf8()) && (QString::fromUtf8(text.trimmed()).compare(word.trimmed(), Qt::CaseInsensitive) == 0 ||
                                     QString::fromUtf8(reply.trimmed()).compare(word.trimmed(), Qt::CaseInsensitive) == 0))
      overload();
  const std::optional<double> value = NumberOf(text);
  if (!value)
    Fail(InstrumentError::Fault::NotANumber, address, channel, command, reply,
         QStringLiteral("the reply %1 to %2 is not a number").arg(QuotedReply(reply), QuotedBytes(command)));
  if (SameNumber(std::fabs(*value), kScpiOverload)) overload();
  for (const QString& number : profile.overload)
    if (const std::optional<double> given = NumberOf(number.toUtf8()); given && SameNumber(*value, *given)) overload();
  if (!std::isfinite(*value))
    Fail(InstrumentError::Fault::NotFinite, address, channel, command, reply,
         QStringLiteral("the reply %1 to %2 is not a finite number").arg(QuotedReply(reply), QuotedBytes(command)));
  return Reading{*value, text, reply};
}

struct Instrument::Impl {
  Impl(Address a, Profile p) : address(std::move(a)), profile(std::move(p)), line(address) {}

  Address address;
  Profile profile;
  internal::Line line;
  // A reply timed out: it may still come, so the line is drained before the next command.
  bool unsettled = false;
  // The commands of the start are being sent: a connection opened meanwhile does not send them again.
  bool starting = false;
  // The channel read last on this connection: reading another one is a switch.
  QString lastChannel;

  [[noreturn]] void fail(InstrumentError::Fault fault, const QString& channel, const QByteArray& command,
                         const QByteArray& reply, const QString& what) const {
    Fail(fault, address.toText(), channel, command, reply, what);
  }

  void ensureOpen(const QString& channel, const QByteArray& command) {
    if (line.isOpen()) return;
    const QString why = line.open(profile.timeoutMs);
    if (!why.isEmpty())
      fail(InstrumentError::Fault::Connect, channel, command, {}, QStringLiteral("cannot connect: ") + why);
    unsettled = false;
    lastChannel.clear();
    if (starting || profile.init.isEmpty()) return;
    // The commands of the start, then the error queue: a refused one is named, and the connection
    // is closed so that the next command begins it again.
    starting = true;
    try {
      for (const QString& start : profile.init) writeLine(start.toUtf8(), channel);
      checkErrors(profile.init.last().toUtf8(), channel);
    } catch (...) {
      starting = false;
      line.close();
      throw;
    }
    starting = false;
  }

  // How long a line that keeps talking is listened to before it is closed: a late reply on its way
  // and the quiet time after it.
  int drainLimit() const { return profile.timeoutMs + 2 * profile.settleMs; }

  void sendLine(const QByteArray& command, const QString& channel) {
    ensureOpen(channel, command);
    writeLine(command, channel);
  }

  void writeLine(const QByteArray& command, const QString& channel) {
    if (unsettled) {
      // A line that keeps talking is closed: a new connection holds nothing of the old replies.
      if (!line.drainUntilQuiet(profile.settleMs, drainLimit())) line.close();
      unsettled = false;
      ensureOpen(channel, command);
    }
    line.discardInput();
    const QString why = line.write(command + LineEndingBytes(profile.commandEnd), profile.timeoutMs);
    if (!why.isEmpty())
      fail(InstrumentError::Fault::Write, channel, command, {},
           QStringLiteral("the command %1 could not be sent: %2").arg(QuotedBytes(command), why));
  }

  enum class Await { Reply, Timeout, TooLong };

  // The reply to a command sent just now, in `got`: the bytes before the reply's line end. On a
  // timeout, what came so far; past the profile's longest reply without its line end, its first
  // max_reply bytes. Only what may still belong to the reply is taken from the line, so the reply
  // never grows beyond that, and each byte is looked at once for the line end.
  Await awaitReply(const QByteArray& command, const QString& channel, QByteArray& got) {
    const QByteArray end = LineEndingBytes(profile.replyEnd);
    const qsizetype most = profile.maxReply;
    const QDeadlineTimer deadline(profile.timeoutMs);
    got.clear();
    qsizetype searched = 0;
    for (;;) {
      const qsizetype at = got.indexOf(end, std::max<qsizetype>(0, searched - (end.size() - 1)));
      if (at >= 0 && at <= most) {
        got.truncate(at);
        return Await::Reply;
      }
      searched = got.size();
      if (at > most || got.size() >= most + end.size()) {
        got.truncate(most);
        return Await::TooLong;
      }
      if (deadline.hasExpired()) return Await::Timeout;
      QString why;
      switch (line.waitForData(static_cast<int>(deadline.remainingTime()), why)) {
        case internal::Line::Wait::Data:
          got += line.takeData(most + end.size() - got.size());
          break;
        case internal::Line::Wait::Timeout:
          return Await::Timeout;
        case internal::Line::Wait::Closed:
          fail(InstrumentError::Fault::Disconnected, channel, command, got,
               QStringLiteral("the connection was lost waiting for the reply to %1 (%2); reply so far: %3")
                   .arg(QuotedBytes(command), why, QuotedReply(got)));
      }
    }
  }

  [[noreturn]] void tooLong(const QByteArray& command, const QString& channel, const QByteArray& got) {
    // An instrument that sends without a line end is not listened to any longer on this connection.
    line.close();
    unsettled = false;
    fail(InstrumentError::Fault::TooLong, channel, command, got,
         QStringLiteral("the reply to %1 passed the profile's longest reply of %2 bytes without its line end (%3); "
                        "it began %4")
             .arg(QuotedBytes(command))
             .arg(profile.maxReply)
             .arg(LineEndingName(profile.replyEnd), QuotedReply(got)));
  }

  QByteArray query(const QByteArray& command, const QString& channel) {
    QByteArray got;
    const int tries = profile.retries + 1;
    for (int attempt = 0; attempt < tries; ++attempt) {
      sendLine(command, channel);
      switch (awaitReply(command, channel, got)) {
        case Await::Reply: return got;
        case Await::TooLong: tooLong(command, channel, got);
        case Await::Timeout: unsettled = true; break;
      }
    }
    timedOut(command, channel, got, tries);
  }

  // No reply after every try: what still comes within the settle time is read and thrown away,
  // then the instrument's error queue says what it made of the command (when the profile has one).
  [[noreturn]] void timedOut(const QByteArray& command, const QString& channel, const QByteArray& got, int tries) {
    const bool quiet = line.drainUntilQuiet(profile.settleMs, drainLimit());
    unsettled = false;
    QString queue;
    const QByteArray errors = ExpandCommand(profile.readErrors);
    if (!quiet) {
      line.close();
      queue = QStringLiteral("; the line did not fall quiet within %1 ms and was closed").arg(drainLimit());
    } else if (!profile.readErrors.isEmpty() && command != errors) {
      QByteArray reply;
      Await result = Await::Timeout;
      try {
        sendLine(errors, channel);
        result = awaitReply(errors, channel, reply);
      } catch (const InstrumentError& e) {
        queue = QStringLiteral("; the error queue (%1) could not be read: %2").arg(QuotedBytes(errors), QString::fromUtf8(e.what()));
      }
      if (queue.isEmpty()) {
        if (result == Await::Reply)
          queue = QStringLiteral("; the instrument's error queue (%1) reports %2").arg(QuotedBytes(errors), QuotedReply(reply));
        else
          queue = QStringLiteral("; the error queue (%1) gave no reply either").arg(QuotedBytes(errors));
        // Whatever else is still on its way is not taken for the next command's reply.
        unsettled = true;
        if (result == Await::TooLong) line.close();
      }
    }
    fail(InstrumentError::Fault::Timeout, channel, command, got,
         QStringLiteral("no reply to %1 within %2 ms, sent %3 %4; reply so far: %5%6")
             .arg(QuotedBytes(command))
             .arg(profile.timeoutMs)
             .arg(tries)
             .arg(tries == 1 ? QStringLiteral("time") : QStringLiteral("times"))
             .arg(QuotedReply(got), queue));
  }

  // The error queue after a command; when the command had a reply, the message names it too.
  void checkErrors(const QByteArray& after, const QString& channel, const QByteArray* afterReply = nullptr) {
    if (profile.readErrors.isEmpty()) return;
    const QByteArray command = ExpandCommand(profile.readErrors);
    const QByteArray reply = query(command, channel);
    if (profile.isNoError(reply)) return;
    const QString replied = afterReply ? QStringLiteral(" (reply %1)").arg(QuotedReply(*afterReply)) : QString();
    fail(InstrumentError::Fault::Reported, channel, after, reply,
         QStringLiteral("after %1%2 the instrument's error queue (%3) reports %4")
             .arg(QuotedBytes(after), replied, QuotedBytes(command), QuotedReply(reply)));
  }

  // A reply that must be a finite number, no overload, within the range when one is given.
  Reading checked(const QByteArray& command, const QByteArray& reply, const QString& channel,
                  std::optional<Range> plausible) const {
    const Reading reading = ReadReply(profile, reply, command, address.toText(), channel);
    if (plausible && (reading.value < plausible->low || reading.value > plausible->high))
      fail(InstrumentError::Fault::OutOfRange, channel, command, reply,
           QStringLiteral("the reply %1 to %2 is outside the plausible range %3 to %4")
               .arg(QuotedReply(reply), QuotedBytes(command), Number(plausible->low), Number(plausible->high)));
    return reading;
  }

  // A command of the profile, or the NoCommand error.
  const QString& command(const QString& templ, const QString& channel, const QString& what) const {
    if (templ.isEmpty())
      fail(InstrumentError::Fault::NoCommand, channel, {}, {},
           QStringLiteral("the profile \"%1\" has no command to %2").arg(profile.name, what));
    return templ;
  }

  Reading readBath(const QString& templ, const QString& what, Range plausible) {
    const QByteArray sent = ExpandCommand(command(templ, kBath, what));
    const QByteArray reply = query(sent, kBath);
    checkErrors(sent, kBath, &reply);
    return checked(sent, reply, kBath, plausible);
  }
};

namespace {

void CheckRange(Range r) {
  if (!std::isfinite(r.low) || !std::isfinite(r.high) || r.low > r.high)
    throw Error(QStringLiteral("the plausible range %1 to %2 is not a range of finite numbers")
                    .arg(Number(r.low), Number(r.high))
                    .toStdString());
}

void CheckChannel(const Profile& profile, const QString& channel) {
  if (!IsChannel(channel, profile.channelPattern))
    throw Error(QStringLiteral("the channel %1 is not a channel of the profile \"%2\" (%3)")
                    .arg(QuotedBytes(channel.toUtf8()), profile.name, ChannelRule(profile.channelPattern))
                    .toStdString());
}

}  // namespace

Instrument::Instrument(Address address, Profile profile) {
  CheckProfile(profile);
  impl_ = std::make_unique<Impl>(std::move(address), std::move(profile));
}

Instrument::~Instrument() = default;

const Address& Instrument::address() const { return impl_->address; }
const Profile& Instrument::profile() const { return impl_->profile; }

void Instrument::open() { impl_->ensureOpen({}, {}); }
void Instrument::close() { impl_->line.close(); }
bool Instrument::isOpen() const { return impl_->line.isOpen(); }

QByteArray Instrument::identify() { return impl_->query(ExpandCommand(impl_->profile.identify), {}); }

Reading Instrument::readResistance(const QString& channel, std::optional<Range> plausible) {
  const Profile& p = impl_->profile;
  CheckChannel(p, channel);
  if (plausible) CheckRange(*plausible);
  const QByteArray command = ExpandCommand(impl_->command(p.readResistance, channel, QStringLiteral("read a resistance")), channel);
  impl_->ensureOpen(channel, command);
  if (!p.selectChannel.isEmpty()) impl_->sendLine(ExpandCommand(p.selectChannel, channel), channel);
  if (channel != impl_->lastChannel) {
    // A switch: the readout behind the scanner is given its time, and what it still says of the
    // channel before is thrown away.
    if (p.switchDelayMs > 0) QThread::msleep(static_cast<unsigned long>(p.switchDelayMs));
    for (int i = 0; i < p.discard; ++i) impl_->query(command, channel);
    impl_->lastChannel = channel;
  }
  const QByteArray reply = impl_->query(command, channel);
  impl_->checkErrors(command, channel, &reply);
  return impl_->checked(command, reply, channel, plausible);
}

void Instrument::setSetPoint(double celsius) {
  if (!std::isfinite(celsius)) throw Error("a set point must be a finite temperature");
  const QByteArray command =
      ExpandCommand(impl_->command(impl_->profile.setPoint, kBath, QStringLiteral("set the bath's set point")), {}, Number(celsius));
  impl_->sendLine(command, kBath);
  impl_->checkErrors(command, kBath);
}

Reading Instrument::readSetPoint(Range plausible) {
  CheckRange(plausible);
  return impl_->readBath(impl_->profile.readSetPoint, QStringLiteral("read the bath's set point"), plausible);
}

Reading Instrument::readTemperature(Range plausible) {
  CheckRange(plausible);
  return impl_->readBath(impl_->profile.readTemperature, QStringLiteral("read the bath's temperature"), plausible);
}

QByteArray Instrument::query(const QByteArray& command, const QString& channel) { return impl_->query(command, channel); }
void Instrument::send(const QByteArray& command, const QString& channel) { impl_->sendLine(command, channel); }
void Instrument::checkErrors(const QByteArray& after, const QString& channel) { impl_->checkErrors(after, channel); }

}  // namespace instruments
