// The standard platinum resistance thermometer, calibrated on ITS-90: the reference function, the
// standard's resistance ratio from its certificate, its slope, and the bath deviation that one
// reading of the standard gives.
//
// All functions are pure; they test no ranges and raise the floating-point faults of calc::Extended
// at the operation that causes them. The logarithm, exponential and square root go through the maths
// library (calc/MathLib.h), which reports a bad argument and goes on with a substitute value.
#pragma once

namespace calc {

// Calibration certificate of a standard thermometer.
//   a8, b8: coefficients of the ITS-90 deviation function W - Wr = a8 (W - 1) + b8 (W - 1)²
//   Rtp:    resistance at the triple point of water, ohms
//   W100:   resistance ratio R(100 °C) / Rtp
struct StandardCertificate {
  double a8, b8, Rtp, W100;
};

// Number of built-in certificates.
constexpr int kBuiltInCount = 2;

// The built-in certificate at its place in the window's list of standards:
//   0: serial number "7056", 1: serial number "900511".
// index must be 0 or 1 (0 <= index < kBuiltInCount); any other index is not allowed and its result
// is undefined.
const StandardCertificate& BuiltInCertificate(int index);

// ITS-90 reference resistance ratio Wr(t), t in °C. For t > 0 the polynomial of the range above
// 0 °C, for t <= 0 (0 included) the logarithmic form of the range below 0 °C; neither range is
// checked. At or below -273.15 °C the logarithm reports its error (SING or DOMAIN) and the
// calculation goes on with its substitute value.
double ReferenceRatio(double t);

// Resistance ratio W(t) = R(t)/Rtp of the standard: the root of the deviation function, written as
// b8 W² + g W + c = 0, that lies in [0, 3.38] when the first root does, otherwise the second root.
// At exactly t = 100 the certificate's W100 is returned, after the roots have been computed.
// b8 = 0 is a division by zero.
double StandardRatio(const StandardCertificate& cert, double t);

// dW/dt per °C: (W(t + 1) - W(t - 1)) * 0.5, upper point first. Never evaluates W at t itself.
double StandardSlope(const StandardCertificate& cert, double t);

// How far the bath, in which the standard reads Rstd ohms, is above its nominal temperature t, in °C:
// (Rstd / Rtp - W(t)) / W'(t).
double BathDeviation(const StandardCertificate& cert, double Rstd, double t);

}  // namespace calc
