// The number-text rules: how the window reads a field's text as a number and writes a number as
// text. The readings and results of a verification run pass through these texts, and several
// verdicts are taken on the 15-digit texts, so the digits must come out exactly.
#include "numbertext/NumberText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "calc/Fault.h"

namespace {

using numtext::FormatReal;
using numtext::ParseCount;
using numtext::ParseReal;
using numtext::RealToText;

constexpr const char* kArabicSep = "\xD9\xAB";  // U+066B ARABIC DECIMAL SEPARATOR, two bytes
const long double kInf = std::numeric_limits<long double>::infinity();
const long double kNan = std::numeric_limits<long double>::quiet_NaN();

// The extended value nearest to a decimal text written with a full stop (the library's reader).
long double Nearest(std::string_view text) {
  long double v = -1;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  EXPECT_EQ(r.ec, std::errc()) << text;
  EXPECT_EQ(r.ptr, text.data() + text.size()) << text;
  return v;
}

// The exact decimal expansion of x to `digits` significant digits, digits only ("d.ddd" without
// the point and the exponent).
std::string ExactDigits(long double x, int digits) {
  char buf[128];
  const auto end = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, digits - 1).ptr;
  std::string out;
  for (const char* p = buf; p != end && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') out += *p;
  }
  return out;
}

std::string ConversionMessage(std::string_view text, bool integer) {
  return "'" + std::string(text) + (integer ? "' is not a valid integer value" : "' is not a valid floating point value");
}

// ---------------------------------------------------------------------------------------------
// ParseReal

struct RealCase {
  std::string text;
  std::string sep;
  long double expected;
};

TEST(ParseReal, ReadsTheTextsOfTheRules) {
  const RealCase cases[] = {
      {" 25.9470 ", ".", 25.947L},
      {"25.947", ".", 25.947L},
      {".", ".", 0.0L},
      {"-.", ".", 0.0L},
      {"1e", ".", 1.0L},
      {"1e+", ".", 1.0L},
      {"1E-", ".", 1.0L},
      {"+5", ".", 5.0L},
      {"5.", ".", 5.0L},
      {".5", ".", 0.5L},
      {".e5", ".", 0.0L},  // the separator alone is a number; its exponent then scales zero
      {"-2.5E3", ".", -2500.0L},
      {"  -0.001234e+2  ", ".", -0.1234L},
      {"0000012.50000", ".", 12.5L},
      {"0.1", ".", 0.1L},
      {"138.49975", ".", 138.49975L},
      {"9223372036854775807", ".", 9223372036854775807.0L},  // 19 digits, 2^63 - 1, exact
      {"1.234567890123456789", ".", 1.234567890123456789L},
      {"1e-27", ".", 1e-27L},
      {"123456789012345678.9e9", ".", 123456789012345678.9e9L},
      // Exponent digits are taken while the exponent is below 500; leading zeros keep it at 0.
      {"1e00000000000000000007", ".", 1e7L},
      {"1e499", ".", 1e499L},
      {"1e500", ".", 1e500L},
      {"1E4932", ".", 1e4932L},
      {"0e4999", ".", 0.0L},
      {"1e-4999", ".", 0.0L},  // too small: zero, without error
      // Other decimal symbols of the regional settings.
      {"25,947", ",", 25.947L},
      {"-,5", ",", -0.5L},
      {"1,5e2", ",", 150.0L},
      {" 25\xD9\xAB" "947", kArabicSep, 25.947L},
      {"\xD9\xAB" "5", kArabicSep, 0.5L},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\" separator \"" + c.sep + "\"");
    EXPECT_EQ(ParseReal(c.text, c.sep), c.expected);
  }
}

