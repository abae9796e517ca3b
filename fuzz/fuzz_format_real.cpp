// FormatReal with the pictures "0." + n zeros, n = 1 .. 15, on extended values. Byte 0 gives n
// (modulo 15, plus 1); byte 1 the separator (modulo 4: ".", ",", "٫" or empty, which means ".")
// and how the next ten bytes become the value (divided by 4, modulo 3: the raw 80-bit pattern, with
// the explicit integer bit made consistent with the exponent; the pattern with its exponent moved to
// 2^-70 .. 2^61, the range where the decimals are written; or a decimal of up to 19 digits times a
// power of ten from 1e-25 to 1e5, which hits the half-way cases of the last decimal). Properties:
//   - the text is the one the rules give, computed here from the exact digits that printf writes;
//   - for finite |x| < 1e18: an optional "-", the integer digits (no leading zero but a lone "0"),
//     the given separator and exactly n decimals; no "-" when every digit is zero;
//   - ParseReal reads it back to within half a unit of the n-th decimal of x, plus the rounding to
//     18 significant digits that comes first (half a unit of the 18th digit, which only matters when
//     the n-th decimal lies beyond it) and the reader's own rounding (a relative 1e-17);
//   - non-finite values and |x| >= 1e18 give the general format, RealToText(x) for a double x.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

static_assert(LDBL_MANT_DIG == 64 && sizeof(long double) >= 10, "x86 80-bit long double expected");

long double MakeExtended(unsigned mode, const std::uint8_t* bytes) {
  std::uint64_t significand = 0;
  std::memcpy(&significand, bytes, sizeof significand);
  auto signExponent = static_cast<std::uint16_t>(bytes[8] | bytes[9] << 8);
  if (mode == 1) {
    const auto exponent = static_cast<std::uint16_t>(16383 - 70 + (signExponent & 0x7FFF) % 132);
    signExponent = static_cast<std::uint16_t>((signExponent & 0x8000) | exponent);  // 2^-70 .. 2^61
  } else if (mode == 2) {
    const std::uint64_t mantissa = significand % 10000000000000000000ull;
    const int power = static_cast<int>(signExponent & 0x7FFF) % 31 - 25;
    char text[48];
    std::snprintf(text, sizeof text, "%s%llue%d", (signExponent & 0x8000) != 0 ? "-" : "",
                  static_cast<unsigned long long>(mantissa), power);
    return std::strtold(text, nullptr);
  }
  // The explicit integer bit: set for normal numbers, infinities and NaNs, clear for zeros and
  // denormals. Other patterns are not numbers the hardware produces.
  if ((signExponent & 0x7FFF) == 0) {
    significand &= ~(1ull << 63);
  } else {
    significand |= 1ull << 63;
  }
  unsigned char raw[sizeof(long double)] = {};
  std::memcpy(raw, &significand, 8);
  std::memcpy(raw + 8, &signExponent, 2);
  long double x = 0;
  std::memcpy(&x, raw, sizeof x);
  return x;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int n = data[0] % 15 + 1;
  const std::string_view sep = kSeparators[data[1] % 4];
  const std::string_view effectiveSep = sep.empty() ? std::string_view(".") : sep;
  std::uint8_t bytes[10] = {};
  std::memcpy(bytes, data + 2, size - 2 < sizeof bytes ? size - 2 : sizeof bytes);
  const long double x = MakeExtended(data[1] / 4u % 3u, bytes);

  const std::string picture = "0." + std::string(static_cast<std::size_t>(n), '0');
  char shown[64];
  std::snprintf(shown, sizeof shown, "%.21Lg", x);
  const std::string where =
      "FormatReal(\"" + picture + "\", " + shown + "L, sep '" + Shown(sep) + "')";

  std::string text;
  try {
    text = numtext::FormatReal(picture, x, sep);
  } catch (const std::exception& e) {
    Fail(where + " threw: " + Shown(e.what()));
  }
  const std::string expected = fuzzcheck::FixedText(x, n, effectiveSep);
  Check(text == expected, where + " = '" + Shown(text) + "', expected '" + Shown(expected) + "'");

  if (!std::isfinite(x) || std::fabs(x) >= 1e18L) {
    const auto asDouble = static_cast<double>(x);
    if (std::isnan(x) || static_cast<long double>(asDouble) == x) {
      Check(text == numtext::RealToText(asDouble, sep), where + ": not the general format of the double");
    }
    return 0;
  }

  // Shape: [-]digits sep n digits.
  std::string_view rest = text;
  const bool minus = !rest.empty() && rest[0] == '-';
  if (minus) rest.remove_prefix(1);
  const std::size_t at = rest.find(effectiveSep);
  Check(at != std::string_view::npos, where + " = '" + Shown(text) + "': no separator");
  const std::string_view whole = rest.substr(0, at);
  const std::string_view decimals = rest.substr(at + effectiveSep.size());
  Check(!whole.empty() && whole.find_first_not_of("0123456789") == std::string_view::npos &&
            (whole.size() == 1 || whole[0] != '0'),
        where + " = '" + Shown(text) + "': the integer part is not plain digits");
  Check(decimals.size() == static_cast<std::size_t>(n) &&
            decimals.find_first_not_of("0123456789") == std::string_view::npos,
        where + " = '" + Shown(text) + "': not exactly " + std::to_string(n) + " decimals");
  const bool allZero = whole.find_first_not_of('0') == std::string_view::npos &&
                       decimals.find_first_not_of('0') == std::string_view::npos;
  Check(!(minus && allZero), where + " = '" + Shown(text) + "': a sign on zero");
  Check(!minus || x < 0, where + " = '" + Shown(text) + "': a sign on a value that is not negative");

  long double back = 0;
  try {
    back = numtext::ParseReal(text, sep);
  } catch (const std::exception& e) {
    Fail(where + ": ParseReal rejected '" + Shown(text) + "': " + Shown(e.what()));
  }
  long double tolerance = 0.5L * std::pow(10.0L, -n);
  if (x != 0) {
    const int e = fuzzcheck::SignificantDigits(x).exp;
    tolerance += 0.5L * std::pow(10.0L, e - 18);
  }
  tolerance += 1e-17L * std::fmax(std::fabs(x), std::fabs(back)) + LDBL_TRUE_MIN;
  char detail[96];
  std::snprintf(detail, sizeof detail, ": reads back as %.21Lg, off by %.6Lg (allowed %.6Lg)", back,
                std::fabs(back - x), tolerance);
  Check(std::fabs(back - x) <= tolerance, where + " = '" + Shown(text) + "'" + detail);
  return 0;
}
