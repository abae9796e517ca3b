// Commands and replies of one instrument: the exchange with its timeout and retries, and the
// checks every reply goes through before the caller sees it.
#include "instruments/Instrument.h"

#include <QDeadlineTimer>
#include <cmath>
#include <string>

#include "calc/Fault.h"
#include "instruments/internal/Line.h"
#include "numbertext/NumberText.h"

namespace instruments {

namespace {

const QString kBath = QStringLiteral("bath");

QString Number(double x) { return QString::fromStdString(numtext::RealToText(x, ".")); }

}  // namespace

QByteArray LineEndingBytes(LineEnding ending) {
  switch (ending) {
    case LineEnding::Lf: return QByteArrayLiteral("\n");
    case LineEnding::CrLf: return QByteArrayLiteral("\r\n");
    case LineEnding::Cr: return QByteArrayLiteral("\r");
  }
  return QByteArrayLiteral("\n");
}

struct Instrument::Impl {
  Impl(Address a, Profile p, Settings s) : address(std::move(a)), profile(std::move(p)), settings(s), line(address) {}

  Address address;
  Profile profile;
  Settings settings;
  internal::Line line;
  // A reply timed out: it may still come, so the line is drained before the next command.
  bool unsettled = false;

  // The instrument, and the channel or the bath, as messages name them.
  QString where(const QString& channel) const {
    const QString name = address.toText();
    if (channel.isEmpty()) return name;
    if (channel == kBath) return name + QStringLiteral(", bath");
    return name + QStringLiteral(", channel ") + channel;
  }

  [[noreturn]] void fail(InstrumentError::Fault fault, const QString& channel, const QByteArray& command,
                         const QByteArray& reply, const QString& what) const {
    throw InstrumentError(fault, address.toText(), channel, command, reply, where(channel) + QStringLiteral(": ") + what);
  }

  void ensureOpen(const QString& channel, const QByteArray& command) {
    if (line.isOpen()) return;
    const QString why = line.open(settings.timeoutMs);
    if (!why.isEmpty())
      fail(InstrumentError::Fault::Connect, channel, command, {}, QStringLiteral("cannot connect: ") + why);
  }

  void sendLine(const QByteArray& command, const QString& channel) {
    ensureOpen(channel, command);
    if (unsettled) {
      // A line that keeps talking is closed: a new connection holds nothing of the old replies.
      if (!line.drainUntilQuiet(settings.quietMs, settings.timeoutMs + settings.quietMs)) line.close();
      unsettled = false;
      ensureOpen(channel, command);
    }
    line.discardInput();
    const QString why = line.write(command + LineEndingBytes(settings.commandEnd), settings.timeoutMs);
    if (!why.isEmpty())
      fail(InstrumentError::Fault::Write, channel, command, {},
           QStringLiteral("the command %1 could not be sent: %2").arg(QuotedBytes(command), why));
  }

  // The reply to a command sent just now, in `got`: the bytes before the reply's line ending. False
  // on a timeout, with what came so far in `got`.
  bool awaitReply(const QByteArray& command, const QString& channel, QByteArray& got) {
    const QByteArray end = LineEndingBytes(settings.replyEnd);
    const QDeadlineTimer deadline(settings.timeoutMs);
    got.clear();
    for (;;) {
      const qsizetype at = got.indexOf(end);
      if (at >= 0) {
        got.truncate(at);
        return true;
      }
      if (deadline.hasExpired()) return false;
      QString why;
      switch (line.waitForData(static_cast<int>(deadline.remainingTime()), why)) {
        case internal::Line::Wait::Data:
          got += line.takeData();
          break;
        case internal::Line::Wait::Timeout:
          return false;
        case internal::Line::Wait::Closed:
          fail(InstrumentError::Fault::Disconnected, channel, command, got,
               QStringLiteral("the connection was lost waiting for the reply to %1 (%2); reply so far: %3")
                   .arg(QuotedBytes(command), why, QuotedBytes(got)));
      }
    }
  }

  QByteArray query(const QByteArray& command, const QString& channel) {
    QByteArray got;
    const int tries = settings.retries + 1;
    for (int attempt = 0; attempt < tries; ++attempt) {
      sendLine(command, channel);
      if (awaitReply(command, channel, got)) return got;
      unsettled = true;
    }
    fail(InstrumentError::Fault::Timeout, channel, command, got,
         QStringLiteral("no reply to %1 within %2 ms, sent %3 %4; reply so far: %5")
             .arg(QuotedBytes(command))
             .arg(settings.timeoutMs)
             .arg(tries)
             .arg(tries == 1 ? QStringLiteral("time") : QStringLiteral("times"))
             .arg(QuotedBytes(got)));
  }

