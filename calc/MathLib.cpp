#include "calc/MathLib.h"

#include <cfloat>
#include <cmath>
#include <utility>

namespace calc {
namespace {

// One sink per thread: the window's thread shows a box, each worker of a batch records its own row's
// reports.
MathErrorSink& sinkSlot() {
  thread_local MathErrorSink sink;
  return sink;
}

void report(const char* function, const char* kind) {
  const MathErrorSink& sink = sinkSlot();
  if (sink) sink(std::string(function) + ": " + kind + " error");
}

}  // namespace

MathErrorSink SetMathErrorSink(MathErrorSink sink) {
  return std::exchange(sinkSlot(), std::move(sink));
}

// The functions work on the full extended values and give extended results, as the floating-point
// unit computes them; only their error limits are those of the double-precision library.

Extended Power(Extended x, Extended y) {
  const long double base = x.value();
  const long double exponent = y.value();
  if (base < 0.0L && std::isfinite(exponent) && std::trunc(exponent) != exponent) {
    report("pow", "DOMAIN");
    return Extended(std::nanl(""));
  }
  return Extended(std::pow(base, exponent));
}

Extended Ln(Extended x) {
  const long double v = x.value();
  if (v < 0.0L) {
    report("log", "DOMAIN");
    return Extended(std::nanl(""));
  }
  if (v == 0.0L) {
    report("log", "SING");
    return Extended(-HUGE_VALL);
  }
  return Extended(std::log(v));
}

Extended Exp(Extended x) {
  const long double v = x.value();
  if (std::isnan(v)) return x;
  const long double r = std::exp(v);
  if (r > DBL_MAX) {
    report("exp", "OVERFLOW");
    return Extended(HUGE_VALL);
  }
  if (r < DBL_MIN) return Extended(0.0L);
  return Extended(r);
}

}  // namespace calc
