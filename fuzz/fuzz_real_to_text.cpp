// RealToText on doubles. The first byte picks the separator (value modulo 4: ".", ",", "٫" or
// empty, which means ".") and how the next eight bytes become the double (value / 4 modulo 3: the
// raw bit pattern; the bit pattern with its exponent moved to 2^-70 .. 2^57, around the change
// between fixed and scientific notation; or a decimal of up to 17 digits times a power of ten
// from 1e-30 to 1e30, which hits the half-way cases of the rounding to 15 digits). Properties:
//   - "NAN", "INF", "-INF" for the special values, and ParseReal rejects those texts;
//   - at most 15 significant digits, no trailing zeros after the separator, and no character
//     besides digits, a leading "-", the given separator (at most once) and "E" with its exponent;
//   - the text is the one the rules give, computed here from the exact digits that printf writes;
//   - ParseReal reads the text back with the same separator and the double of that value gives
//     the same text again.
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

double MakeDouble(unsigned mode, const std::uint8_t* bytes) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, bytes, sizeof bits);
  if (mode == 1) {
    const std::uint64_t exponent = 1023 - 70 + (bits >> 52 & 0x7F);  // 2^-70 .. 2^57
    bits = (bits & 0x800FFFFFFFFFFFFFull) | exponent << 52;
  } else if (mode == 2) {
    const std::uint64_t mantissa = (bits & 0x00FFFFFFFFFFFFFFull) % 100000000000000000ull;
    const int power = static_cast<int>(bits >> 56) % 61 - 30;
    char text[48];
    std::snprintf(text, sizeof text, "%s%llue%d", (bits >> 63) != 0 ? "-" : "",
                  static_cast<unsigned long long>(mantissa), power);
    return std::strtod(text, nullptr);
  }
  double x = 0;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// Checks the shape of a general-format text of a finite value.
void CheckShape(const std::string& text, std::string_view sep, const std::string& where) {
  std::string_view rest = text;
  if (!rest.empty() && rest[0] == '-') rest.remove_prefix(1);
  const std::size_t e = rest.find('E');
  std::string_view mantissa = rest.substr(0, e);
  if (e != std::string_view::npos) {
    std::string_view exponent = rest.substr(e + 1);
    if (!exponent.empty() && exponent[0] == '-') exponent.remove_prefix(1);
    Check(!exponent.empty() && exponent.find_first_not_of("0123456789") == std::string_view::npos &&
              (exponent.size() == 1 || exponent[0] != '0'),
          where + ": the exponent is not a plain decimal number");
  }
  std::string digits;
  const std::size_t at = mantissa.find(sep);
  if (at != std::string_view::npos) {
    Check(at > 0 && at + sep.size() < mantissa.size(), where + ": separator at an end of the number");
    digits = std::string(mantissa.substr(0, at)) + std::string(mantissa.substr(at + sep.size()));
    Check(mantissa.back() != '0', where + ": trailing zero after the separator");
  } else {
    digits = std::string(mantissa);
  }
  Check(!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos,
        where + ": a character that is neither a digit nor the separator (" + Shown(sep) + ")");
  const std::size_t first = digits.find_first_not_of('0');
  const std::size_t last = digits.find_last_not_of('0');
  Check(first != std::string::npos, where + ": no non-zero digit in the text of a non-zero value");
  Check(last - first + 1 <= 15, where + ": more than 15 significant digits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint8_t bytes[8] = {};
  std::memcpy(bytes, data + 1, size - 1 < sizeof bytes ? size - 1 : sizeof bytes);
  const std::string_view sep = kSeparators[data[0] % 4];
  const std::string_view effectiveSep = sep.empty() ? std::string_view(".") : sep;
  const double x = MakeDouble(data[0] / 4u % 3u, bytes);

  char shown[48];
  std::snprintf(shown, sizeof shown, "%.17g", x);
  const std::string where = std::string("RealToText(") + shown + ", sep '" + Shown(sep) + "')";

  const std::string text = numtext::RealToText(x, sep);
  const std::string expected = fuzzcheck::GeneralText(x, effectiveSep);
  Check(text == expected,
        where + " = '" + Shown(text) + "', expected '" + Shown(expected) + "'");

  if (!std::isfinite(x)) {
    Check(text == (std::isnan(x) ? "NAN" : x > 0 ? "INF" : "-INF"), where + ": wrong text of a special value");
    try {
      (void)numtext::ParseReal(text, sep);
      Fail(where + ": ParseReal accepted '" + text + "'");
    } catch (const std::exception& e) {
      fuzzcheck::CheckConversionError(e, "'" + text + "' is not a valid floating point value", where);
    }
    return 0;
  }
  if (x == 0) {
    Check(text == "0", where + ": zero is not written as 0");
  } else {
    CheckShape(text, effectiveSep, where + " = '" + Shown(text) + "'");
  }

  long double back = 0;
  try {
    back = numtext::ParseReal(text, sep);
  } catch (const std::exception& e) {
    Fail(where + ": ParseReal rejected its text '" + Shown(text) + "': " + Shown(e.what()));
  }
  if (std::fabs(back) > DBL_MAX) {
    // The 15 digits of the largest doubles round up past DBL_MAX (1.79769313486232E308): the text
    // reads back as an extended value that no double holds. It must still be that 15-digit value.
    Check(std::fabs(x) >= 1.797693134862315e308, where + ": '" + Shown(text) + "' reads back beyond the double range");
    Check(fuzzcheck::GeneralText(back, effectiveSep) == text,
          where + ": '" + Shown(text) + "' does not read back to its own 15-digit value");
    return 0;
  }
  const std::string again = numtext::RealToText(static_cast<double>(back), sep);
  Check(again == text, where + ": '" + Shown(text) + "' reads back as a value written '" + Shown(again) + "'");
  return 0;
}
