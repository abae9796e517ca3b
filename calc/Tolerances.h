// Accuracy classes of the thermometer under test after JJG229-2010 and what depends on them: the
// resistance tolerance of Table 5 and its verdict, the temperature tolerance of Table 1, the bounds
// of the deviation of alpha, and the temperature range in which a class is valid.
//
// A class is its text, "AA", "A", "B" or "C", compared byte for byte over the whole text. Any other
// text is an unrecognised class and no error: its tolerances and alpha bounds are 0 (so its Table-5
// verdict always fails) and it has no range text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "calc/Extended.h"

namespace calc {

// The two verdict words.
inline constexpr const char* kPass = "合格";
inline constexpr const char* kFail = "不合格";
// Whether a verdict text is the passing word, or the failing word, byte for byte. A text that is
// neither (a verdict not reached, a stored text damaged) has not passed and has not failed either:
// what must pass asks Passed, what marks a failure asks Failed.
constexpr bool Passed(std::string_view verdict) { return verdict == kPass; }
constexpr bool Failed(std::string_view verdict) { return verdict == kFail; }

// Table 5: p % of R0, p from the 0 °C column when t is exactly 0, from the 100 °C column otherwise.
double Table5Tolerance(const std::string& cls, double t, double R0);

// kFail when |Rcorr - PtResistance(R0, t)| >= Table5Tolerance(cls, t, R0), else kPass: a deviation
// equal to the tolerance fails.
std::string Table5Verdict(const std::string& cls, double t, double R0, double Rcorr);

// Table 1: c + k*|ti| in °C, ti = PtTemperature(R0, Ri), the temperature that the reading itself
// indicates.
double Table1Tolerance(const std::string& cls, double Ri, double R0);

// Bounds of the deviation of alpha, 1/°C: (k1 - k2*x) * 1e-6 and (-k1 - k2*x) * 1e-6, x being a
// temperature deviation in °C at the 0 °C point, with its sign.
double AlphaToleranceMax(const std::string& cls, double x);
double AlphaToleranceMin(const std::string& cls, double x);

// The α verdict: kPass when AlphaToleranceMin(cls, x) <= deltaAlpha <= AlphaToleranceMax(cls, x), a
// deviation equal to either bound included; the lower bound is only worked out when the upper holds.
std::string AlphaVerdict(const std::string& cls, double x, Extended deltaAlpha);

// The numbers behind Table 1 for a chart: the tolerance c + k*|t| °C and the class's valid ranges
// for wire-wound elements (the first part of ValidRangeText) and for film elements (the second
// part). None for an unrecognised class.
struct Table1Band {
  double c;         // °C
  double k;         // °C per °C
  double wireLow;   // °C
  double wireHigh;  // °C
  double filmLow;   // °C
  double filmHigh;  // °C
};
std::optional<Table1Band> Table1BandOf(const std::string& cls);

// The class's valid temperature range for wire-wound and film elements, as shown to the operator;
// empty for an unrecognised class.
std::string ValidRangeText(const std::string& cls);

}  // namespace calc
