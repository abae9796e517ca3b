// The number-text rules of the window: how a field's text becomes a number and a number becomes
// a field's text. Plain C++ (no Qt), so the rules can be tested and fuzzed on their own.
//
// Every operation takes the decimal separator in use: one character, UTF-8 encoded (the decimal
// symbol of the user's regional settings, or "." when they give none; an empty separator is taken
// as "."). Texts are UTF-8. Nothing here depends on the C library's locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace numtext {

// Text to an extended-precision real. Leading and trailing spaces (not tabs) are skipped; an
// optional sign, integer digits, optionally the separator and fraction digits (at least one digit
// or the separator: "." reads as 0), optionally an exponent ("E" or "e", a sign, digits taken
// while the exponent is below 500; no digits means 0). The digits are read as one integer,
// value * 10 + digit, then divided or multiplied by the power of ten of the scale; up to 19
// significant digits and scales within +-27 give the nearest extended value. A value beyond the
// extended range, a digit left over in the exponent or anything else throws
// calc::ConversionError with "'<text>' is not a valid floating point value"; a value too small
// becomes a denormal or zero.
long double ParseReal(std::string_view text, std::string_view sep);

// A number or none, for a text that may hold no number: the value of ParseReal, or none for an
// empty text and for any text ParseReal refuses. A value beyond the range of a double is none too:
// kept or shown it would be an infinity, which no reading, setting or result may be. The value keeps
// the extended precision of ParseReal (a comparison with a bound sees every digit typed).
std::optional<long double> NumberOrNone(std::string_view text, std::string_view sep);

// Text to a 32-bit signed integer: decimal with an optional sign, or hexadecimal ("$", "x", "X",
// "0x", "0X" and up to eight significant hex digits, no sign). Leading spaces only. Anything else
// throws calc::ConversionError with "'<text>' is not a valid integer value".
std::int32_t ParseCount(std::string_view text);

// General format with at most 15 significant digits: the exact value rounded to 18 significant
// digits (ties to even), then to 15 by the sixteenth digit alone (5 or more rounds up), trailing
// zeros dropped. Fixed notation for 1E-4 <= |x| < 1E15 after that rounding, scientific
// ("1.234E-5", "1E15") otherwise; "NAN", "INF", "-INF" for the special values; "0" for zero.
std::string RealToText(double x, std::string_view sep);

// Fixed number of decimals by a picture "0." followed by n >= 1 zeros (the point marks the place
// of the separator; any other picture throws std::invalid_argument), rounded half up on the first
// dropped of the 18 significant digits; a value that rounds to zero gets no sign.
// Not-a-number, infinities and |x| >= 1E18 give the general format of RealToText, applied to the
// extended value itself (for every value that is a double this is RealToText(x)).
std::string FormatReal(std::string_view picture, long double x, std::string_view sep);

}  // namespace numtext
