// The verification station against vestrel-sim on a loopback socket (the simulator started once,
// as a process, with a bath that settles at once and no noise):
//   BM_Session20x3x4       a whole session of 20 thermometers, 3 points, count 4 (720 readings)
//                          with a short stability rule (1 mK over 1 s), from the first set
//                          point to every thermometer verified; no database.
//   BM_Session20x3x4Kept   the same, every reading kept in an SQLite file as it is taken (one
//                          transaction each) and the 20 records kept at the end.
//   BM_TenHoursWatched     memory over a long session: a second simulator whose readings carry
//                          2 mΩ of noise (about 20 mK on the standard, so the bath never meets the
//                          rule of 10 mK over 600 s) is watched for ten hours of a simulated clock,
//                          which moves only when the session waits (one sample a second: 36,000
//                          samples of the standard, each a real exchange with the simulator). The
//                          resident memory of the process is taken after each simulated hour; the
//                          counters give it after the first and the tenth hour and the growth.
//   BM_InstrumentSendsWithoutALineEnd, BM_InstrumentFloodsLines
//                          the peak resident memory of the process while a session meets an
//                          instrument that answers every command with bytes that never end (or
//                          with endless lines of a number), the session run again after each
//                          pause, twenty times; what the instrument sent and the time each
//                          fault took.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimeZone>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "station/Session.h"

namespace {

// Twenty Pt100 thermometers of class A and the standard 7056 at 0 °C, 100 °C and 120 °C.
std::string Truth() {
  std::string text = "serial,sensor,class,standard,rtp,rs0,ri0,rs100,ri100,rst,rit,t,channel\n";
  for (int i = 1; i <= 20; ++i) {
    const std::string n = std::to_string(i);
    text += "B-" + n + ",Pt100,A,7056,,25.9486,100.0" + std::to_string(10 + i) + ",36.1369,138.5" + std::to_string(10 + i) +
            ",38.14078,146.1" + std::to_string(10 + i) + ",," + n + "\n";
  }
  return text;
}

class Simulator {
 public:
  Simulator(const QString& truth, const QStringList& more) {
    process_.start(QStringLiteral(VESTREL_SIM),
                   QStringList{"--truth", truth, "--listen", "127.0.0.1:0", "--settle", "0"} + more);
    process_.waitForStarted(10000);
    const QDeadlineTimer deadline(10000);
    while (!process_.canReadLine() && !deadline.hasExpired()) process_.waitForReadyRead(100);
    const QString line = QString::fromLocal8Bit(process_.readLine()).trimmed();
    if (line.startsWith(QStringLiteral("listening on "))) address_ = QStringLiteral("tcp://") + line.mid(13);
  }
  ~Simulator() {
    process_.terminate();
    process_.waitForFinished(10000);
  }
  const QString& address() const { return address_; }

 private:
  QProcess process_;
  QString address_;
};

struct Bench {
  QTemporaryDir dir;
  QString truthPath;
  std::unique_ptr<Simulator> quiet;
  std::unique_ptr<Simulator> noisy;

