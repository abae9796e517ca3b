#include "cli/Store.h"

#include <QDate>
#include <algorithm>
#include <optional>
#include <utility>

#include "record/Build.h"
#include "record/Plausibility.h"
#include "record/Words.h"
#include "uncertainty/Budget.h"
#include "uncertainty/Kept.h"
#include "verification/ErrorText.h"

namespace cli {
namespace {

std::string Quoted(const QString& text) { return "'" + text.toStdString() + "'"; }

// A row fault of the optional columns, in the words of the other row errors.
struct RowFault {
  std::string message;
};

// The kept word for a cell: a kept word, its name or an alias of the record's words; empty stays
// empty.
QString Word(const std::string& cell, const char* column, record::Choice choice) {
  const QString text = QString::fromStdString(cell).trimmed();
  const std::optional<QString> word = record::KeptWord(choice, text);
  if (!word)
    throw RowFault{"The " + std::string(column) + " " + Quoted(text) + " is not one of " +
                   record::AcceptedTexts(choice).toStdString()};
  return *word;
}

// A condition's number written with a full stop, as the readings are; empty stays empty.
QString Number(const QString& text, const char* column) {
  if (!text.isEmpty() && !record::IsNumber(text, QStringLiteral(".")))
    throw RowFault{"The " + std::string(column) + " " + Quoted(text) + " is not a number written with a full stop"};
  return text;
}

// The equipment the row's equipment column names, by serial number, added to the details.
void UseEquipmentColumn(const InputRow& row, const RecordSettings& settings, record::Details& d) {
  const QString column = QString::fromStdString(row.optional[kEquipment]).trimmed();
  for (const QString& serial : column.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString wanted = serial.trimmed();
    if (wanted.isEmpty()) continue;
    const auto found = std::find_if(settings.equipment.begin(), settings.equipment.end(),
                                    [&](const db::EquipmentItem& item) { return item.serial == wanted; });
    if (found == settings.equipment.end())
      throw RowFault{"The equipment " + Quoted(wanted) + " is not in the database's equipment in use"};
    db::UseEquipment(d, *found);
  }
}

// The uncertainty columns of a row from its budget: U per point and for α as the budget states
// them, and the inputs it lacks.
void StateUncertainty(const uncertainty::Budget& budget, RowResult& result) {
  for (std::size_t p = 0; p < budget.points.size(); ++p)
    result.uncertainty[p] = budget.points[p].combined ? budget.points[p].combined->expandedCelsius : std::string();
  result.uncertainty[3] = budget.alpha.result ? budget.alpha.result->expanded : std::string();
  std::string missing;
  for (const std::string& name : budget.missing()) missing += (missing.empty() ? "" : "; ") + name;
  result.uncertainty[4] = std::move(missing);
}

// A row error from a text of the record builder, whose words start in lower case.
std::string RowError(std::string message) {
  if (!message.empty() && message[0] >= 'a' && message[0] <= 'z') message[0] = static_cast<char>(message[0] - 'a' + 'A');
  return verification::ErrorBoxText(message);
}

record::Details DetailsOf(const InputRow& row, const RecordSettings& settings,
                          const verification::StandardEntry& standard) {
  const auto cell = [&row](OptionalColumn c) { return QString::fromStdString(row.optional[c]).trimmed(); };
  record::Details d;
  d.serial = QString::fromStdString(row.cells[kSerial]);
  d.operatorName = settings.operatorName;
  d.maker = cell(kMaker);
  d.model = cell(kModel);
  d.ambient = Number(cell(kAmbient), "ambient");
  d.humidity = Number(cell(kHumidity), "humidity");
  d.client = cell(kClient);
  d.clientAddress = cell(kClientAddress);
  if (!cell(kVerificationDate).isEmpty()) {
    d.verificationDate = QDate::fromString(cell(kVerificationDate), Qt::ISODate);
    if (!d.verificationDate.isValid() || cell(kVerificationDate).size() != 10)
      throw RowFault{"The verification_date " + Quoted(cell(kVerificationDate)) + " is not a date written yyyy-MM-dd"};
    // A verification is not kept for a day to come, nor for a day before the standard's
    // certificate it ran with was calibrated.
    if (d.verificationDate > QDate::currentDate())
      throw RowFault{"The verification_date " + Quoted(cell(kVerificationDate)) + " is after today"};
    const QDate calibrated = QDate::fromString(QString::fromStdString(standard.calibratedDate), Qt::ISODate);
    if (calibrated.isValid() && d.verificationDate < calibrated)
      throw RowFault{"The verification_date " + Quoted(cell(kVerificationDate)) + " is before the day the standard " +
                     standard.serial + "'s certificate was calibrated, " + standard.calibratedDate};
  }
  d.place = cell(kPlace);
  d.verificationKind = Word(row.optional[kVerificationKind], "verification_kind", record::Choice::VerificationKind);
  d.elementType = Word(row.optional[kElementType], "element_type", record::Choice::ElementType);
  d.wiring = Word(row.optional[kWiring], "wiring", record::Choice::Wiring);
  d.appearance = Word(row.optional[kAppearance], "appearance", record::Choice::Appearance);
  d.appearanceRemark = cell(kAppearanceRemark);
  d.insulation = cell(kInsulation);
  d.checker = cell(kChecker);
  UseEquipmentColumn(row, settings, d);
  d.insulationLimit = settings.insulationLimit;
  d.bathDeviationLimit = settings.bathDeviationLimit;
  d.uncertaintySettings = settings.uncertaintySettings;
  d.decimalSeparator = QStringLiteral(".");
  return d;
}

}  // namespace

BatchOptions::Prepare RecordPreparer(RecordSettings settings) {
  return [settings = std::move(settings)](const InputRow& row, RowResult& result,
                                          const verification::Engine& engine) {
    if (!result.error.empty() || !result.sheet || result.standardIndex < 0) return;
    const auto& standard = engine.standards()[static_cast<std::size_t>(result.standardIndex)];
    record::VerificationRecord built;
    try {
      built = record::FromRun(*result.sheet, &standard, result.certificate, record::Readings::Typed,
                              DetailsOf(row, settings, standard));
    } catch (const RowFault& fault) {
      result.error = verification::ErrorBoxText(fault.message);
    } catch (const record::DetailsError& e) {
      // The builder's words start in lower case; a row error starts as a sentence.
      result.error = RowError(e.what());
    }
    result.sheet.reset();
    if (!result.error.empty()) return;
    if (settings.stateUncertainty) StateUncertainty(uncertainty::ReadKept(built.uncertainty.toStdString()).budget, result);
    QString warnings = built.warnings;
    result.warnings = warnings.replace(QLatin1Char('\n'), QStringLiteral("; ")).toStdString();
    if (settings.strict && !result.warnings.empty()) {
      result.error = verification::ErrorBoxText("Plausibility warnings (--strict): " + result.warnings);
      return;
    }
    result.failed |= record::Failed(built.overallVerdict);
    result.prepared = std::make_shared<db::PreparedRecord>(std::move(built));
  };
}

BatchOptions::Prepare UncertaintyPreparer(RecordSettings settings) {
  return [settings = std::move(settings)](const InputRow& row, RowResult& result,
                                          const verification::Engine& engine) {
    if (!result.error.empty() || !result.sheet || result.standardIndex < 0) return;
    const auto& standard = engine.standards()[static_cast<std::size_t>(result.standardIndex)];
    try {
      record::Details d;
      d.wiring = Word(row.optional[kWiring], "wiring", record::Choice::Wiring);
      UseEquipmentColumn(row, settings, d);
      d.uncertaintySettings = settings.uncertaintySettings;
      d.decimalSeparator = QStringLiteral(".");
      const uncertainty::Budget budget = uncertainty::Compute(
          record::BudgetInputs(*result.sheet, &standard, result.certificate, record::Readings::Typed, d));
      StateUncertainty(budget, result);
      // --strict: an insufficient measuring capability is a row error, as a kept record's warning is.
      if (settings.strict) {
        const QString lines = record::Lines(record::CapabilityWarnings(budget, "."));
        if (!lines.isEmpty())
          result.error = verification::ErrorBoxText("Plausibility warnings (--strict): " +
                                                    QString(lines).replace(QLatin1Char('\n'), QStringLiteral("; ")).toStdString());
      }
    } catch (const RowFault& fault) {
      result.error = verification::ErrorBoxText(fault.message);
    } catch (const uncertainty::InputError& e) {
      result.error = RowError(std::string("the uncertainty budget: ") + e.what());
    }
    result.sheet.reset();
  };
}

RecordSaver::RecordSaver(db::Database& database) : database_(database) {}

void RecordSaver::keep(std::vector<RowResult>& results) {
  std::vector<db::PreparedRecord> waiting;
  std::vector<RowResult*> kept;
  waiting.reserve(results.size());
  kept.reserve(results.size());
  for (RowResult& result : results) {
    if (!result.prepared.has_value()) continue;
    auto prepared = std::any_cast<std::shared_ptr<db::PreparedRecord>>(std::move(result.prepared));
    result.prepared.reset();
    waiting.push_back(std::move(*prepared));
    kept.push_back(&result);
  }
  if (waiting.empty()) return;
  const QList<qint64> ids = db::SaveRecords(database_, waiting);
  if (static_cast<std::size_t>(ids.size()) != kept.size())
    throw db::DatabaseError("the database gave " + std::to_string(ids.size()) + " record numbers for " +
                            std::to_string(kept.size()) + " records");
  for (std::size_t i = 0; i < kept.size(); ++i) kept[i]->record = std::to_string(ids[static_cast<qsizetype>(i)]);
  if (firstId_ == 0) firstId_ = ids.front();
  lastId_ = ids.back();
  saved_ += kept.size();
}

std::string RecordSaver::keptText() const {
  const std::string place = database_.location().display().toStdString();
  if (saved_ == 0) return "no record was kept in " + place;
  return std::to_string(saved_) + (saved_ == 1 ? " record was" : " records were") + " kept in " +
         place + " (" + (saved_ == 1 ? "number " + std::to_string(firstId_)
                                      : "numbers " + std::to_string(firstId_) + "–" +
                                            std::to_string(lastId_)) +
         ")";
}

}  // namespace cli
