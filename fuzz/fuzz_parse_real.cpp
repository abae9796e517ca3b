// ParseReal on arbitrary text. The first byte picks the decimal separator (by its value modulo
// 4: ".", ",", the two-byte U+066B "٫", or an empty separator, which means "."); the remaining
// bytes are the text. Properties:
//   - the text is accepted exactly when it follows the grammar of the reader (leading spaces, sign,
//     digits, separator and digits, exponent digits while the exponent is below 500, trailing
//     spaces) and its value fits the extended range; a text that fails is reported by exactly
//     calc::ConversionError with "'<text>' is not a valid floating point value", nothing else;
//   - an accepted text never gives a not-a-number or an infinity, and a "-" gives a negative sign;
//   - up to 19 significant digits with a scale within +-27 give the nearest extended value; other
//     accepted texts give it to within a relative 1e-14 (plus two denormal steps below the normal
//     range).
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "calc/Fault.h"
#include "fuzz/FuzzCheck.h"
#include "numbertext/NumberText.h"

namespace {

using fuzzcheck::Check;
using fuzzcheck::Fail;
using fuzzcheck::Shown;

constexpr std::string_view kSeparators[] = {".", ",", "\xD9\xAB", ""};

// The text split into its parts by the reader's grammar.
struct Scan {
  bool grammatical = false;
  bool negative = false;
  std::string digits;         // integer digits then fraction digits
  long long fractionDigits = 0;
  long long exponent = 0;
};

bool Digit(char c) { return c >= '0' && c <= '9'; }

Scan ScanReal(std::string_view text, std::string_view sep) {
  Scan s;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  if (i < n && (text[i] == '+' || text[i] == '-')) s.negative = text[i++] == '-';
  bool mantissa = false;
  while (i < n && Digit(text[i])) {
    s.digits += text[i++];
    mantissa = true;
  }
  if (text.substr(i).substr(0, sep.size()) == sep) {
    i += sep.size();
    mantissa = true;
    while (i < n && Digit(text[i])) {
      s.digits += text[i++];
      ++s.fractionDigits;
    }
  }
  if (!mantissa) return s;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    long long e = 0;
    while (i < n && Digit(text[i]) && e < 500) e = e * 10 + (text[i++] - '0');
    s.exponent = negativeExponent ? -e : e;
  }
  while (i < n && text[i] == ' ') ++i;
  s.grammatical = i == n;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view sep = kSeparators[data[0] % 4];
  const std::string_view effectiveSep = sep.empty() ? std::string_view(".") : sep;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string where = "ParseReal('" + Shown(text) + "', sep '" + Shown(sep) + "')";
  const std::string message = "'" + text + "' is not a valid floating point value";

  const Scan scan = ScanReal(text, effectiveSep);
  const std::size_t firstSignificant = scan.digits.find_first_not_of('0');
  const std::string significant =
      firstSignificant == std::string::npos ? std::string() : scan.digits.substr(firstSignificant);
  const auto length = static_cast<long long>(significant.size());
  const long long scale = scan.exponent - scan.fractionDigits;
  // A non-zero value lies in [10^(magnitude-1), 10^magnitude); the digits are accumulated as one
  // whole number of `length` digits first. LDBL_MAX is about 1.19e4932.
  const long long magnitude = length + scale;
  const bool mustAccept = scan.grammatical && (length == 0 || (length <= 4932 && magnitude <= 4932));
  const bool mustReject = !scan.grammatical || length >= 4934 || (length > 0 && magnitude >= 4934);

  long double value = 0;
  try {
    value = numtext::ParseReal(text, sep);
  } catch (const std::exception& e) {
    fuzzcheck::CheckConversionError(e, message, where);
    Check(!mustAccept, where + " rejected a text that the grammar accepts and whose value fits");
    return 0;
  } catch (...) {
    Fail(where + ": threw something that is not a std::exception");
  }

  Check(!mustReject, where + " accepted a text that is not grammatical or whose value is beyond the extended range");
  Check(!std::isnan(value), where + " gave a not-a-number");
  Check(!std::isinf(value), where + " gave an infinity");
  Check(std::signbit(value) == scan.negative, where + ": the sign of the result is not the sign of the text");

  if (length == 0) {
    Check(value == 0, where + ": digits that are all zeros did not give zero");
    return 0;
  }
  const std::string canonical =
      (scan.negative ? "-" : "") + significant + "e" + std::to_string(scale);
  errno = 0;
  const long double nearest = std::strtold(canonical.c_str(), nullptr);
  if (std::isinf(nearest)) return 0;  // only possible in the band where either answer is allowed
  char shown[64];
  std::snprintf(shown, sizeof shown, " = %.21Lg, nearest %.21Lg", value, nearest);
  if (length <= 19 && scale >= -27 && scale <= 27) {
    Check(value == nearest, where + shown + ": not the nearest extended value");
  } else {
    long double tolerance = 1e-14L * std::fabs(nearest);
    if (std::fabs(nearest) < LDBL_MIN) tolerance += 2 * LDBL_TRUE_MIN;
    Check(std::fabs(value - nearest) <= tolerance, where + shown + ": too far from the text's value");
  }
  return 0;
}
