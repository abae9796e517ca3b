// The laboratory's settings: one table of the keys every program reads (the laboratory's name,
// address and authorisation, its limits, how its certificates are numbered and how long they are
// valid, the names given last at an issue), each with its type, unit, default and bounds, and one
// reader through which every program reads them. Where the values come from is a source behind a
// small interface: the laboratory's database (db/Laboratory.h) for the laboratory's keys, shared by
// every station; the station's settings file (QSettings) for what one station remembers (the names
// given last), and once, for the laboratory's keys a station kept there before the database held
// them.
#pragma once

#include <QHash>
#include <QSettings>
#include <QString>
#include <cfloat>
#include <cstddef>
#include <iterator>
#include <optional>
#include <stdexcept>

namespace laboratory {

// What a setting holds: a text, a number written with a full stop, or a whole number.
enum class Type { Text, Number, Whole };

struct Key {
  const char* name;       // the key in the settings: "limits/insulation_mohm"
  Type type;
  const char* unit;       // UTF-8, as a message names it: "MΩ", "°C", "months"; empty for a text
  const char* fallback;   // UTF-8, the value when the setting is not given
  // The bounds of a number: at least `low` (above it when lowExcluded), at most `high` (kNoBound:
  // none).
  double low = 0;
  bool lowExcluded = false;
  double high = 0;
  // What one station remembers for itself, kept in its settings file, never in the laboratory's
  // database.
  bool station = false;
};
inline constexpr double kNoBound = DBL_MAX;

// The settings, each with its key in the table below.
enum class Setting {
  LaboratoryName,      // the laboratory's name on the window, the record's page and the documents
  Address,             // the laboratory's postal address, post code, telephone and e-mail
  PostCode,
  Telephone,
  Email,
  Authorisation,       // the number of the laboratory's authorisation (授权证书号)
  InsulationLimit,     // the insulation resistance a thermometer needs, MΩ (JJG 229-2010: 100 MΩ)
  BathDeviationLimit,  // the largest bath deviation before the save asks, °C
  NumberPrefix,        // the text in front of every document number
  NumberPattern,       // the document number pattern (certificates/Numbering.h)
  PeriodMonths,        // the period of verification: a certificate's validity, in months
  // The verification conditions of JJG 229-2010 (检定条件, the environment of the verification):
  // ambient temperature from 15 °C to 35 °C, relative humidity at most 80 %.
  AmbientLow,          // °C
  AmbientHigh,         // °C
  HumidityLimit,       // %RH
  OutlierFactor,       // the station's window around a thermometer: its class tolerance widened so much
  Verifier,            // the names given at the last issue in the window
  Checker,
  Approver,
  // What the uncertainty budget of every record takes from the laboratory; a number not given is
  // named missing by the budget, never put in by a default.
  StandardStability,      // the standard's stated stability over a year, ± °C
  MinimumRows,            // the fewest rows repeatability is taken from the record itself
  PooledDeviation0,       // the pooled standard deviation of the repeatability test at 0 °C, °C
  PooledDeviation100,     // … at 100 °C
  PooledDeviationT,       // … at the third point
  SelfHeating,            // the thermometer's self-heating, ± °C
  LeadMismatch,           // the lead-resistance mismatch of a three-wire connection, ± Ω
  CertificateUncertainty, // 1: a verification certificate states U (k = 2) per point; 0: it does not
};
// The table of keys, in the order of Setting.
inline constexpr Key kKeys[] = {
    {"laboratory/name", Type::Text, "", "温度计量实验室"},
    {"laboratory/address", Type::Text, "", ""},
    {"laboratory/post_code", Type::Text, "", ""},
    {"laboratory/telephone", Type::Text, "", ""},
    {"laboratory/email", Type::Text, "", ""},
    {"laboratory/authorisation", Type::Text, "", ""},
    {"limits/insulation_mohm", Type::Number, "MΩ", "100", 0, true, kNoBound},
    {"limits/bath_deviation_c", Type::Number, "°C", "0.5", 0, true, kNoBound},
    {"certificates/number_prefix", Type::Text, "", ""},
    {"certificates/number_pattern", Type::Text, "", "{year}-{seq:05}"},
    {"certificates/period_months", Type::Whole, "months", "12", 1, false, 240},
    {"conditions/ambient_low_c", Type::Number, "°C", "15", -40, false, 60},
    {"conditions/ambient_high_c", Type::Number, "°C", "35", -40, false, 60},
    {"conditions/humidity_max_pct", Type::Number, "%RH", "80", 0, true, 100},
    {"station/outlier_factor", Type::Number, "", "10", 1, false, 1000},
    {"certificates/verifier", Type::Text, "", "", 0, false, 0, true},
    {"certificates/checker", Type::Text, "", "", 0, false, 0, true},
    {"certificates/approver", Type::Text, "", "", 0, false, 0, true},
    {"uncertainty/standard_stability_c", Type::Number, "°C", "", 0, false, kNoBound},
    {"uncertainty/minimum_rows", Type::Whole, "rows", "2", 2, false, 100},
    {"uncertainty/pooled_deviation_0_c", Type::Number, "°C", "", 0, false, kNoBound},
    {"uncertainty/pooled_deviation_100_c", Type::Number, "°C", "", 0, false, kNoBound},
    {"uncertainty/pooled_deviation_t_c", Type::Number, "°C", "", 0, false, kNoBound},
    {"uncertainty/self_heating_c", Type::Number, "°C", "", 0, false, kNoBound},
    {"uncertainty/lead_mismatch_ohm", Type::Number, "Ω", "", 0, false, kNoBound},
    {"certificates/uncertainty", Type::Whole, "", "0", 0, false, 1},
};
static_assert(std::size(kKeys) == static_cast<std::size_t>(Setting::CertificateUncertainty) + 1,
              "a setting without its key");
constexpr const Key& KeyOf(Setting setting) { return kKeys[static_cast<std::size_t>(setting)]; }

// A setting's value outside its type or bounds: the message names the key, the value and the bound,
// "the setting limits/insulation_mohm ("-1") is not a number of MΩ above 0".
class SettingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the values come from: the text given for a key, none when it is not given.
class Source {
 public:
  virtual ~Source() = default;
  virtual std::optional<QString> value(const QString& key) const = 0;
};

// The key of a name ("limits/insulation_mohm"), none for a name that is no key.
std::optional<Setting> Find(const QString& name);
// A value as it would be kept: the text without the spaces around it, a number's checked against
// its type and bounds (SettingError naming key, value and bound). An empty text is "not given".
QString Checked(Setting setting, const QString& text);
// The bounds as a message or a form gives them: "above 0", "from 1 to 240"; empty for a text.
QString BoundsText(Setting setting);

// Values held in memory, key by key: what the laboratory's database holds, read at once.
class Values final : public Source {
 public:
  Values() = default;
  void set(const QString& key, const QString& value) { values_.insert(key, value); }
  std::optional<QString> value(const QString& key) const override;
  bool isEmpty() const { return values_.isEmpty(); }

 private:
  QHash<QString, QString> values_;
};

// The station's settings file as the source: a QSettings the caller keeps alive.
class SettingsFileSource final : public Source {
 public:
  explicit SettingsFileSource(const QSettings& settings) : settings_(settings) {}
  std::optional<QString> value(const QString& key) const override;

 private:
  const QSettings& settings_;
};

// The one reader. A setting is given when its source holds a text that is not blank; the text is
// taken without the spaces around it. A setting not given takes its default.
class Reader {
 public:
  explicit Reader(const Source& source) : source_(source) {}

  // The text given for a setting, none when it is not given (a number's text as given, checked).
  std::optional<QString> given(Setting setting) const;
  // The text of a setting, or its default.
  QString text(Setting setting) const;
  // A number's or a whole number's value, or its default's.
  double number(Setting setting) const;
  // A number's value, none when neither given nor defaulted (a setting whose default is empty).
  std::optional<double> numberIfGiven(Setting setting) const;
  int whole(Setting setting) const;

 private:
  const Source& source_;
};

// A setting's default, for the places that fill a form before anything is read.
QString DefaultText(Setting setting);
double DefaultNumber(Setting setting);

}  // namespace laboratory
