// The kept form of a budget: what a record stores reads back to the same inputs and the same budget,
// number for number, and writes again to the same text; a record without one is not evaluated; a
// text that is not one the program wrote is refused, naming where.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/uncertainty/Records.h"
#include "uncertainty/Budget.h"
#include "uncertainty/Kept.h"

namespace {

using uncertainty::Budget;
using uncertainty::Compute;
using uncertainty::Inputs;
using uncertainty::KeptText;
using uncertainty::ReadKept;

// Inputs with values a text form could lose: thirds, sums that are not their decimal text, the
// smallest double, texts with quotes, backslashes, control characters and characters beyond the
// basic plane.
Inputs Awkward() {
  Inputs in = records::ThreeWire();
  in.laboratory.standardStability = 1.0 / 3;
  in.laboratory.pooledDeviation[1] = 0.1 + 0.2;
  in.laboratory.pooledDeviation[2].reset();
  in.certificate.expanded = 4.9406564584124654e-324;
  in.meter->ranges = {1e308, 1.0 / 7};
  in.run.sensor = "Pt100 \"℃\" \\ \n\t\x01 𝑅";
  in.rows[0][1].thermometerB = "１００.０８";
  in.run.decimalSeparator = "，";
  return in;
}

TEST(KeptForm, ReadsBackToTheSameInputsAndBudgetAndWritesTheSameText) {
  struct Case {
    const char* name;
    Inputs inputs;
    Budget budget;
  };
  const Inputs fourWire = records::FourWire();
  const Inputs threeWire = records::ThreeWire();
  const Inputs nothing = records::NothingConfigured(threeWire);
  std::vector<Case> cases{{"four-wire", fourWire, Compute(fourWire)},
                          {"three-wire", threeWire, Compute(threeWire)},
                          {"nothing configured", nothing, Compute(nothing)},
                          // The kept form holds whatever it is given; these inputs are not computed.
                          {"awkward values", Awkward(), Compute(threeWire)}};
  for (const Case& c : cases) {
    const std::string text = KeptText(c.inputs, c.budget);
    const uncertainty::Kept kept = ReadKept(text);
    EXPECT_TRUE(kept.evaluated) << c.name;
    EXPECT_TRUE(kept.inputs == c.inputs) << c.name;
    EXPECT_TRUE(kept.budget == c.budget) << c.name;
    EXPECT_EQ(KeptText(kept.inputs, kept.budget), text) << c.name;
    EXPECT_EQ(text.find_first_of("\n\r"), std::string::npos) << c.name;
    for (const uncertainty::PointBudget& p : c.budget.points) {
      if (!p.combined) continue;
      EXPECT_NE(text.find("\"expanded_celsius\":\"" + p.combined->expandedCelsius + "\""), std::string::npos);
    }
  }
  // A missing input stays missing, not zero.
  const uncertainty::Kept kept = ReadKept(KeptText(nothing, Compute(nothing)));
  EXPECT_FALSE(kept.inputs.meter);
  EXPECT_FALSE(kept.inputs.laboratory.selfHeating);
  EXPECT_FALSE(kept.budget.points[0].combined);
  EXPECT_EQ(kept.budget.missing(), Compute(nothing).missing());
}

TEST(KeptForm, ARecordWithoutABudgetIsNotEvaluated) {
  const uncertainty::Kept kept = ReadKept("");
  EXPECT_FALSE(kept.evaluated);
  EXPECT_EQ(std::string(uncertainty::kNotEvaluated), "not evaluated");
}

TEST(KeptForm, ATextThatIsNotAKeptBudgetIsRefusedNamingWhere) {
  const Inputs in = records::FourWire();
  const std::string good = KeptText(in, Compute(in));
  auto replaced = [&](const std::string& from, const std::string& to) {
    const std::size_t at = good.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    std::string text = good;
    return text.replace(at, from.size(), to);
  };
  struct Case {
    std::string text;
    const char* where;  // the end of the message
  };
  const std::string prefix = "the kept uncertainty budget is not readable: ";
  const Case cases[] = {
      {"[]", "the text is not an object"},
      {"{}", "the text.version is missing"},
      {replaced("\"version\":1", "\"version\":2"), "the version is not one this program reads"},
      {replaced("\"rows\":4", "\"rows\":\"4\""), "points[0].rows is not a whole number"},
      {replaced("\"rows\":4", "\"rows\":4.5"), "points[0].rows is not a whole number"},
      {replaced("\"slope\":", "\"slop\":"), "points[0].slope is missing"},
      {replaced("\"point\":\"0\"", "\"point\":\"100\""), "points[0].point is not the point of its place"},
      {replaced("\"wiring\":\"four-wire\"", "\"wiring\":\"two-wire\""), "inputs.wiring is not a word the budget knows"},
      {replaced("\"meter\":{", "\"meter\":{\"spare\":0,"), "inputs.meter holds members the budget does not know"},
      {replaced("\"self_heating\":0.002", "\"self_heating\":\"0.002\""),
       "inputs.laboratory.self_heating is neither a number nor null"},
      {replaced("\"insufficient\":false", "\"insufficient\":0"), "alpha.result.check.insufficient is not true or false"},
      {replaced("\"baths\":[{", "\"baths\":[{},{"), "inputs.baths has not the number of entries it needs"},
      {replaced("[\"25.94702\",", "[\"25.94702\",\"25.9\","), "inputs.rows[0][0] has not the number of entries it needs"},
      {replaced("[\"25.94702\",", "[25.94702,"), "inputs.rows[0][0][0] is not a text"},
      {replaced("[\"standard_calibration\",", "[\"standard_calibration\",\"0.0025\","),
       "points[0].components[0] has not the number of entries it needs"},
      {replaced("\"normal\"", "\"triangular\""), "points[0].components[0][3] is not a word the budget knows"},
      {replaced("[\"standard_calibration\",", "[\"standard_calibrated\","),
       "points[0].components[0][0] is not a component the budget knows"},
  };
  for (const Case& c : cases) {
    try {
      ReadKept(c.text);
      ADD_FAILURE() << "read: " << c.where;
    } catch (const uncertainty::KeptFormError& error) {
      EXPECT_EQ(std::string(error.what()), prefix + c.where);
    }
  }
  // Not JSON at all, or cut short: Qt's reader says why.
  for (const std::string& text : {std::string("not json"), good.substr(0, good.size() / 2), good + "x",
                                  std::string("\xff\xfe")})
    EXPECT_THROW(ReadKept(text), uncertainty::KeptFormError) << text.substr(0, 20);
}

}  // namespace