  // The error queue after a command; when the command had a reply, the message names it too.
  void checkErrors(const QByteArray& after, const QString& channel, const QByteArray* afterReply = nullptr) {
    const QByteArray command = ExpandCommand(profile.readErrors);
    const QByteArray reply = query(command, channel);
    if (profile.isNoError(reply)) return;
    const QString replied = afterReply ? QStringLiteral(" (reply %1)").arg(QuotedBytes(*afterReply)) : QString();
    fail(InstrumentError::Fault::Reported, channel, after, reply,
         QStringLiteral("after %1%2 the instrument's error queue (%3) reports %4")
             .arg(QuotedBytes(after), replied, QuotedBytes(command), QuotedBytes(reply)));
  }

  // A reply that must be a finite number within the range.
  Reading checked(const QByteArray& command, const QByteArray& reply, const QString& channel, Range plausible) const {
    long double value = 0;
    try {
      value = numtext::ParseReal(std::string_view(reply.constData(), static_cast<std::size_t>(reply.size())), ".");
    } catch (const calc::Error&) {
      fail(InstrumentError::Fault::NotANumber, channel, command, reply,
           QStringLiteral("the reply %1 to %2 is not a number").arg(QuotedBytes(reply), QuotedBytes(command)));
    }
    const double x = static_cast<double>(value);
    if (!std::isfinite(x))
      fail(InstrumentError::Fault::NotFinite, channel, command, reply,
           QStringLiteral("the reply %1 to %2 is not a finite number").arg(QuotedBytes(reply), QuotedBytes(command)));
    if (x < plausible.low || x > plausible.high)
      fail(InstrumentError::Fault::OutOfRange, channel, command, reply,
           QStringLiteral("the reply %1 to %2 is outside the plausible range %3 to %4")
               .arg(QuotedBytes(reply), QuotedBytes(command), Number(plausible.low), Number(plausible.high)));
    return Reading{x, reply};
  }

  // A bath controller's command of the profile, or the NoCommand error.
  const QString& bathCommand(const QString& templ, const QString& what) const {
    if (templ.isEmpty())
      fail(InstrumentError::Fault::NoCommand, kBath, {}, {},
           QStringLiteral("the profile \"%1\" has no command to %2").arg(profile.name, what));
    return templ;
  }

  Reading readBath(const QString& templ, const QString& what, Range plausible) {
    const QByteArray command = ExpandCommand(bathCommand(templ, what));
    const QByteArray reply = query(command, kBath);
    checkErrors(command, kBath, &reply);
    return checked(command, reply, kBath, plausible);
  }
};

namespace {

void CheckRange(Range r) {
  if (!std::isfinite(r.low) || !std::isfinite(r.high) || r.low > r.high)
    throw Error(QStringLiteral("the plausible range %1 to %2 is not a range of finite numbers")
                    .arg(Number(r.low), Number(r.high))
                    .toStdString());
}

void CheckChannel(const QString& channel) {
  if (!IsChannel(channel))
    throw Error(QStringLiteral("the channel \"%1\" is not a channel: a text without spaces, e.g. 3 or 101")
                    .arg(channel)
                    .toStdString());
}

}  // namespace

Instrument::Instrument(Address address, Profile profile, Settings settings) {
  if (settings.timeoutMs <= 0) throw Error("the reply timeout must be above 0 ms");
  if (settings.quietMs <= 0) throw Error("the quiet time after a timeout must be above 0 ms");
  if (settings.retries < 0) throw Error("the number of retries must be 0 or more");
  CheckProfile(profile);
  impl_ = std::make_unique<Impl>(std::move(address), std::move(profile), settings);
}

Instrument::~Instrument() = default;

const Address& Instrument::address() const { return impl_->address; }
const Profile& Instrument::profile() const { return impl_->profile; }
const Settings& Instrument::settings() const { return impl_->settings; }

void Instrument::open() { impl_->ensureOpen({}, {}); }
void Instrument::close() { impl_->line.close(); }
bool Instrument::isOpen() const { return impl_->line.isOpen(); }

QByteArray Instrument::identify() { return impl_->query(ExpandCommand(impl_->profile.identify), {}); }

Reading Instrument::readResistance(const QString& channel, Range plausible) {
  CheckChannel(channel);
  CheckRange(plausible);
  const Profile& p = impl_->profile;
  if (!p.selectChannel.isEmpty()) impl_->sendLine(ExpandCommand(p.selectChannel, channel), channel);
  const QByteArray command = ExpandCommand(p.readResistance, channel);
  const QByteArray reply = impl_->query(command, channel);
  impl_->checkErrors(command, channel, &reply);
  return impl_->checked(command, reply, channel, plausible);
}

void Instrument::setSetPoint(double celsius) {
  if (!std::isfinite(celsius)) throw Error("a set point must be a finite temperature");
  const QByteArray command =
      ExpandCommand(impl_->bathCommand(impl_->profile.setPoint, QStringLiteral("set the bath's set point")), {}, Number(celsius));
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
