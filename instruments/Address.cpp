// Reading and writing instrument addresses; see Address.h for the forms.
#include "instruments/Address.h"

#include <QHostAddress>
#include <QStringList>
#include <array>
#include <utility>

#include "instruments/Errors.h"

namespace instruments {

namespace {

const QString kTcpScheme = QStringLiteral("tcp://");
const QString kSerialScheme = QStringLiteral("serial:");

// The words of the serial parameters that take a word, in the order of their enums.
const std::array<const char*, 5> kParityWords = {"none", "even", "odd", "mark", "space"};
const std::array<const char*, 3> kStopWords = {"1", "1.5", "2"};
const std::array<const char*, 3> kFlowWords = {"none", "hardware", "software"};

[[noreturn]] void Refuse(const QString& text, const QString& why) {
  throw AddressError(QStringLiteral("instrument address \"%1\": %2").arg(text, why).toStdString());
}

// A whole number of decimal digits only (no sign, no spaces) within [low, high]; -1 otherwise.
long long Whole(const QString& digits, long long low, long long high) {
  if (digits.isEmpty() || digits.size() > 10) return -1;
  for (const QChar c : digits)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
  const long long value = digits.toLongLong();
  return value >= low && value <= high ? value : -1;
}

// A host name or IPv4 address: letters, digits, '-', '_' and '.', not empty.
bool PlainHost(const QString& host) {
  if (host.isEmpty()) return false;
  for (const QChar c : host) {
    const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                    (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_') ||
                    c == QLatin1Char('.');
    if (!ok) return false;
  }
  return true;
}

template <std::size_t N>
int WordIndex(const std::array<const char*, N>& words, const QString& value) {
  for (std::size_t i = 0; i < N; ++i)
    if (value == QLatin1String(words[i])) return static_cast<int>(i);
  return -1;
}

template <std::size_t N>
QString WordList(const std::array<const char*, N>& words) {
  QStringList list;
  for (const char* w : words) list << QString::fromLatin1(w);
  return list.join(QStringLiteral(", "));
}

Address ParseTcp(const QString& text) {
  Address a;
  a.kind = Address::Kind::Tcp;
  const QString rest = text.mid(kTcpScheme.size());
  if (rest.contains(QLatin1Char('/')) || rest.contains(QLatin1Char('?')))
    Refuse(text, QStringLiteral("a TCP address is tcp://HOST:PORT, with nothing after the port"));
  QString portText;
  bool hasPort = false;
  if (rest.startsWith(QLatin1Char('['))) {
    const qsizetype close = rest.indexOf(QLatin1Char(']'));
    if (close < 0) Refuse(text, QStringLiteral("the IPv6 address has no closing \"]\""));
    a.host = rest.mid(1, close - 1);
    QHostAddress ip;
    if (!ip.setAddress(a.host) || ip.protocol() != QAbstractSocket::IPv6Protocol)
      Refuse(text, QStringLiteral("\"%1\" in brackets is not an IPv6 address").arg(a.host));
    const QString after = rest.mid(close + 1);
    if (!after.isEmpty()) {
      if (!after.startsWith(QLatin1Char(':'))) Refuse(text, QStringLiteral("\"]\" must be followed by \":PORT\" or nothing"));
      hasPort = true;
      portText = after.mid(1);
    }
  } else {
    const qsizetype colons = (rest.count(QLatin1Char(':')));
    if (colons > 1)
      Refuse(text, QStringLiteral("an IPv6 address is written in brackets, e.g. tcp://[::1]:5025"));
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    a.host = colon < 0 ? rest : rest.left(colon);
    if (colon >= 0) {
      hasPort = true;
      portText = rest.mid(colon + 1);
    }
    if (a.host.isEmpty()) Refuse(text, QStringLiteral("no host"));
    if (!PlainHost(a.host))
      Refuse(text, QStringLiteral("\"%1\" is not a host name or an IP address").arg(a.host));
  }
  if (hasPort) {
    const long long port = Whole(portText, 1, 65535);
    if (port < 0) Refuse(text, QStringLiteral("the port \"%1\" is not a whole number from 1 to 65535").arg(portText));
    a.port = static_cast<int>(port);
  }
  return a;
}

Address ParseSerial(const QString& text) {
  Address a;
  a.kind = Address::Kind::Serial;
  const QString rest = text.mid(kSerialScheme.size());
  const qsizetype question = rest.indexOf(QLatin1Char('?'));
  a.device = question < 0 ? rest : rest.left(question);
  if (a.device.isEmpty()) Refuse(text, QStringLiteral("no device, e.g. serial:/dev/ttyUSB0"));
  if (!a.device.startsWith(QLatin1Char('/')) || a.device.size() < 2)
    Refuse(text, QStringLiteral("the device \"%1\" is not an absolute path such as /dev/ttyUSB0").arg(a.device));
  if (question < 0) return a;

  const QString query = rest.mid(question + 1);
  if (query.isEmpty()) Refuse(text, QStringLiteral("nothing after \"?\""));
  QStringList seen;
  for (const QString& pair : query.split(QLatin1Char('&'))) {
    const qsizetype eq = pair.indexOf(QLatin1Char('='));
    const QString name = eq < 0 ? pair : pair.left(eq);
    const QString value = eq < 0 ? QString() : pair.mid(eq + 1);
    if (name.isEmpty()) Refuse(text, QStringLiteral("a parameter without a name"));
    if (seen.contains(name)) Refuse(text, QStringLiteral("the parameter \"%1\" is given twice").arg(name));
    seen << name;
    if (eq < 0 || value.isEmpty()) Refuse(text, QStringLiteral("the parameter \"%1\" has no value").arg(name));
    if (name == QLatin1String("baud")) {
      const long long baud = Whole(value, 1, 0x7fffffff);
      if (baud < 0) Refuse(text, QStringLiteral("baud=%1: the rate is a whole number above 0").arg(value));
      a.baud = static_cast<int>(baud);
    } else if (name == QLatin1String("parity")) {
      const int i = WordIndex(kParityWords, value);
      if (i < 0) Refuse(text, QStringLiteral("parity=%1: the parity is one of %2").arg(value, WordList(kParityWords)));
      a.parity = static_cast<Address::Parity>(i);
    } else if (name == QLatin1String("bits")) {
      const long long bits = Whole(value, 5, 8);
      if (bits < 0) Refuse(text, QStringLiteral("bits=%1: the data bits are 5, 6, 7 or 8").arg(value));
      a.dataBits = static_cast<int>(bits);
    } else if (name == QLatin1String("stop")) {
      const int i = WordIndex(kStopWords, value);
      if (i < 0) Refuse(text, QStringLiteral("stop=%1: the stop bits are one of %2").arg(value, WordList(kStopWords)));
      a.stopBits = static_cast<Address::StopBits>(i);
    } else if (name == QLatin1String("flow")) {
      const int i = WordIndex(kFlowWords, value);
      if (i < 0) Refuse(text, QStringLiteral("flow=%1: the flow control is one of %2").arg(value, WordList(kFlowWords)));
      a.flow = static_cast<Address::Flow>(i);
    } else {
      Refuse(text, QStringLiteral("unknown parameter \"%1\" (known: baud, parity, bits, stop, flow)").arg(name));
    }
  }
  return a;
}

}  // namespace

Address ParseAddress(const QString& text) {
  if (text.startsWith(kTcpScheme)) return ParseTcp(text);
  if (text.startsWith(kSerialScheme)) return ParseSerial(text);
  Refuse(text, QStringLiteral("an address is tcp://HOST:PORT or serial:DEVICE?baud=9600&parity=none&bits=8&stop=1&flow=none"));
}

QString Address::toText() const {
  if (kind == Kind::Tcp) {
    const QString h = host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    return kTcpScheme + h + QLatin1Char(':') + QString::number(port);
  }
  const Address defaults;
  QStringList parameters;
  if (baud != defaults.baud) parameters << QStringLiteral("baud=%1").arg(baud);
  if (parity != defaults.parity)
    parameters << QStringLiteral("parity=") + QLatin1String(kParityWords[static_cast<std::size_t>(parity)]);
  if (dataBits != defaults.dataBits) parameters << QStringLiteral("bits=%1").arg(dataBits);
  if (stopBits != defaults.stopBits)
    parameters << QStringLiteral("stop=") + QLatin1String(kStopWords[static_cast<std::size_t>(stopBits)]);
  if (flow != defaults.flow) parameters << QStringLiteral("flow=") + QLatin1String(kFlowWords[static_cast<std::size_t>(flow)]);
  QString text = kSerialScheme + device;
  if (!parameters.isEmpty()) text += QLatin1Char('?') + parameters.join(QLatin1Char('&'));
  return text;
}

bool operator==(const Address& a, const Address& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == Address::Kind::Tcp) return a.host == b.host && a.port == b.port;
  return a.device == b.device && a.baud == b.baud && a.parity == b.parity && a.dataBits == b.dataBits &&
         a.stopBits == b.stopBits && a.flow == b.flow;
}

}  // namespace instruments
