// The standard thermometer: ITS-90 reference function, ratio from the certificate, slope and bath
// deviation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "calc/Fault.h"
#include "calc/Standard.h"
#include "tests/calc/MathErrorRecorder.h"
#include "tests/support/ReferenceTable.h"

namespace {

using calc::BathDeviation;
using calc::BuiltInCertificate;
using calc::ReferenceRatio;
using calc::StandardCertificate;
using calc::StandardRatio;
using calc::StandardSlope;

const StandardCertificate& Cert7056() { return BuiltInCertificate(0); }
const StandardCertificate& Cert900511() { return BuiltInCertificate(1); }

TEST(BuiltInCertificate, TheTwoStandards) {
  static_assert(calc::kBuiltInCount == 2, "two standards in the list");
  const StandardCertificate& a = Cert7056();
  EXPECT_EQ(a.a8, -2.413E-4);
  EXPECT_EQ(a.b8, -2.8E-5);
  EXPECT_EQ(a.Rtp, 25.9476);
  EXPECT_EQ(a.W100, 1.39267);
  const StandardCertificate& b = Cert900511();
  EXPECT_EQ(b.a8, -2.161E-4);
  EXPECT_EQ(b.b8, -5.63E-5);
  EXPECT_EQ(b.Rtp, 25.2826);
  EXPECT_EQ(b.W100, 1.39268);
  // The same record every time.
  EXPECT_EQ(&BuiltInCertificate(1), &b);
}

TEST(ReferenceRatio, PublishedFixedPointsToEightDecimals) {
  // Wr at the defining fixed points as printed in the ITS-90 text (its90_fixed_points.csv under
  // tests/calc/data, its source named there), to eight decimals: within half a unit of the last
  // one. From the e-H2 to the Hg triple point the logarithmic form below 0 °C answers, from the
  // triple point of water (0.01 °C) to the Ag freezing point the polynomial above 0 °C.
  const ReferenceTable table(VESTREL_CALC_DATA_DIR, "its90_fixed_points.csv");
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_NEAR(ReferenceRatio(table.number(i, "t90_degC")), table.number(i, "Wr"), 5e-9)
        << table.where(i) << ": " << table.text(i, "point");
  }
}

TEST(ReferenceRatio, ZeroAndHundredDegreesToEightDecimals) {
  EXPECT_NEAR(ReferenceRatio(0), 0.99996010, 5e-9) << "0 °C (logarithmic form)";
  EXPECT_NEAR(ReferenceRatio(100), 1.39277281, 5e-9) << "100 °C";
}

TEST(ReferenceRatio, BranchSplitsAtZero) {
  // t = 0 takes the logarithmic form (0.99996010, not 1); any t above 0 the polynomial, which at
  // 481 °C is C0 alone.
  EXPECT_LT(ReferenceRatio(0), 0.9999602);
  EXPECT_NEAR(ReferenceRatio(1e-12), 1 - 0.01 * 0.003986, 1e-6);
  EXPECT_EQ(ReferenceRatio(481), 2.78157254);
  // Neither branch checks the ITS-90 range: the polynomial goes on above 961.78 °C, and the
  // logarithmic form below -259.3467 °C.
  EXPECT_TRUE(std::isfinite(ReferenceRatio(1500)));
  EXPECT_GT(ReferenceRatio(1500), ReferenceRatio(961.78));
  EXPECT_TRUE(std::isfinite(ReferenceRatio(-270)));
}

using ReferenceRatioReports = MathErrorRecorder;

TEST_F(ReferenceRatioReports, AbsoluteZeroIsALogSingularityThenInfinityMinusInfinity) {
  // T = 0 K: the logarithm reports SING and gives -inf, so u = -inf; the even powers of u make the
  // sum -inf + inf at the u^4 term, an invalid operation.
  try {
    (void)ReferenceRatio(-273.15);
    ADD_FAILURE() << "no fault";
  } catch (const calc::InvalidOpError& e) {
    EXPECT_STREQ(e.what(), "Invalid floating point operation");
  }
  EXPECT_EQ(reports_, std::vector<std::string>{"log: SING error"});
}

TEST_F(ReferenceRatioReports, BelowAbsoluteZeroIsALogDomainErrorAndNaN) {
  // A negative T: the logarithm reports DOMAIN and gives NaN, which passes silently through the
  // sum and the exponential.
  for (double t : {-273.16, -300.0, -1e6}) {
    reports_.clear();
    double Wr = 0;
    EXPECT_NO_THROW(Wr = ReferenceRatio(t)) << "t=" << t;
    EXPECT_TRUE(std::isnan(Wr)) << "t=" << t;
    EXPECT_EQ(reports_, std::vector<std::string>{"log: DOMAIN error"}) << "t=" << t;
  }
}

