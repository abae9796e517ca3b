// JSON strings and numbers as the program writes them in its own forms.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "jsontext/JsonText.h"

namespace {

TEST(JsonText, StringsEscapeWhatJsonRequires) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "\"plain\""},
      {"say \"hi\" \\ back", "\"say \\\"hi\\\" \\\\ back\""},
      {"a\nb\r\tc", "\"a\\nb\\r\\tc\""},
      {std::string("nul\0x\x1f", 6), "\"nul\\u0000x\\u001f\""},
      {"合格 /", "\"合格 /\""},
  };
  for (const auto& [text, json] : cases) {
    std::string out;
    jsontext::AppendString(out, text);
    EXPECT_EQ(out, json);
  }
}

// Every number reads back to the same double, in the shortest text that does; those without a JSON
// text are refused.
TEST(JsonText, NumbersReadBackToTheSameDouble) {
  for (const double x : {0.1, 1.0 / 3, -2.5e-7, 100.0, 4.9406564584124654e-324, 1.7976931348623157e308,
                         0.1 + 0.2, -0.0, 0.0, 2.0, -1.0, 999.0, -999.0, 1000.0, 1e4, 1e15, 12.5}) {
    std::string out;
    jsontext::AppendNumber(out, x);
    char shortest[32];
    const auto written = std::to_chars(shortest, shortest + sizeof shortest, x);
    EXPECT_EQ(out, std::string(shortest, written.ptr));
    double back = std::numeric_limits<double>::quiet_NaN();
    const auto [end, ec] = std::from_chars(out.data(), out.data() + out.size(), back);
    EXPECT_TRUE(ec == std::errc() && end == out.data() + out.size()) << out;
    EXPECT_EQ(back, x) << out;
    EXPECT_EQ(std::signbit(back), std::signbit(x)) << out;
  }
  for (const double x : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    std::string out;
    EXPECT_THROW(jsontext::AppendNumber(out, x), std::domain_error);
  }
}

}  // namespace
