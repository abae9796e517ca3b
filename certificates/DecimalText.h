// Decimal arithmetic on the texts a record keeps, for the figures a document prints beside each
// other: no binary floating point in between, so that what is printed is the stored text's value to
// the last digit. Plain C++ on Qt's strings.
#pragma once

#include <QString>
#include <optional>

namespace certificates {

// A decimal number: mantissa × 10^-scale.
struct Decimal {
  long long mantissa = 0;
  int scale = 0;
};

// Reads "-12.3400", "1.5E-6", "+7": an optional sign, digits with an optional point, an optional
// exponent. None for anything else, and for a number that does not fit 18 digits.
std::optional<Decimal> ParseDecimal(const QString& text);
// a − b, exactly; none when it does not fit.
std::optional<Decimal> Subtract(const Decimal& a, const Decimal& b);
// The text with exactly `decimals` digits after the point, rounded half away from zero.
QString DecimalText(const Decimal& value, int decimals);
// −1, 0 or 1 as |a| is below, equal to or above b.
int CompareMagnitude(const Decimal& a, const Decimal& b);

// The Table 5 result at 0 °C or 100 °C: the corrected resistance Rt′ (its stored text) less the
// nominal resistance of the sensor ("Pt100": R0 = 100 Ω; at 100 °C R0 × 1.385055, the Callendar–
// Van Dusen ratio 1 + A·100 + B·100² of JJG 229-2010), in Ω, exactly. Empty when the text is not
// a number or the sensor is not "Pt" and a whole number of ohms.
QString Table5Deviation(const QString& corrected, const QString& sensor, int pointCelsius);

// A measured value and its limit as printed beside each other: both to the same number of
// decimals, at least `decimals`, and as many more as it takes for the printed |value| to compare
// with the printed limit as the values themselves compare (a value below its limit never prints
// equal to it, nor one above it), up to every digit the texts have. A verdict made by the rule
// "a value equal to its limit fails" thus reads off the printed figures as it was made.
struct PrintedComparison {
  QString value;
  QString limit;
};
PrintedComparison FitDigits(const QString& value, const QString& limit, int decimals = 4);

// A number in the notation of the regulation, its power of ten written apart: "0.00385060000" with
// power −3 is "3.8506×10⁻³" (trailing zeros left out, at least minDecimals kept). The text as it is
// when it is not a number.
QString PowerNotation(const QString& text, int power, int minDecimals = 4);

}  // namespace certificates
