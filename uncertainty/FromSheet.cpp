/*
 * Copies what the uncertainty budget needs out of a verification sheet, as text and without
 * converting the readings to numbers. RunTextsOf collects the run's single values and the four
 * texts of each point, GridRowsOf the repeated readings. Neither changes the sheet or needs the
 * other to run first, but both must be given the same sheet for the rows to belong to the run.
 */
#include "uncertainty/FromSheet.h"

#include "calc/Fault.h"
#include "numbertext/NumberText.h"
#include "uncertainty/Budget.h"

namespace uncertainty {

namespace named = verification::named;

RunTexts RunTextsOf(const verification::Sheet& sheet, const std::string& decimalSeparator) {
  RunTexts run;
  run.decimalSeparator = decimalSeparator.empty() ? "." : decimalSeparator;
  run.sensor = sheet.text(named::sensor);
  run.accuracyClass = sheet.text(named::accuracy_class);
  run.t = sheet.text(named::t);
  // The columns follow the order of PointTexts' members and the lines the order of Point; all are
  // texts, so a swap would compile unnoticed.
  const verification::Field fields[3][4] = {
      {named::rs0, named::ri0, named::table1_deviation_0, named::corrected_resistance_0},
      {named::rs100, named::ri100, named::table1_deviation_100, named::corrected_resistance_100},
      {named::rst, named::rit, named::table1_deviation_t, named::corrected_resistance_t}};
  for (std::size_t p = 0; p < 3; ++p)
    run.points[p] = {sheet.text(fields[p][0]), sheet.text(fields[p][1]), sheet.text(fields[p][2]),
                     sheet.text(fields[p][3])};
  run.bathDeviation0 = sheet.text(named::bath_deviation_0);
  run.deltaAlpha = sheet.text(named::delta_alpha);
  return run;
}

std::array<std::vector<Row>, 3> GridRowsOf(const verification::Sheet& sheet, Wiring wiring) {
  int count = 0;
  try {
    // A failed conversion is passed on as InputError, the same type the range check throws.
    count = numtext::ParseCount(sheet.text(verification::kReadingCount));
  } catch (const calc::ConversionError& error) {
    throw InputError(std::string("the reading count: ") + error.what());
  }
  if (count < 1 || count > 6) throw InputError("the reading count must be a whole number from 1 to 6");
  // The grid's columns: the standard at 0 °C and at 100 °C, the thermometer at 0 °C and at 100 °C.
  const bool threeWire = wiring == Wiring::ThreeWire;
  const verification::Grid& a = threeWire ? verification::kThreeWireGridA : verification::kFourWireGrid;
  const verification::Grid& b = verification::kThreeWireGridB;
  std::array<std::vector<Row>, 3> rows;
  for (std::size_t point = 0; point < 2; ++point) {
    for (std::size_t row = 0; row < static_cast<std::size_t>(count); ++row) {
      Row r;
      r.standard = sheet.text(a[point][row]);
      // At point 1 the standard comes from column 1 and the thermometer from column 3.
      r.thermometer = sheet.text(a[point + 2][row]);
      if (threeWire) {
        r.standardB = sheet.text(b[point][row]);
        r.thermometerB = sheet.text(b[point + 2][row]);
      }
      rows[point].push_back(std::move(r));
    }
  }
  return rows;
}

}  // namespace uncertainty
