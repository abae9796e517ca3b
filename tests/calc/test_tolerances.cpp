// Tolerances and verdicts of the accuracy classes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "calc/Fault.h"
#include "calc/Industrial.h"
#include "tests/calc/MathErrorRecorder.h"
#include "calc/Tolerances.h"

namespace {

using calc::kFail;
using calc::kPass;

TEST(VerdictWords, Utf8Text) {
  EXPECT_EQ(std::string(kPass), "\xE5\x90\x88\xE6\xA0\xBC");
  EXPECT_EQ(std::string(kFail), "\xE4\xB8\x8D\xE5\x90\x88\xE6\xA0\xBC");
}

TEST(Table5Tolerance, PercentOfR0ByClassAndPoint) {
  struct Case {
    const char* cls;
    double t;
    double R0;
    double expected;
  };
  const std::vector<Case> cases = {
      {"A", 0, 100, 0.059},      {"A", 100, 100, 0.133},     {"AA", 0, 1000, 0.39},
      {"C", 100, 10, 0.0607},    {"AA", 100, 100, 0.102},    {"B", 0, 100, 0.117},
      {"B", 100, 25, 0.07575},   {"C", 0, 50, 0.117},        {"A", 120, 100, 0.133},
      {"A", -0.0001, 100, 0.133}, {"A", 1e-300, 100, 0.133}, {"A", -0.0, 100, 0.059},
      {"a", 0, 100, 0},          {"AA ", 100, 100, 0},       {"", 0, 100, 0},
      {"Aa", 0, 100, 0},         {"D", 100, 100, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(calc::Table5Tolerance(c.cls, c.t, c.R0), c.expected, 1e-15)
        << "class '" << c.cls << "' t=" << c.t << " R0=" << c.R0;
  }
}

TEST(Table5Verdict, DeviationAgainstTolerance) {
  struct Case {
    const char* cls;
    double t;
    double R0;
    double Rcorr;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"A", 0, 100, 100.05, kPass},
      {"A", 0, 100, 99.94, kFail},  // |-0.06| >= 0.059
      {"A", 0, 100, 100, kPass},
      {"A", 0, 100, 99.95, kPass},
      {"A", 0, 100, 100.06, kFail},
      {"A", 100, 100, 138.5055 + 0.13, kPass},
      {"A", 100, 100, 138.5055 - 0.14, kFail},
      {"AA", 100, 100, 138.6, kPass},
      {"AA", 100, 100, 138.61, kFail},
      {"C", 100, 1000, 1385.055 - 6.0, kPass},
      {"C", 100, 1000, 1385.055 + 6.1, kFail},
      // An unrecognised class has tolerance 0: every deviation, even none, fails.
      {"AA ", 0, 100, 100, kFail},
      {"AA ", 0, 100, 100.001, kFail},
      {"aa", 100, 100, 138.5055, kFail},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(calc::Table5Verdict(c.cls, c.t, c.R0, c.Rcorr), c.expected)
        << "class '" << c.cls << "' t=" << c.t << " R0=" << c.R0 << " Rcorr=" << c.Rcorr;
  }
}

TEST(Table5Verdict, DeviationEqualToTheToleranceFails) {
  // Find an R0 for which R0 + tolerance is exact in double, so the deviation equals the tolerance.
  int found = 0;
  for (int R0 = 1; R0 <= 100000 && found < 5; ++R0) {
    const double nominal = R0;
    const double tol = calc::Table5Tolerance("A", 0, nominal);
    const double Rcorr = nominal + tol;
    if (Rcorr - nominal != tol) continue;
    ++found;
    EXPECT_EQ(calc::Table5Verdict("A", 0, nominal, Rcorr), kFail) << "R0=" << R0;
    EXPECT_EQ(calc::Table5Verdict("A", 0, nominal, std::nextafter(Rcorr, 0.0)), kPass) << "R0=" << R0;
  }
  EXPECT_GT(found, 0) << "no R0 with an exact boundary";
}

TEST(Table1Tolerance, ConstantPlusSlopeTimesIndicatedTemperature) {
  struct Case {
    const char* cls;
    double Ri;
    double R0;
    double expected;
  };
  const std::vector<Case> cases = {
      {"A", 100, 100, 0.15},          // ti = 0
      {"A", 138.5055, 100, 0.35},     // ti = 100
      {"C", 146.068, 100, 1.8},       // ti = 120
      {"B", 1385.055, 1000, 0.8},     // ti = 100
      {"AA", 13.85055, 10, 0.27},     // ti = 100
      // Below 0 °C the tolerance grows with |ti| as it does above: ti = -0.2558560.
      {"AA", 99.9, 100, 0.1004350},
      {"A", 60.25584, 100, 0.35},     // ti = -100
      {"C", 18.52008, 100, 2.6},      // ti = -200
      // Unrecognised classes.
      {"b", 138.5055, 100, 0},
      {"", 100, 100, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(calc::Table1Tolerance(c.cls, c.Ri, c.R0), c.expected, 5e-8)
        << "class '" << c.cls << "' Ri=" << c.Ri << " R0=" << c.R0;
  }
  // Symmetric about 0 °C.
  EXPECT_NEAR(calc::Table1Tolerance("B", calc::PtResistance(100, -50), 100),
              calc::Table1Tolerance("B", calc::PtResistance(100, 50), 100), 1e-12);
}

TEST(Table1Tolerance, InheritsTheLimitsOfTheInverse) {
  EXPECT_THROW(calc::Table1Tolerance("A", 100, 0), calc::ZeroDivideError);
  // R0 = 0 faults in the inverse for an unrecognised class too: the reading is converted first.
  EXPECT_THROW(calc::Table1Tolerance("x", 100, 0), calc::ZeroDivideError);
}

using Table1Reports = MathErrorRecorder;

TEST_F(Table1Reports, BeyondTheInverseIsNaN) {
  EXPECT_TRUE(std::isnan(calc::Table1Tolerance("A", 800, 100)));
  EXPECT_EQ(reports_, std::vector<std::string>{"pow: DOMAIN error"});
}

TEST(AlphaTolerance, Bounds) {
  struct Case {
    const char* cls;
    double x;
    double max;
    double min;
  };
  const std::vector<Case> cases = {
      {"A", 0, 7e-6, -7e-6},
      {"AA", 0.01, 6.7e-6, -7.3e-6},
      {"C", -0.02, 32.42e-6, -31.58e-6},
      {"B", 0, 14e-6, -14e-6},
      {"B", 0.1, 11.9e-6, -16.1e-6},
      {"A", -1, 30e-6, 16e-6},
      {"AA", 0.5, -8e-6, -22e-6},
      {"c", 0.01, 0, 0},
      {"", -0.5, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(calc::AlphaToleranceMax(c.cls, c.x), c.max, 1e-20) << "class '" << c.cls << "' x=" << c.x;
    EXPECT_NEAR(calc::AlphaToleranceMin(c.cls, c.x), c.min, 1e-20) << "class '" << c.cls << "' x=" << c.x;
  }
}

// A deviation of α equal to either bound passes; the next value beyond a bound fails.
TEST(AlphaVerdict, BoundsThemselvesPass) {
  for (const char* cls : {"AA", "A", "B", "C"}) {
    for (double x : {0.0, 0.0042035988, -0.02}) {
      const long double hi = calc::AlphaToleranceMax(cls, x);
      const long double lo = calc::AlphaToleranceMin(cls, x);
      const long double inf = HUGE_VALL;
      const std::pair<long double, const char*> cases[] = {
          {hi, calc::kPass},
          {lo, calc::kPass},
          {(hi + lo) / 2, calc::kPass},
          {std::nextafter(hi, inf), calc::kFail},
          {std::nextafter(lo, -inf), calc::kFail},
      };
      for (const auto& [deltaAlpha, verdict] : cases)
        EXPECT_EQ(calc::AlphaVerdict(cls, x, deltaAlpha), verdict)
            << cls << " x=" << x << " deltaAlpha=" << static_cast<double>(deltaAlpha);
    }
  }
  // An unrecognised class has both bounds 0: only a deviation of exactly 0 passes.
  EXPECT_EQ(calc::AlphaVerdict("a", 0.01, 0.0L), calc::kPass);
  EXPECT_EQ(calc::AlphaVerdict("a", 0.01, 1e-30L), calc::kFail);
  EXPECT_THROW(calc::AlphaVerdict("A", 0, std::nanl("")), calc::InvalidOpError);
}

TEST(ValidRangeText, ByClass) {
  // Full-width tilde U+FF5E between the limits, ASCII minus signs and comma, no spaces.
  EXPECT_EQ(calc::ValidRangeText("AA"),
            "\xE7\xBB\x95\xE7\xBA\xBF\xE5\x85\x83\xE4\xBB\xB6-50\xEF\xBD\x9E"
            "250,\xE8\x86\x9C\xE5\xBC\x8F\xE5\x85\x83\xE4\xBB\xB6"
            "0\xEF\xBD\x9E"
            "150");
  EXPECT_EQ(calc::ValidRangeText("A"), "绕线元件-100～450,膜式元件-30～300");
  EXPECT_EQ(calc::ValidRangeText("B"), "绕线元件-196～600,膜式元件-50～500");
  EXPECT_EQ(calc::ValidRangeText("C"), "绕线元件-196～600,膜式元件-50～600");
  for (const char* unknown : {"b", "", "AA ", " A", "AAA", "Ｃ"}) {
    EXPECT_EQ(calc::ValidRangeText(unknown), "") << "class '" << unknown << "'";
  }
}

}  // namespace
