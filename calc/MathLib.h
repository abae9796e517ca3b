// The mathematical library's power, natural logarithm and exponential. They take and give extended
// values, as the floating-point unit computes them, with the error limits of the double-precision
// library. They never fault on a bad argument: they report it to the maths error sink
// ("pow: DOMAIN error", "log: SING error", ...) and go on with a substitute value.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "calc/Extended.h"

namespace calc {

// Receives the text of a maths library error ("%s: %s error"). The window installs one that shows
// a message box; tests install one that records. With no sink installed the report is dropped.
using MathErrorSink = std::function<void(const std::string& text)>;

// Installs the sink for the calling thread (the library's own error hook, one per thread) and
// returns the old one.
MathErrorSink SetMathErrorSink(MathErrorSink sink);

// For the life of the scope, the reports of the calling thread are collected into a text, "; "
// between two (the batch program's reports column, a station's run); the sink before is put back.
class MathReportsInto {
 public:
  explicit MathReportsInto(std::string& reports)
      : previous_(SetMathErrorSink([&reports](const std::string& text) {
          if (!reports.empty()) reports += "; ";
          reports += text;
        })) {}
  ~MathReportsInto() { SetMathErrorSink(std::move(previous_)); }
  MathReportsInto(const MathReportsInto&) = delete;
  MathReportsInto& operator=(const MathReportsInto&) = delete;

 private:
  MathErrorSink previous_;
};

// x^y. x < 0 with y not a whole number: "pow: DOMAIN error", not-a-number.
Extended Power(Extended x, Extended y);
// ln x. x < 0: "log: DOMAIN error", not-a-number; x = 0: "log: SING error", minus infinity.
Extended Ln(Extended x);
// e^x. Beyond the double range: "exp: OVERFLOW error", plus infinity; below the smallest normal
// double: 0 without a report.
Extended Exp(Extended x);

}  // namespace calc
