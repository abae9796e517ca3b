// Shared by the fuzz targets: how a violated property is reported, and reference models of the
// number-text rules written straight from the rules (independent of ui/NumberText.cpp, which
// takes its digits from std::to_chars; the models here take them from the C library's printf).
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <typeinfo>

#include "calc/Fault.h"

namespace fuzzcheck {

// The text with every byte outside printable ASCII written as \xNN, so a report shows it exactly.
inline std::string Shown(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += ch;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// A violated property: the message goes to stderr and the process aborts, which libFuzzer records
// as a crash together with the input that caused it.
[[noreturn]] inline void Fail(const std::string& message) {
  std::fprintf(stderr, "\n*** property violated: %s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

inline void Check(bool ok, const std::string& message) {
  if (!ok) Fail(message);
}

// Called in a catch block: the error must be exactly calc::ConversionError (no subclass, nothing
// else) with the message `expected`. what() is a C string, so a text with a NUL byte in it can only
// be compared up to that byte.
inline void CheckConversionError(const std::exception& e, const std::string& expected,
                                 const std::string& where) {
  Check(typeid(e) == typeid(calc::ConversionError),
        where + ": threw " + typeid(e).name() + " instead of calc::ConversionError: " + Shown(e.what()));
  const std::string visible = expected.substr(0, expected.find('\0'));
  Check(visible == e.what(),
        where + ": message is '" + Shown(e.what()) + "', expected '" + Shown(visible) + "'");
}

// The 18 significant digits of a finite non-zero value, the exact binary value rounded to nearest,
// ties to even, and its decimal exponent E: |x| ~ 0.d1...d18 * 10^E.
struct Digits18 {
  std::string d;  // 18 characters '0'..'9', d[0] != '0'
  int exp;
};

inline Digits18 SignificantDigits(long double x) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "%.17Le", std::fabs(x));
  Digits18 out{std::string(), 0};
  const char* p = buf;
  for (; *p != '\0' && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') out.d += *p;
  }
  Check(out.d.size() == 18 && out.d[0] != '0' && *p == 'e',
        std::string("reference digits of ") + buf + " are not 18 significant digits");
  out.exp = std::atoi(p + 1) + 1;
  return out;
}

// Adds one to the last digit of a digit string; true when the carry runs off the front (the
// string is then all zeros).
inline bool Increment(std::string& digits) {
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  return true;
}

// The general format, at most 15 significant digits.
inline std::string GeneralText(long double x, std::string_view sep) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
  if (x == 0) return "0";
  const Digits18 all = SignificantDigits(x);
  std::string d = all.d.substr(0, 15);
  int e = all.exp;
  if (all.d[15] >= '5' && Increment(d)) {
    d = "1";
    ++e;
  }
  while (d.size() > 1 && d.back() == '0') d.pop_back();

  std::string out = x < 0 ? "-" : "";
  const auto k = static_cast<int>(d.size());
  if (e >= -3 && e <= 15) {
    if (e <= 0) {
      out += "0";
      out += sep;
      out += std::string(static_cast<std::size_t>(-e), '0') + d;
    } else if (k <= e) {
      out += d + std::string(static_cast<std::size_t>(e - k), '0');
    } else {
      out += d.substr(0, static_cast<std::size_t>(e));
      out += sep;
      out += d.substr(static_cast<std::size_t>(e));
    }
  } else {
    out += d.substr(0, 1);
    if (k > 1) {
      out += sep;
      out += d.substr(1);
    }
    out += "E" + std::to_string(e - 1);
  }
  return out;
}

// The picture "0." followed by n zeros: exactly n decimals, half up on the first digit dropped
// from the 18 significant digits; no sign on a zero result. Non-finite values and |x| >= 1e18 take
// the general format.
inline std::string FixedText(long double x, int n, std::string_view sep) {
  if (!std::isfinite(x) || std::fabs(x) >= 1e18L) return GeneralText(x, sep);
  // The rounded magnitude as a whole number of units of the n-th decimal, as a digit string.
  std::string units;
  if (x != 0) {
    const Digits18 all = SignificantDigits(x);
    const int keep = all.exp + n;
    if (keep >= 18) {
      units = all.d + std::string(static_cast<std::size_t>(keep - 18), '0');
    } else if (keep >= 0) {
      units = all.d.substr(0, static_cast<std::size_t>(keep));
      if (all.d[static_cast<std::size_t>(keep)] >= '5' && Increment(units)) units.insert(0, "1");
    }
  }
  const bool zero = units.find_first_not_of('0') == std::string::npos;
  if (units.size() < static_cast<std::size_t>(n) + 1) {
    units.insert(0, static_cast<std::size_t>(n) + 1 - units.size(), '0');
  }
  const std::size_t whole = units.size() - static_cast<std::size_t>(n);
  std::string out = (x < 0 && !zero) ? "-" : "";
  out += units.substr(0, whole);
  out += sep;
  out += units.substr(whole);
  return out;
}

}  // namespace fuzzcheck
