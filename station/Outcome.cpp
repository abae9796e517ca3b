#include "station/Outcome.h"

#include <QStringList>
#include <array>
#include <stdexcept>
#include <vector>

#include "calc/Fault.h"
#include "calc/MathLib.h"
#include "calc/Tolerances.h"
#include "record/Build.h"
#include "record/Words.h"
#include "verification/Engine.h"
#include "verification/ErrorText.h"
#include "verification/Fields.h"

namespace station {
namespace {

namespace named = verification::named;


std::string Text(const QByteArray& bytes) { return bytes.toStdString(); }

}  // namespace

Outcome VerifyThermometer(const Plan& plan, const QList<Reading>& readings, int thermometer, const QString& operatorName,
                          double bathDeviationLimit) {
  Outcome outcome;
  const Thermometer& th = plan.thermometers[thermometer];
  outcome.thermometer = th;
  verification::TextSheet& sheet = outcome.sheet;
  verification::Engine engine({plan.standard});
  engine.setDecimalSeparator(".");

  sheet.setText(named::sensor, th.sensor.toStdString());
  sheet.setText(named::accuracy_class, th.accuracyClass.toStdString());
  sheet.setText(named::standard, plan.standard.serial);
  sheet.setItemIndex(named::standard, 0);
  sheet.setText(named::t, plan.t.toStdString());
  sheet.setText(verification::kReadingCount, std::to_string(plan.count));

  // The readings of a row that count: the standard before, the thermometer, the standard after.
  const QList<qsizetype> counted = CountedReadings(plan, readings);
  const qint64 perThermometer = qint64{3} * plan.count;
  const qint64 perPoint = perThermometer * plan.thermometers.size();
  const auto at = [&](int point, int row, Role role) -> const Reading& {
    const qsizetype index = counted[static_cast<qsizetype>(point * perPoint + thermometer * perThermometer + (row - 1) * 3 +
                                                           static_cast<int>(role))];
    if (index < 0) throw std::logic_error("a thermometer is verified before every one of its readings was taken");
    return readings[index];
  };

  try {
    // 0 °C and 100 °C: the grid columns (standard, thermometer) of each point.
    constexpr std::array<std::array<std::size_t, 2>, 2> kColumns{{{0, 2}, {1, 3}}};
    for (int point = 0; point < 2; ++point) {
      const auto& standardColumn = verification::kFourWireGrid[kColumns[static_cast<std::size_t>(point)][0]];
      const auto& thermometerColumn = verification::kFourWireGrid[kColumns[static_cast<std::size_t>(point)][1]];
      for (int row = 1; row <= 6; ++row) {
        const std::size_t cell = static_cast<std::size_t>(row - 1);
        if (row > plan.count) {
          sheet.setText(standardColumn[cell], "0");
          sheet.setText(thermometerColumn[cell], "0");
          continue;
        }
        engine.WriteMean(sheet, standardColumn[cell],
                         {Text(at(point, row, Role::StandardBefore).text), Text(at(point, row, Role::StandardAfter).text)});
        sheet.setText(thermometerColumn[cell], Text(at(point, row, Role::Thermometer).text));
      }
    }
    engine.Button3Click(sheet);

    // t: each row's standard mean as the grid would hold it, then both columns averaged.
    std::vector<std::string> standardRows;
    std::vector<std::string> thermometerRows;
    verification::TextSheet row;
    for (int r = 1; r <= plan.count; ++r) {
      engine.WriteMean(row, named::rst, {Text(at(2, r, Role::StandardBefore).text), Text(at(2, r, Role::StandardAfter).text)});
      standardRows.push_back(row.text(named::rst));
      thermometerRows.push_back(Text(at(2, r, Role::Thermometer).text));
    }
    engine.WriteMean(sheet, named::rst, standardRows);
    engine.WriteMean(sheet, named::rit, thermometerRows);

    engine.LoadStandard(sheet, 0);
    calc::MathReportsInto sink(outcome.reports);
    engine.Button1Click(sheet);
  } catch (const calc::Error& e) {
    outcome.error = verification::ErrorBoxText(e.what());
  }

  for (const verification::Field field : verification::kVerdictFields) outcome.failed |= calc::Failed(sheet.textRef(field));
  outcome.certificate = engine.currentCertificate();
  if (outcome.error.empty()) {
    record::Details details;
    details.serial = th.serial;
    details.operatorName = operatorName;
    details.bathDeviationLimit = bathDeviationLimit;
    QStringList accepted;
    for (const qsizetype index : counted) {
      if (index < 0) continue;
      const Reading& r = readings[index];
      if (!r.accepted.isEmpty() && StepAt(plan, r.step).thermometer == thermometer)
        accepted << QStringLiteral("reading %1 (%2 °C, channel %3, row %4): %5")
                        .arg(r.number)
                        .arg(PointText(plan, r.point), r.channel)
                        .arg(r.row)
                        .arg(r.accepted);
    }
    details.acceptedOutliers = accepted.join(QLatin1Char('\n'));
    record::VerificationRecord r =
        record::FromRun(sheet, &plan.standard, outcome.certificate, record::Readings::FourWire, details);
    r.wiring = QString::fromLatin1(record::kFourWire);
    r.rawReadings = RawReadingsJson(plan, readings, thermometer);
    outcome.record = std::move(r);
  }
  return outcome;
}

}  // namespace station
