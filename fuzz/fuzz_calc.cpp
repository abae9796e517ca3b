// The thermometry calculations on arbitrary numbers. From the input: seven doubles (each from a
// table of interesting values, a raw bit pattern, a value within +-1000, or a realistic reading
// with a small offset), a certificate (either built-in one, a built-in one with another Rtp, four
// arbitrary numbers, or the all-zero record) and a class text (one of a small set or arbitrary
// bytes). Every calculation is called with them. Properties:
//   - each call returns, or throws exactly calc::ZeroDivideError, InvalidOpError or OverflowError
//     with that fault's message; anything else escaping is a finding;
//   - the maths library reports only "pow: DOMAIN error", "log: DOMAIN error", "log: SING error"
//     and "exp: OVERFLOW error";
//   - a not-a-number or an infinity comes out only when one went in or the maths library reported
//     a substitute value: faults never pass silently;
//   - Table5Verdict gives one of the two verdict words, by |Rcorr - PtResistance(R0, t)| >=
//     Table5Tolerance(class, t, R0) (equal fails); ValidRangeText gives the class's text or "";
//   - an unrecognised class gives 0 for every tolerance and bound and always fails Table 5;
//   - PtResistance is -1000 outside -200 .. 850 and faults on a not-a-number; PtTemperature(R0, R0)
//     is exactly 0; StandardRatio at exactly 100 is the certificate's W100.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <typeinfo>

#include "calc/Fault.h"
#include "fuzz/FuzzCheck.h"
#include "calc/Industrial.h"
#include "calc/MathLib.h"
#include "calc/PointEvaluation.h"
#include "calc/Standard.h"
#include "calc/Tolerances.h"

namespace {

using fuzzcheck::Check;
using fuzzcheck::Fail;
using fuzzcheck::Shown;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

constexpr double kInteresting[] = {
    0.0, -0.0, 1.0, -1.0, 0.01, -0.01, 0.5, 10, 25, 50, 100, 500, 1000, 120, 99, 101, 98, 102,
    -200, 850, -199, 849, -200.0001, 850.0001, -273.15, -273.16, -274.15, -272.15, 25.9476, 25.2826,
    1.39267, 1.39268, 138.5055, 146.068, 60.25584, 18.52008, 761.25, 761.26, 7.6125, 3.38,
    -2.413e-4, -2.8e-5, -2.161e-4, -5.63e-5, 2.8e-5, 1e-300, -1e-300, 1e300, -1e300, 709.79,
    -708.4, 1.7976931348623157e308, -1.7976931348623157e308, 2.2250738585072014e-308,
    4.9406564584124654e-324, kInf, -kInf, kNan,
};
constexpr double kRealistic[] = {0, 100, 120, 10, 25, 50, 500, 1000, 25.9476, 36.13, 138.5, 146.07};

constexpr const char* kClassTexts[] = {"AA", "A", "B", "C", "a", "AA ", "", "b", "AAA", " A"};
constexpr const char* kRangeTexts[] = {
    "绕线元件-50～250,膜式元件0～150",   "绕线元件-100～450,膜式元件-30～300",
    "绕线元件-196～600,膜式元件-50～500", "绕线元件-196～600,膜式元件-50～600"};

int g_reports = 0;

void MathSink(const std::string& text) {
  Check(text == "pow: DOMAIN error" || text == "log: DOMAIN error" || text == "log: SING error" ||
            text == "exp: OVERFLOW error",
        "the maths library reported '" + Shown(text) + "'");
  ++g_reports;
}

double ConsumeDouble(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return in.PickValueInArray(kInteresting);
    case 1: {
      const auto bits = in.ConsumeIntegral<std::uint64_t>();
      double x = 0;
      std::memcpy(&x, &bits, sizeof x);
      return x;
    }
    case 2:
      return in.ConsumeFloatingPointInRange<double>(-1000, 1000);
    default:
      return in.PickValueInArray(kRealistic) + in.ConsumeFloatingPointInRange<double>(-0.5, 0.5);
  }
}

std::string Text(double x) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", x);
  return buf;
}

