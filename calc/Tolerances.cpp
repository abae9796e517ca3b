#include "calc/Tolerances.h"

#include "calc/Extended.h"
#include "calc/Industrial.h"

namespace calc {
namespace {

struct ClassRow {
  const char* name;
  double table5At0;    // % of R0 at 0 °C
  double table5Other;  // % of R0 at any other point (100 °C)
  double table1K;      // °C per °C
  double table1C;      // °C
  double alphaK1;      // 1e-6 /°C
  double alphaK2;      // 1e-6 /°C per °C of deviation
  const char* range;   // wire-wound elements, then film elements; U+FF5E between the limits
  double wireLow;      // °C, the wire-wound range of the text above
  double wireHigh;     // °C
  double filmLow;      // °C, the film range of the text above
  double filmHigh;     // °C
};

constexpr ClassRow kClasses[] = {
    {"AA", 0.039, 0.102, 0.0017, 0.1, 7, 30, "绕线元件-50～250,膜式元件0～150", -50, 250, 0, 150},
    {"A", 0.059, 0.133, 0.002, 0.15, 7, 23, "绕线元件-100～450,膜式元件-30～300", -100, 450, -30, 300},
    {"B", 0.117, 0.303, 0.005, 0.3, 14, 21, "绕线元件-196～600,膜式元件-50～500", -196, 600, -50, 500},
    {"C", 0.234, 0.607, 0.01, 0.6, 32, 21, "绕线元件-196～600,膜式元件-50～600", -196, 600, -50, 600},
};

// The row of the class, or nullptr for an unrecognised class.
const ClassRow* FindClass(const std::string& cls) {
  for (const ClassRow& row : kClasses) {
    if (cls == row.name) return &row;
  }
  return nullptr;
}

}  // namespace

double Table5Tolerance(const std::string& cls, double t, double R0) {
  const ClassRow* row = FindClass(cls);
  const bool atZero = Extended(t) == 0;
  const double p = row == nullptr ? 0.0 : (atZero ? row->table5At0 : row->table5Other);
  return ToDouble(Extended(p) * 0.01 * R0);
}

std::string Table5Verdict(const std::string& cls, double t, double R0, double Rcorr) {
  const Extended deviation = Abs(Extended(Rcorr) - PtResistance(R0, t));
  const Extended tolerance = Table5Tolerance(cls, t, R0);
  return deviation >= tolerance ? kFail : kPass;
}

double Table1Tolerance(const std::string& cls, double Ri, double R0) {
  const Extended ti = PtTemperature(R0, Ri);
  const ClassRow* row = FindClass(cls);
  if (row == nullptr) return 0.0;
  // The regulation's tolerance is c + k*|t|: it grows with the distance from 0 °C on both sides.
  // With the signed temperature it would shrink below 0 °C and, for class A, turn negative at
  // -100 °C, so that no thermometer could pass there.
  return ToDouble(Extended(row->table1C) + Extended(row->table1K) * Abs(ti));
}

double AlphaToleranceMax(const std::string& cls, double x) {
  const ClassRow* row = FindClass(cls);
  if (row == nullptr) return 0.0;
  return ToDouble((Extended(row->alphaK1) - Extended(row->alphaK2) * x) * 1e-6);
}

double AlphaToleranceMin(const std::string& cls, double x) {
  const ClassRow* row = FindClass(cls);
  if (row == nullptr) return 0.0;
  return ToDouble((-Extended(row->alphaK1) - Extended(row->alphaK2) * x) * 1e-6);
}

std::string AlphaVerdict(const std::string& cls, double x, Extended deltaAlpha) {
  const Extended hi = AlphaToleranceMax(cls, x);
  if (hi < deltaAlpha) return kFail;
  const Extended lo = AlphaToleranceMin(cls, x);
  return lo > deltaAlpha ? kFail : kPass;
}

std::optional<Table1Band> Table1BandOf(const std::string& cls) {
  const ClassRow* row = FindClass(cls);
  if (row == nullptr) return std::nullopt;
  return Table1Band{row->table1C, row->table1K, row->wireLow, row->wireHigh, row->filmLow, row->filmHigh};
}

std::string ValidRangeText(const std::string& cls) {
  const ClassRow* row = FindClass(cls);
  return row == nullptr ? std::string() : std::string(row->range);
}

}  // namespace calc
