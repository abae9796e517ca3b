// The number-text rules of the window. See NumberText.h for what each operation accepts and
// writes; the comments here explain how the digits are obtained.
#include "numbertext/NumberText.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "calc/Extended.h"  // also stops a build whose long double is not x87 extended precision
#include "calc/Fault.h"

namespace numtext {
namespace {

constexpr std::size_t kSignificant = 18;    // digits taken from the exact value before any rounding
constexpr std::size_t kShown = 15;          // at most this many significant digits in a general text
constexpr int kMaxPow10 = LDBL_MAX_10_EXP;  // the largest power of ten within the extended range

std::string_view Separator(std::string_view sep) { return sep.empty() ? std::string_view(".") : sep; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// 10^k, k >= 0, as the extended value nearest to it; infinity beyond the extended range.
// Up to 10^27 the power is exact in extended precision (5^27 < 2^64), so it comes from a table.
long double Pow10(long long k) {
  static constexpr long double kExact[] = {
      1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
      1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
      1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
  if (k < static_cast<long long>(std::size(kExact))) return kExact[k];
  if (k > kMaxPow10) return HUGE_VALL;
  // The text "1e<k>" read by the standard library's locale-independent, correctly rounded reader.
  char text[8] = {'1', 'e'};
  const auto written = std::to_chars(text + 2, text + sizeof text, k);
  long double p = HUGE_VALL;
  std::from_chars(text, written.ptr, p);
  return p;
}

[[noreturn]] void NotAReal(std::string_view text) {
  throw calc::ConversionError("'" + std::string(text) + "' is not a valid floating point value");
}

[[noreturn]] void NotACount(std::string_view text) {
  throw calc::ConversionError("'" + std::string(text) + "' is not a valid integer value");
}

// The 18 significant digits of a finite non-zero value: |x| = 0.d1 d2 ... d18 * 10^exp, the
// digits rounded from the exact binary value, ties to even (a carry to 10^18 moves exp on).
struct Digits {
  char d[kSignificant];  // '0'..'9', d[0] != '0'
  int exp;
};

Digits SignificantDigits(long double x) {
  // to_chars writes "d.ddddddddddddddddde+XX" exactly rounded; only the digits and the exponent
  // are picked out, so the radix character it writes does not matter.
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, std::fabs(x), std::chars_format::scientific,
                                 static_cast<int>(kSignificant - 1)).ptr;
  Digits out{};
  std::size_t n = 0;
  const char* p = text;
  for (; p != end && *p != 'e'; ++p) {
    if (IsDigit(*p) && n < kSignificant) out.d[n++] = *p;
  }
  int e = 0;
  if (p != end && ++p != end && *p == '+') ++p;
  std::from_chars(p, end, e);
  out.exp = e + 1;
  return out;
}

// Adds one unit in the last place of the digit string digits[0..len), carrying through nines.
// Returns true when the carry runs off the front (all nines): the digits are then all zeros and
// the caller puts the leading 1.
bool RoundUp(char* digits, std::size_t len) {
  for (std::size_t i = len; i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  return true;
}

// The general format of an extended value, at most 15 significant digits.
std::string GeneralText(long double x, std::string_view sep) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
  if (x == 0) return "0";

  const Digits all = SignificantDigits(x);
  char d[kShown];
  for (std::size_t i = 0; i < kShown; ++i) d[i] = all.d[i];
  int e = all.exp;
  // The sixteenth digit alone decides; fifteen nines become 1 with the exponent one up.
  if (all.d[kShown] >= '5' && RoundUp(d, kShown)) {
    d[0] = '1';
    ++e;
  }
  std::size_t k = kShown;
  while (k > 1 && d[k - 1] == '0') --k;

  std::string out;
  out.reserve(32);
  if (x < 0) out += '-';
  if (e >= -3 && e <= 15) {
    if (e <= 0) {
      out += '0';
      out += sep;
      out.append(static_cast<std::size_t>(-e), '0');
      out.append(d, k);
    } else {
      const auto whole = static_cast<std::size_t>(e);
      if (k <= whole) {
        out.append(d, k);
        out.append(whole - k, '0');
      } else {
        out.append(d, whole);
        out += sep;
        out.append(d + whole, k - whole);
      }
    }
  } else {
    out += d[0];
    if (k > 1) {
      out += sep;
      out.append(d + 1, k - 1);
    }
    out += 'E';
    char exponent[12];
    out.append(exponent, std::to_chars(exponent, exponent + sizeof exponent, e - 1).ptr);
  }
  return out;
}

}  // namespace

long double ParseReal(std::string_view text, std::string_view sep) {
  sep = Separator(sep);
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && text[i] == ' ') ++i;

  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  long double value = 0;
  long long fractionDigits = 0;
  bool tookAny = false;
  for (; i < n && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    tookAny = true;
  }
  if (text.substr(i, sep.size()) == sep) {
    i += sep.size();
    tookAny = true;
    for (; i < n && IsDigit(text[i]); ++i) {
      value = value * 10 + (text[i] - '0');
      ++fractionDigits;
    }
  }
  if (!tookAny || std::isinf(value)) NotAReal(text);

