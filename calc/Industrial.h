// The industrial platinum resistance thermometer under test: its nominal characteristic after
// JJG229-2010 (the Callendar-Van Dusen equation), the inverse of it and its slope.
//
//   -200 °C <= t < 0 °C:  R = R0 * (1 + A*t + B*t^2 + C*(t - 100)*t^3)
//      0 °C <= t <= 850 °C: R = R0 * (1 + A*t + B*t^2)
//
// All three functions are pure; they test no ranges of their own and raise the floating-point
// faults of calc::Extended at the operation that causes them.
#pragma once

namespace calc {

// Coefficients of the characteristic.
inline constexpr double kPtA = 3.9083e-3;   // 1/°C, both sides of 0 °C
inline constexpr double kPtB = -5.775e-7;   // 1/°C², both sides of 0 °C
inline constexpr double kPtC = -4.183e-12;  // 1/°C⁴, below 0 °C only

// Nominal temperature coefficient alpha of the thermometers under test. Start value of the inverse
// below R0, and the reference for the deviation of a measured alpha.
inline constexpr double kNominalAlpha = 0.003851;  // 1/°C

// Range of the characteristic; both limits belong to it.
inline constexpr double kPtLowerLimit = -200.0;  // °C
inline constexpr double kPtUpperLimit = 850.0;   // °C

// What PtResistance returns outside the range. Callers receive it as an ordinary number.
inline constexpr double kPtOutOfRange = -1000.0;

// Fixed number of Newton steps of the inverse for R <= R0 (no convergence test).
inline constexpr int kPtNewtonSteps = 5;

// Resistance in ohms at temperature t (°C) of a thermometer of nominal resistance R0 (ohms).
// kPtOutOfRange when t < -200 or t > 850.
double PtResistance(double R0, double t);

// Temperature in °C at which a thermometer of nominal resistance R0 has resistance R.
// R > R0: the quadratic solved in closed form; beyond R/R0 = 1 - A²/(4B) = 7.6125 there is no real
// solution, the maths library reports "pow: DOMAIN error" and the result is not-a-number.
// R <= R0: exactly five Newton steps on the quartic, starting from the linear estimate with
// kNominalAlpha; no range test, so a resistance below that of -200 °C gives the quartic's root there.
// R0 = 0 is a division by zero.
double PtTemperature(double R0, double R);

// dR/dt in ohms per °C: the central difference (R(t + 1) - R(t - 1)) / 2. Within 1 °C of either
// limit one point is out of range and kPtOutOfRange enters the difference.
double PtSlope(double R0, double t);

}  // namespace calc
