// vestrel-sim: a simulated instrument and bath controller for trying the verification station
// without the laboratory's devices, and for testing it.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "instruments/Errors.h"
#include "instruments/Profile.h"
#include "numbertext/NumberText.h"
#include "sim/internal/Service.h"
#include "sim/internal/Simulator.h"
#include "sim/internal/Truth.h"
#include "vestrel/Version.h"

namespace {

constexpr int kExitUsage = 64;  // a bad option, or a truth file or profile that cannot be used
constexpr int kExitSystem = 71; // the address cannot be listened on, or no pseudo-terminal

const char* const kDescription = R"(A simulated instrument and bath controller: a meter with a channel scanner (or a thermometry
readout) and a bath, speaking an instrument profile of the verification station over TCP or a
pseudo-terminal that stands for a serial line.

Reached at:
  --listen HOST:PORT   a raw SCPI socket on that address (HOST an IP address, IPv6 in brackets:
                       [::1]:5025; PORT 0 takes any free port); clients are served one after
                       another. The first line of standard output is "listening on HOST:PORT".
  --pty                a pseudo-terminal; the first line of standard output is its path, which a
                       station names as serial:PATH.

The truth file (--truth) is a vestrel-cli verify input with one more column, channel: each row's
channel shows ri0, ri100 and rit at 0 °C, 100 °C and t. rs0, rs100, rst and t must be the same in
every row (one bath, one standard); the standard's channel (--standard-channel, default 0) shows
them. t empty means 120.

The bath starts settled at 20 °C. A set point command moves it: its temperature goes in a straight
line to the set point over --settle seconds, then holds. Every channel shows the truth value of the
point nearest the set point (0, 100 or t), scaled by the bath's distance from that point (0.385 %
per kelvin), so readings drift while the bath settles. Settled on the point with --noise 0, each
channel answers its truth value as the file writes it. The bath's temperature query answers the
bath's temperature.

Commands are those of the profile (--profile): the identify command, the commands of the start
(init, taken without a reply), channel selection, resistance reading, the error queue (+0,"No
error" when empty) and the bath's set point, set point query and temperature query. The channels
of the truth file are those the profile's channel pattern takes. Commands end with "\n", "\r\n" or
"\r"; replies end with the profile's reply end (reply_end: LF, CR or CR LF), the numbers written
into --reply-format ("{value} OHM" answers 100.0156 OHM). An unknown command puts
-113,"Undefined header" into the error queue, a value that is no number -104,"Data type error",
an unknown channel or a set point outside -200 to 1000 °C -222,"Data out of range", a reading with
no channel selected -221,"Settings conflict"; a query that fails so gives no reply.

Faults (--fault, may be given once for each kind):
  drop-after=N   after N replies the next command drops the connection instead of being answered:
                 over TCP the socket is closed (the next client starts counting anew); on the
                 pseudo-terminal the simulator hangs up (closes it, so a program on it sees the
                 line fail), opens a new one and prints its path as the next line of standard
                 output.
  garbage=RATE   that part (0 to 1) of the replies, drawn from the seeded generator, are 8 bytes
                 of garbage: a control character, then any bytes but line endings.
  slow=MS        each reply comes MS milliseconds late; later commands wait their turn.
  no-end=N       after N replies the next reply is 262,144 digits without a line end (once).
  missing=N      the reading after N readings (of any channel) gets no reply and puts
                 -109,"Missing parameter" into the error queue (once).
  stale=N        a readout behind a scanner: the first N readings after a switch of channel answer
                 with the channel read before (a switch: a channel selected, or read, other than
                 the one before).
  switch-settle=MS
                 the same for MS milliseconds after a switch.
  jump=MK@CHANNEL[,TIMES]
                 the standard's reading just after a reading of CHANNEL shows the bath MK
                 millikelvin warmer, the first TIMES times (default 1).
  unsettled=MK   the bath never settles: the standard's readings alternate between the bath's
                 temperature and MK millikelvin above it.

It runs until it is ended (SIGTERM or SIGINT end it cleanly) and writes no file.

Exit status: 0 ended by a signal; 64 a bad option, or a truth file or profile that cannot be used
(the message says which line and column); 71 the address cannot be listened on or no
pseudo-terminal can be opened.)";

