#include "calc/Industrial.h"

#include "calc/Extended.h"
#include "calc/MathLib.h"

namespace calc {
namespace {

// The characteristic's coefficients as they enter the extended-precision formulas.
constexpr Extended A = kPtA;
constexpr Extended B = kPtB;
constexpr Extended C = kPtC;

}  // namespace

double PtResistance(double R0, double t) {
  const Extended r0 = R0;
  const Extended x = t;

  if (x >= kPtLowerLimit && x < 0) {
    const Extended ratio = Extended(1) + A * x + B * IntPower(x, 2) + C * (x - 100) * IntPower(x, 3);
    return ToDouble(r0 * ratio);
  }
  if (x >= 0 && x <= kPtUpperLimit) {
    const Extended ratio = Extended(1) + A * x + B * IntPower(x, 2);
    return ToDouble(r0 * ratio);
  }
  return kPtOutOfRange;
}

double PtTemperature(double R0, double R) {
  const Extended r0 = R0;
  const Extended r = R;

  // The choice of method depends on the resistance alone, not on any temperature.
  if (r > r0) {
    // Root of R/R0 = 1 + A*t + B*t^2 that rises with R (B is negative).
    const Extended discriminant = A * A - Extended(4) * B * (Extended(1) - r / r0);
    const Extended root = Power(discriminant, 0.5);
    return ToDouble((root - A) / (Extended(2) * B));
  }

  // Below R0: the full equation divided by C,
  //   f(t)  = t^4 - 100 t^3 + (B/C) t^2 + (A/C) t + q/C,   q = 1 - R/R0
  //   f'(t) = 4 t^3 - 300 t^2 + (2B/C) t + A/C
  const Extended q = Extended(1) - r / r0;
  const Extended bc = B / C;
  const Extended ac = A / C;
  const Extended b2c = Extended(2) * B / C;
  const Extended qc = q / C;

  Extended x = (r - r0) / r0 / kNominalAlpha;
  for (int step = 0; step < kPtNewtonSteps; ++step) {
    const Extended f =
        IntPower(x, 4) - Extended(100) * IntPower(x, 3) + bc * IntPower(x, 2) + ac * x + qc;
    const Extended df = Extended(4) * IntPower(x, 3) - Extended(300) * IntPower(x, 2) + b2c * x + ac;
    x = x - f / df;
  }
  return ToDouble(x);
}

double PtSlope(double R0, double t) {
  const Extended x = t;
  // Upper point first.
  const double upper = PtResistance(R0, ToDouble(x + 1));
  const double lower = PtResistance(R0, ToDouble(x - 1));
  return ToDouble((Extended(upper) - lower) / 2);
}

}  // namespace calc
