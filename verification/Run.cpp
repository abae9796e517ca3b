// The verification run: the three points, Table 5, Table 1 and α, each result written into its field
// as soon as it is computed, then the final pass of fixed decimals.
#include <array>
#include <tuple>

#include "verification/Engine.h"
#include "calc/Industrial.h"
#include "calc/PointEvaluation.h"
#include "calc/Tolerances.h"

namespace verification {
namespace {

std::string Verdict(bool pass) { return pass ? calc::kPass : calc::kFail; }

}  // namespace

void Engine::Button1Click(Sheet& sheet) {
  using namespace calc;
  using F = Field;
  PrepareCertificate(sheet);
  const StandardCertificate& cert = CurrentCertificate;
  auto held = [&](Field field) { return ToDouble(readReal(sheet, field)); };
  auto cls = [&] { return sheet.text(F::ComboBox2); };

  // The nominal resistance is the number after "Pt" in the sensor type (from its third character;
  // a shorter text leaves an empty text, which is no number).
  const std::string sensor = sheet.text(F::ComboBox1);
  const double R0 = ToDouble(readReal(sensor.size() > 2 ? sensor.substr(2) : std::string()));

  // 0 °C
  const double rs0 = held(F::Edit1);
  const double ri0 = held(F::Edit2);
  writeReal(sheet, F::Edit10, BathDeviation(cert, rs0, 0));
  writeReal(sheet, F::Edit11, CorrectedResistance(cert, rs0, 0, ri0, R0));
  writeReal(sheet, F::Edit20, PointDeviation(cert, rs0, 0, ri0, R0));

  // 100 °C
  const double rs100 = held(F::Edit3);
  const double ri100 = held(F::Edit4);
  writeReal(sheet, F::Edit9, BathDeviation(cert, rs100, 100));
  writeReal(sheet, F::Edit12, CorrectedResistance(cert, rs100, 100, ri100, R0));
  writeReal(sheet, F::Edit21, PointDeviation(cert, rs100, 100, ri100, R0));

  // The third point
  const double rst = held(F::Edit5);
  const double t = held(F::Edit35);
  const double rit = held(F::Edit6);
  writeReal(sheet, F::Edit8, BathDeviation(cert, rst, t));
  writeReal(sheet, F::Edit13, CorrectedResistance(cert, rst, t, rit, R0));
  writeReal(sheet, F::Edit22, PointDeviation(cert, rst, t, rit, R0));

  // Table 5: resistance at 0 °C and 100 °C, judged on the corrected resistances computed afresh.
  writeReal(sheet, F::Edit14, Table5Tolerance(cls(), 0, R0));
  writeReal(sheet, F::Edit15, Table5Tolerance(cls(), 100, R0));
  sheet.setText(F::Edit17, Table5Verdict(cls(), 0, R0, CorrectedResistance(cert, rs0, 0, ri0, R0)));
  sheet.setText(F::Edit18,
                Table5Verdict(cls(), 100, R0, CorrectedResistance(cert, rs100, 100, ri100, R0)));

  // Table 1: the temperature the reading indicates, less the temperature the bath really had (the
  // nominal temperature plus the bath deviation the standard measures there), at every point.
  writeReal(sheet, F::Edit23, TableOneDeviation(ri0, BathDeviation(cert, rs0, 0), 0, R0));
  writeReal(sheet, F::Edit24, TableOneDeviation(ri100, BathDeviation(cert, rs100, 100), 100, R0));
  writeReal(sheet, F::Edit25, TableOneDeviation(rit, BathDeviation(cert, rst, t), t, R0));
  writeReal(sheet, F::Edit26, Table1Tolerance(cls(), ri0, R0));
  writeReal(sheet, F::Edit27, Table1Tolerance(cls(), ri100, R0));
  writeReal(sheet, F::Edit28, Table1Tolerance(cls(), rit, R0));

  // The Table-1 verdicts compare the texts just written; a deviation equal to its tolerance fails.
  constexpr std::array<std::array<Field, 3>, 3> kTableOne{{
      {F::Edit23, F::Edit26, F::Edit29}, {F::Edit24, F::Edit27, F::Edit30}, {F::Edit25, F::Edit28, F::Edit31}}};
  for (const auto& [deviationField, toleranceField, verdictField] : kTableOne) {
    const Extended deviation = Abs(readReal(sheet, deviationField));
    const Extended tolerance = readReal(sheet, toleranceField);
    sheet.setText(verdictField, Verdict(deviation < tolerance));
  }

  // α from the corrected resistances as their fields show them.
  const Extended rt100 = readReal(sheet, F::Edit12);
  const Extended rt0 = readReal(sheet, F::Edit11);
  const Extended rt0again = readReal(sheet, F::Edit11);
  writeReal(sheet, F::Edit32, (rt100 - rt0) / (rt0again * 100));
  writeReal(sheet, F::Edit19, readReal(sheet, F::Edit32) - kNominalAlpha);
  writeReal(sheet, F::Edit33, AlphaToleranceMax(cls(), ToDouble(readReal(sheet, F::Edit10))));
  writeReal(sheet, F::Edit16, AlphaToleranceMin(cls(), ToDouble(readReal(sheet, F::Edit10))));

  // The α verdict reads the bath deviation and α again rather than the fields just written.
  const double x = ToDouble(readReal(sheet, F::Edit10));
  sheet.setText(F::Edit34, AlphaVerdict(cls(), x, readReal(sheet, F::Edit32) - kNominalAlpha));

  // The valid range of the class; a class text outside the four leaves the field as it is.
  const std::string range = ValidRangeText(cls());
  if (!range.empty()) sheet.setText(F::Edit7, range);

  // Final pass: the numeric results with four decimals, α with eleven.
  for (Field field : {F::Edit10, F::Edit11, F::Edit20, F::Edit9, F::Edit12, F::Edit21, F::Edit8,
                      F::Edit13, F::Edit22, F::Edit23, F::Edit24, F::Edit25, F::Edit26, F::Edit27,
                      F::Edit28})
    fixDecimals(sheet, field, "0.0000");
  fixDecimals(sheet, F::Edit32, "0.00000000000");
}

}  // namespace verification
