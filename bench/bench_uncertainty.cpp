// Cost of a record's uncertainty budget, for the budget a record's keeping may spend on it: the
// budget of the four-wire and the three-wire record of the tests with every input configured, its
// kept text written and read back, and beside them, in the same run, the verification run the
// engine does for the same record (Engine::Button1Click on its sheet).
#include <benchmark/benchmark.h>

#include <string>

#include "tests/uncertainty/Records.h"
#include "uncertainty/Budget.h"
#include "uncertainty/Kept.h"
#include "verification/Engine.h"

namespace {

const uncertainty::Inputs& FourWire() {
  static const uncertainty::Inputs inputs = records::FourWire();
  return inputs;
}

const uncertainty::Inputs& ThreeWire() {
  static const uncertainty::Inputs inputs = records::ThreeWire();
  return inputs;
}

void BM_Budget(benchmark::State& state) {
  const uncertainty::Inputs& in = state.range(0) == 0 ? FourWire() : ThreeWire();
  state.SetLabel(state.range(0) == 0 ? "four-wire, 4 rows" : "three-wire, 2 rows");
  for (auto _ : state) benchmark::DoNotOptimize(uncertainty::Compute(in));
}
BENCHMARK(BM_Budget)->Arg(0)->Arg(1);

void BM_KeptText(benchmark::State& state) {
  const uncertainty::Budget budget = uncertainty::Compute(FourWire());
  for (auto _ : state) benchmark::DoNotOptimize(uncertainty::KeptText(FourWire(), budget));
}
BENCHMARK(BM_KeptText);

// What keeping a record adds: its budget and the text that is kept of it.
void BM_BudgetKept(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(uncertainty::KeptText(FourWire(), uncertainty::Compute(FourWire())));
}
BENCHMARK(BM_BudgetKept);

void BM_ReadKept(benchmark::State& state) {
  const std::string text = uncertainty::KeptText(FourWire(), uncertainty::Compute(FourWire()));
  for (auto _ : state) benchmark::DoNotOptimize(uncertainty::ReadKept(text));
}
BENCHMARK(BM_ReadKept);

// The engine's run of the same record, for scale.
void BM_VerificationRun(benchmark::State& state) {
  verification::Engine engine;
  verification::TextSheet sheet;
  const uncertainty::RunTexts& run = FourWire().run;
  namespace named = verification::named;
  sheet.setText(named::sensor, run.sensor);
  sheet.setText(named::accuracy_class, run.accuracyClass);
  sheet.setText(named::t, run.t);
  const verification::Field inputs[3][2] = {
      {named::rs0, named::ri0}, {named::rs100, named::ri100}, {named::rst, named::rit}};
  for (std::size_t p = 0; p < 3; ++p) {
    sheet.setText(inputs[p][0], run.points[p].standardReading);
    sheet.setText(inputs[p][1], run.points[p].thermometerReading);
  }
  engine.FormCreate(sheet);
  for (auto _ : state) {
    engine.Button1Click(sheet);
    benchmark::DoNotOptimize(sheet.textRef(named::alpha_verdict));
  }
}
BENCHMARK(BM_VerificationRun);

}  // namespace

BENCHMARK_MAIN();