class Failure : public std::runtime_error {
 public:
  Failure(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

[[noreturn]] void Usage(const QString& message) { throw Failure(kExitUsage, message.toStdString()); }

// The number in an option's text by the number-text rules, within [low, high]; `given` is the
// option as given, for the message.
double OptionNumber(const QString& given, const QString& text, double low, double high) {
  const std::optional<long double> number = numtext::NumberOrNone(text.toStdString(), ".");
  if (!number) Usage(QStringLiteral("%1: not a number").arg(given));
  const double value = static_cast<double>(*number);
  if (!(value >= low && value <= high))
    Usage(QStringLiteral("%1: not a number from %2 to %3")
              .arg(given, QString::fromStdString(numtext::RealToText(low, ".")),
                   QString::fromStdString(numtext::RealToText(high, "."))));
  return value;
}

int OptionWhole(const QString& given, const QString& text, int low, int high) {
  bool ok = false;
  const int value = text.toInt(&ok);
  if (!ok || value < low || value > high || text.trimmed() != text || text.startsWith(QLatin1Char('+')))
    Usage(QStringLiteral("%1: not a whole number from %2 to %3").arg(given).arg(low).arg(high));
  return value;
}

struct Listen {
  QHostAddress host;
  quint16 port = 0;
};

Listen ParseListen(const QString& text) {
  QString host;
  QString port;
  if (text.startsWith(QLatin1Char('['))) {
    const qsizetype close = text.indexOf(QStringLiteral("]:"));
    if (close < 0) Usage(QStringLiteral("--listen %1: an IPv6 host is written [ADDRESS]:PORT").arg(text));
    host = text.mid(1, close - 1);
    port = text.mid(close + 2);
  } else {
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0 || text.indexOf(QLatin1Char(':')) != colon)
      Usage(QStringLiteral("--listen %1: give HOST:PORT, an IPv6 host in brackets ([::1]:5025)").arg(text));
    host = text.left(colon);
    port = text.mid(colon + 1);
  }
  Listen l;
  if (!l.host.setAddress(host)) Usage(QStringLiteral("--listen %1: \"%2\" is not an IP address").arg(text, host));
  bool ok = false;
  const uint number = port.toUInt(&ok);
  if (!ok || number > 65535 || port.startsWith(QLatin1Char('+')) || port.trimmed() != port)
    Usage(QStringLiteral("--listen %1: the port \"%2\" is not a whole number from 0 to 65535").arg(text, port));
  l.port = static_cast<quint16>(number);
  return l;
}

// The faults of --fault: those of the line into `faults`, those of the instrument into `model`.
void ParseFaults(const QStringList& texts, sim::Faults& faults, sim::ModelOptions& model) {
  QStringList seen;
  for (const QString& text : texts) {
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    const QString kind = text.left(eq);
    const QString value = eq < 0 ? QString() : text.mid(eq + 1);
    const QString given = QStringLiteral("--fault ") + text;
    if (seen.contains(kind)) Usage(QStringLiteral("--fault %1: %2 is given twice").arg(text, kind));
    seen << kind;
    if (kind == QLatin1String("drop-after") && eq >= 0) {
      faults.dropAfter = OptionWhole(given, value, 0, 1 << 30);
    } else if (kind == QLatin1String("garbage") && eq >= 0) {
      faults.garbageRate = OptionNumber(given, value, 0, 1);
    } else if (kind == QLatin1String("slow") && eq >= 0) {
      faults.slowMs = OptionWhole(given, value, 0, 3600000);
    } else if (kind == QLatin1String("no-end") && eq >= 0) {
      faults.noEndAfter = OptionWhole(given, value, 0, 1 << 30);
    } else if (kind == QLatin1String("missing") && eq >= 0) {
      model.missingAfter = OptionWhole(given, value, 0, 1 << 30);
    } else if (kind == QLatin1String("stale") && eq >= 0) {
      model.staleReadings = OptionWhole(given, value, 0, 100);
    } else if (kind == QLatin1String("switch-settle") && eq >= 0) {
      model.switchSettleSeconds = OptionWhole(given, value, 0, 600000) / 1000.0;
    } else if (kind == QLatin1String("unsettled") && eq >= 0) {
      model.unsettledMillikelvin = OptionNumber(given, value, 0, 100000);
    } else if (kind == QLatin1String("jump") && eq >= 0) {
      // MK@CHANNEL or MK@CHANNEL,TIMES
      const qsizetype at = value.indexOf(QLatin1Char('@'));
      if (at < 0) Usage(QStringLiteral("%1: give jump=MK@CHANNEL or jump=MK@CHANNEL,TIMES").arg(given));
      model.jumpMillikelvin = OptionNumber(given, value.left(at), -100000, 100000);
      const QString rest = value.mid(at + 1);
      const qsizetype comma = rest.indexOf(QLatin1Char(','));
      model.jumpAfter = comma < 0 ? rest : rest.left(comma);
      model.jumpTimes = comma < 0 ? 1 : OptionWhole(given, rest.mid(comma + 1), 1, 1 << 30);
      if (model.jumpAfter.isEmpty()) Usage(QStringLiteral("%1: no channel after @").arg(given));
    } else {
      Usage(QStringLiteral("--fault %1: the faults are drop-after=N, garbage=RATE, slow=MS, no-end=N, missing=N, "
                           "stale=N, switch-settle=MS, jump=MK@CHANNEL[,TIMES] and unsettled=MK")
                .arg(text));
    }
  }
}

instruments::Profile ChooseProfile(const QString& text) {
  if (const std::optional<instruments::Profile> builtIn = instruments::BuiltInProfile(text)) return *builtIn;
  if (QFileInfo(text).isFile()) {
    QFile file(text);
    if (!file.open(QIODevice::ReadOnly)) Usage(QStringLiteral("--profile %1: %2").arg(text, file.errorString()));
    try {
      return instruments::ParseProfile(file.readAll());
    } catch (const instruments::ProfileError& e) {
      Usage(QStringLiteral("--profile %1: %2").arg(text, QString::fromUtf8(e.what())));
    }
  }
  QStringList names;
  for (const instruments::Profile& p : instruments::BuiltInProfiles()) names << p.name;
  Usage(QStringLiteral("--profile %1: no such built-in profile (%2) and no such file").arg(text, names.join(QStringLiteral(", "))));
}

// SIGTERM and SIGINT end the event loop, so the simulator closes its server or pseudo-terminal.
int gSignalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(gSignalPipe[1], &byte, 1);
}

