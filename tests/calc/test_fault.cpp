// The floating-point fault rules of calc::Extended and the maths library's error reports.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "calc/Extended.h"
#include "calc/Fault.h"
#include "tests/calc/MathErrorRecorder.h"
#include "calc/MathLib.h"

namespace {

using calc::Extended;

constexpr long double kInf = std::numeric_limits<long double>::infinity();
const long double kNan = std::numeric_limits<long double>::quiet_NaN();

enum class Outcome { kValue, kZeroDivide, kInvalidOp, kOverflow };

struct FaultCase {
  const char* name;
  std::function<long double()> operation;
  Outcome expected;
  const char* message;  // the text shown in the error box, for the faulting cases
};

// Runs the operation and names what happened; checks the message of a fault on the way.
Outcome RunCase(const FaultCase& c, long double* value) {
  try {
    *value = c.operation();
    return Outcome::kValue;
  } catch (const calc::ZeroDivideError& e) {
    EXPECT_STREQ(e.what(), c.message) << c.name;
    return Outcome::kZeroDivide;
  } catch (const calc::InvalidOpError& e) {
    EXPECT_STREQ(e.what(), c.message) << c.name;
    return Outcome::kInvalidOp;
  } catch (const calc::OverflowError& e) {
    EXPECT_STREQ(e.what(), c.message) << c.name;
    return Outcome::kOverflow;
  }
}

constexpr const char* kZeroDivideText = "Floating point division by zero";
constexpr const char* kInvalidOpText = "Invalid floating point operation";
constexpr const char* kOverflowText = "Floating point overflow";

TEST(ExtendedFaults, FaultingOperationsRaiseTheirError) {
  const std::vector<FaultCase> cases = {
      {"1/0", [] { return (Extended(1) / Extended(0)).value(); }, Outcome::kZeroDivide,
       kZeroDivideText},
      {"-1/0", [] { return (Extended(-1) / Extended(0)).value(); }, Outcome::kZeroDivide,
       kZeroDivideText},
      {"1e-4000/-0", [] { return (Extended(1e-4000L) / Extended(-0.0L)).value(); },
       Outcome::kZeroDivide, kZeroDivideText},
      {"0/0", [] { return (Extended(0) / Extended(0)).value(); }, Outcome::kInvalidOp,
       kInvalidOpText},
      {"inf-inf", [] { return (Extended(kInf) - Extended(kInf)).value(); }, Outcome::kInvalidOp,
       kInvalidOpText},
      {"-inf+inf", [] { return (Extended(-kInf) + Extended(kInf)).value(); }, Outcome::kInvalidOp,
       kInvalidOpText},
      {"0*inf", [] { return (Extended(0) * Extended(kInf)).value(); }, Outcome::kInvalidOp,
       kInvalidOpText},
      {"inf/inf", [] { return (Extended(kInf) / Extended(-kInf)).value(); }, Outcome::kInvalidOp,
       kInvalidOpText},
      {"LDBL_MAX*2", [] { return (Extended(LDBL_MAX) * Extended(2)).value(); },
       Outcome::kOverflow, kOverflowText},
      {"LDBL_MAX+LDBL_MAX", [] { return (Extended(LDBL_MAX) + Extended(LDBL_MAX)).value(); },
       Outcome::kOverflow, kOverflowText},
      {"LDBL_MAX/0.5", [] { return (Extended(LDBL_MAX) / Extended(0.5)).value(); },
       Outcome::kOverflow, kOverflowText},
      {"-LDBL_MAX-LDBL_MAX", [] { return (Extended(-LDBL_MAX) - Extended(LDBL_MAX)).value(); },
       Outcome::kOverflow, kOverflowText},
      {"ToDouble(DBL_MAX*2)",
       [] { return static_cast<long double>(calc::ToDouble(Extended(DBL_MAX) * Extended(2))); },
       Outcome::kOverflow, kOverflowText},
      {"ToDouble(-1e309)",
       [] { return static_cast<long double>(calc::ToDouble(Extended(-1e309L))); },
       Outcome::kOverflow, kOverflowText},
      {"NaN < 1", [] { return static_cast<long double>(Extended(kNan) < Extended(1)); },
       Outcome::kInvalidOp, kInvalidOpText},
      {"1 > NaN", [] { return static_cast<long double>(Extended(1) > Extended(kNan)); },
       Outcome::kInvalidOp, kInvalidOpText},
      {"NaN <= NaN", [] { return static_cast<long double>(Extended(kNan) <= Extended(kNan)); },
       Outcome::kInvalidOp, kInvalidOpText},
      {"NaN >= 0", [] { return static_cast<long double>(Extended(kNan) >= Extended(0)); },
       Outcome::kInvalidOp, kInvalidOpText},
      {"NaN == NaN", [] { return static_cast<long double>(Extended(kNan) == Extended(kNan)); },
       Outcome::kInvalidOp, kInvalidOpText},
      {"0 != NaN", [] { return static_cast<long double>(Extended(0) != Extended(kNan)); },
       Outcome::kInvalidOp, kInvalidOpText},
  };
  for (const FaultCase& c : cases) {
    long double value = 0;
    EXPECT_EQ(RunCase(c, &value), c.expected) << c.name;
  }
}

TEST(ExtendedFaults, SilentOperationsGiveTheirValue) {
  struct SilentCase {
    const char* name;
    std::function<long double()> operation;
    std::function<bool(long double)> check;
  };
  const std::vector<SilentCase> cases = {
      {"NaN+1", [] { return (Extended(kNan) + Extended(1)).value(); },
       [](long double v) { return std::isnan(v); }},
      {"NaN*0", [] { return (Extended(kNan) * Extended(0)).value(); },
       [](long double v) { return std::isnan(v); }},
      {"NaN/0", [] { return (Extended(kNan) / Extended(0)).value(); },
       [](long double v) { return std::isnan(v); }},
      {"0/NaN", [] { return (Extended(0) / Extended(kNan)).value(); },
       [](long double v) { return std::isnan(v); }},
      {"NaN-inf", [] { return (Extended(kNan) - Extended(kInf)).value(); },
       [](long double v) { return std::isnan(v); }},
      {"ToDouble(NaN)", [] { return static_cast<long double>(calc::ToDouble(Extended(kNan))); },
       [](long double v) { return std::isnan(v); }},
      // An infinity that comes in is carried on; only one made from finite operands overflows.
      {"inf+1", [] { return (Extended(kInf) + Extended(1)).value(); },
       [](long double v) { return v == kInf; }},
      {"inf*-2", [] { return (Extended(kInf) * Extended(-2)).value(); },
       [](long double v) { return v == -kInf; }},
      {"inf/0", [] { return (Extended(kInf) / Extended(0)).value(); },
       [](long double v) { return std::isinf(v); }},
      {"ToDouble(-inf)", [] { return static_cast<long double>(calc::ToDouble(Extended(-kInf))); },
       [](long double v) { return v == -kInf; }},
      // Beyond the double range but within extended: no fault until it is stored as a double.
      {"DBL_MAX*2", [] { return (Extended(DBL_MAX) * Extended(2)).value(); },
       [](long double v) { return v == 2.0L * DBL_MAX; }},
      // Underflow passes silently: to zero, or to a denormal double.
      {"ToDouble(DBL_MIN*DBL_MIN)",
       [] { return static_cast<long double>(calc::ToDouble(Extended(DBL_MIN) * Extended(DBL_MIN))); },
       [](long double v) { return v == 0.0L; }},
      {"ToDouble(DBL_MIN/4)",
       [] { return static_cast<long double>(calc::ToDouble(Extended(DBL_MIN) / Extended(4))); },
       [](long double v) { return v == DBL_MIN / 4 && std::fpclassify(static_cast<double>(v)) == FP_SUBNORMAL; }},
      {"LDBL_MIN*LDBL_MIN", [] { return (Extended(LDBL_MIN) * Extended(LDBL_MIN)).value(); },
       [](long double v) { return v == 0.0L; }},
      {"0/-5", [] { return (Extended(0) / Extended(-5)).value(); },
       [](long double v) { return v == 0.0L && std::signbit(v); }},
      {"ordered comparison", [] { return static_cast<long double>(Extended(-kInf) < Extended(1)); },
       [](long double v) { return v == 1.0L; }},
      {"IntPower(-2,3)", [] { return calc::IntPower(Extended(-2), 3).value(); },
       [](long double v) { return v == -8.0L; }},
      {"IntPower(x,0)", [] { return calc::IntPower(Extended(kInf), 0).value(); },
       [](long double v) { return v == 1.0L; }},
      {"Abs(-3)", [] { return calc::Abs(Extended(-3)).value(); },
       [](long double v) { return v == 3.0L; }},
  };
  for (const SilentCase& c : cases) {
    long double value = 0;
    EXPECT_NO_THROW(value = c.operation()) << c.name;
    EXPECT_TRUE(c.check(value)) << c.name << " gave " << static_cast<double>(value);
  }
}

TEST(ExtendedFaults, IntPowerFaultsAtTheOverflowingStep) {
  EXPECT_THROW(calc::IntPower(Extended(1e3000L), 2), calc::OverflowError);
  EXPECT_NO_THROW(calc::IntPower(Extended(1e2000L), 2));
}

TEST(ExtendedFaults, FaultsAreFloatErrors) {
  try {
    (void)(Extended(1) / Extended(0));
    FAIL() << "no fault";
  } catch (const calc::FloatError& e) {
    EXPECT_STREQ(e.what(), kZeroDivideText);
  }
}

// The maths library reports a bad argument and goes on with a substitute value.
using MathLibReports = MathErrorRecorder;

TEST_F(MathLibReports, BadArgumentsAreReportedWithTheirSubstitute) {
  struct ReportCase {
    const char* name;
    std::function<Extended()> call;
    const char* report;  // nullptr: no report expected
    std::function<bool(long double)> check;
  };
  const std::vector<ReportCase> cases = {
      {"pow(-1, 0.5)", [] { return calc::Power(-1, 0.5); }, "pow: DOMAIN error",
       [](long double v) { return std::isnan(v); }},
      {"pow(-8, 1/3)", [] { return calc::Power(-8, 1.0L / 3); }, "pow: DOMAIN error",
       [](long double v) { return std::isnan(v); }},
      {"log(-1)", [] { return calc::Ln(-1); }, "log: DOMAIN error",
       [](long double v) { return std::isnan(v); }},
      {"log(0)", [] { return calc::Ln(0); }, "log: SING error",
       [](long double v) { return v == -kInf; }},
      {"exp(710)", [] { return calc::Exp(710); }, "exp: OVERFLOW error",
       [](long double v) { return v == kInf; }},
      {"exp(-709)", [] { return calc::Exp(-709); }, nullptr,
       [](long double v) { return v == 0.0L; }},
      {"exp(-1000)", [] { return calc::Exp(-1000); }, nullptr,
       [](long double v) { return v == 0.0L; }},
      {"pow(-2, 3)", [] { return calc::Power(-2, 3); }, nullptr,
       [](long double v) { return v == -8.0L; }},
      // Results keep the extended precision: a square root rounded to double would lose the
      // digits that the standard's quadratic needs after its cancellation.
      {"pow(2, 0.5)", [] { return calc::Power(2, 0.5); }, nullptr,
       [](long double v) { return v == std::sqrt(2.0L) && v != static_cast<double>(v); }},
      {"log(e)", [] { return calc::Ln(std::exp(1.0L)); }, nullptr,
       [](long double v) { return std::fabs(v - 1.0L) < 1e-18L; }},
      {"exp(1)", [] { return calc::Exp(1); }, nullptr,
       [](long double v) { return v == std::exp(1.0L) && v != static_cast<double>(v); }},
      {"exp(709)", [] { return calc::Exp(709); }, nullptr,
       [](long double v) { return std::isfinite(v) && v > 8e307L; }},
  };
  for (const ReportCase& c : cases) {
    reports_.clear();
    long double value = 0;
    EXPECT_NO_THROW(value = c.call().value()) << c.name;
    EXPECT_TRUE(c.check(value)) << c.name << " gave " << static_cast<double>(value);
    if (c.report != nullptr) {
      EXPECT_EQ(reports_, std::vector<std::string>{c.report}) << c.name;
    } else {
      EXPECT_TRUE(reports_.empty()) << c.name;
    }
  }
}

TEST(MathLibSink, PreviousSinkIsRestored) {
  std::vector<std::string> outer;
  const calc::MathErrorSink before =
      calc::SetMathErrorSink([&outer](const std::string& text) { outer.push_back(text); });
  {
    std::vector<std::string> inner;
    const calc::MathErrorSink saved =
        calc::SetMathErrorSink([&inner](const std::string& text) { inner.push_back(text); });
    (void)calc::Ln(0);
    EXPECT_EQ(inner, std::vector<std::string>{"log: SING error"});
    calc::SetMathErrorSink(saved);
  }
  (void)calc::Ln(-1);
  EXPECT_EQ(outer, std::vector<std::string>{"log: DOMAIN error"});
  calc::SetMathErrorSink(before);
}

}  // namespace
