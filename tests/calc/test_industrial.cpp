// The nominal characteristic of the thermometer under test: resistance, inverse and slope.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "calc/Fault.h"
#include "calc/Industrial.h"
#include "tests/calc/MathErrorRecorder.h"
#include "tests/support/ReferenceTable.h"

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

TEST(PtResistance, BothFormulasMeetAtZero) {
  // Both formulas meet at 0 °C exactly.
  EXPECT_EQ(PtResistance(100, 0), 100.0);
  EXPECT_EQ(PtResistance(100, -0.0), 100.0);
}

// The published Pt100 table (tests/calc/data/pt100_iec60751.csv, its sources named there), printed
// to 0.01 Ω: each entry stands for a resistance within half a unit of its last digit.
constexpr double kPrintedHalfUnit = 0.005;  // Ω at R0 = 100 Ω
// The nominal resistances the table is scaled to (R0/100 times every entry and its rounding).
const std::vector<double> kNominalResistances = {10.0, 50.0, 100.0, 500.0, 1000.0};

TEST(PtReferenceTable, ResistanceAtEveryPrintedTemperature) {
  const ReferenceTable table(VESTREL_CALC_DATA_DIR, "pt100_iec60751.csv");
  for (double R0 : kNominalResistances) {
    const double scale = R0 / 100;
    for (std::size_t i = 0; i < table.size(); ++i) {
      const double t = table.number(i, "t_degC");
      EXPECT_NEAR(PtResistance(R0, t), scale * table.number(i, "R_ohm"), scale * kPrintedHalfUnit)
          << table.where(i) << ", R0=" << R0;
    }
  }
}

TEST(PtReferenceTable, TemperatureFromEveryPrintedResistance) {
  // A printed resistance is the true one within ±0.005 Ω, so the temperature that belongs to it is
  // the row's within ±0.005 Ω divided by the slope dR/dt. The slope of a Pt100 falls steadily with
  // temperature and is smallest at 850 °C, 0.2927 Ω/°C (the table itself falls 14.78 Ω from 850 to
  // 800 °C, 0.2956 Ω/°C on average), so 0.29 Ω/°C bounds it from below over the whole table.
  const double allowed = kPrintedHalfUnit / 0.29;  // °C, about 0.017
  const ReferenceTable table(VESTREL_CALC_DATA_DIR, "pt100_iec60751.csv");
  for (double R0 : kNominalResistances) {
    const double scale = R0 / 100;
    for (std::size_t i = 0; i < table.size(); ++i) {
      const double R = scale * table.number(i, "R_ohm");
      EXPECT_NEAR(PtTemperature(R0, R), table.number(i, "t_degC"), allowed)
          << table.where(i) << ", R0=" << R0 << ", R=" << R;
    }
  }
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

TEST(PtSlope, AgreesWithThePublishedTablesDifferences) {
  // Wherever the table prints t - 10 and t + 10 °C, (R(t + 10) - R(t - 10)) / 20 is the slope at
  // t: above 0 °C exactly (the central difference of a quadratic is its derivative, whatever the
  // step), below 0 °C within 4E-8 Ω/°C (the fourth-order term adds R0·C·(10² - 1)·(4t - 100) more
  // to the 10 °C step than to the 1 °C one). Each printed entry is off by up to 0.005 Ω, so the
  // difference is off by up to 0.01 Ω / 20 °C.
  const double allowed = 2 * kPrintedHalfUnit / 20 + 1e-7;  // Ω/°C
  const ReferenceTable table(VESTREL_CALC_DATA_DIR, "pt100_iec60751.csv");
  std::map<double, double> R;
  for (std::size_t i = 0; i < table.size(); ++i) {
    R[table.number(i, "t_degC")] = table.number(i, "R_ohm");
  }
  int checked = 0;
  for (const auto& entry : R) {
    const double t = entry.first;
    const auto below = R.find(t - 10);
    const auto above = R.find(t + 10);
    if (below == R.end() || above == R.end()) continue;
    EXPECT_NEAR(PtSlope(100, t), (above->second - below->second) / 20, allowed) << "t=" << t;
    ++checked;
  }
  // At least every whole degree from -190 to -6 °C and every ten degrees from 0 to 590 °C.
  EXPECT_GE(checked, 185 + 60);
}

TEST(PtSlope, OutOfRangePointEntersTheDifference) {
  // At 849.5 °C the upper point (850.5) is out of range: (-1000 - R(848.5)) / 2.
  EXPECT_NEAR(PtSlope(100, 849.5), (-1000 - PtResistance(100, 848.5)) / 2, 1e-12);
  // At -199.5 °C the lower point (-200.5) is out of range.
  EXPECT_NEAR(PtSlope(100, -199.5), (PtResistance(100, -198.5) + 1000) / 2, 1e-12);
}

}  // namespace
