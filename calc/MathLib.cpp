#include "MathLib.h"

#include <cfloat>
#include <cmath>
#include <utility>

namespace calc {
namespace {

MathErrorSink& sinkSlot() {
  static MathErrorSink sink;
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

Extended Power(Extended x, Extended y) {
  const double xd = ToDouble(x);
  const double yd = ToDouble(y);
  if (xd < 0.0 && std::isfinite(yd) && std::trunc(yd) != yd) {
    report("pow", "DOMAIN");
    return Extended(std::nan(""));
  }
  return Extended(std::pow(xd, yd));
}

Extended Ln(Extended x) {
  const double xd = ToDouble(x);
  if (xd < 0.0) {
    report("log", "DOMAIN");
    return Extended(std::nan(""));
  }
  if (xd == 0.0) {
    report("log", "SING");
    return Extended(-HUGE_VAL);
  }
  return Extended(std::log(xd));
}

Extended Exp(Extended x) {
  const double xd = ToDouble(x);
  if (std::isnan(xd)) return Extended(xd);
  const double r = std::exp(xd);
  if (std::isinf(r)) {
    report("exp", "OVERFLOW");
    return Extended(HUGE_VAL);
  }
  if (r < DBL_MIN) return Extended(0.0L);
  return Extended(r);
}

}  // namespace calc
