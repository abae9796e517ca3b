// Extended-precision arithmetic (64-bit significand, round to nearest) with the floating-point
// faults checked on every operation, so a fault ends the calculation at the very operation that
// caused it, whatever the compiler does with the order of instructions:
//   - a finite non-zero number divided by zero           -> ZeroDivideError
//   - 0/0, inf-inf, 0*inf, inf/inf, a comparison with NaN -> InvalidOpError
//   - a finite result beyond the range of its destination -> OverflowError
// Arithmetic on a not-a-number passes silently and gives a not-a-number; underflow and
// inexact results pass silently.
#pragma once

#include <cfloat>
#include <cmath>
#include <limits>

#include "calc/Fault.h"

// Every result of this program relies on x87 extended precision: a 64-bit significand and the
// exponent range of 80-bit reals. Where the compiler's long double is anything else (a double on
// MSVC, a 113-bit quad elsewhere) the last digits of the results would differ, so such a build stops
// here instead of producing a program that computes wrongly.
static_assert(std::numeric_limits<long double>::digits == 64 && LDBL_MAX_EXP == 16384,
              "Vestrel needs a long double with a 64-bit significand (x87 extended precision); "
              "this compiler's long double is different, and the results' last digits would be wrong");

namespace calc {

class Extended {
 public:
  constexpr Extended() = default;
  // Implicit on purpose: doubles and integer constants enter formulas as they do in the maths.
  constexpr Extended(long double v) : v_(v) {}  // NOLINT(google-explicit-constructor)

  constexpr long double value() const { return v_; }
  bool isNan() const { return std::isnan(v_); }

  friend Extended operator+(Extended a, Extended b) { return checked(a.v_ + b.v_, a, b); }
  friend Extended operator-(Extended a, Extended b) { return checked(a.v_ - b.v_, a, b); }
  friend Extended operator*(Extended a, Extended b) { return checked(a.v_ * b.v_, a, b); }
  friend Extended operator/(Extended a, Extended b) {
    if (std::isnan(a.v_) || std::isnan(b.v_)) return Extended(a.v_ / b.v_);
    if (b.v_ == 0.0L) {
      if (a.v_ == 0.0L) throw InvalidOpError();
      if (std::isfinite(a.v_)) throw ZeroDivideError();
      return Extended(a.v_ / b.v_);  // inf / 0 is an exact infinity, no fault
    }
    return checked(a.v_ / b.v_, a, b);
  }
  friend Extended operator-(Extended a) { return Extended(-a.v_); }

  Extended& operator+=(Extended b) { return *this = *this + b; }
  Extended& operator-=(Extended b) { return *this = *this - b; }
  Extended& operator*=(Extended b) { return *this = *this * b; }
  Extended& operator/=(Extended b) { return *this = *this / b; }

  // Every comparison in which a not-a-number takes part is an invalid operation.
  friend bool operator<(Extended a, Extended b) { return ordered(a, b), a.v_ < b.v_; }
  friend bool operator>(Extended a, Extended b) { return ordered(a, b), a.v_ > b.v_; }
  friend bool operator<=(Extended a, Extended b) { return ordered(a, b), a.v_ <= b.v_; }
  friend bool operator>=(Extended a, Extended b) { return ordered(a, b), a.v_ >= b.v_; }
  friend bool operator==(Extended a, Extended b) { return ordered(a, b), a.v_ == b.v_; }
  friend bool operator!=(Extended a, Extended b) { return ordered(a, b), a.v_ != b.v_; }

 private:
  static Extended checked(long double r, Extended a, Extended b) {
    if (std::isnan(r)) {
      if (!std::isnan(a.v_) && !std::isnan(b.v_)) throw InvalidOpError();
    } else if (std::isinf(r) && std::isfinite(a.v_) && std::isfinite(b.v_)) {
      throw OverflowError();
    }
    return Extended(r);
  }
  static void ordered(Extended a, Extended b) {
    if (std::isnan(a.v_) || std::isnan(b.v_)) throw InvalidOpError();
  }

  long double v_ = 0.0L;
};

inline Extended Abs(Extended x) { return Extended(std::fabs(x.value())); }

// x raised to a whole power by repeated multiplication (every step checked), x^0 = 1.
inline Extended IntPower(Extended x, int n) {
  Extended r = 1.0L;
  for (int i = 0; i < n; ++i) r *= x;
  return r;
}

// Stores an extended value as a double: a finite value beyond the double range overflows;
// a value below the smallest double becomes a denormal or zero silently.
inline double ToDouble(Extended x) {
  const long double v = x.value();
  const double d = static_cast<double>(v);
  if (std::isinf(d) && std::isfinite(v)) throw OverflowError();
  return d;
}

}  // namespace calc