TEST_F(ReferenceRatioReports, OrdinaryTemperaturesReportNothing) {
  for (double t : {-200.0, -38.8344, 0.0, 0.01, 100.0, 660.323}) (void)ReferenceRatio(t);
  EXPECT_TRUE(reports_.empty());
}

TEST(StandardRatio, W100ReplacesTheQuadraticAtExactly100) {
  struct Case {
    const StandardCertificate& cert;
    double W100;
    double justBelow;  // the quadratic's value just below 100 °C
  };
  const std::vector<Case> cases = {
      {Cert7056(), 1.39267, 1.3926737},
      {Cert900511(), 1.39268, 1.3926793},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StandardRatio(c.cert, 100), c.W100);
    EXPECT_NEAR(StandardRatio(c.cert, std::nextafter(100.0, 0.0)), c.justBelow, 5e-8);
    EXPECT_NEAR(StandardRatio(c.cert, std::nextafter(100.0, 200.0)), c.justBelow, 5e-8);
  }
  // W100 is returned whatever it is, as long as the roots could be computed.
  const StandardCertificate odd{-2.413E-4, -2.8E-5, 25.9476, 42.0};
  EXPECT_EQ(StandardRatio(odd, 100), 42.0);
  EXPECT_NEAR(StandardRatio(odd, 99.999), StandardRatio(Cert7056(), 99.999), 0);
}

TEST(StandardRatio, SolvesTheDeviationFunction) {
  // W - Wr = a8 (W - 1) + b8 (W - 1)² at every t but exactly 100, also below 0 °C.
  for (const StandardCertificate* cert : {&Cert7056(), &Cert900511()}) {
    for (double t : {-50.0, -1.0, 0.0, 0.01, 1.0, 99.0, 120.0, 231.928, 419.527}) {
      const double W = StandardRatio(*cert, t);
      const double Wr = ReferenceRatio(t);
      const double residual = W - Wr - cert->a8 * (W - 1) - cert->b8 * (W - 1) * (W - 1);
      // The second root loses about four digits to cancellation (-g - sqrt(D) is of the order of
      // b8); the extended square root keeps it well inside double precision.
      EXPECT_NEAR(residual, 0, 1e-14) << "t=" << t;
      // A negative b8 makes the first root negative, so the physical second root is taken.
      EXPECT_NEAR(W, Wr, 1e-3) << "t=" << t;
    }
  }
  // Triple point of water: W = 1 for every certificate.
  EXPECT_NEAR(StandardRatio(Cert7056(), 0.01), 1.0, 1e-8);
}

TEST(StandardRatio, FirstRootIsTakenWithinZeroTo338) {
  // With a positive b8 the first root is (1 + 2 b8 + sqrt(D)) / (2 b8). For b8 = 0.5, a8 = 0 it is
  // 2 + sqrt(3 - 2 Wr): 3.3446 at -100 °C (taken) and 3.486 at -150 °C (beyond 3.38, so the second
  // root 2 - sqrt(3 - 2 Wr) is taken).
  const StandardCertificate positive{0, 0.5, 1, 1};
  const double wrAt100 = ReferenceRatio(-100);
  const double wrAt150 = ReferenceRatio(-150);
  EXPECT_NEAR(StandardRatio(positive, -100), 2 + std::sqrt(3 - 2 * wrAt100), 1e-14);
  EXPECT_NEAR(StandardRatio(positive, -150), 2 - std::sqrt(3 - 2 * wrAt150), 1e-14);
  EXPECT_GT(StandardRatio(positive, -100), 3.3);
  EXPECT_LT(StandardRatio(positive, -150), 0.6);
}

TEST(StandardRatio, ZeroB8IsADivisionByZero) {
  const StandardCertificate zero{0, 0, 0, 0};
  const StandardCertificate onlyB8Zero{-2.413E-4, 0, 25.9476, 1.39267};
  for (double t : {0.0, 100.0, -50.0, 120.0}) {
    for (const StandardCertificate* cert : {&zero, &onlyB8Zero}) {
      try {
        (void)StandardRatio(*cert, t);
        ADD_FAILURE() << "no fault at t=" << t;
      } catch (const calc::ZeroDivideError& e) {
        EXPECT_STREQ(e.what(), "Floating point division by zero");
      }
    }
  }
}

using StandardRatioReports = MathErrorRecorder;