bool AllFinite(std::initializer_list<double> values) {
  for (const double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

enum class Outcome { Returned, ZeroDivide, InvalidOp, Overflow };

// Runs one calculation; a fault must be one of the three, exactly, with its own message.
template <class F>
Outcome Run(const std::string& where, F&& call) {
  g_reports = 0;
  try {
    call();
    return Outcome::Returned;
  } catch (const calc::FloatError& e) {
    const std::string message = e.what();
    if (typeid(e) == typeid(calc::ZeroDivideError)) {
      Check(message == "Floating point division by zero", where + ": division by zero says '" + message + "'");
      return Outcome::ZeroDivide;
    }
    if (typeid(e) == typeid(calc::InvalidOpError)) {
      Check(message == "Invalid floating point operation", where + ": invalid operation says '" + message + "'");
      return Outcome::InvalidOp;
    }
    if (typeid(e) == typeid(calc::OverflowError)) {
      Check(message == "Floating point overflow", where + ": overflow says '" + message + "'");
      return Outcome::Overflow;
    }
    Fail(where + ": threw a floating-point error of another type: " + typeid(e).name() + " '" + message + "'");
  } catch (const std::exception& e) {
    Fail(where + ": threw " + typeid(e).name() + " '" + Shown(e.what()) + "'");
  } catch (...) {
    Fail(where + ": threw something that is not a std::exception");
  }
}

// A result that is not finite must come from an input that is not, or from a reported substitute.
void CheckFinite(const std::string& where, double result, std::initializer_list<double> inputs) {
  if (AllFinite(inputs) && g_reports == 0) {
    Check(std::isfinite(result), where + " = " + Text(result) +
                                     " from finite inputs without a maths library report");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  calc::SetMathErrorSink(MathSink);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const double R0 = ConsumeDouble(in);
  const double t = ConsumeDouble(in);
  const double Ri = ConsumeDouble(in);
  const double Rstd = ConsumeDouble(in);
  const double correction = ConsumeDouble(in);
  const double x = ConsumeDouble(in);
  const double Rcorr = ConsumeDouble(in);

  calc::StandardCertificate cert{};
  switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
    case 1:
      cert = calc::BuiltInCertificate(in.ConsumeIntegralInRange<int>(0, calc::kBuiltInCount - 1));
      break;
    case 2:
      cert = calc::BuiltInCertificate(in.ConsumeIntegralInRange<int>(0, calc::kBuiltInCount - 1));
      cert.Rtp = ConsumeDouble(in);
      break;
    case 3:
      cert.a8 = ConsumeDouble(in);
      cert.b8 = ConsumeDouble(in);
      cert.Rtp = ConsumeDouble(in);
      cert.W100 = ConsumeDouble(in);
      break;
    default:
      break;  // the all-zero record of a window that has loaded no standard yet
  }

  const std::string cls = in.ConsumeBool() ? std::string(in.PickValueInArray(kClassTexts))
                                           : in.ConsumeRandomLengthString(12);
  int row = -1;
  for (int i = 0; i < 4; ++i) {
    if (cls == kClassTexts[i]) row = i;
  }
  const bool known = row >= 0;

  const std::string certText = "{" + Text(cert.a8) + ", " + Text(cert.b8) + ", " + Text(cert.Rtp) +
                               ", " + Text(cert.W100) + "}";
  const std::string clsText = "\"" + Shown(cls) + "\"";

  // Industrial thermometer.
  {
    double r = 0;
    const std::string where = "PtResistance(" + Text(R0) + ", " + Text(t) + ")";
    const Outcome o = Run(where, [&] { r = calc::PtResistance(R0, t); });
    if (std::isnan(t)) Check(o == Outcome::InvalidOp, where + ": a not-a-number temperature did not fault");
    if (o == Outcome::Returned) {
      CheckFinite(where, r, {R0, t});
      if (std::isfinite(t) && (t < -200 || t > 850)) Check(r == -1000, where + " = " + Text(r) + " out of range");
    }
  }
  {
    double r = 0;
    const std::string where = "PtTemperature(" + Text(R0) + ", " + Text(Ri) + ")";
    if (Run(where, [&] { r = calc::PtTemperature(R0, Ri); }) == Outcome::Returned) {
      CheckFinite(where, r, {R0, Ri});
    }
    const std::string same = "PtTemperature(" + Text(R0) + ", " + Text(R0) + ")";
    const Outcome o = Run(same, [&] { r = calc::PtTemperature(R0, R0); });
    if (std::isfinite(R0) && R0 != 0) {
      Check(o == Outcome::Returned && r == 0, same + " is not exactly 0");
    }
  }
  {
    double r = 0;
    const std::string where = "PtSlope(" + Text(R0) + ", " + Text(t) + ")";
    if (Run(where, [&] { r = calc::PtSlope(R0, t); }) == Outcome::Returned) CheckFinite(where, r, {R0, t});
  }

  // Standard thermometer.
  {
    double r = 0;
    const std::string where = "ReferenceRatio(" + Text(t) + ")";
    if (Run(where, [&] { r = calc::ReferenceRatio(t); }) == Outcome::Returned) CheckFinite(where, r, {t});
  }
  for (const double at : {t, 100.0}) {
    double r = 0;
    const std::string where = "StandardRatio(" + certText + ", " + Text(at) + ")";
    if (Run(where, [&] { r = calc::StandardRatio(cert, at); }) == Outcome::Returned) {
      CheckFinite(where, r, {cert.a8, cert.b8, cert.W100, at});
      if (at == 100) Check(std::memcmp(&r, &cert.W100, sizeof r) == 0, where + " = " + Text(r) + " is not W100");
    }
  }
  {
    double r = 0;
    const std::string where = "StandardSlope(" + certText + ", " + Text(t) + ")";
    if (Run(where, [&] { r = calc::StandardSlope(cert, t); }) == Outcome::Returned) {
      CheckFinite(where, r, {cert.a8, cert.b8, cert.W100, t});
    }
  }
  {
    double r = 0;
    const std::string where = "BathDeviation(" + certText + ", " + Text(Rstd) + ", " + Text(t) + ")";
    if (Run(where, [&] { r = calc::BathDeviation(cert, Rstd, t); }) == Outcome::Returned) {
      CheckFinite(where, r, {cert.a8, cert.b8, cert.Rtp, cert.W100, Rstd, t});
    }
  }

  // Point evaluation.
  const std::string pointArgs =
      certText + ", " + Text(Rstd) + ", " + Text(t) + ", " + Text(Ri) + ", " + Text(R0) + ")";
  {
    double r = 0;
    const std::string where = "CorrectedResistance(" + pointArgs;
    if (Run(where, [&] { r = calc::CorrectedResistance(cert, Rstd, t, Ri, R0); }) == Outcome::Returned) {
      CheckFinite(where, r, {cert.a8, cert.b8, cert.Rtp, cert.W100, Rstd, t, Ri, R0});
    }
  }
  {
    double r = 0;
    const std::string where = "PointDeviation(" + pointArgs;
    if (Run(where, [&] { r = calc::PointDeviation(cert, Rstd, t, Ri, R0); }) == Outcome::Returned) {
      CheckFinite(where, r, {cert.a8, cert.b8, cert.Rtp, cert.W100, Rstd, t, Ri, R0});
    }
  }
  {
    double r = 0;
    const std::string where = "TableOneDeviation(" + Text(Ri) + ", " + Text(correction) + ", " + Text(t) +
                              ", " + Text(R0) + ")";
    if (Run(where, [&] { r = calc::TableOneDeviation(Ri, correction, t, R0); }) == Outcome::Returned) {
      CheckFinite(where, r, {Ri, correction, t, R0});
    }
  }

  // Tolerances and verdicts.
  double tolerance = 0;
  const std::string toleranceCall = "Table5Tolerance(" + clsText + ", " + Text(t) + ", " + Text(R0) + ")";
  const bool haveTolerance =
      Run(toleranceCall, [&] { tolerance = calc::Table5Tolerance(cls, t, R0); }) == Outcome::Returned;
  if (haveTolerance) {
    CheckFinite(toleranceCall, tolerance, {t, R0});
    if (!known && std::isfinite(R0)) Check(tolerance == 0, toleranceCall + " = " + Text(tolerance) + ", not 0");
  }
  {
    double nominal = 0;
    const bool haveNominal =
        Run("PtResistance", [&] { nominal = calc::PtResistance(R0, t); }) == Outcome::Returned;
    std::string verdict;
    const std::string where = "Table5Verdict(" + clsText + ", " + Text(t) + ", " + Text(R0) + ", " + Text(Rcorr) + ")";
    if (Run(where, [&] { verdict = calc::Table5Verdict(cls, t, R0, Rcorr); }) == Outcome::Returned) {
      Check(verdict == calc::kPass || verdict == calc::kFail, where + " = '" + Shown(verdict) + "'");
      if (!known) Check(verdict == calc::kFail, where + " passed an unrecognised class");
      Check(haveNominal && haveTolerance, where + " returned where its parts fault");
      const long double deviation = std::fabs(static_cast<long double>(Rcorr) - nominal);
      const bool fails = deviation >= static_cast<long double>(tolerance);
      Check(verdict == (fails ? calc::kFail : calc::kPass),
            where + " = '" + verdict + "', but the deviation " + Text(static_cast<double>(deviation)) +
                " against the tolerance " + Text(tolerance) + " says otherwise");
    }
  }
  {
    double r = 0;
    const std::string where = "Table1Tolerance(" + clsText + ", " + Text(Ri) + ", " + Text(R0) + ")";
    if (Run(where, [&] { r = calc::Table1Tolerance(cls, Ri, R0); }) == Outcome::Returned) {
      CheckFinite(where, r, {Ri, R0});
      if (!known) Check(r == 0, where + " = " + Text(r) + ", not 0");
    }
  }
  {
    double high = 0;
    double low = 0;
    const std::string where = "AlphaToleranceMax/Min(" + clsText + ", " + Text(x) + ")";
    if (Run(where, [&] { high = calc::AlphaToleranceMax(cls, x); }) == Outcome::Returned) {
      CheckFinite(where, high, {x});
      if (!known) Check(high == 0, where + ": upper bound " + Text(high) + ", not 0");
    }
    if (Run(where, [&] { low = calc::AlphaToleranceMin(cls, x); }) == Outcome::Returned) {
      CheckFinite(where, low, {x});
      if (!known) Check(low == 0, where + ": lower bound " + Text(low) + ", not 0");
    }
  }
  {
    std::string range;
    const std::string where = "ValidRangeText(" + clsText + ")";
    if (Run(where, [&] { range = calc::ValidRangeText(cls); }) == Outcome::Returned) {
      Check(range == (known ? kRangeTexts[row] : ""), where + " = '" + Shown(range) + "'");
    } else {
      Fail(where + " faulted");
    }
  }
  return 0;
}
