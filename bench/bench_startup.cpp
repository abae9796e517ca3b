// Start-up of the program to its first painted window, against a bare Qt window with the same kinds
// of controls, measured as whole processes: every iteration starts startup_probe afresh.
//
//   BM_Startup/bare     the bare window
//   BM_Startup/vestrel  the program's main window
//
// The reported time is from just before the process is started to the end of the window's first
// paint, as the probe stamps it. Counters per process, in ms from the same start:
//   to_main     main() entered (loading and linking the libraries)
//   to_shown    show() returned (application object, look and feel, window built)
//   to_exit     the process has ended (the first paint, then closing down)
//   cpu         user and system CPU time of the whole process, closing down included; less
//               sensitive than the times above to other work on the machine
// (The CPU column of the table is that of this program, which only waits: ignore it.)
//
// Each repetition is one process (one iteration), so the median of the repetitions is the median
// process. Unless the command line says otherwise, this runs 30 repetitions of each mode in a
// random order, so that work running beside it weighs on both alike, and prints only the
// aggregates. At the end it prints the medians of the time to the first paint and their ratio
// against the budget: the program within 1.25 times the bare window.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#ifndef VESTREL_STARTUP_PROBE
#error "VESTREL_STARTUP_PROBE must name the startup_probe program"
#endif

extern char** environ;

namespace {

constexpr double kBudgetRatio = 1.25;

long long Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct Stamps {
  long long start = 0, main = 0, shown = 0, painted = 0, exit = 0;
  double cpuMs = 0;  // user and system time of the whole process
};

// Starts the probe in a mode with the offscreen platform, waits for its end and returns its stamps;
// an empty message on success.
std::string RunProbe(const char* mode, Stamps& stamps) {
  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both streams into the pipe: the stamps, and Qt's warnings only shown if the probe fails.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);

  std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen"};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = VESTREL_STARTUP_PROBE;
  std::string modeArg = mode;
  char* argv[] = {program.data(), modeArg.data(), nullptr};

  pid_t pid = 0;
  stamps.start = Now();
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return "cannot start " + program + ": " + std::strerror(spawned);
  }
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  stamps.exit = Now();
  stamps.cpuMs = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::string("the probe failed in mode ") + mode + ": " + text;

  // One stamp a line; other lines are the probe's warnings.
  for (const char* line = text.c_str(); line != nullptr && *line != '\0';) {
    char word[16];
    long long value = 0;
    if (std::sscanf(line, "%15s %lld", word, &value) == 2) {
      if (std::strcmp(word, "main") == 0) stamps.main = value;
      if (std::strcmp(word, "shown") == 0) stamps.shown = value;
      if (std::strcmp(word, "painted") == 0) stamps.painted = value;
    }
    line = std::strchr(line, '\n');
    if (line != nullptr) ++line;
  }
  if (stamps.main == 0 || stamps.shown == 0 || stamps.painted == 0)
    return "the probe did not report its stamps: " + text;
  return {};
}

// Every process's time to the first paint, in seconds, by mode.
std::map<std::string, std::vector<double>> g_toPainted;

double Ms(long long from, long long to) { return static_cast<double>(to - from) / 1e6; }

void BM_Startup(benchmark::State& state, const char* mode) {
  for (auto _ : state) {
    Stamps s;
    const std::string error = RunProbe(mode, s);
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    const double toPainted = static_cast<double>(s.painted - s.start) / 1e9;
    state.SetIterationTime(toPainted);
    g_toPainted[mode].push_back(toPainted);
    state.counters["to_main"] += Ms(s.start, s.main);
    state.counters["to_shown"] += Ms(s.start, s.shown);
    state.counters["to_exit"] += Ms(s.start, s.exit);
    state.counters["cpu"] += s.cpuMs;
  }
  for (const char* name : {"to_main", "to_shown", "to_exit", "cpu"})
    state.counters[name] =
        benchmark::Counter(state.counters[name], benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_Startup, bare, "bare")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Startup, vestrel, "vestrel")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Defaults first, so that the same flags given on the command line win.
  std::vector<char*> args{argv[0]};
  char repetitions[] = "--benchmark_repetitions=30";
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  args.insert(args.end(), {repetitions, interleave, aggregates});
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);

  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const auto bare = g_toPainted.find("bare");
  const auto vestrel = g_toPainted.find("vestrel");
  if (bare == g_toPainted.end() || vestrel == g_toPainted.end() || bare->second.empty() ||
      vestrel->second.empty())
    return 0;
  const double b = Median(bare->second) * 1e3;
  const double v = Median(vestrel->second) * 1e3;
  std::printf(
      "\nStart-up to the first painted window, median of %zu and %zu processes:\n"
      "  bare     %8.1f ms\n"
      "  vestrel  %8.1f ms\n"
      "  ratio    %8.2f  (budget %.1f: %s)\n",
      bare->second.size(), vestrel->second.size(), b, v, v / b, kBudgetRatio,
      v / b <= kBudgetRatio ? "within" : "OVER");
  return 0;
}
