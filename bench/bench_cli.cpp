// Batch verification: CSV reading and writing alone, the batch in-process on one and on two worker
// threads, and the program vestrel-cli end to end (a file of 100,000 rows read, verified and
// written, and the same keeping every row as a record on SQLite and on PostgreSQL). The rows are seeded random thermometers (tests/cli/RandomRows.h) with plausible
// readings only: no texts that are no numbers, no wild readings, so that nearly every row runs
// to its end, the dearest case. Every figure is rows per second of wall-clock time.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <optional>

#include "cli/Batch.h"
#include "csv/CsvReader.h"
#include "csv/CsvWriter.h"
#include "db/Database.h"
#include "db/Equipment.h"
#include "db/Laboratory.h"
#include "tests/cli/RandomRows.h"
#include "tests/support/BudgetInputs.h"
#include "tests/support/Database.h"
#include "tests/uncertainty/Records.h"
#include "uncertainty/Budget.h"
#include "uncertainty/Kept.h"

namespace {

// The input text of n plausible rows, made once per size.
const std::string& Input(std::size_t rows) {
  static std::vector<std::pair<std::size_t, std::string>> made;
  for (const auto& [n, text] : made)
    if (n == rows) return text;
  testrows::RandomRowsOptions options;
  options.badTextChance = 0;
  options.badChoiceChance = 0;
  options.outOfRangeChance = 0;
  testrows::RandomRows random(2024, options);
  made.emplace_back(rows, testrows::RandomRows::Csv(random.take(rows)));
  return made.back().second;
}

void BM_CsvRead(benchmark::State& state) {
  const std::string& text = Input(100000);
  for (auto _ : state) {
    csv::Reader reader(text);
    csv::Record record;
    std::size_t rows = 0;
    while (reader.next(record)) ++rows;
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 100001);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CsvRead)->Unit(benchmark::kMillisecond);

void BM_CsvReadStream(benchmark::State& state) {
  const std::string& text = Input(100000);
  for (auto _ : state) {
    std::istringstream in(text);
    csv::Reader reader(in);
    csv::Record record;
    std::size_t rows = 0;
    while (reader.next(record)) ++rows;
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 100001);
}
BENCHMARK(BM_CsvReadStream)->Unit(benchmark::kMillisecond);

void BM_CsvWrite(benchmark::State& state) {
  const std::vector<csv::Record> records = csv::ReadAll(Input(100000));
  for (auto _ : state) {
    std::string out;
    for (const csv::Record& record : records) csv::AppendRecord(out, record, true);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records.size()));
}
BENCHMARK(BM_CsvWrite)->Unit(benchmark::kMillisecond);

