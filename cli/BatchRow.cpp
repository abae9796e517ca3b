// One row of the batch: its cells put on a fresh sheet as an operator would type them, and the run.
#include <algorithm>
#include <string>
#include <utility>

#include "calc/Fault.h"
#include "calc/MathLib.h"
#include "calc/Tolerances.h"
#include "cli/Batch.h"
#include "cli/internal/BatchText.h"
#include "verification/ErrorText.h"

namespace cli {

using verification::Field;
namespace named = verification::named;

void VerifyRow(verification::Engine& engine, const InputRow& row, RowResult& result, bool keepSheet) {
  result = RowResult{};
  verification::TextSheet sheet;
  const auto& cells = row.cells;
  const auto fail = [&](const std::string& message) { result.error = verification::ErrorBoxText(message); };

  if (!row.fault.empty()) return fail(row.fault);
  if (!verification::FindSensor(cells[kSensor]))
    return fail("The sensor type " + Quoted(cells[kSensor]) + " is not one of " + verification::SensorList());
  if (!verification::IsClass(cells[kClass]))
    return fail("The accuracy class " + Quoted(cells[kClass]) + " is not one of " + verification::ClassList());
  const auto& standards = engine.standards();
  const auto standard = std::find_if(standards.begin(), standards.end(),
                                     [&](const verification::StandardEntry& s) { return s.serial == cells[kStandard]; });
  if (standard == standards.end())
    return fail("The standard thermometer " + Quoted(cells[kStandard]) + " is not in the list of standards");
  const int index = static_cast<int>(standard - standards.begin());

  sheet.setText(named::sensor, cells[kSensor]);
  sheet.setText(named::accuracy_class, cells[kClass]);
  sheet.setItemIndex(named::standard, index);
  sheet.setText(named::standard, cells[kStandard]);
  sheet.setText(named::rs0, cells[kRs0]);
  sheet.setText(named::ri0, cells[kRi0]);
  sheet.setText(named::rs100, cells[kRs100]);
  sheet.setText(named::ri100, cells[kRi100]);
  sheet.setText(named::rst, cells[kRst]);
  sheet.setText(named::rit, cells[kRit]);
  sheet.setText(named::t, cells[kT].empty() ? std::string(verification::kDefaultT) : cells[kT]);
  if (!cells[kRtp].empty()) {
    sheet.setChecked(named::use_measured_rtp, true);
    sheet.setText(named::rtp, cells[kRtp]);
  }
  engine.LoadStandard(sheet, index);
  {
    calc::MathReportsInto sink(result.reports);
    try {
      engine.Button1Click(sheet);
    } catch (const calc::Error& e) {
      result.error = verification::ErrorBoxText(e.what());
    }
  }

  for (std::size_t i = 0; i < kResultColumnCount; ++i) result.results[i] = sheet.textRef(kResultColumns[i].field);
  for (const Field field : verification::kVerdictFields) result.failed |= calc::Failed(sheet.textRef(field));
  result.standardIndex = index;
  result.certificate = engine.currentCertificate();
  if (keepSheet) result.sheet = std::move(sheet);
}

}  // namespace cli
