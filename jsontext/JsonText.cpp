/*
 * Appends JSON strings and numbers to the end of a text the caller owns, leaving what it already
 * holds as it is. Both functions are independent and keep no state.
 */
#include "jsontext/JsonText.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace jsontext {

void AppendString(std::string& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  const char* plain = utf8.data();
  const char* const end = plain + utf8.size();
  for (const char* at = plain; at != end; ++at) {
    // Unsigned, because where char is signed the bytes of a multi-byte UTF-8 character would be
    // negative and pass for control characters.
    const auto c = static_cast<unsigned char>(*at);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Writes the run of plain bytes before this one: a"b goes out as a, then \", and the b after
    // the loop.
    out.append(plain, static_cast<std::size_t>(at - plain));
    plain = at + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(escape, sizeof escape);
      }
    }
  }
  out.append(plain, static_cast<std::size_t>(end - plain));
  out += '"';
}

void AppendNumber(std::string& out, double x) {
  if (!std::isfinite(x)) throw std::domain_error("a number that is not finite has no JSON text");
  char buffer[32];
  // A small whole number is its digits, the same text as the shortest form at a fraction of its cost.
  if (x == std::trunc(x) && std::fabs(x) < 1000 && !(x == 0 && std::signbit(x))) {
    // Negative zero is kept out of this branch, since the cast to int would lose its sign.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int>(x));
    out.append(buffer, end);
    return;
  }
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x);
  if (ec != std::errc()) throw std::domain_error("a number without a text");
  out.append(buffer, end);
}

}  // namespace jsontext