TEST(ParseReal, SignOfZeroAndTinyValues) {
  EXPECT_TRUE(std::signbit(ParseReal("-0", ".")));
  EXPECT_TRUE(std::signbit(ParseReal("-.", ".")));
  EXPECT_FALSE(std::signbit(ParseReal("0", ".")));

  // 1e-4950 lies below the smallest normal extended value: it becomes the nearest denormal,
  // 3 * 3.6452e-4951, with no error.
  const long double tiny = std::numeric_limits<long double>::denorm_min();
  EXPECT_EQ(ParseReal("1e-4950", "."), 3 * tiny);
  EXPECT_EQ(ParseReal("-1e-4950", "."), -3 * tiny);
  EXPECT_EQ(ParseReal("1e-4952", "."), 0.0L);
  // A long run of fraction digits scales by more than the largest power of ten in range.
  const std::string longFraction = "0." + std::string(4933, '0') + "1";
  EXPECT_LE(std::fabs(ParseReal(longFraction, ".") - 1e-4934L), tiny);
  EXPECT_GT(ParseReal(longFraction, "."), 0.0L);

  // Scales beyond 27: within one unit in the last place of the nearest value.
  const auto ulp = [](long double v) { return std::fabs(std::nextafter(v, kInf) - v); };
  EXPECT_LE(std::fabs(ParseReal("1e-0500", ".") - 1e-500L), ulp(1e-500L));
  EXPECT_LE(std::fabs(ParseReal("1.18e4932", ".") - 1.18e4932L), ulp(1.18e4932L));
  // 4933 digits, rounded at every step from the 28th on: still close to 10^4932.
  EXPECT_LT(std::fabs(ParseReal("1" + std::string(4932, '0'), ".") / 1e4932L - 1), 1e-15L);
}

TEST(ParseReal, RejectsTextsThatAreNotNumbers) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "."},         {" ", "."},         {"+", "."},        {"-", "."},
      {"abc", "."},      {"25.947x", "."},   {"1,000", "."},    {"E5", "."},
      {"e5", "."},       {"-E5", "."},       {"\t1", "."},      {"1\t", "."},
      {"1 2", "."},      {"1 e5", "."},      {"1e 5", "."},     {"1e5.0", "."},
      {"--1", "."},      {"+-1", "."},      {"1..2", "."},     {"1.2.3", "."},
      {"INF", "."},      {"NAN", "."},       {"inf", "."},      {"0x10", "."},
      {"$10", "."},      {"1e+-5", "."},     {"1ee5", "."},     {"1d5", "."},
      {"\xEF\xBC\x91", "."},  // a full-width digit one
      {"1\xC2\xA0", "."},     // a no-break space after the number
      // Exponent digits left over once the exponent reached 500.
      {"1e5000", "."},   {"1e-5000", "."},   {"0e5000", "."},   {"1e4999 ", "."},
      // Too large for extended precision.
      {"1e4933", "."},   {"1.2e4932", "."},  {"-1e4999", "."},
      // The separator in use is the only one accepted.
      {"25,947", "."},   {"25.947", ","},    {".", ","},        {"25\xD9", kArabicSep},
      {"25\xD9\xAC" "947", kArabicSep},      {"25.947", kArabicSep},
  };
  for (const auto& [text, sep] : cases) {
    SCOPED_TRACE("text \"" + text + "\" separator \"" + sep + "\"");
    try {
      const long double v = ParseReal(text, sep);
      ADD_FAILURE() << "read as " << v;
    } catch (const calc::ConversionError& e) {
      EXPECT_EQ(e.what(), ConversionMessage(text, false));
    }
  }
}

TEST(ParseReal, DigitsAreAccumulatedBeforeScaling) {
  // The digits are read as one integer first: an integer beyond the extended range makes the
  // text invalid even when the exponent would bring the value back into range.
  const std::string digits = "1" + std::string(4933, '0');
  EXPECT_THROW(ParseReal(digits, "."), calc::ConversionError);
  EXPECT_THROW(ParseReal(digits + "e-499", "."), calc::ConversionError);
  EXPECT_THROW(ParseReal("0." + digits, "."), calc::ConversionError);
}

// Texts of at most 19 significant digits and a scale within +-27 read as the nearest extended
// value; beyond that scale they are within one unit in the last place of it.
TEST(ParseReal, NearestExtendedValueForUpToNineteenDigits) {
  std::mt19937_64 rng(20100901);
  std::uniform_int_distribution<std::uint64_t> mantissa(1, 9999999999999999999ULL);
  std::uniform_int_distribution<int> exactScale(-27, 27);
  std::uniform_int_distribution<int> wideScale(-4900, 4900);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t m = mantissa(rng);
    const bool wide = i % 4 == 3;
    const int scale = wide ? wideScale(rng) : exactScale(rng);
    // Written both as "digits e scale" and, for part of them, with the separator inside.
    std::string text = std::to_string(m);
    const int fraction = static_cast<int>(static_cast<std::size_t>(m % 7) % text.size());
    text.insert(text.size() - static_cast<std::size_t>(fraction), ".");
    text += "e" + std::to_string(scale + fraction);
    SCOPED_TRACE(text);
    const long double expected = Nearest(text);
    const long double got = ParseReal(text, ".");
    if (wide) {
      EXPECT_LE(std::fabs(got - expected), std::fabs(std::nextafter(expected, kInf) - expected));
    } else {
      EXPECT_EQ(got, expected);
    }
    std::string comma = text;
    comma[comma.find('.')] = ',';
    EXPECT_EQ(ParseReal(comma, ","), got);
  }
}

