#include "calc/Standard.h"

#include "calc/Extended.h"
#include "calc/MathLib.h"

namespace calc {
namespace {

// ITS-90 reference function below 0 °C: ln Wr = A0 + sum Ai u^i, u = (ln(T/273.16 K) + 1.5) / 1.5.
constexpr int kItsACount = 13;
constexpr double kItsA[kItsACount] = {
    -2.13534729, 3.18324720, -1.80143597, 0.71727204,  0.50344027, -0.61899395, -0.05332322,
    0.28021362,  0.10715224, -0.29302865, 0.04459872, 0.11868632, -0.05248134,
};

// ITS-90 reference function above 0 °C: Wr = C0 + sum Ci x^i, x = (T/K - 754.15) / 481.
constexpr int kItsCCount = 10;
constexpr double kItsC[kItsCCount] = {
    2.78157254,  1.64650916, -0.13714390, -0.00649767, -0.00234444,
    0.00511868,  0.00187982, -0.00204472, -0.00046122, 0.00045724,
};

constexpr double kKelvinOffset = 273.15;    // K at 0 °C
constexpr double kTriplePointK = 273.16;    // K at the triple point of water
constexpr double kWUpperBound = 3.38;       // largest ratio accepted for the first root

// Certificates of the laboratory's two standards, in the order of the window's list.
constexpr StandardCertificate kBuiltIn[kBuiltInCount] = {
    {-2.413E-4, -2.8E-5, 25.9476, 1.39267},   // "7056"
    {-2.161E-4, -5.63E-5, 25.2826, 1.39268},  // "900511"
};

// c[0] + c[1] v + c[2] v² + ..., added in increasing order of the power, starting from the
// coefficient alone; every power is a plain integer power, so a negative v keeps its sign in the
// odd ones.
Extended PowerSeries(const double* c, int count, Extended v) {
  Extended sum = c[0];
  for (int i = 1; i < count; ++i) sum = sum + Extended(c[i]) * IntPower(v, i);
  return sum;
}

}  // namespace

const StandardCertificate& BuiltInCertificate(int index) { return kBuiltIn[index]; }

double ReferenceRatio(double t) {
  const Extended x = t;
  if (x > 0) {
    const Extended v = (x - 481) / 481;
    return ToDouble(PowerSeries(kItsC, kItsCCount, v));
  }
  const Extended T = x + kKelvinOffset;
  const Extended u = (Ln(T / kTriplePointK) + 1.5) / 1.5;
  const Extended s = PowerSeries(kItsA, kItsACount, u);
  return ToDouble(Exp(s));
}

double StandardRatio(const StandardCertificate& cert, double t) {
  const Extended a8 = cert.a8;
  const Extended b8 = cert.b8;

  const Extended wr = ReferenceRatio(t);
  const Extended g = a8 - Extended(2) * b8 - 1;
  const Extended c = b8 - a8 + wr;
  const Extended d = g * g - Extended(4) * b8 * c;
  const Extended root = Power(d, 0.5);

  Extended w = (-g + root) / (Extended(2) * b8);
  if (!(w >= 0 && w <= kWUpperBound)) w = (-g - root) / (Extended(2) * b8);

  // The certificate's own ratio at 100 °C replaces the computed one at exactly that point.
  if (Extended(t) == 100) return cert.W100;
  return ToDouble(w);
}

double StandardSlope(const StandardCertificate& cert, double t) {
  const Extended x = t;
  // Upper point first.
  const double upper = StandardRatio(cert, ToDouble(x + 1));
  const double lower = StandardRatio(cert, ToDouble(x - 1));
  return ToDouble((Extended(upper) - lower) * 0.5);
}

double BathDeviation(const StandardCertificate& cert, double Rstd, double t) {
  const Extended w = StandardRatio(cert, t);
  const Extended d = Extended(Rstd) / cert.Rtp - w;
  const Extended s = StandardSlope(cert, t);
  return ToDouble(d / s);
}

}  // namespace calc
