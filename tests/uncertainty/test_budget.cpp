// The uncertainty budget of a record: checked against an independent evaluation of the same model
// (data/reference_budget.py and the table it wrote), its sensitivities against the engine's own
// deviation, and its rules (repeatability, the meter's ranges, missing inputs, JJF 1094, rounding)
// at the edges that matter.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "calc/Industrial.h"
#include "calc/PointEvaluation.h"
#include "calc/Standard.h"
#include "tests/support/ReferenceTable.h"
#include "tests/uncertainty/Records.h"
#include "uncertainty/Budget.h"

namespace {

using uncertainty::Budget;
using uncertainty::Check;
using uncertainty::Component;
using uncertainty::Compute;
using uncertainty::Inputs;
using uncertainty::Point;
using uncertainty::PointBudget;
using uncertainty::TwoSignificant;
using uncertainty::Unit;

double Number(const std::string& text) {
  double value = std::numeric_limits<double>::quiet_NaN();
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(ec == std::errc() && end == text.data() + text.size()) << "'" << text << "'";
  return value;
}

const Component* Find(const PointBudget& point, const std::string& name) {
  for (const Component& c : point.components)
    if (c.name == name) return &c;
  return nullptr;
}

// The program's value against the reference: to the two significant digits a budget states, and
// within two parts in a million. The two differ by up to 7E-7 where the standard's slope is formed
// differently (at 0 °C the program's difference over ±1 °C spans both ranges of ITS-90, the
// reference's over ±0.001 °C one), and α's by up to 8.5E-7 as the program takes the corrected
// resistances as the record shows them, to four decimals.
void ExpectAgrees(double actual, double reference, const std::string& where) {
  EXPECT_EQ(TwoSignificant(std::fabs(actual)), TwoSignificant(std::fabs(reference))) << where;
  EXPECT_NEAR(actual, reference, 2e-6 * std::fabs(reference)) << where;
}

// The proof of the budget. A hand evaluation of one line, four-wire record at 0 °C, the thermometer's
// meter (the formulas of uncertainty/Budget.h):
//   Ri = (100.0009 + 100.0006 + 100.0011 + 100.0007) / 4 = 100.000825 Ω, above the 100 Ω range, so
//   the 1 kΩ range: a = (10·100.000825 + 2·1000)·1E-6 = 0.003000008 Ω, rectangular: a/√3 =
//   0.001732056 Ω; S(0) = R0·A = 100·3.9083E-3 = 0.39083 Ω/°C, c = 1/S = 2.558657 °C/Ω;
//   contribution 2.558657 · 0.001732056 = 0.0044317 °C, and in Ω times S, a/√3 itself (c·S = 1):
//   0.0017321 Ω ("0.0044" and "0.0017" to two digits, as the table says).
// And its combined uncertainty, from the table's contributions in °C:
//   u² = 0.00125² + 0.0017321² + 0.0025638² + 0.0044317² + 0.0000279² + 0.0000739² + 0.00057735²
//        + 0.00028868² + 0.00011506² + 0.0011547² = 3.25452E-5 °C², u = 0.0057048 °C,
//   U = 2u = 0.011410 °C, stated "0.011".
TEST(BudgetProof, EveryContributionAndUAgreeWithTheIndependentEvaluation) {
  const ReferenceTable table(VESTREL_UNCERTAINTY_DATA_DIR, "reference_budget.csv");
  const std::map<std::string, Budget> budgets{{"four-wire", Compute(records::FourWire())},
                                              {"three-wire", Compute(records::ThreeWire())}};
  const std::map<std::string, Point> points{{"0", Point::Zero}, {"100", Point::Hundred}, {"t", Point::Third}};
  std::set<std::tuple<std::string, std::string, std::string>> compared;
  for (std::size_t row = 0; row < table.size(); ++row) {
    const std::string record = table.text(row, "record");
    const std::string point = table.text(row, "point");
    const std::string item = table.text(row, "item");
    const bool celsius = table.text(row, "unit") != "ohm";
    const std::string where = table.where(row) + " " + record + " " + point + " " + item;
    const Budget& budget = budgets.at(record);
    const double reference = table.number(row, "value");

    if (point == "alpha") {
      const uncertainty::AlphaBudget& alpha = budget.alpha;
      ASSERT_TRUE(alpha.result) << where;
      if (item == "sensitivity_0") ExpectAgrees(alpha.sensitivity0, reference, where);
      else if (item == "sensitivity_100") ExpectAgrees(alpha.sensitivity100, reference, where);
      else if (item == "correlation") ExpectAgrees(alpha.result->correlation, reference, where);
      else if (item == "combined") ExpectAgrees(alpha.result->standard, reference, where);
      else if (item == "expanded") EXPECT_EQ(Number(alpha.result->expanded), reference) << where;
      else if (item == "insufficient") EXPECT_EQ(alpha.result->check.insufficient, reference == 1) << where;
      else if (item == "refused") EXPECT_EQ(alpha.result->check.refusesCertificate(), reference == 1) << where;
      else ADD_FAILURE() << where << ": an item the test does not know";
      continue;
    }

    const PointBudget& p = budget.points[uncertainty::Index(points.at(point))];
    ASSERT_TRUE(p.missing.empty()) << where;
    ASSERT_TRUE(p.combined) << where;
    // Table 1 in °C first, Table 5 in Ω second.
    auto check = [&]() -> const Check& { return p.combined->checks.at(celsius ? 0 : 1); };
    if (item == "standard_sensitivity") {
      ExpectAgrees(p.standardSensitivity, reference, where);
    } else if (item == "thermometer_sensitivity") {
      ExpectAgrees(p.thermometerSensitivity, reference, where);
    } else if (item == "combined") {
      ExpectAgrees(celsius ? p.combined->celsius : p.combined->ohms, reference, where);
    } else if (item == "expanded") {
      EXPECT_EQ(Number(celsius ? p.combined->expandedCelsius : p.combined->expandedOhms), reference) << where;
    } else if (item == "deviation") {
      // The record's deviation as its text shows it, to four decimals.
      EXPECT_NEAR(check().deviation, reference, 6e-5) << where;
      EXPECT_EQ(check().unit, celsius ? Unit::Celsius : Unit::Ohm) << where;
    } else if (item == "insufficient") {
      EXPECT_EQ(check().insufficient, reference == 1) << where;
    } else if (item == "refused") {
      EXPECT_EQ(check().refusesCertificate(), reference == 1) << where;
    } else {
      const Component* c = Find(p, item);
      ASSERT_NE(c, nullptr) << where << ": no such component in the program's budget";
      ExpectAgrees(celsius ? c->celsius() : c->ohms(p.slope), reference, where);
      compared.insert({record, point, item});
    }
  }
  // Nothing in the program's budgets that the reference does not have.
  for (const auto& [record, budget] : budgets)
    for (const auto& [name, point] : points)
      for (const Component& c : budget.points[uncertainty::Index(point)].components)
        EXPECT_TRUE(compared.count({record, name, std::string(c.name)})) << record << " " << name << " " << c.name;
  // Both rules of repeatability and both wirings' lines are among them.
  for (const char* name : {"repeatability", "repeatability_pooled", "lead_mismatch", "thermometer_resolution_rb"})
    EXPECT_TRUE(std::any_of(compared.begin(), compared.end(),
                            [&](const auto& entry) { return std::get<2>(entry) == name; }))
        << name;
}

// The coefficients are the partial derivatives of the deviation the engine computes, whatever the
// point: a central difference of calc::PointDeviation in each reading gives them.
TEST(BudgetSensitivities, AreTheDerivativesOfTheEnginesDeviation) {
  for (const Inputs& in : {records::FourWire(), records::ThreeWire()}) {
    const Budget budget = Compute(in);
    const calc::StandardCertificate cert{in.certificate.a8, in.certificate.b8, in.certificate.Rtp,
                                         in.certificate.W100};
    for (const PointBudget& p : budget.points) {
      const auto& texts = in.run.points[uncertainty::Index(p.point)];
      const double rs = Number(texts.standardReading);
      const double ri = Number(texts.thermometerReading);
      const double h = 1e-3;
      const double dRs = (calc::PointDeviation(cert, rs + h, p.t, ri, 100) -
                          calc::PointDeviation(cert, rs - h, p.t, ri, 100)) / (2 * h);
      const double dRi = (calc::PointDeviation(cert, rs, p.t, ri + h, 100) -
                          calc::PointDeviation(cert, rs, p.t, ri - h, 100)) / (2 * h);
      EXPECT_NEAR(p.standardSensitivity, dRs, 1e-9 * std::fabs(dRs)) << p.t;
      EXPECT_NEAR(p.thermometerSensitivity, dRi, 1e-9 * std::fabs(dRi)) << p.t;
      EXPECT_NEAR(p.slope * p.thermometerSensitivity, 1, 1e-15) << p.t;
    }
  }
}

// Repeatability from the rows once there are at least two and at least the laboratory's minimum;
// else the laboratory's pooled standard deviation for the point divided by √n, or a missing input.
TEST(BudgetRepeatability, FromTheRowsOrThePooledDeviationByTheLaboratorysMinimum) {
  struct Case {
    int rows;                    // of the four-wire record's four at 0 °C
    std::optional<int> minimum;
    bool pooled;                 // the laboratory has a pooled deviation at 0 °C
    const char* expected;        // the component, or the missing input
  };
  const Case cases[] = {
      {4, std::nullopt, true, "repeatability"}, {3, 3, true, "repeatability"},
      {2, 3, true, "repeatability_pooled"},      {2, std::nullopt, true, "repeatability"},
      {1, std::nullopt, true, "repeatability_pooled"}, {1, 1, true, "repeatability_pooled"},
      {2, 3, false, "pooled_deviation"},          {4, 5, false, "pooled_deviation"},
      {4, 4, false, "repeatability"},
  };
  for (const Case& c : cases) {
    Inputs in = records::FourWire();
    in.rows[0].resize(static_cast<std::size_t>(c.rows));
    in.laboratory.minimumRows = c.minimum;
    if (!c.pooled) in.laboratory.pooledDeviation[0].reset();
    const PointBudget p = Compute(in).points[0];
    const std::string where = std::to_string(c.rows) + " rows, minimum " +
                              (c.minimum ? std::to_string(*c.minimum) : "none");
    EXPECT_EQ(p.rows, c.rows) << where;
    const Component* fromRows = Find(p, "repeatability");
    const Component* pooled = Find(p, "repeatability_pooled");
    EXPECT_EQ(fromRows != nullptr, std::string(c.expected) == "repeatability") << where;
    EXPECT_EQ(pooled != nullptr, std::string(c.expected) == "repeatability_pooled") << where;
    EXPECT_EQ(p.missing == std::vector<std::string>{"pooled_deviation"},
              std::string(c.expected) == "pooled_deviation") << where;
    EXPECT_EQ(p.combined.has_value(), p.missing.empty()) << where;
    const Component* line = fromRows ? fromRows : pooled;
    if (!line) continue;
    EXPECT_EQ(line->divisor, std::sqrt(static_cast<double>(c.rows))) << where;
    EXPECT_EQ(line->distribution, uncertainty::Distribution::Normal) << where;
    if (pooled) {
      EXPECT_EQ(pooled->value, 0.0015) << where;
      EXPECT_DOUBLE_EQ(pooled->celsius(), 0.0015 / std::sqrt(static_cast<double>(c.rows))) << where;
    }
  }
}

// The rows' standard deviation is that of the deviations each row gives with its own standard
// reading: the same rows with the standard's readings moved together by one bath step give the same
// s, and one row's standard moved alone changes it.
TEST(BudgetRepeatability, EachRowIsReferredToItsOwnStandardReading) {
  const Inputs in = records::FourWire();
  const double s = Find(Compute(in).points[0], "repeatability")->value;

  // Standard and thermometer of every row moved by the same 0.01 °C: no spread added.
  Inputs together = in;
  const char* const standards[] = {"25.94802", "25.94795", "25.94804", "25.94799"};  // +0.001 Ω ≈ +0.0097 °C
  for (std::size_t j = 0; j < 4; ++j) together.rows[0][j].standard = standards[j];
  Inputs alone = in;
  alone.rows[0][0].standard = "25.94802";
  const double sTogether = Find(Compute(together).points[0], "repeatability")->value;
  const double sAlone = Find(Compute(alone).points[0], "repeatability")->value;
  EXPECT_NEAR(sTogether, s, 1e-9);
  EXPECT_GT(sAlone, 10 * s);
}

// Nothing configured: the budget names every input it lacks, states no U, invents nothing, and what
// it can take from the record itself (resolution, repeatability from rows) is still there.
TEST(BudgetMissing, NothingConfiguredNamesEveryMissingInputAndStatesNoU) {
  struct Case {
    Inputs inputs;
    std::vector<std::string> missing;
  };
  const Case cases[] = {
      {records::NothingConfigured(records::FourWire()),
       {"standard_uncertainty", "standard_stability", "meter_accuracy", "bath_uniformity",
        "bath_stability", "self_heating", "pooled_deviation"}},
      {records::NothingConfigured(records::ThreeWire()),
       {"standard_uncertainty", "standard_stability", "meter_accuracy", "bath_uniformity",
        "bath_stability", "pooled_deviation", "self_heating", "lead_mismatch"}},
  };
  for (const Case& c : cases) {
    const Budget budget = Compute(c.inputs);
    std::vector<std::string> all = budget.missing();
    std::vector<std::string> expected = c.missing;
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
    for (const PointBudget& p : budget.points) {
      EXPECT_FALSE(p.combined) << p.t;
      for (const Component& component : p.components)
        EXPECT_TRUE(component.name.find("resolution") != std::string::npos || component.name == "repeatability")
            << component.name;
      EXPECT_TRUE(Find(p, "thermometer_resolution") || Find(p, "thermometer_resolution_ra")) << p.t;
    }
    EXPECT_FALSE(budget.alpha.result);
  }
}

// One input missing takes U from the points it belongs to, and from α when one of its points.
TEST(BudgetMissing, OneMissingInputTakesUFromItsPointsOnly) {
  struct Case {
    std::function<void(Inputs&)> remove;
    std::vector<std::string> missing;
    std::array<bool, 3> stated;  // U at 0 °C, 100 °C, t
    bool alpha;
  };
  const Case cases[] = {
      {[](Inputs& in) { in.baths[2].stability.reset(); }, {"bath_stability"}, {true, true, false}, true},
      {[](Inputs& in) { in.baths[1].uniformity.reset(); }, {"bath_uniformity"}, {true, false, true}, false},
      {[](Inputs& in) { in.certificate.coverageFactor.reset(); }, {"standard_uncertainty"}, {false, false, false}, false},
      {[](Inputs& in) { in.laboratory.leadMismatch.reset(); }, {}, {true, true, true}, true},  // four-wire
      // A meter whose ranges do not hold the thermometer's 138 Ω at 100 °C and 119 Ω at t.
      {[](Inputs& in) { in.meter->ranges = {110}; }, {"meter_range"}, {true, false, false}, false},
      // Without ppm of range no range is needed.
      {[](Inputs& in) { in.meter->ranges = {}; in.meter->ofRange = 0; }, {}, {true, true, true}, true},
  };
  for (const Case& c : cases) {
    Inputs in = records::FourWire();
    c.remove(in);
    const Budget budget = Compute(in);
    EXPECT_EQ(budget.missing(), c.missing);
    for (Point p : uncertainty::kPoints)
      EXPECT_EQ(budget.points[uncertainty::Index(p)].combined.has_value(), c.stated[uncertainty::Index(p)])
          << budget.points[uncertainty::Index(p)].t;
    EXPECT_EQ(budget.alpha.result.has_value(), c.alpha);
  }
  // The meter's line at a reading the ranges hold stays when another reading's range is missing.
  Inputs in = records::FourWire();
  in.meter->ranges = {110};
  const PointBudget p100 = Compute(in).points[1];
  EXPECT_TRUE(Find(p100, "standard_meter"));
  EXPECT_FALSE(Find(p100, "thermometer_meter"));
}

// An input the budget cannot use ends it with a message naming the input; nothing is computed.
TEST(BudgetInputs, BadInputsAreRefusedByName) {
  struct Case {
    std::function<void(Inputs&)> spoil;
    const char* message;
  };
  const Case cases[] = {
      {[](Inputs& in) { in.baths[1].uniformity = -0.001; }, "the bath's uniformity at 100 °C must not be negative"},
      {[](Inputs& in) { in.certificate.coverageFactor = 0; }, "the certificate's coverage factor must be above 0"},
      {[](Inputs& in) { in.certificate.expanded = std::numeric_limits<double>::quiet_NaN(); },
       "the certificate's expanded uncertainty is not a finite number"},
      {[](Inputs& in) { in.laboratory.selfHeating = std::numeric_limits<double>::infinity(); },
       "the self-heating is not a finite number"},
      {[](Inputs& in) { in.meter->ranges = {100, 0}; }, "a range of the meter must be above 0 Ω"},
      {[](Inputs& in) { in.laboratory.minimumRows = 0; }, "the minimum number of rows must be at least 1"},
      {[](Inputs& in) { in.rows[1][2].thermometer = "138,5014"; },
       "the thermometer's reading at 100 °C, row 3: '138,5014' is not a valid floating point value"},
      {[](Inputs& in) { in.rows[0][0].standardB = "25.9"; }, "a four-wire row at 0 °C holds a reading Rb"},
      {[](Inputs& in) { in.wiring = uncertainty::Wiring::ThreeWire; }, "a three-wire row at 0 °C lacks its reading Rb"},
      {[](Inputs& in) { in.run.points[2].standardReading = ""; }, "the standard's reading at t: '' is not a valid floating point value"},
      {[](Inputs& in) { in.run.sensor = "Pt"; }, "the sensor type: '' is not a valid floating point value"},
  };
  for (const Case& c : cases) {
    Inputs in = records::FourWire();
    c.spoil(in);
    try {
      Compute(in);
      ADD_FAILURE() << "computed a budget despite: " << c.message;
    } catch (const uncertainty::InputError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

// JJF 1094 at its edges: U equal to a third of the MPE is still sufficient; a deviation exactly U
// inside or outside the limit is near it; α's limit is judged about its centre. Values exact in binary.
TEST(BudgetJudgement, InsufficientAndNearTheLimitAtTheirEdges) {
  struct Case {
    double mpe, centre, deviation, expanded;
    bool insufficient, nearLimit;
  };
  const Case cases[] = {
      {0.75, 0, 0, 0.25, false, false},       // U = MPE/3
      {0.75, 0, 0.5, 0.25, false, true},      // |dev| = MPE − U: near, but U suffices
      {0.75, 0, 0, 0.25 + 1.0 / 1024, true, false},
      {0.75, 0, 0.5, 0.5, true, true},
      {0.75, 0, -1.25, 0.5, true, true},      // |dev| = MPE + U, below the limit
      {0.75, 0, -1.25 - 1.0 / 1024, 0.5, true, false},
      {0.75, 0, 0.25 - 1.0 / 1024, 0.5, true, false},
      {0.75, -0.5, 0.25, 0.5, true, true},    // 0.75 from the centre: on the limit
      {0.75, -0.5, -0.5, 0.5, true, false},   // in the middle of the limit
      {0.75, -0.5, 0.5, 0.5, true, true},     // 1.0 from the centre, within U of the upper limit
  };
  for (const Case& c : cases) {
    const Check check = uncertainty::Judge(Unit::Celsius, c.mpe, c.centre, c.deviation, c.expanded);
    EXPECT_EQ(check.insufficient, c.insufficient) << c.deviation << " " << c.expanded;
    EXPECT_EQ(check.nearLimit, c.nearLimit) << c.deviation << " " << c.expanded;
    EXPECT_EQ(check.refusesCertificate(), c.insufficient && c.nearLimit);
  }
}

// The JJF 1094 checks of a record take their limits from the class's tables: Table 1 and Table 5 at
// 0 °C and 100 °C, Table 1 alone at t, α about the centre its bounds move to with the bath.
TEST(BudgetJudgement, LimitsOfTheRecordsClass) {
  const Inputs in = records::ThreeWire();
  const Budget budget = Compute(in);
  const auto& p0 = *budget.points[0].combined;
  ASSERT_EQ(p0.checks.size(), 2u);
  // Class AA: Table 1 0.1 °C + 0.0017·|t| with t the temperature the reading indicates, Table 5
  // 0.039 % of R0 at 0 °C.
  const double ri0 = Number(in.run.points[0].thermometerReading);
  EXPECT_DOUBLE_EQ(p0.checks[0].mpe, 0.1 + 0.0017 * std::fabs(calc::PtTemperature(100, ri0)));
  EXPECT_DOUBLE_EQ(p0.checks[1].mpe, 0.039);
  EXPECT_EQ(budget.points[2].combined->checks.size(), 1u);
  const Check& alpha = budget.alpha.result->check;
  EXPECT_DOUBLE_EQ(alpha.mpe, 7e-6);
  EXPECT_NEAR(alpha.centre, -30e-6 * Number(in.run.bathDeviation0), 1e-20);
}

TEST(BudgetText, TwoSignificantDigitsTiesToEven) {
  const std::pair<double, const char*> cases[] = {
      // 1.25 and 12.5 are ties in binary too (to the even digit); 0.00455 and 1.35 lie just above
      // theirs in binary (0.00455000000000000022…, 1.35000000000000008…) and round up.
      {0.0046, "0.0046"},  {0.004549, "0.0045"}, {0.00455, "0.0046"}, {0.013, "0.013"},
      {0.0996, "0.10"},    {1.25, "1.2"},        {1.35, "1.4"},       {2.5, "2.5"},
      {12.5, "12"},        {13.5, "14"},         {0.000123, "0.00012"}, {0.0000995, "0.00010"},
      {0.000094, "9.4E-5"}, {2.345e-6, "2.3E-6"}, {0, "0"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(TwoSignificant(x), text) << x;
}

TEST(BudgetText, HalfTheLastDigitOfAReading) {
  const std::tuple<const char*, const char*, double> cases[] = {
      {"25.9470", ".", 5e-5}, {"100", ".", 0.5},     {"1.5E2", ".", 5},  {"138,5010", ",", 5e-5},
      {" -0.5 ", ".", 0.05},  {"1.25e-1", ".", 5e-4}, {"7.", ".", 0.5},   {".5", ".", 0.05},
  };
  for (const auto& [text, sep, half] : cases) EXPECT_EQ(uncertainty::HalfLastDigit(text, sep), half) << text;
  for (const char* text : {"abc", "1.2.3", "", "1,5", "1E5x"})
    EXPECT_THROW(uncertainty::HalfLastDigit(text, "."), uncertainty::InputError) << text;
}

TEST(BudgetFromSheet, ARefusedReadingCountIsNamed) {
  verification::TextSheet sheet;
  for (const char* count : {"0", "7", "x"}) {
    sheet.setText(verification::kReadingCount, count);
    EXPECT_THROW(uncertainty::GridRowsOf(sheet, uncertainty::Wiring::FourWire), uncertainty::InputError) << count;
  }
}

}  // namespace
