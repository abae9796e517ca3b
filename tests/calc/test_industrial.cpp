// The nominal characteristic of the thermometer under test: resistance, inverse and slope.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calc/Fault.h"
#include "calc/Industrial.h"
#include "tests/calc/MathErrorRecorder.h"

namespace {

using calc::PtResistance;
using calc::PtSlope;
using calc::PtTemperature;

struct Point {
  double R0;
  double t;
  double expected;
  double tolerance;
};

TEST(PtResistance, NominalValuesAndLimits) {
  const std::vector<Point> cases = {
      // Edge cases of the characteristic at R0 = 100 Ω.
      {100, 0, 100, 0},
      {100, 100, 138.5055, 1e-10},
      {100, 120, 146.068, 1e-10},
      {100, -100, 60.25584, 1e-10},
      {100, -200, 18.52008, 1e-10},
      {100, 850, 390.481125, 1e-10},
      // The published Pt100 table, to four decimals.
      {100, 50, 119.3971, 5e-5},
      {100, 200, 175.8560, 5e-5},
      {100, 400, 247.0920, 5e-5},
      {100, -50, 80.3063, 5e-5},
      {100, -150, 39.7232, 5e-5},
      // The characteristic scales with R0.
      {10, 100, 13.85055, 1e-11},
      {1000, -100, 602.5584, 1e-9},
      {25, 0, 25, 0},
      // Out of range is a value, not an error; both limits belong to the range.
      {100, -200.0001, -1000, 0},
      {100, 850.0001, -1000, 0},
      {1000, 1e6, -1000, 0},
      {1000, -273.15, -1000, 0},
  };
  for (const Point& c : cases) {
    EXPECT_NEAR(PtResistance(c.R0, c.t), c.expected, c.tolerance) << "R0=" << c.R0 << " t=" << c.t;
  }
}

TEST(PtResistance, BelowZeroUsesTheFourthOrderTerm) {
  // Just below 0 °C the C term is tiny but present: at -1 °C it is C*(-101)*(-1) = 101*C.
  const double withC = PtResistance(1, -1);
  const double withoutC = 1 - calc::kPtA + calc::kPtB;
  EXPECT_NEAR(withC - withoutC, 101 * calc::kPtC, 1e-15);
  // Both formulas meet at 0 °C exactly.
  EXPECT_EQ(PtResistance(100, 0), 100.0);
  EXPECT_EQ(PtResistance(100, -0.0), 100.0);
}

TEST(PtTemperature, NominalValues) {
  const std::vector<Point> cases = {
      {100, 138.5055, 100, 1e-9},
      {100, 60.25584, -100, 1e-9},
      {100, 18.52008, -200, 1e-9},
      {100, 390.481125, 850, 1e-9},
      {100, 146.068, 120, 1e-9},
      {100, 138.5010, 99.9881354, 5e-8},
      {100, 100.0011, 0.0028145, 5e-8},
      {100, 99.9, -0.2558560, 5e-8},
      // No range test: zero resistance gives the quartic's root below -200 °C.
      {100, 0, -242.0213, 5e-5},
      // Published table, read backwards.
      {100, 119.3971, 50, 1e-4},
      {100, 39.7232, -150, 1e-4},
  };
  for (const Point& c : cases) {
    EXPECT_NEAR(PtTemperature(c.R0, c.t), c.expected, c.tolerance) << "R0=" << c.R0 << " R=" << c.t;
  }
}

TEST(PtTemperature, ResistanceEqualToR0GivesExactlyZero) {
  for (double R0 : {10.0, 25.0, 50.0, 100.0, 500.0, 1000.0, 0.1}) {
    const double t = PtTemperature(R0, R0);
    EXPECT_EQ(t, 0.0) << "R0=" << R0;
    EXPECT_FALSE(std::signbit(t)) << "R0=" << R0;
  }
}

// Newton iterates of the quartic below R0, from the linear start value, in plain long double.
long double NewtonIterate(long double R0, long double R, int steps) {
  const long double A = calc::kPtA, B = calc::kPtB, C = calc::kPtC;
  const long double q = 1 - R / R0;
  long double t = (R - R0) / R0 / calc::kNominalAlpha;
  for (int i = 0; i < steps; ++i) {
    const long double f = t * t * t * t - 100 * t * t * t + B / C * t * t + A / C * t + q / C;
    const long double df = 4 * t * t * t - 300 * t * t + 2 * B / C * t + A / C;
    t -= f / df;
  }
  return t;
}

TEST(PtTemperature, NewtonStopsAfterExactlyFiveSteps) {
  // Far below the range the start value is far from the root, and five steps do not converge: the
  // result is the fifth iterate, not the root, and neither the fourth nor the sixth.
  const double R0 = 100;
  const double R = -100000;
  const double t = PtTemperature(R0, R);
  const long double fourth = NewtonIterate(R0, R, 4);
  const long double fifth = NewtonIterate(R0, R, 5);
  const long double sixth = NewtonIterate(R0, R, 6);
  EXPECT_NEAR(t, static_cast<double>(fifth), 1e-9 * std::fabs(t));
  EXPECT_GT(std::fabs(t - fourth), 1.0);
  EXPECT_GT(std::fabs(t - sixth), 1.0);
}

TEST(PtTemperature, RoundTripOverTheWholeRange) {
  for (double R0 : {10.0, 25.0, 50.0, 100.0, 500.0, 1000.0}) {
    double worst = 0;
    double worstT = 0;
    for (int i = 0; i <= 210000; ++i) {
      const double t = -200.0 + i * 0.005;
      const double back = PtTemperature(R0, PtResistance(R0, t));
      const double error = std::fabs(back - t);
      if (!(error <= worst)) {
        worst = error;
        worstT = t;
      }
    }
    EXPECT_LE(worst, 1e-9) << "R0=" << R0 << " worst at t=" << worstT;
  }
}

TEST(PtTemperature, ZeroR0IsADivisionByZero) {
  // Above R0 (quadratic) and below it (Newton) alike.
  for (double R : {100.0, 1e-300, -5.0}) {
    try {
      (void)PtTemperature(0, R);
      ADD_FAILURE() << "no fault for R=" << R;
    } catch (const calc::ZeroDivideError& e) {
      EXPECT_STREQ(e.what(), "Floating point division by zero") << "R=" << R;
    }
  }
  // 0/0 when the resistance is 0 as well.
  EXPECT_THROW(PtTemperature(0, 0), calc::InvalidOpError);
}

using PtTemperatureReports = MathErrorRecorder;

TEST_F(PtTemperatureReports, BeyondTheTurningPointIsADomainErrorAndNaN) {
  // Up to R/R0 = 7.6125 the quadratic has a real root: no report.
  EXPECT_TRUE(std::isfinite(PtTemperature(100, 761.0)));
  EXPECT_TRUE(std::isfinite(PtTemperature(100, 390.481125)));
  EXPECT_TRUE(reports_.empty());

  for (double R : {761.3, 800.0, 1e6}) {
    reports_.clear();
    double t = 0;
    EXPECT_NO_THROW(t = PtTemperature(100, R)) << "R=" << R;
    EXPECT_TRUE(std::isnan(t)) << "R=" << R << " gave " << t;
    EXPECT_EQ(reports_, std::vector<std::string>{"pow: DOMAIN error"}) << "R=" << R;
  }
}

TEST(PtSlope, CentralDifference) {
  const std::vector<Point> cases = {
      {100, 100, 0.37928, 1e-12},
      {100, 120, 0.37697, 1e-12},
      // The two sides of 0 °C use different formulas.
      {100, 0, 0.3908300, 5e-8},
      {1000, 100, 3.7928, 1e-11},
      {10, 120, 0.037697, 1e-13},
  };
  for (const Point& c : cases) {
    EXPECT_NEAR(PtSlope(c.R0, c.t), c.expected, c.tolerance) << "R0=" << c.R0 << " t=" << c.t;
  }
}

TEST(PtSlope, EqualsTheDerivativeInsideThePositiveRange) {
  for (double t : {1.0, 37.5, 250.0, 600.0, 849.0}) {
    EXPECT_NEAR(PtSlope(100, t), 100 * (calc::kPtA + 2 * calc::kPtB * t), 1e-11) << "t=" << t;
  }
}

TEST(PtSlope, OutOfRangePointEntersTheDifference) {
  // At 849.5 °C the upper point (850.5) is out of range: (-1000 - R(848.5)) / 2.
  EXPECT_NEAR(PtSlope(100, 849.5), (-1000 - PtResistance(100, 848.5)) / 2, 1e-12);
  // At -199.5 °C the lower point (-200.5) is out of range.
  EXPECT_NEAR(PtSlope(100, -199.5), (PtResistance(100, -198.5) + 1000) / 2, 1e-12);
}

}  // namespace
