// The number-text rules of the window: how a field's text becomes a number and a number becomes
// a field's text. Plain C++ (no Qt), so the rules can be tested and fuzzed on their own.
//
// Every operation takes the decimal separator in use: one character, UTF-8 encoded (the decimal
// symbol of the user's regional settings, or "." when they give none). Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace numtext {

// Text to an extended-precision real. Leading and trailing spaces (not tabs) are skipped; an
// optional sign, integer digits, optionally the separator and fraction digits (at least one digit
// or the separator), optionally an exponent. Anything else throws calc::ConversionError with
// "'<text>' is not a valid floating point value".
long double ParseReal(std::string_view text, std::string_view sep);

// Text to a 32-bit signed integer: decimal with an optional sign, or hexadecimal ("$", "x", "X",
// "0x", "0X" and up to eight significant hex digits, no sign). Leading spaces only. Anything else
// throws calc::ConversionError with "'<text>' is not a valid integer value".
std::int32_t ParseCount(std::string_view text);

// General format with at most 15 significant digits: fixed notation for 1E-4 <= |x| < 1E15,
// scientific ("1.234E-5") otherwise; "NAN", "INF", "-INF" for the special values; "0" for zero.
std::string RealToText(double x, std::string_view sep);

// Fixed number of decimals by a picture "0.0…0" (n zeros after the point), rounded half up on the
// first dropped of the 18 significant digits; a value that rounds to zero gets no sign.
// Not-a-number, infinities and |x| >= 1E18 give the text of RealToText.
std::string FormatReal(std::string_view picture, long double x, std::string_view sep);

}  // namespace numtext