// The batch in-process, 20,000 rows an iteration; the argument is the number of worker threads.
void BM_Batch(benchmark::State& state) {
  constexpr std::size_t kRows = 20000;
  const std::string& text = Input(kRows);
  cli::BatchOptions options;
  options.jobs = static_cast<unsigned>(state.range(0));
  const cli::Batch batch(verification::BuiltInStandards(), options);
  for (auto _ : state) {
    std::size_t bytes = 0;
    const cli::Totals totals = batch.run(text, [&](std::string_view out) { bytes += out.size(); });
    benchmark::DoNotOptimize(bytes);
    if (totals.rows != kRows) state.SkipWithError("rows lost");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_Batch)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The program as a process: 100,000 rows from a file to a file, with its default threads, in a
// folder of its own under the temporary folder, removed afterwards.
void BM_CliProcess(benchmark::State& state) {
  constexpr std::size_t kRows = 100000;
  std::string dir = (std::filesystem::temp_directory_path() / "vestrel-bench-cli-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string input = dir + "/rows.csv";
  const std::string output = dir + "/results.csv";
  std::ofstream(input, std::ios::binary) << Input(kRows);
  const std::string command = std::string(VESTREL_CLI) + " verify '" + input + "' -o '" + output + "' 2>/dev/null";
  for (auto _ : state) {
    const int status = std::system(command.c_str());
    // 0, 1 or 2: verified, some thermometers failing or some rows with an error.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 2) state.SkipWithError("vestrel-cli failed");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
  std::filesystem::remove(input);
  std::filesystem::remove(output);
  std::filesystem::remove(dir);
}
BENCHMARK(BM_CliProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The program keeping every row as a record (--save), end to end: 100,000 rows from a file, verified,
// written and kept, each iteration into a new database: an SQLite file (argument 0), or a new
// database on the PostgreSQL server of VESTREL_TEST_POSTGRES (argument 1; bench/run.sh starts a
// throwaway one), over its socket.
void BM_CliSave(benchmark::State& state) {
  constexpr std::size_t kRows = 100000;
  const bool postgres = state.range(0) == 1;
  if (postgres && !dbtest::PostgresServer()) {
    state.SkipWithError("VESTREL_TEST_POSTGRES is not set (bench/run.sh starts a server)");
    return;
  }
  std::string dir = (std::filesystem::temp_directory_path() / "vestrel-bench-save-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string input = dir + "/rows.csv";
  const std::string output = dir + "/results.csv";
  std::ofstream(input, std::ios::binary) << Input(kRows);
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<dbtest::Scratch> database;
    std::string location = dir + "/lab.sqlite";
    std::filesystem::remove(location);
    std::filesystem::remove(location + "-wal");
    std::filesystem::remove(location + "-shm");
    if (postgres) {
      database.emplace(db::Backend::PostgreSQL);
      location = "postgresql://" + database->location().display().toStdString();
    }
    state.ResumeTiming();
    const std::string command = std::string(VESTREL_CLI) + " verify '" + input + "' -o '" + output +
                                "' --database '" + location + "' --save --operator bench 2>/dev/null";
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 2) state.SkipWithError("vestrel-cli failed");
    state.PauseTiming();
    database.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CliSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The rows with the equipment column naming the meter, the ice point and the bath.
std::string WithEquipment(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  std::size_t at = 0;
  bool header = true;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::size_t stop = end == std::string::npos ? text.size() : end;
    out.append(text, at, stop - at);
    out += header ? ",equipment\n" : ",M-1; I-1; B-1\n";
    header = false;
    at = stop + 1;
  }
  return out;
}

// The uncertainty budget's share of verify --save: 100,000 rows kept on SQLite (the same as
// BM_CliSave/0) with nothing of the budget configured (argument 0: each record keeps a budget naming
// its missing inputs) and with every input configured (argument 1: each record keeps its whole
// budget, U at every point), in the same run, each into a new database.
void BM_CliSaveBudget(benchmark::State& state) {
  constexpr std::size_t kRows = 100000;
  const bool configured = state.range(0) == 1;
  state.SetLabel(configured ? "every input configured" : "nothing configured");
  std::string dir = (std::filesystem::temp_directory_path() / "vestrel-bench-budget-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string input = dir + "/rows.csv";
  const std::string output = dir + "/results.csv";
  std::ofstream(input, std::ios::binary) << WithEquipment(Input(kRows));
  const std::string location = dir + "/lab.sqlite";
  for (auto _ : state) {
    state.PauseTiming();
    for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(location + end);
    {
      // Every input: the seeded standards' certificates completed, a meter whose ranges hold every
      // sensor's readings, the ice point, a bath and the laboratory's keys.
      auto database = db::Database::open(db::ParseLocation(QString::fromStdString(location)));
      dbtest::ConfigureBudgetInputs(*database, {QStringLiteral("7056"), QStringLiteral("900511")}, 0.005,
                                    {100, 1000, 10000});
    }
    if (!configured) {
      // The same database less its budget inputs: the equipment column still names the items,
      // which then give nothing, and the laboratory's keys are not given.
      auto database = db::Database::open(db::ParseLocation(QString::fromStdString(location)));
      for (const db::EquipmentItem& item : db::ReadEquipment(*database)) {
        db::EquipmentItem bare = item;
        bare.accuracy.reset();
        bare.bath = {};
        db::UpdateEquipment(*database, bare);
      }
      for (const laboratory::Setting setting :
           {laboratory::Setting::StandardStability, laboratory::Setting::PooledDeviation0,
            laboratory::Setting::PooledDeviation100, laboratory::Setting::PooledDeviationT,
            laboratory::Setting::SelfHeating, laboratory::Setting::LeadMismatch})
        db::SetLaboratorySetting(*database, setting, QString(), QStringLiteral("bench"));
    }
    state.ResumeTiming();
    const std::string command = std::string(VESTREL_CLI) + " verify '" + input + "' -o '" + output +
                                "' --database '" + location + "' --save --operator bench 2>/dev/null";
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 2) state.SkipWithError("vestrel-cli failed");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CliSaveBudget)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// What the budget of one record costs in itself, in the same run: computed from every input of
// the four-wire record of the tests and its kept text written, as keeping a record does on the
// batch's worker threads.
void BM_BudgetOfARecord(benchmark::State& state) {
  static const uncertainty::Inputs inputs = records::FourWire();
  for (auto _ : state) benchmark::DoNotOptimize(uncertainty::KeptText(inputs, uncertainty::Compute(inputs)));
}
BENCHMARK(BM_BudgetOfARecord)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt SQL loads its drivers through an application object (the PostgreSQL case makes databases).
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
