// The one builder of a verification record from a finished run, whichever program keeps it: the
// window after its run, vestrel-cli for each verified row, the station for each thermometer.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <stdexcept>
#include <vector>

#include "calc/Standard.h"
#include "laboratory/Settings.h"
#include "record/Plausibility.h"
#include "record/VerificationRecord.h"
#include "uncertainty/Inputs.h"
#include "verification/Sheet.h"
#include "verification/Standards.h"

namespace record {

// How the inputs of the 0 °C and 100 °C rows came about: typed, or averaged by a fill from the
// readings of the four-wire grid or of the two three-wire grids.
enum class Readings { Typed, FourWire, ThreeWire };

// What the uncertainty budget takes from an item of the equipment used: a meter's or bridge's
// accuracy, a bath's or the ice point's uniformity and stability; none where the item gives none.
struct EquipmentInputs {
  std::optional<uncertainty::MeterAccuracy> accuracy;
  uncertainty::Bath bath;
};

// What the operator says about a verification when it is kept.
struct Details {
  QString serial, maker, model, operatorName, ambient, humidity, note;

  // What a complete original record adds; each may stay empty (not recorded).
  QString client, clientAddress;
  QDate verificationDate;    // null: today, in local time
  QString place;
  QString verificationKind;  // kFirstVerification, kSubsequentVerification (Words.h)
  QString elementType;       // kWireWound, kFilm; empty: wire-wound
  QString wiring;            // kFourWire, kThreeWire; empty: that of the fill that made the inputs
  QString appearance;        // "合格" or "不合格"
  QString appearanceRemark;
  QString insulation;        // MΩ, as typed with decimalSeparator
  QString checker;           // 核验员: never the operator
  // The other equipment used; whether each certificate was in force is worked out from its due
  // date and the verification date.
  QList<VerificationRecord::Equipment> equipment;
  // What the uncertainty budget takes from each item of `equipment`, in the same order
  // (db::UseEquipment adds an item to both); missing ones give nothing.
  std::vector<EquipmentInputs> equipmentInputs;
  // The laboratory's settings the uncertainty budget takes (UncertaintySettings).
  uncertainty::Laboratory uncertaintySettings;
  // A station's readings outside their window that the operator accepted, one a line.
  QString acceptedOutliers;

  // The laboratory's limits (their defaults when a station sets none: laboratory/Settings.h), and
  // the decimal symbol of the numbers typed (the insulation).
  QString insulationLimit = laboratory::DefaultText(laboratory::Setting::InsulationLimit);         // MΩ
  double bathDeviationLimit = laboratory::DefaultNumber(laboratory::Setting::BathDeviationLimit);  // °C
  QString decimalSeparator = QStringLiteral(".");
};

// Details that cannot make a record: a checker who is the operator, an insulation resistance or a
// limit that is no number. The message names the value.
class DetailsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The record of the run the sheet shows: every field text as the engine left it, with the readings
// and the reading count only of the grid that produced the inputs (none when they were typed), so
// that a record's grid, count and inputs always belong together, and the measured Rtp only when
// the run used it; the standard (its serial, grade and the certificate in force, none for a
// built-in one) and the certificate the run used (its Rtp the measured one when the run used it);
// the details, with the insulation judged against the limit, the wiring of the fill when none is
// given, whether the standard's and each equipment's certificate had expired on the verification
// date, and the plausibility warnings (Plausibility.h) one per line; the overall verdict; the time
// (UTC), the station's host name and the program's version; and the uncertainty budget computed
// once from BudgetInputs, kept as its text with the expanded uncertainty it states per point and
// for α (a budget that lacks inputs names them and states no U there). Throws DetailsError for
// details that cannot make a record, or inputs a budget cannot be computed from.
VerificationRecord FromRun(const verification::Sheet& sheet,
                           const verification::StandardEntry* standard,
                           const calc::StandardCertificate& used, Readings readings,
                           const Details& details);

// What the record's uncertainty budget is computed from: the run's texts with the decimal symbol of
// the details, the rows of the grid that produced the inputs (none when typed), three-wire when
// the fill or the details say so; the certificate the run used with the expanded uncertainty and
// coverage factor the standard's certificate in force states; the meter (the first bridge or meter
// of the equipment) and the baths: at 0 °C the ice point, else the first bath; at 100 °C the first
// bath; at t the second bath, else the first; and the laboratory's settings.
uncertainty::Inputs BudgetInputs(const verification::Sheet& sheet,
                                 const verification::StandardEntry* standard,
                                 const calc::StandardCertificate& used, Readings readings,
                                 const Details& details);

// The settings of the laboratory the uncertainty budget takes, as the one reader reads them
// (SettingError for one outside its bounds).
uncertainty::Laboratory UncertaintySettings(const laboratory::Reader& reader);

// What the operator is asked to confirm before the record is kept: the warnings FromRun keeps,
// those of the uncertainty budget's JJF 1094 judgement (CapabilityWarnings) last.
std::vector<Warning> WarningsOf(const verification::Sheet& sheet,
                                const verification::StandardEntry* standard,
                                const calc::StandardCertificate& used, const Details& details,
                                Readings readings = Readings::Typed);

// "合格" when every verdict of the sheet is "合格", else "不合格".
QString OverallVerdict(const verification::Sheet& sheet);
// With what the details recorded: also "不合格" when the appearance or the insulation verdict is
// "不合格" (an empty one was not recorded and does not count).
QString OverallVerdict(const verification::Sheet& sheet, const QString& appearance,
                       const QString& insulationVerdict);

// The insulation resistance measured (decimal symbol sep) against the limit (a full stop), both
// read by the number-text rules: "合格" when measured >= limit, else "不合格"; empty when nothing
// was measured. Throws DetailsError naming a text that is no number.
QString InsulationVerdict(const QString& measured, const QString& limit, const QString& sep);

// Whether the text reads as a number by the number-text rules with the decimal symbol sep
// (numtext::NumberOrNone gives one).
bool IsNumber(const QString& text, const QString& sep);

// Whether a checker was named and is the one who verified (the operator of a record, the verifier of
// a document): the names with the spaces around them taken away, compared without letter case —
// "Wang " and "wang" are one person. Every place that asks for another person than the verifier
// asks this.
bool CheckerIsVerifier(const QString& checker, const QString& verifier);

// A certificate due on `due` had expired on `day` (a due day itself is still in force); one
// without a due date never expires.
bool Expired(const QDate& due, const QDate& day);

// The valid range the record states: the part of the run's range text (Edit7) for the element
// type, the whole text when the type is not recorded.
QString ValidRangeOf(const VerificationRecord& record);

}  // namespace record