// A number or none: a value of ParseReal with all its digits, none for an empty text, a text the
// rules refuse and a value no double holds.
TEST(NumberOrNone, TheValueOfTheRulesOrNone) {
  struct Case {
    const char* text;
    const char* sep;
    bool number;
  };
  const Case cases[] = {
      {"", ".", false},         {"   ", ".", false},        {"abc", ".", false},
      {"1,5", ".", false},      {"1.5.", ".", false},       {"1E400", ".", false},
      {"-1E400", ".", false},   {"1.7976931348623159E308", ".", false},
      {"1.5", ".", true},       {" -0.25 ", ".", true},     {"1,5", ",", true},
      {"1.7976931348623157E308", ".", true},                {"-1E-400", ".", true},
      {"0.1000000000000000000001", ".", true},              {".", ".", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " with " + c.sep);
    const std::optional<long double> value = numtext::NumberOrNone(c.text, c.sep);
    ASSERT_EQ(value.has_value(), c.number);
    if (value) {
      EXPECT_EQ(*value, ParseReal(c.text, c.sep));  // every digit ParseReal reads
    }
  }
}

// ---------------------------------------------------------------------------------------------
// ParseCount

TEST(ParseCount, ReadsDecimalAndHexadecimalCounts) {
  const std::pair<std::string, std::int32_t> cases[] = {
      {"4", 4},
      {" 4", 4},
      {"   +4", 4},
      {"0004", 4},
      {"0", 0},
      {"-0", 0},
      {"-17", -17},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"00000000000000000002147483647", 2147483647},
      {"$A", 10},
      {"0x0A", 10},
      {"0X0a", 10},
      {"xff", 255},
      {"XFF", 255},
      {" $1f", 31},
      {"$FFFFFFFF", -1},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", INT32_MIN},
      {"$000000000001", 1},  // leading zeros are not significant digits
      {"0x00000000FFFFFFFE", -2},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE("text \"" + text + "\"");
    EXPECT_EQ(ParseCount(text), expected);
  }
}