  Bench() {
    truthPath = dir.filePath(QStringLiteral("truth.csv"));
    QFile file(truthPath);
    file.open(QIODevice::WriteOnly);
    const std::string truth = Truth();
    file.write(truth.data(), static_cast<qint64>(truth.size()));
    file.close();
    quiet = std::make_unique<Simulator>(truthPath, QStringList{});
    noisy = std::make_unique<Simulator>(truthPath, QStringList{"--noise", "0.002", "--seed", "3"});
  }
};

Bench& Shared() {
  static Bench bench;
  return bench;
}

station::Plan Plan() {
  station::Plan plan;
  plan.standard = verification::BuiltInStandards().front();
  plan.count = 4;
  for (int i = 1; i <= 20; ++i)
    plan.thermometers << station::Thermometer{QString::number(i), QStringLiteral("B-%1").arg(i), QStringLiteral("Pt100"),
                                             QStringLiteral("A")};
  return plan;
}

station::Station At(const QString& address) {
  station::Station s;
  s.meter = instruments::ParseAddress(address);
  s.bath = s.meter;
  s.profile = *instruments::BuiltInProfile(QStringLiteral("scpi-scanner-fres"));
  return s;
}

void RunSession(benchmark::State& state, bool kept) {
  Bench& bench = Shared();
  if (bench.quiet->address().isEmpty()) return state.SkipWithError("vestrel-sim did not start");
  int n = 0;
  for (auto _ : state) {
    station::Session::Options options;
    options.stability = station::ParseStability(QStringLiteral("1/1"));
    options.operatorName = QStringLiteral("bench");
    if (kept) options.database = db::ParseLocation(bench.dir.filePath(QStringLiteral("kept-%1.sqlite").arg(++n)));
    station::Session session(Plan(), At(bench.quiet->address()), options);
    session.run();
    if (session.state() != station::Session::State::Finished) return state.SkipWithError(session.pauseMessage().toUtf8().constData());
    if (kept && session.keepRecords().size() != 20) return state.SkipWithError("not every record was kept");
    benchmark::DoNotOptimize(session.outcomes().data());
  }
  state.counters["readings"] = 720;
  state.counters["readings_per_s"] = benchmark::Counter(720.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Session20x3x4(benchmark::State& state) { RunSession(state, false); }
BENCHMARK(BM_Session20x3x4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Session20x3x4Kept(benchmark::State& state) { RunSession(state, true); }
BENCHMARK(BM_Session20x3x4Kept)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The resident memory of this process, in KiB.
double ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

void BM_TenHoursWatched(benchmark::State& state) {
  Bench& bench = Shared();
  if (bench.noisy->address().isEmpty()) return state.SkipWithError("vestrel-sim did not start");
  for (auto _ : state) {
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1798761600000, QTimeZone::utc());
    auto clock = std::make_shared<station::SimulatedClock>(start);
    station::Session::Options options;  // 10 mK over 600 s, a sample a second
    options.clock = clock;
    options.settleTimeoutMinutes = station::kMaxSettleTimeoutMinutes;  // a day: the ten hours are watched
    station::Session session(Plan(), At(bench.noisy->address()), options);
    std::vector<double> hourly;
    qint64 samples = 0;
    QObject::connect(&session, &station::Session::standardTemperature, [&](const QDateTime& time, double) {
      ++samples;
      const qint64 hours = start.secsTo(time) / 3600;
      if (hours > static_cast<qint64>(hourly.size())) hourly.push_back(ResidentKiB());
      if (hourly.size() >= 10) session.stop();
    });
    session.run();
    if (session.pause() != station::Session::Pause::Stopped || hourly.size() < 10)
      return state.SkipWithError(("the bath settled or the session paused: " + session.pauseMessage().toStdString()).c_str());
    state.counters["samples"] = static_cast<double>(samples);
    state.counters["rss_1h_KiB"] = hourly.front();
    state.counters["rss_10h_KiB"] = hourly.back();
    state.counters["growth_KiB"] = hourly.back() - hourly.front();
  }
}
BENCHMARK(BM_TenHoursWatched)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// An instrument on a loopback port of its own that answers every command with a flood: bytes
// without a line end (endless = true), or endless lines of a number; it sends until the station
// closes the connection.
class Flood {
 public:
  explicit Flood(bool endless) {
    std::promise<quint16> ready;
    std::future<quint16> port = ready.get_future();
    thread_ = std::thread([this, endless, ready = std::move(ready)]() mutable {
      QTcpServer server;
      ready.set_value(server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0);
      const QByteArray chunk = endless ? QByteArray(1 << 16, '1') : QByteArray("+1.00012345E+02\n").repeated(4096);
      while (!stop_) {
        if (!server.waitForNewConnection(100)) continue;
        std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
        if (!socket->waitForReadyRead(5000)) continue;  // the first command
        // At most a mebibyte waits in this side's buffer, so that the memory measured is the
        // station's.
        while (!stop_ && socket->state() == QAbstractSocket::ConnectedState) {
          if (socket->bytesToWrite() < (1 << 20)) {
            socket->write(chunk);
            sent_ += chunk.size();
          }
          if (!socket->waitForBytesWritten(100) && socket->state() != QAbstractSocket::ConnectedState) break;
        }
      }
    });
    port_ = port.get();
  }
  ~Flood() {
    stop_ = true;
    thread_.join();
  }
  QString address() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(port_); }
  double sentMiB() const { return static_cast<double>(sent_.load()) / (1 << 20); }

 private:
  std::thread thread_;
  quint16 port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<qint64> sent_{0};
};

// The peak resident memory of this process while a session meets an instrument that floods it: the
// session is run again after each pause, twenty times; the memory is read every few milliseconds
// meanwhile. Printed: the peak, the memory before, what the instrument sent and the time a fault
// took (for bytes without a line end: the time to the profile's longest reply, not the timeout).
void InstrumentFlood(benchmark::State& state, bool endless) {
  for (auto _ : state) {
    Flood flood(endless);
    const double before = ResidentKiB();
    std::atomic<bool> watching{true};
    std::atomic<double> peak{before};
    std::thread sampler([&] {
      while (watching) {
        const double now = ResidentKiB();
        if (now > peak) peak = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    station::Session session(Plan(), At(flood.address()), station::Session::Options{});
    QString message;
    const auto began = std::chrono::steady_clock::now();
    int runs = 0;
    for (; runs < 20; ++runs) {
      session.run();
      if (session.state() != station::Session::State::Paused) break;
      message = session.pauseMessage();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    watching = false;
    sampler.join();
    if (runs < 20) return state.SkipWithError("the session did not pause on the flood");
    state.counters["peak_rss_MiB"] = peak / 1024;
    state.counters["rss_before_MiB"] = before / 1024;
    state.counters["sent_MiB"] = flood.sentMiB();
    state.counters["fault_ms"] = seconds * 1000 / runs;
    state.counters["message_chars"] = static_cast<double>(message.size());
  }
}

void BM_InstrumentSendsWithoutALineEnd(benchmark::State& state) { InstrumentFlood(state, true); }
BENCHMARK(BM_InstrumentSendsWithoutALineEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_InstrumentFloodsLines(benchmark::State& state) { InstrumentFlood(state, false); }
BENCHMARK(BM_InstrumentFloodsLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
