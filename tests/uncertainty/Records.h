// Two verification records run on the engine, with every uncertainty input a laboratory gives, for
// the tests of the budget, its kept form and its benchmark. Their readings and inputs are those of
// tests/uncertainty/data/reference_budget.py, which evaluates the same budgets independently.
//   four-wire:  Pt100 of class A against the standard "7056", four rows at 0 °C and 100 °C, t = 50 °C
//               typed; a meter of ± (10 ppm of reading + 2 ppm of range) on its 100 Ω and 1 kΩ ranges
//   three-wire: Pt100 of class AA against "900511", two rows (Ra, Rb) at 0 °C and 100 °C, t = 150 °C
//               typed; a meter of ± 0.0005 Ω; a 0.07 °C deviation at 0 °C, near the limit of 0.1 °C
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "calc/Standard.h"
#include "uncertainty/FromSheet.h"
#include "uncertainty/Inputs.h"
#include "verification/Engine.h"

namespace records {

namespace named = verification::named;

struct Readings {
  const char* standard;
  const char* thermometer;
  const char* standardB = nullptr;
  const char* thermometerB = nullptr;
};

// Types the rows into the wiring's grid, fills, types the third point and runs.
inline verification::TextSheet Run(int standard, const char* sensor, const char* cls,
                                   uncertainty::Wiring wiring, const std::vector<Readings>& rows0,
                                   const std::vector<Readings>& rows100, const char* rst,
                                   const char* rit, const char* t) {
  using verification::Field;
  verification::Engine engine;
  verification::TextSheet sheet;
  sheet.setText(named::sensor, sensor);
  sheet.setText(named::accuracy_class, cls);
  engine.FormCreate(sheet);
  sheet.setItemIndex(named::standard, standard);
  const bool threeWire = wiring == uncertainty::Wiring::ThreeWire;
  const verification::Grid& a = threeWire ? verification::kThreeWireGridA : verification::kFourWireGrid;
  const verification::Grid& b = verification::kThreeWireGridB;
  // A cell without a reading holds 0, as the window's grids start.
  for (const verification::Grid* grid : {&a, &b})
    for (const auto& column : *grid)
      for (Field cell : column) sheet.setText(cell, "0");
  const std::vector<Readings>* points[2] = {&rows0, &rows100};
  for (std::size_t p = 0; p < 2; ++p)
    for (std::size_t row = 0; row < points[p]->size(); ++row) {
      const Readings& r = (*points[p])[row];
      sheet.setText(a[p][row], r.standard);
      sheet.setText(a[p + 2][row], r.thermometer);
      if (!threeWire) continue;
      sheet.setText(b[p][row], r.standardB);
      sheet.setText(b[p + 2][row], r.thermometerB);
    }
  sheet.setText(verification::kReadingCount, std::to_string(rows0.size()));
  if (threeWire)
    engine.Button4Click(sheet);
  else
    engine.Button3Click(sheet);
  sheet.setText(named::rst, rst);
  sheet.setText(named::rit, rit);
  sheet.setText(named::t, t);
  engine.Button1Click(sheet);
  return sheet;
}

inline uncertainty::Inputs FromRun(const verification::TextSheet& sheet, int standard,
                                   uncertainty::Wiring wiring) {
  uncertainty::Inputs in;
  in.run = uncertainty::RunTextsOf(sheet, ".");
  in.wiring = wiring;
  in.rows = uncertainty::GridRowsOf(sheet, wiring);
  const calc::StandardCertificate& cert = calc::BuiltInCertificate(standard);
  in.certificate = {cert.a8, cert.b8, cert.Rtp, cert.W100, std::nullopt, std::nullopt};
  return in;
}

inline uncertainty::Inputs FourWire() {
  const auto wiring = uncertainty::Wiring::FourWire;
  const verification::TextSheet sheet = Run(
      0, "Pt100", "A", wiring,
      {{"25.94702", "100.0009"}, {"25.94695", "100.0006"}, {"25.94704", "100.0011"}, {"25.94699", "100.0007"}},
      {{"36.13703", "138.5011"}, {"36.13698", "138.5006"}, {"36.13707", "138.5014"}, {"36.13700", "138.5008"}},
      "31.08081", "119.3967", "50");
  uncertainty::Inputs in = FromRun(sheet, 0, wiring);
  in.certificate.expanded = 0.0025;
  in.certificate.coverageFactor = 2;
  uncertainty::MeterAccuracy meter;
  meter.ofReading = 10;
  meter.ofRange = 2;
  meter.ranges = {100, 1000};
  in.meter = meter;
  in.baths = {{{0.001, 0.0005}, {0.004, 0.002}, {0.003, 0.0015}}};
  in.laboratory.standardStability = 0.003;
  in.laboratory.minimumRows = 3;
  in.laboratory.pooledDeviation = {0.0015, 0.0025, 0.002};
  in.laboratory.selfHeating = 0.002;
  return in;
}

inline uncertainty::Inputs ThreeWire() {
  const auto wiring = uncertainty::Wiring::ThreeWire;
  const verification::TextSheet sheet = Run(
      1, "Pt100", "AA", wiring,
      {{"25.28180", "100.0802", "25.28181", "100.1322"}, {"25.28176", "100.0800", "25.28177", "100.1321"}},
      {{"35.21140", "138.5704", "35.21141", "138.6224"}, {"35.21136", "138.5702", "35.21137", "138.6224"}},
      "40.0617", "157.3445", "150");
  uncertainty::Inputs in = FromRun(sheet, 1, wiring);
  in.certificate.expanded = 0.005;
  in.certificate.coverageFactor = 2.58;
  uncertainty::MeterAccuracy meter;
  meter.kind = uncertainty::MeterAccuracy::Kind::Ohms;
  meter.ohms = 0.0005;
  in.meter = meter;
  in.baths = {{{0.002, 0.001}, {0.006, 0.003}, {0.008, 0.004}}};
  in.laboratory.standardStability = 0.004;
  in.laboratory.minimumRows = 3;
  in.laboratory.pooledDeviation = {0.002, 0.003, 0.004};
  in.laboratory.selfHeating = 0.003;
  in.laboratory.leadMismatch = 0.02;
  return in;
}

// The same record with nothing of the laboratory's: no certificate uncertainty, meter, baths or
// settings.
inline uncertainty::Inputs NothingConfigured(uncertainty::Inputs in) {
  in.certificate.expanded.reset();
  in.certificate.coverageFactor.reset();
  in.meter.reset();
  in.baths = {};
  in.laboratory = {};
  return in;
}

}  // namespace records
