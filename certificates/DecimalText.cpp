#include "certificates/DecimalText.h"

#include <QRegularExpression>
#include <cstdlib>
#include <limits>

namespace certificates {
namespace {

constexpr long long kLimit = 999'999'999'999'999'999LL;  // 18 digits

// value × 10^n, none when it leaves 18 digits.
std::optional<long long> Shifted(long long value, int n) {
  for (int i = 0; i < n; ++i) {
    if (value > kLimit / 10 || value < -kLimit / 10) return std::nullopt;
    value *= 10;
  }
  return value;
}

// Both at the larger scale.
std::optional<std::pair<long long, long long>> Aligned(const Decimal& a, const Decimal& b, int& scale) {
  scale = std::max(a.scale, b.scale);
  const std::optional<long long> x = Shifted(a.mantissa, scale - a.scale);
  const std::optional<long long> y = Shifted(b.mantissa, scale - b.scale);
  if (!x || !y) return std::nullopt;
  return std::make_pair(*x, *y);
}

// Rounded half away from zero to `decimals` (never fewer digits than it has: then exact).
Decimal Rounded(const Decimal& value, int decimals) {
  if (value.scale <= decimals) {
    const std::optional<long long> m = Shifted(value.mantissa, decimals - value.scale);
    return m ? Decimal{*m, decimals} : value;
  }
  if (value.scale - decimals > 18) return {0, decimals};  // below half a unit of the last place
  long long m = value.mantissa;
  long long dropped = 0;
  long long unit = 1;
  for (int i = value.scale; i > decimals; --i) {
    dropped += (m % 10) * unit;
    unit *= 10;
    m /= 10;
  }
  if (std::llabs(dropped) * 2 >= unit) m += value.mantissa < 0 ? -1 : 1;
  return {m, decimals};
}

const QString kSuperscripts = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹");

QString Superscript(int n) {
  QString text = n < 0 ? QStringLiteral("⁻") : QString();
  for (const QChar c : QString::number(std::abs(n))) text += kSuperscripts.at(c.digitValue());
  return text;
}

}  // namespace

std::optional<Decimal> ParseDecimal(const QString& text) {
  static const QRegularExpression form(QStringLiteral("^\\s*([+-]?)(\\d*)(?:\\.(\\d*))?(?:[eE]([+-]?\\d{1,3}))?\\s*$"));
  const QRegularExpressionMatch m = form.match(text);
  if (!m.hasMatch()) return std::nullopt;
  QString digits = m.captured(2) + m.captured(3);
  if (digits.isEmpty()) return std::nullopt;
  int scale = static_cast<int>(m.captured(3).size()) - m.captured(4).toInt();
  while (digits.size() > 1 && digits.startsWith(QLatin1Char('0'))) digits.remove(0, 1);
  if (scale < 0) {
    digits += QString(-scale, QLatin1Char('0'));
    scale = 0;
  }
  if (digits.size() > 18 || scale > 36) return std::nullopt;
  long long mantissa = digits.toLongLong();
  if (m.captured(1) == QLatin1String("-")) mantissa = -mantissa;
  return Decimal{mantissa, scale};
}

std::optional<Decimal> Subtract(const Decimal& a, const Decimal& b) {
  int scale = 0;
  const auto aligned = Aligned(a, b, scale);
  if (!aligned) return std::nullopt;
  const long long difference = aligned->first - aligned->second;
  if (difference > kLimit || difference < -kLimit) return std::nullopt;
  return Decimal{difference, scale};
}

QString DecimalText(const Decimal& value, int decimals) {
  const Decimal r = Rounded(value, decimals);
  QString digits = QString::number(std::llabs(r.mantissa));
  if (digits.size() <= decimals) digits.prepend(QString(decimals + 1 - digits.size(), QLatin1Char('0')));
  if (decimals > 0) digits.insert(digits.size() - decimals, QLatin1Char('.'));
  return r.mantissa < 0 ? QStringLiteral("-") + digits : digits;
}

int CompareMagnitude(const Decimal& a, const Decimal& b) {
  int scale = 0;
  const auto aligned = Aligned({std::llabs(a.mantissa), a.scale}, b, scale);
  if (!aligned) return 0;
  return aligned->first < aligned->second ? -1 : aligned->first > aligned->second ? 1 : 0;
}

QString Table5Deviation(const QString& corrected, const QString& sensor, int pointCelsius) {
  static const QRegularExpression pt(QStringLiteral("^Pt(\\d{1,5})$"));
  const QRegularExpressionMatch m = pt.match(sensor.trimmed());
  const std::optional<Decimal> rt = ParseDecimal(corrected);
  if (!m.hasMatch() || !rt) return {};
  const long long r0 = m.captured(1).toLongLong();
  // R(100 ℃) / R0 = 1 + 3.9083E-3 × 100 − 5.775E-7 × 100² = 1.385055.
  Decimal nominal = pointCelsius == 0 ? Decimal{r0, 0} : Decimal{r0 * 1385055, 6};
  while (nominal.scale > 0 && nominal.mantissa % 10 == 0) {  // the digits the nominal value has
    nominal.mantissa /= 10;
    --nominal.scale;
  }
  const std::optional<Decimal> deviation = Subtract(*rt, nominal);
  if (!deviation) return {};
  return DecimalText(*deviation, deviation->scale);
}

PrintedComparison FitDigits(const QString& value, const QString& limit, int decimals) {
  const std::optional<Decimal> v = ParseDecimal(value);
  const std::optional<Decimal> l = ParseDecimal(limit);
  if (!v || !l) return {value, limit};
  const int exact = std::max({v->scale, l->scale, decimals});
  const int relation = CompareMagnitude(*v, *l);
  int d = decimals;
  while (d < exact && CompareMagnitude(Rounded(*v, d), Rounded(*l, d)) != relation) ++d;
  return {DecimalText(*v, d), DecimalText(*l, d)};
}

QString PowerNotation(const QString& text, int power, int minDecimals) {
  const std::optional<Decimal> v = ParseDecimal(text);
  if (!v) return text;
  // value = mantissa × 10^-scale = (mantissa × 10^-(scale + power)) × 10^power.
  Decimal shown{v->mantissa, v->scale + power};
  if (shown.scale < 0) {
    const std::optional<long long> m = Shifted(shown.mantissa, -shown.scale);
    if (!m) return text;
    shown = {*m, 0};
  }
  while (shown.scale > minDecimals && shown.mantissa % 10 == 0) {
    shown.mantissa /= 10;
    --shown.scale;
  }
  return QStringLiteral("%1×10%2").arg(DecimalText(shown, std::max(shown.scale, minDecimals)), Superscript(power));
}

}  // namespace certificates
