// Cost of the thermometry calculations and of the number-text rules, each called alone with the
// arguments of a typical verification: a Pt100 of class A against the standard "7056" at the
// points 0 °C, 100 °C and 120 °C.
//
// The benchmarks that take a point are registered for the three points; the argument is the index
// of the point (0: 0 °C, 1: 100 °C, 2: 120 °C) and the label names it.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <string>

#include "calc/Industrial.h"
#include "calc/MathLib.h"
#include "calc/PointEvaluation.h"
#include "calc/Standard.h"
#include "calc/Tolerances.h"

#ifdef VESTREL_BENCH_NUMTEXT
#include "numbertext/NumberText.h"
#endif

namespace {

// One verification point: its nominal temperature, the standard's reading and the reading of the
// thermometer under test.
struct Point {
  double t;
  double rstd;
  double ri;
  const char* label;
};

constexpr std::array<Point, 3> kPoints{{
    {0.0, 25.947, 100.0011, "0 °C"},
    {100.0, 36.1368, 138.5010, "100 °C"},
    {120.0, 37.65855, 146.28, "120 °C"},
}};

constexpr double kR0 = 100.0;  // Pt100

const std::string kClass = "A";

const calc::StandardCertificate& Certificate() { return calc::BuiltInCertificate(0); }

const Point& PointOf(benchmark::State& state) {
  const Point& p = kPoints[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(p.label);
  return p;
}

void ThreePoints(benchmark::internal::Benchmark* b) { b->DenseRange(0, 2); }

// Every maths library report during a benchmark is counted; main fails the run when there is one.
int g_mathReports = 0;

// ---- the thermometer under test --------------------------------------------------------------

void BM_PtResistance(benchmark::State& state) {
  const Point& p = PointOf(state);
  for (auto _ : state) benchmark::DoNotOptimize(calc::PtResistance(kR0, p.t));
}
BENCHMARK(BM_PtResistance)->Apply(ThreePoints);

void BM_PtTemperature(benchmark::State& state) {
  const Point& p = PointOf(state);
  for (auto _ : state) benchmark::DoNotOptimize(calc::PtTemperature(kR0, p.ri));
}
BENCHMARK(BM_PtTemperature)->Apply(ThreePoints);

// A reading just below R0 takes the other way of the inverse: five Newton steps on the quartic.
void BM_PtTemperatureBelowR0(benchmark::State& state) {
  state.SetLabel("99.9960 ohm");
  for (auto _ : state) benchmark::DoNotOptimize(calc::PtTemperature(kR0, 99.9960));
}
BENCHMARK(BM_PtTemperatureBelowR0);

void BM_PtSlope(benchmark::State& state) {
  const Point& p = PointOf(state);
  for (auto _ : state) benchmark::DoNotOptimize(calc::PtSlope(kR0, p.t));
}
BENCHMARK(BM_PtSlope)->Apply(ThreePoints);

// ---- the standard ----------------------------------------------------------------------------

void BM_ReferenceRatio(benchmark::State& state) {
  const Point& p = PointOf(state);
  for (auto _ : state) benchmark::DoNotOptimize(calc::ReferenceRatio(p.t));
}
BENCHMARK(BM_ReferenceRatio)->Apply(ThreePoints);

void BM_StandardRatio(benchmark::State& state) {
  const Point& p = PointOf(state);
  const calc::StandardCertificate& cert = Certificate();
  for (auto _ : state) benchmark::DoNotOptimize(calc::StandardRatio(cert, p.t));
}
BENCHMARK(BM_StandardRatio)->Apply(ThreePoints);

void BM_StandardSlope(benchmark::State& state) {
  const Point& p = PointOf(state);
  const calc::StandardCertificate& cert = Certificate();
  for (auto _ : state) benchmark::DoNotOptimize(calc::StandardSlope(cert, p.t));
}
BENCHMARK(BM_StandardSlope)->Apply(ThreePoints);

void BM_BathDeviation(benchmark::State& state) {
  const Point& p = PointOf(state);
  const calc::StandardCertificate& cert = Certificate();
  for (auto _ : state) benchmark::DoNotOptimize(calc::BathDeviation(cert, p.rstd, p.t));
}
BENCHMARK(BM_BathDeviation)->Apply(ThreePoints);

// ---- point evaluation ------------------------------------------------------------------------

void BM_CorrectedResistance(benchmark::State& state) {
  const Point& p = PointOf(state);
  const calc::StandardCertificate& cert = Certificate();
  for (auto _ : state)
    benchmark::DoNotOptimize(calc::CorrectedResistance(cert, p.rstd, p.t, p.ri, kR0));
}
BENCHMARK(BM_CorrectedResistance)->Apply(ThreePoints);

void BM_PointDeviation(benchmark::State& state) {
  const Point& p = PointOf(state);
  const calc::StandardCertificate& cert = Certificate();
  for (auto _ : state)
    benchmark::DoNotOptimize(calc::PointDeviation(cert, p.rstd, p.t, p.ri, kR0));
}
BENCHMARK(BM_PointDeviation)->Apply(ThreePoints);

void BM_TableOneDeviation(benchmark::State& state) {
  const Point& p = PointOf(state);
  const double correction = calc::BathDeviation(Certificate(), p.rstd, p.t);
  for (auto _ : state)
    benchmark::DoNotOptimize(calc::TableOneDeviation(p.ri, correction, p.t, kR0));
}
BENCHMARK(BM_TableOneDeviation)->Apply(ThreePoints);

// ---- tolerances and verdicts -------------------------------------------------------------------

void BM_Table5Tolerance(benchmark::State& state) {
  const Point& p = PointOf(state);
  for (auto _ : state) benchmark::DoNotOptimize(calc::Table5Tolerance(kClass, p.t, kR0));
}
BENCHMARK(BM_Table5Tolerance)->DenseRange(0, 1);

void BM_Table5Verdict(benchmark::State& state) {
  const Point& p = PointOf(state);
  const double corrected = calc::CorrectedResistance(Certificate(), p.rstd, p.t, p.ri, kR0);
  for (auto _ : state) benchmark::DoNotOptimize(calc::Table5Verdict(kClass, p.t, kR0, corrected));
}
BENCHMARK(BM_Table5Verdict)->DenseRange(0, 1);

void BM_Table1Tolerance(benchmark::State& state) {
  const Point& p = PointOf(state);
  for (auto _ : state) benchmark::DoNotOptimize(calc::Table1Tolerance(kClass, p.ri, kR0));
}
BENCHMARK(BM_Table1Tolerance)->Apply(ThreePoints);

// The alpha bounds take the bath deviation at 0 °C.
double BathDeviationAtZero() {
  const Point& p = kPoints[0];
  return calc::BathDeviation(Certificate(), p.rstd, p.t);
}

void BM_AlphaToleranceMax(benchmark::State& state) {
  const double x = BathDeviationAtZero();
  for (auto _ : state) benchmark::DoNotOptimize(calc::AlphaToleranceMax(kClass, x));
}
BENCHMARK(BM_AlphaToleranceMax);

void BM_AlphaToleranceMin(benchmark::State& state) {
  const double x = BathDeviationAtZero();
  for (auto _ : state) benchmark::DoNotOptimize(calc::AlphaToleranceMin(kClass, x));
}
BENCHMARK(BM_AlphaToleranceMin);

void BM_ValidRangeText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(calc::ValidRangeText(kClass));
}
BENCHMARK(BM_ValidRangeText);

// ---- number text -----------------------------------------------------------------------------
#ifdef VESTREL_BENCH_NUMTEXT

constexpr const char* kSep = ".";

void BM_ParseReal(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(numtext::ParseReal("138.5010", kSep));
}
BENCHMARK(BM_ParseReal);

void BM_ParseCount(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(numtext::ParseCount("4"));
}
BENCHMARK(BM_ParseCount);

// A point deviation (scientific notation) and a corrected resistance (fixed notation).
void BM_RealToText(benchmark::State& state) {
  const double x = state.range(0) == 0 ? -9.59336424959823e-7 : 99.9994576308518;
  state.SetLabel(state.range(0) == 0 ? "-9.59336424959823E-7" : "99.9994576308518");
  for (auto _ : state) benchmark::DoNotOptimize(numtext::RealToText(x, kSep));
}
BENCHMARK(BM_RealToText)->DenseRange(0, 1);

// The final pass of a run: four decimals for the results, eleven for alpha.
void BM_FormatReal(benchmark::State& state) {
  const bool alpha = state.range(0) == 1;
  const char* picture = alpha ? "0.00000000000" : "0.0000";
  const long double x = alpha ? 0.00385096442L : 99.9994576308518L;
  state.SetLabel(picture);
  for (auto _ : state) benchmark::DoNotOptimize(numtext::FormatReal(picture, x, kSep));
}
BENCHMARK(BM_FormatReal)->DenseRange(0, 1);

#endif

}  // namespace

int main(int argc, char** argv) {
  calc::SetMathErrorSink([](const std::string& text) {
    std::fprintf(stderr, "maths library report: %s\n", text.c_str());
    ++g_mathReports;
  });
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return g_mathReports == 0 ? 0 : 1;
}