TEST_F(StandardRatioReports, NegativeDiscriminantIsADomainErrorThenAnInvalidComparison) {
  // D = (1 - a8)² + 4 b8 (1 - Wr): negative for b8 = 1 at 100 °C (Wr = 1.3928). Also at exactly
  // 100, where W100 would be returned had the roots been computed.
  const StandardCertificate huge{0, 1, 25, 1.39};
  for (double t : {100.0, 99.0, 200.0}) {
    reports_.clear();
    try {
      (void)StandardRatio(huge, t);
      ADD_FAILURE() << "no fault at t=" << t;
    } catch (const calc::InvalidOpError& e) {
      EXPECT_STREQ(e.what(), "Invalid floating point operation");
    }
    EXPECT_EQ(reports_, std::vector<std::string>{"pow: DOMAIN error"}) << "t=" << t;
  }
  // The same certificate below 0 °C has a positive discriminant and reports nothing.
  reports_.clear();
  EXPECT_NO_THROW((void)StandardRatio(huge, -10));
  EXPECT_TRUE(reports_.empty());
}

TEST(StandardSlope, ValuesAndTheUseOfW100) {
  // At 0 °C the polynomial at +1 °C meets the logarithmic form at -1 °C.
  EXPECT_NEAR(StandardSlope(Cert7056(), 0), 0.0039876, 5e-8);
  // At exactly 100 °C the slope never looks at W100 ...
  StandardCertificate other = Cert7056();
  other.W100 = 5;
  EXPECT_EQ(StandardSlope(other, 100), StandardSlope(Cert7056(), 100));
  EXPECT_EQ(StandardSlope(Cert7056(), 100),
            (StandardRatio(Cert7056(), 101) - StandardRatio(Cert7056(), 99)) * 0.5);
  // ... but at 99 °C and 101 °C one of its points is exactly 100.
  EXPECT_NE(StandardSlope(other, 99), StandardSlope(Cert7056(), 99));
  EXPECT_NE(StandardSlope(other, 101), StandardSlope(Cert7056(), 101));
  const double smooth99 =
      (StandardRatio(Cert7056(), std::nextafter(100.0, 0.0)) - StandardRatio(Cert7056(), 98)) * 0.5;
  EXPECT_NEAR(StandardSlope(Cert7056(), 99) - smooth99, (1.39267 - 1.3926737) * 0.5, 5e-8);
}

TEST(BathDeviation, ReadingsOfTheStandard) {
  for (const StandardCertificate* cert : {&Cert7056(), &Cert900511()}) {
    // A reading equal to Rtp in a nominal 0 °C bath: the bath is at the triple point, 0.01 °C up.
    EXPECT_NEAR(BathDeviation(*cert, cert->Rtp, 0), 0.0100, 5e-5);
    // The certificate's own ratio at 100 °C: no deviation.
    EXPECT_NEAR(BathDeviation(*cert, cert->Rtp * cert->W100, 100), 0, 1e-12);
    // A warmer bath gives a positive deviation, a colder one a negative.
    EXPECT_GT(BathDeviation(*cert, cert->Rtp * 1.48, 120), 0);
    EXPECT_LT(BathDeviation(*cert, cert->Rtp * 1.46, 120), 0);
  }
  // A reading made of the standard's own ratio and slope gives back the deviation.
  const StandardCertificate& cert = Cert7056();
  for (double t : {0.0, 120.0, 100.0}) {
    for (double dt : {-0.05, 0.02}) {
      const double Rstd = cert.Rtp * (StandardRatio(cert, t) + dt * StandardSlope(cert, t));
      EXPECT_NEAR(BathDeviation(cert, Rstd, t), dt, 1e-10) << "t=" << t << " dt=" << dt;
    }
  }
}

TEST(BathDeviation, Faults) {
  struct FaultCase {
    const char* name;
    StandardCertificate cert;
    double Rstd;
    const char* message;
  };
  const std::vector<FaultCase> cases = {
      // Before any standard is loaded: b8 = 0 fails in the ratio, before the division by Rtp.
      {"all-zero certificate", {0, 0, 0, 0}, 25.9, "Floating point division by zero"},
      {"all-zero certificate, zero reading", {0, 0, 0, 0}, 0, "Floating point division by zero"},
      {"Rtp = 0", {-2.413E-4, -2.8E-5, 0, 1.39267}, 25.9, "Floating point division by zero"},
      {"Rtp = 0 and Rstd = 0", {-2.413E-4, -2.8E-5, 0, 1.39267}, 0,
       "Invalid floating point operation"},
  };
  for (const FaultCase& c : cases) {
    try {
      (void)BathDeviation(c.cert, c.Rstd, 0);
      ADD_FAILURE() << c.name << ": no fault";
    } catch (const calc::FloatError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
  }
}

}  // namespace