  int exponent = 0;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool negativeExponent = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    // Digits are taken while the exponent is below 500; a digit left over makes the text invalid.
    for (; i < n && IsDigit(text[i]) && exponent < 500; ++i) exponent = exponent * 10 + (text[i] - '0');
    if (negativeExponent) exponent = -exponent;
  }
  while (i < n && text[i] == ' ') ++i;
  if (i != n) NotAReal(text);

  if (value != 0) {
    const long long scale = exponent - fractionDigits;
    if (scale > 0) {
      value *= Pow10(scale);
      if (std::isinf(value)) NotAReal(text);
    } else if (scale < 0) {
      // One division when 10^-scale is in range. Beyond it the result is tiny or zero: divide by
      // the remainder first, then by the largest power, so the quotient stays as exact as it can.
      long long k = -scale;
      value /= Pow10(k % kMaxPow10);
      for (k -= k % kMaxPow10; k > 0 && value != 0; k -= kMaxPow10) value /= Pow10(kMaxPow10);
    }
  }
  return negative ? -value : value;
}

std::optional<long double> NumberOrNone(std::string_view text, std::string_view sep) {
  long double value = 0;
  try {
    value = ParseReal(text, sep);
  } catch (const calc::ConversionError&) {
    return std::nullopt;
  }
  if (!(std::fabs(value) <= static_cast<long double>(DBL_MAX))) return std::nullopt;
  return value;
}

std::int32_t ParseCount(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && text[i] == ' ') ++i;

  std::size_t digitsFrom = i;
  bool hex = false;
  if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    digitsFrom = i + 1;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    digitsFrom = i + 2;
  }

  if (hex) {
    if (digitsFrom == n) NotACount(text);
    std::uint32_t value = 0;
    for (std::size_t j = digitsFrom; j < n; ++j) {
      const char c = text[j];
      unsigned digit;
      if (IsDigit(c)) {
        digit = static_cast<unsigned>(c - '0');
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<unsigned>(c - 'A' + 10);
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<unsigned>(c - 'a' + 10);
      } else {
        NotACount(text);
      }
      if (value > 0x0FFFFFFFu) NotACount(text);  // a ninth significant digit
      value = value << 4 | digit;
    }
    return static_cast<std::int32_t>(value);  // the 32-bit pattern, two's complement
  }

  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == n) NotACount(text);
  constexpr long long kLimit = 2147483648LL;  // the magnitude of the most negative value
  long long value = 0;
  for (; i < n; ++i) {
    if (!IsDigit(text[i])) NotACount(text);
    value = value * 10 + (text[i] - '0');
    if (value > kLimit) NotACount(text);
  }
  if (negative) return static_cast<std::int32_t>(-value);
  if (value == kLimit) NotACount(text);
  return static_cast<std::int32_t>(value);
}

std::string RealToText(double x, std::string_view sep) { return GeneralText(x, Separator(sep)); }

std::string FormatReal(std::string_view picture, long double x, std::string_view sep) {
  if (picture.size() < 3 || picture.substr(0, 2) != "0." ||
      picture.find_first_not_of('0', 2) != std::string_view::npos) {
    throw std::invalid_argument("unsupported number picture '" + std::string(picture) + "'");
  }
  sep = Separator(sep);
  const std::size_t decimals = picture.size() - 2;
  if (!std::isfinite(x) || std::fabs(x) >= 1e18L) return GeneralText(x, sep);

  // The rounded magnitude in units of the last decimal: the kept digits, then `zeros` zeros.
  // No digit at all means the value rounds to zero.
  char kept[kSignificant + 1];
  std::size_t keptCount = 0;
  std::size_t zeros = 0;
  if (x != 0) {
    const Digits all = SignificantDigits(x);
    const long long keep = all.exp + static_cast<long long>(decimals);
    if (keep >= static_cast<long long>(kSignificant)) {
      for (std::size_t i = 0; i < kSignificant; ++i) kept[i] = all.d[i];
      keptCount = kSignificant;
      zeros = static_cast<std::size_t>(keep) - kSignificant;
    } else if (keep >= 0) {
      // The first dropped digit decides: 5 or more rounds the magnitude up.
      keptCount = static_cast<std::size_t>(keep);
      for (std::size_t i = 0; i < keptCount; ++i) kept[i] = all.d[i];
      if (all.d[keptCount] >= '5' && RoundUp(kept, keptCount)) {
        kept[keptCount++] = '0';  // 99..9 became 100..0, one digit longer
        kept[0] = '1';
      }
    }
  }
  const std::size_t units = keptCount + zeros;
  auto unit = [&](std::size_t i) { return i < keptCount ? kept[i] : '0'; };

  std::string out;
  out.reserve(units + decimals + 8);
  if (units > 0 && x < 0) out += '-';
  if (units > decimals) {
    for (std::size_t i = 0; i < units - decimals; ++i) out += unit(i);
  } else {
    out += '0';
  }
  out += sep;
  if (units < decimals) out.append(decimals - units, '0');
  for (std::size_t i = units > decimals ? units - decimals : 0; i < units; ++i) out += unit(i);
  return out;
}

}  // namespace numtext
