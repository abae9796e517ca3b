#include "record/Build.h"

#include <QDateTime>
#include <QSysInfo>
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "calc/Tolerances.h"
#include "numbertext/NumberText.h"
#include "record/Words.h"
#include "uncertainty/Budget.h"
#include "uncertainty/FromSheet.h"
#include "uncertainty/Kept.h"
#include "verification/Fields.h"
#include "vestrel/Version.h"

namespace record {
namespace {

using verification::Field;

bool InGrid(const verification::Grid& grid, Field field) {
  for (const auto& column : grid)
    for (Field cell : column)
      if (cell == field) return true;
  return false;
}

// Whether the record keeps a field: every field but the readings of grids that did not produce
// the inputs, and the reading count when no grid did.
bool KeptField(Field field, Readings readings) {
  if (field == verification::kReadingCount) return readings != Readings::Typed;
  if (!verification::IsGridCell(field)) return true;
  switch (readings) {
    case Readings::Typed:
      return false;
    case Readings::FourWire:
      return InGrid(verification::kFourWireGrid, field);
    case Readings::ThreeWire:
      return InGrid(verification::kThreeWireGridA, field) ||
             InGrid(verification::kThreeWireGridB, field);
  }
  return false;
}

// The same, worked out once for every field and every way of reading.
bool Kept(Field field, Readings readings) {
  using Table = std::array<std::array<bool, verification::kFieldCount>, 3>;
  static const Table table = [] {
    Table t{};
    for (int r = 0; r < 3; ++r)
      for (std::size_t i = 0; i < verification::kFieldCount; ++i)
        t[std::size_t(r)][i] = KeptField(static_cast<Field>(i), static_cast<Readings>(r));
    return t;
  }();
  return table[static_cast<std::size_t>(readings)][static_cast<std::size_t>(field)];
}

// The station's host name, asked once: the batch program keeps thousands of records a second.
const QString& Station() {
  static const QString name = QSysInfo::machineHostName();
  return name;
}

QDate DayOf(const Details& details) {
  return details.verificationDate.isValid() ? details.verificationDate : QDate::currentDate();
}

QDate DueOf(const verification::StandardEntry* standard) {
  return standard ? QDate::fromString(QString::fromStdString(standard->dueDate), Qt::ISODate) : QDate();
}

QString Iso(const QDate& date) { return date.toString(Qt::ISODate); }

}  // namespace

const QString& FieldKey(verification::Field field) {
  // Made once: a sheet that keeps its own texts is read without copies (the batch program keeps
  // every verified row).
  static const std::array<QString, verification::kFieldCount> keys = [] {
    std::array<QString, verification::kFieldCount> list;
    for (std::size_t i = 0; i < verification::kFieldCount; ++i) {
      const std::string_view name = verification::FieldName(static_cast<verification::Field>(i));
      list[i] = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    }
    return list;
  }();
  return keys[static_cast<std::size_t>(field)];
}

QString OverallVerdict(const verification::Sheet& sheet) {
  for (Field verdict : verification::kVerdictFields)
    if (!calc::Passed(sheet.text(verdict))) return QString::fromUtf8(calc::kFail);
  return QString::fromUtf8(calc::kPass);
}

QString OverallVerdict(const verification::Sheet& sheet, const QString& appearance,
                       const QString& insulationVerdict) {
  if (Failed(appearance) || Failed(insulationVerdict)) return QString::fromUtf8(calc::kFail);
  return OverallVerdict(sheet);
}

bool IsNumber(const QString& text, const QString& sep) {
  return numtext::NumberOrNone(text.toStdString(), sep.toStdString()).has_value();
}

QString InsulationVerdict(const QString& measured, const QString& limit, const QString& sep) {
  if (measured.trimmed().isEmpty()) return QString();
  const std::optional<long double> value = numtext::NumberOrNone(measured.toStdString(), sep.toStdString());
  if (!value)
    throw DetailsError("the insulation resistance '" + measured.toStdString() + "' is not a number");
  const std::optional<long double> bound = numtext::NumberOrNone(limit.toStdString(), ".");
  if (!bound)
    throw DetailsError("the insulation limit '" + limit.toStdString() + "' is not a number");
  return QString::fromUtf8(*value >= *bound ? calc::kPass : calc::kFail);
}

bool CheckerIsVerifier(const QString& checker, const QString& verifier) {
  const QString a = checker.trimmed();
  return !a.isEmpty() && a.compare(verifier.trimmed(), Qt::CaseInsensitive) == 0;
}

bool Expired(const QDate& due, const QDate& day) { return due.isValid() && day.isValid() && due < day; }

QString ValidRangeOf(const VerificationRecord& record) {
  const QString range = record.text(verification::named::valid_range);
  const qsizetype comma = range.indexOf(QLatin1Char(','));
  if (comma < 0) return range;
  if (record.elementType == QLatin1String(kWireWound)) return range.left(comma);
  if (record.elementType == QLatin1String(kFilm)) return range.mid(comma + 1);
  return range;
}

namespace {

// The warnings of the run and of the certificates in force on its day.
std::vector<Warning> RunWarnings(const verification::Sheet& sheet, const verification::StandardEntry* standard,
                                 const calc::StandardCertificate& used, const Details& details) {
  const std::string sep = details.decimalSeparator.toStdString();
  std::vector<Warning> warnings = CertificateWarnings(used.a8, used.b8, used.Rtp, used.W100, sep);
  for (Warning& w : BathWarnings(sheet, details.bathDeviationLimit, sep)) warnings.push_back(std::move(w));
  const QDate day = DayOf(details);
  if (standard && Expired(DueOf(standard), day))
    warnings.push_back({Warning::Kind::StandardExpired,
                        {QString::fromStdString(standard->serial),
                         QString::fromStdString(standard->certificateNumber), Iso(DueOf(standard)),
                         Iso(day)}});
  for (const VerificationRecord::Equipment& e : details.equipment)
    if (Expired(e.due, day))
      warnings.push_back({Warning::Kind::EquipmentExpired,
                          {e.name, e.serial, e.certificateNumber, Iso(e.due), Iso(day)}});
  return warnings;
}

}  // namespace

std::vector<Warning> WarningsOf(const verification::Sheet& sheet,
                                const verification::StandardEntry* standard,
                                const calc::StandardCertificate& used, const Details& details, Readings readings) {
  std::vector<Warning> warnings = RunWarnings(sheet, standard, used, details);
  try {
    const uncertainty::Budget budget = uncertainty::Compute(BudgetInputs(sheet, standard, used, readings, details));
    for (Warning& w : CapabilityWarnings(budget, details.decimalSeparator.toStdString())) warnings.push_back(std::move(w));
  } catch (const uncertainty::InputError&) {
    // The record cannot be kept with such inputs; FromRun says why.
  }
  return warnings;
}

uncertainty::Laboratory UncertaintySettings(const laboratory::Reader& reader) {
  using laboratory::Setting;
  uncertainty::Laboratory lab;
  lab.standardStability = reader.numberIfGiven(Setting::StandardStability);
  if (const std::optional<double> rows = reader.numberIfGiven(Setting::MinimumRows))
    lab.minimumRows = static_cast<int>(*rows);
  lab.pooledDeviation = {reader.numberIfGiven(Setting::PooledDeviation0),
                         reader.numberIfGiven(Setting::PooledDeviation100),
                         reader.numberIfGiven(Setting::PooledDeviationT)};
  lab.selfHeating = reader.numberIfGiven(Setting::SelfHeating);
  lab.leadMismatch = reader.numberIfGiven(Setting::LeadMismatch);
  return lab;
}

uncertainty::Inputs BudgetInputs(const verification::Sheet& sheet,
                                 const verification::StandardEntry* standard,
                                 const calc::StandardCertificate& used, Readings readings,
                                 const Details& details) {
  uncertainty::Inputs in;
  in.run = uncertainty::RunTextsOf(sheet, details.decimalSeparator.toStdString());
  const bool threeWire = readings == Readings::ThreeWire ||
                         (readings == Readings::Typed && details.wiring == QLatin1String(kThreeWire));
  in.wiring = threeWire ? uncertainty::Wiring::ThreeWire : uncertainty::Wiring::FourWire;
  // A grid whose reading count cannot be read gives no rows: the budget then takes the point's
  // readings as one row each, as it does for typed ones, and its kept inputs say so.
  if (readings != Readings::Typed) {
    try {
      in.rows = uncertainty::GridRowsOf(sheet, in.wiring);
    } catch (const uncertainty::InputError&) {
      in.rows = {};
    }
  }
  in.certificate.a8 = used.a8;
  in.certificate.b8 = used.b8;
  in.certificate.Rtp = used.Rtp;
  in.certificate.W100 = used.W100;
  if (standard) {
    in.certificate.expanded = standard->expandedUncertainty;
    in.certificate.coverageFactor = standard->coverageFactor;
  }
  // The meter, the ice point and the baths among the equipment, each the first of its kind.
  const EquipmentInputs* icePoint = nullptr;
  std::vector<const EquipmentInputs*> baths;
  bool meterFound = false;
  const auto count = std::min<std::size_t>(details.equipmentInputs.size(), static_cast<std::size_t>(details.equipment.size()));
  for (std::size_t i = 0; i < count; ++i) {
    const QString& kind = details.equipment[static_cast<qsizetype>(i)].kind;
    const EquipmentInputs& item = details.equipmentInputs[i];
    if (!meterFound && (kind == QLatin1String(kBridge) || kind == QLatin1String(kMeter))) {
      in.meter = item.accuracy;
      meterFound = true;
    } else if (!icePoint && kind == QLatin1String(kIcePoint)) {
      icePoint = &item;
    } else if (kind == QLatin1String(kBath)) {
      baths.push_back(&item);
    }
  }
  const EquipmentInputs* first = baths.empty() ? nullptr : baths[0];
  const EquipmentInputs* second = baths.size() > 1 ? baths[1] : first;
  const EquipmentInputs* atPoint[3] = {icePoint ? icePoint : first, first, second};
  for (std::size_t p = 0; p < 3; ++p)
    if (atPoint[p]) in.baths[p] = atPoint[p]->bath;
  in.laboratory = details.uncertaintySettings;
  return in;
}

VerificationRecord FromRun(const verification::Sheet& sheet,
                           const verification::StandardEntry* standard,
                           const calc::StandardCertificate& used, Readings readings,
                           const Details& details) {
  if (CheckerIsVerifier(details.checker, details.operatorName))
    throw DetailsError("the checker '" + details.checker.toStdString() +
                       "' is the operator; the checker must be another person");

  VerificationRecord record;
  record.savedAt = QDateTime::currentDateTimeUtc();
  record.station = Station();
  record.operatorName = details.operatorName;
  record.serial = details.serial;
  record.maker = details.maker;
  record.model = details.model;
  record.ambient = details.ambient;
  record.humidity = details.humidity;
  record.note = details.note;
  record.sensor = QString::fromStdString(sheet.text(Field::ComboBox1));
  record.accuracyClass = QString::fromStdString(sheet.text(Field::ComboBox2));

  const auto* texts = dynamic_cast<const verification::TextSheet*>(&sheet);
  const bool measuredRtp = sheet.checked(Field::CheckBox1);
  for (std::size_t i = 0; i < verification::kFieldCount; ++i) {
    const auto field = static_cast<Field>(i);
    if (!Kept(field, readings)) continue;
    // The measured Rtp is an input only when the run used it.
    if (field == verification::named::rtp && !measuredRtp) continue;
    QString text;
    if (field == Field::CheckBox1) {
      text = QString::fromLatin1(sheet.checked(field) ? "1" : "0");
    } else if (texts) {
      const std::string& utf8 = texts->textRef(field);
      text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    } else {
      text = QString::fromStdString(sheet.text(field));
    }
    record.fields.insert(FieldKey(field), text);
  }

  if (standard) {
    record.standardSerial = QString::fromStdString(standard->serial);
    record.certificateId = standard->certificateId;
    record.certificateNumber = QString::fromStdString(standard->certificateNumber);
    record.certificateDue = DueOf(standard);
    record.standardGrade = QString::fromStdString(standard->grade);
  }
  record.a8 = used.a8;
  record.b8 = used.b8;
  record.rtp = used.Rtp;
  record.w100 = used.W100;
  record.measuredRtpUsed = measuredRtp;

  const QDate day = DayOf(details);
  record.client = details.client;
  record.clientAddress = details.clientAddress;
  record.verificationDate = day;
  record.place = details.place;
  record.verificationKind = details.verificationKind;
  // A thermometer of no stated element type is wire-wound, as every record was before the type
  // could be stated.
  record.elementType =
      details.elementType.isEmpty() ? QString::fromLatin1(kWireWound) : details.elementType;
  record.wiring = details.wiring;
  if (record.wiring.isEmpty() && readings == Readings::FourWire) record.wiring = QString::fromLatin1(kFourWire);
  if (record.wiring.isEmpty() && readings == Readings::ThreeWire) record.wiring = QString::fromLatin1(kThreeWire);
  record.appearance = details.appearance;
  record.appearanceRemark = details.appearanceRemark;
  record.insulation = details.insulation;
  record.insulationVerdict =
      InsulationVerdict(details.insulation, details.insulationLimit, details.decimalSeparator);
  if (!details.insulation.trimmed().isEmpty()) record.insulationLimit = details.insulationLimit;
  record.checker = details.checker;
  record.standardExpired = standard && Expired(record.certificateDue, day);
  record.equipment = details.equipment;
  for (VerificationRecord::Equipment& e : record.equipment) e.inForce = !Expired(e.due, day);
  record.acceptedOutliers = details.acceptedOutliers;

  std::vector<Warning> warnings = RunWarnings(sheet, standard, used, details);
  const uncertainty::Inputs inputs = BudgetInputs(sheet, standard, used, readings, details);
  try {
    const uncertainty::Budget budget = uncertainty::Compute(inputs);
    for (Warning& w : CapabilityWarnings(budget, details.decimalSeparator.toStdString())) warnings.push_back(std::move(w));
    record.uncertainty = QString::fromStdString(uncertainty::KeptText(inputs, budget));
    for (std::size_t p = 0; p < 3; ++p)
      if (const auto& combined = budget.points[p].combined)
        record.pointUncertainty[p] = QString::fromStdString(combined->expandedCelsius);
    if (const auto& alpha = budget.alpha.result) record.alphaUncertainty = QString::fromStdString(alpha->expanded);
  } catch (const uncertainty::InputError& e) {
    throw DetailsError(std::string("the uncertainty budget: ") + e.what());
  }
  record.warnings = Lines(warnings);

  record.overallVerdict = OverallVerdict(sheet, record.appearance, record.insulationVerdict);
  record.programVersion = QStringLiteral(VESTREL_VERSION);
  return record;
}

}  // namespace record
