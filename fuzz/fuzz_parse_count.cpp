// ParseCount on arbitrary text, against a reference reader written from the rules:
//   - any number of leading spaces, then nothing may follow the number (not even a space);
//   - decimal: an optional "+" or "-" and one or more digits 0-9, value within -2147483648 ..
//     2147483647;
//   - hexadecimal: "$", "x", "X", "0x" or "0X", no sign, one or more hex digits of either case, at
//     most eight significant ones (leading zeros are free), read as a 32-bit two's-complement
//     pattern ("$FFFFFFFF" is -1);
//   - anything else, the empty text included, is exactly calc::ConversionError with
//     "'<text>' is not a valid integer value".
// Every input is compared with the reference, whatever its length: the reference counts
// significant digits instead of accumulating them, so long texts cannot overflow it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "calc/Fault.h"
#include "fuzz/FuzzCheck.h"
#include "numbertext/NumberText.h"

namespace {

using fuzzcheck::Check;
using fuzzcheck::Fail;
using fuzzcheck::Shown;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::int32_t> ReferenceCount(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return std::nullopt;  // empty or spaces only
  std::string_view rest = text.substr(i);

  std::size_t prefix = 0;
  if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X') {
    prefix = 1;
  } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    prefix = 2;
  }
  if (prefix > 0) {
    const std::string_view digits = rest.substr(prefix);
    if (digits.empty()) return std::nullopt;
    for (const char c : digits) {
      if (HexValue(c) < 0) return std::nullopt;
    }
    const std::size_t first = digits.find_first_not_of('0');
    const std::string_view significant =
        first == std::string_view::npos ? std::string_view() : digits.substr(first);
    if (significant.size() > 8) return std::nullopt;
    std::uint32_t pattern = 0;
    for (const char c : significant) pattern = pattern * 16u + static_cast<std::uint32_t>(HexValue(c));
    // Two's complement: patterns from 0x80000000 up are the negative numbers.
    const std::int64_t signedValue =
        pattern >= 0x80000000u ? static_cast<std::int64_t>(pattern) - 0x100000000LL : pattern;
    return static_cast<std::int32_t>(signedValue);
  }

  bool negative = false;
  if (rest[0] == '+' || rest[0] == '-') {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty()) return std::nullopt;
  for (const char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const std::size_t first = rest.find_first_not_of('0');
  const std::string_view significant =
      first == std::string_view::npos ? std::string_view() : rest.substr(first);
  if (significant.size() > 10) return std::nullopt;
  std::int64_t magnitude = 0;
  for (const char c : significant) magnitude = magnitude * 10 + (c - '0');
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < -2147483648LL || value > 2147483647LL) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

void Compare(const std::string& text) {
  const std::string where = "ParseCount('" + Shown(text) + "')";
  const std::optional<std::int32_t> expected = ReferenceCount(text);
  std::int32_t value = 0;
  try {
    value = numtext::ParseCount(text);
  } catch (const std::exception& e) {
    fuzzcheck::CheckConversionError(e, "'" + text + "' is not a valid integer value", where);
    Check(!expected.has_value(),
          where + " rejected a valid text; expected " + std::to_string(expected.value_or(0)));
    return;
  } catch (...) {
    Fail(where + ": threw something that is not a std::exception");
  }
  Check(expected.has_value(), where + " accepted an invalid text, giving " + std::to_string(value));
  Check(*expected == value,
        where + " gave " + std::to_string(value) + ", expected " + std::to_string(*expected));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Compare(text);
  return 0;
}