void PrintLine(const QString& line) {
  std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
  std::fflush(stdout);
}

int Run(QCoreApplication& app) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QString::fromUtf8(kDescription));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  const QCommandLineOption listen("listen", "Serve on a TCP socket at <host:port>.", "host:port");
  const QCommandLineOption pty("pty", "Serve on a pseudo-terminal; its path is printed.");
  QStringList names;
  for (const instruments::Profile& p : instruments::BuiltInProfiles()) names << p.name;
  const QCommandLineOption profile("profile",
                                   "The instrument profile: a built-in one (" + names.join(", ") +
                                       ") or a file with a profile's text form. Default: " + names.first() + ".",
                                   "name", names.first());
  const QCommandLineOption truth("truth", "The truth file (CSV).", "file");
  const QCommandLineOption noise("noise", "Noise in ohms (standard deviation), 0 or more. Default: 0.", "ohms", "0");
  const QCommandLineOption seed("seed", "Seed of the noise and fault generators. Default: 1.", "n", "1");
  const QCommandLineOption settle("settle", "Seconds the bath takes to reach a set point. Default: 5.", "seconds", "5");
  const QCommandLineOption standardChannel("standard-channel", "The standard's channel. Default: 0.", "channel", "0");
  const QCommandLineOption fault("fault",
                                 "A fault: drop-after=N, garbage=RATE, slow=MS, no-end=N, missing=N, stale=N, "
                                 "switch-settle=MS, jump=MK@CHANNEL[,TIMES] or unsettled=MK.",
                                 "fault");
  const QCommandLineOption replyFormat("reply-format",
                                       "How a number is written in a reply, {value} standing for it (e.g. \"{value} OHM\"). "
                                       "Default: {value}.",
                                       "text", "{value}");
  parser.addOptions({listen, pty, profile, truth, noise, seed, settle, standardChannel, fault, replyFormat});

  if (!parser.parse(app.arguments())) Usage(parser.errorText());
  if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
    std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
    return 0;
  }
  if (parser.isSet(version)) {
    std::printf("vestrel-sim %s\n", VESTREL_VERSION);
    return 0;
  }
  if (!parser.positionalArguments().isEmpty())
    Usage(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));
  if (parser.isSet(listen) == parser.isSet(pty)) Usage(QStringLiteral("give either --listen HOST:PORT or --pty"));
  if (!parser.isSet(truth)) Usage(QStringLiteral("no truth file (--truth FILE)"));

  std::optional<Listen> address;
  if (parser.isSet(listen)) address = ParseListen(parser.value(listen));
  const instruments::Profile chosen = ChooseProfile(parser.value(profile));
  sim::ModelOptions model;
  model.noiseOhms = OptionNumber(QStringLiteral("--noise ") + parser.value(noise), parser.value(noise), 0, 1e6);
  model.settleSeconds = OptionNumber(QStringLiteral("--settle ") + parser.value(settle), parser.value(settle), 0, 86400);
  bool seedOk = false;
  model.seed = parser.value(seed).toULongLong(&seedOk);
  if (!seedOk) Usage(QStringLiteral("--seed %1: not a whole number 0 or more").arg(parser.value(seed)));
  sim::Faults faults;
  ParseFaults(parser.values(fault), faults, model);
  model.replyFormat = parser.value(replyFormat);
  if (model.replyFormat.count(QStringLiteral("{value}")) != 1 || model.replyFormat.contains(QLatin1Char('\n')) ||
      model.replyFormat.contains(QLatin1Char('\r')))
    Usage(QStringLiteral("--reply-format %1: give a text with {value} once and no line end").arg(model.replyFormat));

  QFile truthFile(parser.value(truth));
  if (!truthFile.open(QIODevice::ReadOnly)) Usage(QStringLiteral("cannot read %1: %2").arg(truthFile.fileName(), truthFile.errorString()));
  const QByteArray truthText = truthFile.readAll();
  sim::Truth truthTable;
  try {
    truthTable = sim::ReadTruth(std::string_view(truthText.constData(), static_cast<std::size_t>(truthText.size())),
                                parser.value(standardChannel), chosen.channelPattern);
  } catch (const sim::TruthError& e) {
    Usage(truthFile.fileName() + QStringLiteral(": ") + QString::fromUtf8(e.what()));
  }

  sim::Simulator simulator(chosen, std::move(truthTable), model);
  sim::Bench bench{simulator, faults, std::mt19937_64(model.seed ^ 0x5eed5eed5eedULL), {}};
  bench.clock.start();

  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0) throw Failure(kExitSystem, "cannot set up signal handling");
  QSocketNotifier signalNotifier(gSignalPipe[0], QSocketNotifier::Read);
  QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  std::unique_ptr<sim::TcpService> tcp;
  std::unique_ptr<sim::PtyService> terminal;
  if (address) {
    tcp = std::make_unique<sim::TcpService>(bench);
    const QString why = tcp->listen(address->host, address->port);
    if (!why.isEmpty()) throw Failure(kExitSystem, "cannot listen on " + parser.value(listen).toStdString() + ": " + why.toStdString());
    PrintLine(QStringLiteral("listening on ") + tcp->where());
  } else {
    terminal = std::make_unique<sim::PtyService>(bench, [](const QString& path, const QString& why) {
      if (!path.isEmpty()) return PrintLine(path);
      std::fprintf(stderr, "vestrel-sim: cannot open a new pseudo-terminal: %s\n", why.toLocal8Bit().constData());
      QCoreApplication::exit(kExitSystem);
    });
    const QString why = terminal->open();
    if (!why.isEmpty()) throw Failure(kExitSystem, "cannot open a pseudo-terminal: " + why.toStdString());
    PrintLine(terminal->path());
  }
  return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("vestrel-sim"));
  QCoreApplication::setApplicationVersion(QStringLiteral(VESTREL_VERSION));
  try {
    return Run(app);
  } catch (const Failure& f) {
    std::fprintf(stderr, "vestrel-sim: %s\n", f.what());
    return f.status();
  }
}
