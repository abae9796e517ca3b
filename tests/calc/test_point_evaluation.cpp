// Referring a reading of the thermometer under test to the nominal temperature of its point.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "calc/Fault.h"
#include "calc/Industrial.h"
#include "calc/PointEvaluation.h"
#include "calc/Standard.h"

namespace {

using calc::BathDeviation;
using calc::CorrectedResistance;
using calc::PointDeviation;
using calc::StandardCertificate;
using calc::TableOneDeviation;

// A reading of the standard that puts the bath dt °C away from its nominal temperature t.
double StandardReading(const StandardCertificate& cert, double t, double dt) {
  return cert.Rtp * (calc::StandardRatio(cert, t) + dt * calc::StandardSlope(cert, t));
}

TEST(PointEvaluation, WorkedExamples) {
  struct Example {
    double t;
    double bath;  // the bath deviation that the standard's reading gives
    double Ri;
    double corrected;
    double deviation;
    double correction;  // passed to TableOneDeviation
    double tableOne;
  };
  const std::vector<Example> cases = {
      {100, 0.01, 138.5010, 138.4972072, -0.0218646, 0, -0.0118646},
      {0, -0.0025, 100.0011, 100.0020771, 0.0053145, -0.0025, 0.0053145},
  };
  for (const StandardCertificate* cert : {&calc::BuiltInCertificate(0), &calc::BuiltInCertificate(1)}) {
    for (const Example& c : cases) {
      const double Rstd = StandardReading(*cert, c.t, c.bath);
      ASSERT_NEAR(BathDeviation(*cert, Rstd, c.t), c.bath, 1e-12) << "t=" << c.t;
      EXPECT_NEAR(CorrectedResistance(*cert, Rstd, c.t, c.Ri, 100), c.corrected, 5e-8) << "t=" << c.t;
      EXPECT_NEAR(PointDeviation(*cert, Rstd, c.t, c.Ri, 100), c.deviation, 5e-8) << "t=" << c.t;
      EXPECT_NEAR(TableOneDeviation(c.Ri, c.correction, c.t, 100), c.tableOne, 5e-8) << "t=" << c.t;
    }
  }
}

TEST(PointEvaluation, NoBathDeviationLeavesTheReadingAsItIs) {
  // With Rtp a power of two and the reading Rtp * W(t), Rstd / Rtp - W(t) is exactly 0.
  StandardCertificate cert = calc::BuiltInCertificate(0);
  cert.Rtp = 32;
  for (double t : {0.0, 100.0, 120.0}) {
    const double Rstd = 32 * calc::StandardRatio(cert, t);
    ASSERT_EQ(BathDeviation(cert, Rstd, t), 0.0) << "t=" << t;
    for (double R0 : {10.0, 100.0, 1000.0}) {
      const double Ri = calc::PtResistance(R0, t) * 1.0003;
      EXPECT_EQ(CorrectedResistance(cert, Rstd, t, Ri, R0), Ri) << "t=" << t << " R0=" << R0;
      EXPECT_NEAR(PointDeviation(cert, Rstd, t, Ri, R0),
                  (Ri - calc::PtResistance(R0, t)) / calc::PtSlope(R0, t), 1e-12)
          << "t=" << t << " R0=" << R0;
    }
  }
}

TEST(PointEvaluation, NominalThermometerInAnOffsetBathHasNoDeviation) {
  // A thermometer exactly on the nominal characteristic, read in a bath dt away from t: its reading
  // moved back along the nominal slope is the nominal resistance at t, up to the curvature.
  const StandardCertificate& cert = calc::BuiltInCertificate(1);
  for (double t : {0.0, 100.0, 120.0}) {
    for (double dt : {-0.1, -0.01, 0.003, 0.1}) {
      const double Rstd = StandardReading(cert, t, dt);
      for (double R0 : {10.0, 100.0, 1000.0}) {
        const double Ri = calc::PtResistance(R0, t + dt);
        const double corrected = CorrectedResistance(cert, Rstd, t, Ri, R0);
        EXPECT_NEAR(corrected, calc::PtResistance(R0, t), 1e-5 * calc::PtSlope(R0, t))
            << "t=" << t << " dt=" << dt << " R0=" << R0;
        EXPECT_NEAR(PointDeviation(cert, Rstd, t, Ri, R0), 0, 1e-5)
            << "t=" << t << " dt=" << dt << " R0=" << R0;
      }
    }
  }
}

TEST(PointEvaluation, TableOneDeviationUsesTheReadingItself) {
  // The indicated temperature of Ri, less t + correction; no certificate is involved.
  EXPECT_NEAR(TableOneDeviation(138.5055, 0, 100, 100), 0, 1e-9);
  EXPECT_NEAR(TableOneDeviation(138.5055, 0.25, 100, 100), -0.25, 1e-9);
  EXPECT_NEAR(TableOneDeviation(60.25584, 0, -100, 100), 0, 1e-9);
  EXPECT_NEAR(TableOneDeviation(1460.68, -4.8, 120, 1000), 4.8, 1e-9);
  EXPECT_EQ(TableOneDeviation(100, 0, 0, 100), 0.0);
}

TEST(PointEvaluation, ZeroR0Faults) {
  const StandardCertificate& cert = calc::BuiltInCertificate(0);
  const double Rstd = cert.Rtp;
  // The slope of a zero R0 is 0: (Ri - 0) / 0.
  try {
    (void)PointDeviation(cert, Rstd, 0, 100.0011, 0);
    ADD_FAILURE() << "no fault";
  } catch (const calc::ZeroDivideError& e) {
    EXPECT_STREQ(e.what(), "Floating point division by zero");
  }
  EXPECT_THROW(PointDeviation(cert, Rstd, 0, 0, 0), calc::InvalidOpError);
  EXPECT_THROW(TableOneDeviation(100.0011, 0, 0, 0), calc::ZeroDivideError);
  // The corrected resistance itself divides by nothing that depends on R0.
  EXPECT_EQ(CorrectedResistance(cert, Rstd, 0, 100.0011, 0), 100.0011);
}

TEST(PointEvaluation, BathDeviationFaultsComeThrough) {
  const StandardCertificate zero{0, 0, 0, 0};
  EXPECT_THROW(CorrectedResistance(zero, 25.9, 0, 100, 100), calc::ZeroDivideError);
  EXPECT_THROW(PointDeviation(zero, 25.9, 100, 138.5, 100), calc::ZeroDivideError);
}

}  // namespace
