/*
 * Turns the texts a Source holds into checked settings. Reader asks the source by the key's name,
 * trims the answer and takes a blank one as not given. Numbers, given or default, pass through one
 * check of type and bounds, which throws SettingError. A bad given number is therefore reported
 * and never replaced by the default.
 */
#include "laboratory/Settings.h"

#include <QStringList>
#include <QVariant>
#include <cmath>

#include "numbertext/NumberText.h"

namespace laboratory {
namespace {

QString Number(double value) { return QString::fromStdString(numtext::RealToText(value, ".")); }

// The bounds as a message gives them: "above 0", "from 1 to 240".
QString Bounds(const Key& key) {
  if (key.type == Type::Text) return QString();
  QString text = (key.lowExcluded ? QStringLiteral("above %1") : QStringLiteral("from %1")).arg(Number(key.low));
  // Without an upper bound this part is left out; humidity reads "above 0 and at most 100".
  if (key.high != kNoBound) text += (key.lowExcluded ? QStringLiteral(" and at most %1") : QStringLiteral(" to %1")).arg(Number(key.high));
  return text;
}

// The value of a number's text, or SettingError naming the key, the text and the bounds.
double Checked(const Key& key, const QString& text) {
  const std::optional<long double> read = numtext::NumberOrNone(text.toStdString(), ".");
  // The 0 only fills in for an unreadable text; fits tests read first, so it is never accepted as
  // a value.
  const double value = read ? static_cast<double>(*read) : 0;
  const bool whole = key.type == Type::Whole;
  // For the period in months "12.5" lies within 1 to 240 but its floor is 12, so it is refused; an
  // insulation limit of "0" fails because its low bound is excluded.
  const bool fits = read && (key.lowExcluded ? value > key.low : value >= key.low) && value <= key.high &&
                    (!whole || std::floor(value) == value);
  if (!fits)
    throw SettingError(QStringLiteral("the setting %1 (\"%2\") is not a %3number%4 %5")
                           .arg(QString::fromUtf8(key.name), text, whole ? QStringLiteral("whole ") : QString(),
                                *key.unit ? QStringLiteral(" of ") + QString::fromUtf8(key.unit) : QString(),
                                Bounds(key))
                           .toStdString());
  return value;
}

}  // namespace

// The index found is cast straight to Setting, which relies on kKeys keeping the order of the
// enum.
std::optional<Setting> Find(const QString& name) {
  for (std::size_t i = 0; i < std::size(kKeys); ++i)
    if (name == QString::fromUtf8(kKeys[i].name)) return static_cast<Setting>(i);
  return std::nullopt;
}

QString Checked(Setting setting, const QString& text) {
  const Key& key = KeyOf(setting);
  const QString trimmed = text.trimmed();
  // Only checks: the text is returned as typed, so "012" is not rewritten as "12".
  if (key.type != Type::Text && !trimmed.isEmpty()) Checked(key, trimmed);
  return trimmed;
}

QString BoundsText(Setting setting) { return Bounds(KeyOf(setting)); }

std::optional<QString> Values::value(const QString& key) const {
  const auto found = values_.constFind(key);
  if (found == values_.constEnd()) return std::nullopt;
  return *found;
}

QString DefaultText(Setting setting) { return QString::fromUtf8(KeyOf(setting).fallback); }

// Throws SettingError for a number whose default is empty, such as SelfHeating, because an empty
// text is no number.
double DefaultNumber(Setting setting) {
  const Key& key = KeyOf(setting);
  return Checked(key, QString::fromUtf8(key.fallback));
}

std::optional<QString> SettingsFileSource::value(const QString& key) const {
  const QVariant value = settings_.value(key);
  if (!value.isValid()) return std::nullopt;
  // A settings file reads a text with a comma outside quotes as a list of texts.
  if (value.userType() == QMetaType::QStringList) return value.toStringList().join(QStringLiteral(", "));
  return value.toString();
}

std::optional<QString> Reader::given(Setting setting) const {
  const Key& key = KeyOf(setting);
  const std::optional<QString> value = source_.value(QString::fromUtf8(key.name));
  if (!value) return std::nullopt;
  const QString text = value->trimmed();
  if (text.isEmpty()) return std::nullopt;
  if (key.type != Type::Text) Checked(key, text);
  return text;
}

QString Reader::text(Setting setting) const {
  // A number's text is checked here too, so this can throw.
  return given(setting).value_or(DefaultText(setting));
}

double Reader::number(Setting setting) const {
  const std::optional<QString> text = given(setting);
  return text ? Checked(KeyOf(setting), *text) : DefaultNumber(setting);
}

std::optional<double> Reader::numberIfGiven(Setting setting) const {
  if (const std::optional<QString> text = given(setting)) return Checked(KeyOf(setting), *text);
  // Must come before DefaultNumber, which would throw on the empty default.
  if (*KeyOf(setting).fallback == '\0') return std::nullopt;
  return DefaultNumber(setting);
}

int Reader::whole(Setting setting) const { return static_cast<int>(number(setting)); }

}  // namespace laboratory