TEST(ParseCount, RejectsTextsThatAreNotCounts) {
  const std::string cases[] = {
      "",           " ",           "+",          "-",          "2147483648", "-2147483649",
      "99999999999999999999",      "4 ",         "4.0",        "4e0",        "-$1",
      "+$1",        "-0x1",        "0x",         "$",          "x",          "$ 1",
      "0x-1",       "$G",          "$100000000", "0x123456789", "\t4",       "- 4",
      "+-4",        "4,0",         "abc",        "00x1",       "0b1",        "\xEF\xBC\x94",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE("text \"" + text + "\"");
    try {
      const std::int32_t v = ParseCount(text);
      ADD_FAILURE() << "read as " << v;
    } catch (const calc::ConversionError& e) {
      EXPECT_EQ(e.what(), ConversionMessage(text, true));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// RealToText

struct TextCase {
  double x;
  std::string sep;
  std::string expected;
};

TEST(RealToText, GeneralFormatWithFifteenDigits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const TextCase cases[] = {
      {25.947, ".", "25.947"},
      {-25.947, ".", "-25.947"},
      {100, ".", "100"},
      {0.5, ".", "0.5"},
      {0.1, ".", "0.1"},
      {0.1 + 0.2, ".", "0.3"},
      {1.0 / 3, ".", "0.333333333333333"},
      {2.0 / 3, ".", "0.666666666666667"},
      {-2.0 / 3, ".", "-0.666666666666667"},
      {1.0 / 7, ".", "0.142857142857143"},
      {0.0001, ".", "0.0001"},
      {0.00015, ".", "0.00015"},
      {0.001234, ".", "0.001234"},
      {0.00001, ".", "1E-5"},
      {0.00001234, ".", "1.234E-5"},
      {-0.00001234, ".", "-1.234E-5"},
      {123, ".", "123"},
      {12345678901234.5, ".", "12345678901234.5"},
      {1e14, ".", "100000000000000"},
      {999999999999999.0, ".", "999999999999999"},
      {1e15, ".", "1E15"},
      {1.5e20, ".", "1.5E20"},
      {1e22, ".", "1E22"},
      {1e100, ".", "1E100"},
      {1e-300, ".", "1E-300"},
      {0.0, ".", "0"},
      {-0.0, ".", "0"},
      {nan, ".", "NAN"},
      {inf, ".", "INF"},
      {-inf, ".", "-INF"},
      // A tie at the sixteenth digit rounds up.
      {1234567890123445.0, ".", "1.23456789012345E15"},
      // Carries through nines, also across the change of notation.
      {0.99999999999999995, ".", "1"},                       // 0.999999999999999944...
      {999999999999999.5, ".", "1E15"},                      // exact; sixteenth digit 5
      {999999999999999.4, ".", "999999999999999"},           // 999999999999999.375
      {std::nextafter(1e15, 0.0), ".", "1E15"},              // 999999999999999.875
      {std::nextafter(0.0001, 0.0), ".", "0.0001"},          // 9.99999999999999912e-5
      {-std::nextafter(0.0001, 0.0), ".", "-0.0001"},
      {9.9999999999999995e-5, ".", "0.0001"},
      {9.999999999999949e-5, ".", "9.99999999999995E-5"},
      {123456789012345678.0, ".", "1.23456789012346E17"},
      {9223372036854775808.0, ".", "9.22337203685478E18"},  // 2^63: 9223372036854775|808
      // The ends of the double range.
      {DBL_MAX, ".", "1.79769313486232E308"},
      {-DBL_MAX, ".", "-1.79769313486232E308"},
      {DBL_MIN, ".", "2.2250738585072E-308"},  // 2.22507385850720138e-308: a zero dropped
      {std::numeric_limits<double>::denorm_min(), ".", "4.94065645841247E-324"},
      {2 * std::numeric_limits<double>::denorm_min(), ".", "9.88131291682493E-324"},
      // The decimal symbol of the regional settings.
      {25.947, ",", "25,947"},
      {-1.0 / 3, ",", "-0,333333333333333"},
      {1.5e20, ",", "1,5E20"},
      {0.00001234, ",", "1,234E-5"},
      {1e15, ",", "1E15"},
      {25.947, kArabicSep, "25\xD9\xAB" "947"},
      {1.5e-20, kArabicSep, "1\xD9\xAB" "5E-20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("x = " + std::to_string(c.x) + " separator \"" + c.sep + "\"");
    EXPECT_EQ(RealToText(c.x, c.sep), c.expected);
  }
}

TEST(RealToText, SixteenthDigitOfTheEighteenDigitRounding) {
  // 281/143. Its exact value is 1.96503496503496|49976988...: digits 16 to 18 are "499" and the
  // nineteenth is 7, so the rounding to 18 digits makes them "500", and the sixteenth digit then
  // rounds the fifteenth up. A single correct rounding to 15 digits would give 1.96503496503496.
  const double x = 0x1.f70c880e52598p+0;
  ASSERT_EQ(x, 281.0 / 143.0);
  ASSERT_EQ(ExactDigits(x, 25).substr(15, 4), "4997");
  EXPECT_EQ(RealToText(x, "."), "1.96503496503497");
  EXPECT_EQ(RealToText(-x, "."), "-1.96503496503497");
  EXPECT_EQ(RealToText(x / 100, "."), "0.0196503496503497");  // same digits, another power of 2
}

// For many doubles: the text has at most 15 significant digits, the notation follows the rounded
// value, it reads back (ParseReal) as the value of the text, and it agrees with a correct rounding
// to 15 digits except where the 18-digit rounding turned digits "499..." into "500".
TEST(RealToText, PropertiesOverRandomDoubles) {
  std::mt19937_64 rng(0x5EED2010);
  std::uniform_real_distribution<double> readings(-2000.0, 2000.0);
  std::uniform_int_distribution<int> powers(-30, 30);
  for (int i = 0; i < 60000; ++i) {
    double x;
    if (i % 3 == 0) {
      std::uint64_t bits = rng();
      std::memcpy(&x, &bits, sizeof x);
      if (!std::isfinite(x) || x == 0) continue;
    } else {
      x = readings(rng) * std::pow(10.0, powers(rng));
    }
    const std::string text = RealToText(x, ".");
    SCOPED_TRACE("x = " + std::string(ExactDigits(x, 25)) + " e" + std::to_string(std::ilogb(x)) + " text " + text);

    // The significant digits: between the sign and the "E", leading zeros not counted.
    const std::size_t ePos = text.find('E');
    const std::string mantissa = text.substr(0, ePos);
    std::string digits;
    for (char c : mantissa) {
      if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits += c;
    }
    ASSERT_FALSE(digits.empty());
    EXPECT_LE(digits.size(), 15u);
    if (mantissa.find('.') != std::string::npos) {
      EXPECT_NE(mantissa.back(), '0');
    }

    const long double value = Nearest(text);
    EXPECT_EQ(value < 0, x < 0);
    const long double magnitude = std::fabs(value);
    EXPECT_EQ(ePos != std::string::npos, magnitude < 1e-4L || magnitude >= 1e15L);

    // Read back: exact for scales within +-27, within one unit in the last place beyond.
    const long double read = ParseReal(text, ".");
    if (magnitude >= 1e-12L && magnitude < 1e27L) {
      EXPECT_EQ(read, value);
    } else {
      EXPECT_LE(std::fabs(read - value), std::fabs(std::nextafter(value, kInf) - value));
    }

    // Against a single correct rounding to 15 digits.
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14).ptr;
    const long double correct = Nearest(std::string_view(buf, static_cast<std::size_t>(end - buf)));
    // Two roundings differ from one in two ways, both upwards: digits 16 on "499..." that the
    // 18-digit rounding makes "500", and an exact half at the sixteenth digit, which rounds up
    // here but to even in a correct rounding.
    if (value != correct) {
      EXPECT_EQ(ExactDigits(x, 18).substr(15), "500");
      const std::string exact = ExactDigits(x, 40).substr(15);
      EXPECT_TRUE(exact.compare(0, 3, "499") == 0 || exact.find_first_not_of('0', 1) == std::string::npos) << exact;
      EXPECT_GT(magnitude, std::fabs(correct));
    }

    // A normal double read from the text gives the same text again.
    if (std::fabs(x) >= DBL_MIN) {
      EXPECT_EQ(RealToText(static_cast<double>(read), "."), text);
    }

    // Another separator changes nothing else.
    std::string comma = text;
    const std::size_t point = comma.find('.');
    if (point != std::string::npos) comma[point] = ',';
    EXPECT_EQ(RealToText(x, ","), comma);
  }
}

// ---------------------------------------------------------------------------------------------
// FormatReal

struct FormatCase {
  std::string picture;
  long double x;
  std::string sep;
  std::string expected;
};

TEST(FormatReal, FixedDecimalsByPicture) {
  const std::string p4 = "0.0000";
  const std::string p11 = "0.00000000000";
  const FormatCase cases[] = {
      {p4, 0.03125L, ".", "0.0313"},
      {p4, -0.00004L, ".", "0.0000"},
      {p4, 138.5L, ".", "138.5000"},
      {p11, 0.00385123456789L, ".", "0.00385123457"},
      {p4, 0.0L, ".", "0.0000"},
      {p4, -0.0L, ".", "0.0000"},
      {p4, -0.00005L, ".", "-0.0001"},
      {p4, 0.00005L, ".", "0.0001"},
      {p4, 0.00004999L, ".", "0.0000"},
      {p4, -0.000001L, ".", "0.0000"},
      {p4, 25.947L, ".", "25.9470"},
      {p4, -99.9995L, ".", "-99.9995"},
      {p4, 100.0L, ".", "100.0000"},
      {p4, -0.0014L, ".", "-0.0014"},
      {p11, 0.00385004066L, ".", "0.00385004066"},
      {p11, -9.59336e-7L, ".", "-0.00000095934"},
      {p11, 4e-12L, ".", "0.00000000000"},
      {p11, 5e-12L, ".", "0.00000000001"},
      // Carries through nines into a new integer digit.
      {p4, 0.99995L, ".", "1.0000"},
      {p4, 9.99995L, ".", "10.0000"},
      {p4, -999.99995L, ".", "-1000.0000"},
      {p4, 99999.99995L, ".", "100000.0000"},
      // The 18 significant digits decide, not the exact value. The doubles nearest 0.01405 and
      // 0.10295 lie just below the halfway points (0.01404999999999999998889...,
      // 0.10294999999999999984...), but their 18-digit roundings end in 5000..., which rounds up.
      {p4, 0.01405, ".", "0.0141"},
      {p4, 0.10295, ".", "0.1030"},
      // The double nearest 0.35 lies further below (0.349999999999999977795...): it stays below.
      {"0.0", 0.35, ".", "0.3"},
      {"0.0", 0.35L, ".", "0.4"},
      {"0.0", 0.25L, ".", "0.3"},  // half rounds up
      // All 18 digits kept: only their own rounding, ties to even, applies.
      {p11, 1234567.000244140625L, ".", "1234567.00024414062"},   // ...0625 -> ...062
      {p11, 1234567.000732421875L, ".", "1234567.00073242188"},   // ...1875 -> ...188
      {p11, 123456789.123456789L, ".", "123456789.12345678900"},  // more places than digits
      {"0.000000000000000000000000", 1.0L / 3, ".", "0.333333333333333333000000"},
      {"0.000000000000000000000000", 1.0 / 3, ".", "0.333333333333333315000000"},
      {p4, 999999999999999999.0L, ".", "999999999999999999.0000"},
      // Not-a-number, infinities and 1E18 upwards: the general format.
      {p4, 1e18L, ".", "1E18"},
      {p4, -1e18L, ".", "-1E18"},
      {p11, 1.5e20L, ",", "1,5E20"},
      {p4, 1e4000L, ".", "1E4000"},
      {p4, kNan, ".", "NAN"},
      {p4, kInf, ".", "INF"},
      {p4, -kInf, ".", "-INF"},
      // The decimal symbol of the regional settings.
      {p4, -138.5L, ",", "-138,5000"},
      {p4, 0.00005L, ",", "0,0001"},
      {p11, 0.00385123456789L, kArabicSep, "0\xD9\xAB" "00385123457"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("picture \"" + c.picture + "\" x = " + ExactDigits(c.x, 25) + " separator \"" + c.sep + "\"");
    EXPECT_EQ(FormatReal(c.picture, c.x, c.sep), c.expected);
  }
}

TEST(FormatReal, RejectsOtherPictures) {
  const std::string pictures[] = {"", "0", "0.", "00.00", ".0000", "0,0000", "#.00", "0.00a", "0.0000 ", "0.00E+0"};
  for (const auto& picture : pictures) {
    SCOPED_TRACE("picture \"" + picture + "\"");
    EXPECT_THROW(FormatReal(picture, 1.0L, "."), std::invalid_argument);
  }
}

// Rounds a fixed-notation decimal text half up to n places, by hand on the digits.
std::string RoundHalfUp(const std::string& text, std::size_t n) {
  const bool negative = text[0] == '-';
  std::string body = negative ? text.substr(1) : text;
  if (body.find('.') == std::string::npos) body += '.';
  const std::size_t point = body.find('.');
  body += std::string(n + 1, '0');
  std::string digits = body.substr(0, point) + body.substr(point + 1, n);
  if (body[point + 1 + n] >= '5') {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[i - 1];
    }
  }
  std::string whole = digits.substr(0, digits.size() - n);
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
  const std::string places = digits.substr(digits.size() - n);
  const bool zero = (whole + places).find_first_not_of('0') == std::string::npos;
  return (negative && !zero ? "-" : "") + whole + "." + places;
}

// The final pass of a run rewrites a field's 15-digit text with a fixed number of decimals: the
// result is that text rounded half up, as an operator would round it on paper.
TEST(FormatReal, RoundsTheFifteenDigitTextHalfUp) {
  std::mt19937_64 rng(1332);
  std::uniform_real_distribution<double> values(-2000.0, 2000.0);
  std::uniform_int_distribution<int> powers(-3, 10);
  for (int i = 0; i < 30000; ++i) {
    double x = values(rng) * std::pow(10.0, powers(rng) - 3);
    // Every fourth value ends on a 5 just after the last kept place.
    if (i % 4 == 0) x = std::round(x * 1e4) / 1e4 + 0.00005;
    const std::string text = RealToText(x, ".");
    if (text.find('E') != std::string::npos) continue;
    SCOPED_TRACE(text);
    const long double read = ParseReal(text, ".");
    EXPECT_EQ(FormatReal("0.0000", read, "."), RoundHalfUp(text, 4));
    EXPECT_EQ(FormatReal("0.00000000000", read, "."), RoundHalfUp(text, 11));
  }
}

}  // namespace
