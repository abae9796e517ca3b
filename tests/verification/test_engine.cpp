// The verification engine on a sheet of its own, without any window: the run, the fill buttons and
// the standard selection give the texts the window shows, and a list of standards from data works
// like the built-in one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "verification/Engine.h"
#include "verification/ErrorText.h"
#include "verification/Inputs.h"
#include "calc/Fault.h"
#include "numbertext/NumberText.h"
#include "calc/PointEvaluation.h"
#include "calc/Tolerances.h"
#include "tests/support/DesignedRun.h"

namespace {

using verification::Engine;
using verification::Field;
using verification::TextSheet;

// The window's inputs as laid out.
TextSheet DesignedInputs() {
  TextSheet sheet;
  for (const designed::Text& input : designed::kInputs) sheet.setText(input.field, input.text);
  sheet.setItemIndex(Field::ComboBox3, 0);
  return sheet;
}

struct Expected {
  Field field;
  const char* text;
};

TEST(Engine, DesignedRunGivesTheWindowsTexts) {
  Engine engine;
  TextSheet sheet = DesignedInputs();
  engine.FormCreate(sheet);
  engine.Button1Click(sheet);
  for (const designed::Text& e : designed::kResults)
    EXPECT_EQ(sheet.text(e.field), e.text) << verification::FieldName(e.field);
  const Expected expected[] = {
      {Field::Label27, "a8 = -2.413E-4"}, {Field::Label30, "W100= 1.39267"},
  };
  for (const Expected& e : expected)
    EXPECT_EQ(sheet.text(e.field), e.text) << verification::FieldName(e.field);
}

// A failure part-way keeps what was written before it and leaves the rest as it was.
TEST(Engine, FailurePartWayKeepsTheFieldsWrittenBefore) {
  Engine engine;
  TextSheet sheet = DesignedInputs();
  sheet.setText(Field::Edit13, "before");
  sheet.setText(Field::Edit5, "abc");
  try {
    engine.Button1Click(sheet);
    FAIL() << "the run went on past a text that is no number";
  } catch (const calc::ConversionError& error) {
    EXPECT_EQ(verification::ErrorBoxText(error.what()), "'abc' is not a valid floating point value.");
  }
  // Written before the failure, and not yet given its four decimals.
  EXPECT_EQ(sheet.text(Field::Edit12),
            numtext::RealToText(
                calc::CorrectedResistance(calc::BuiltInCertificate(0), 36.1368, 100, 138.5010, 100), "."));
  EXPECT_EQ(sheet.text(Field::Edit13), "before");
  EXPECT_EQ(sheet.text(Field::Edit7), "");
}

TEST(Engine, FillButtonsAverageTheGridColumnsAndNameTheFieldThatEndsThem) {
  Engine engine;
  TextSheet sheet;
  const Field fourWire[4][6] = {
      {Field::Edit36, Field::Edit38, Field::Edit40, Field::Edit39, Field::Edit42, Field::Edit41},
      {Field::Edit37, Field::Edit43, Field::Edit44, Field::Edit45, Field::Edit46, Field::Edit47},
      {Field::Edit48, Field::Edit49, Field::Edit50, Field::Edit51, Field::Edit52, Field::Edit53},
      {Field::Edit59, Field::Edit58, Field::Edit57, Field::Edit56, Field::Edit55, Field::Edit54}};
  const char* readings[4] = {"25.9470", "36.1368", "100.0011", "138.5010"};
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 6; ++row) sheet.setText(fourWire[column][row], row < 4 ? readings[column] : "0");
  sheet.setText(Field::Edit108, "4");
  engine.Button3Click(sheet);
  EXPECT_EQ(sheet.text(Field::Edit1), "25.947");
  EXPECT_EQ(sheet.text(Field::Edit3), "36.1368");
  EXPECT_EQ(sheet.text(Field::Edit2), "100.0011");
  EXPECT_EQ(sheet.text(Field::Edit4), "138.501");
  EXPECT_FALSE(engine.failedField().has_value());

  sheet.setText(Field::Edit108, "7");
  EXPECT_THROW(engine.Button3Click(sheet), calc::InputError);
  EXPECT_EQ(engine.failedField(), Field::Edit108);

  sheet.setText(Field::Edit108, "3");
  EXPECT_THROW(engine.Button3Click(sheet), calc::InputError);
  EXPECT_EQ(engine.failedField(), Field::Edit39) << "row 4 of column 1 lies beyond a count of 3";

  sheet.setText(Field::Edit108, "4");
  sheet.setText(Field::Edit57, "x");
  EXPECT_THROW(engine.Button3Click(sheet), calc::ConversionError);
  EXPECT_EQ(engine.failedField(), Field::Edit57);
}

// A standard that is data, not built in: its certificate goes into the run exactly, its captions
// are written by the number-text rule, and a run gives what the calculations give for it.
TEST(Engine, AStandardFromDataRunsWithItsOwnCertificate) {
  const calc::StandardCertificate own{-1.5e-4, -3.25e-5, 25.5012, 1.392705};
  auto list = verification::BuiltInStandards();
  list.push_back(verification::MakeStandardEntry("S-1", own, ","));
  Engine engine(list);
  engine.setDecimalSeparator(",");
  TextSheet sheet = DesignedInputs();
  for (Field f : {Field::Edit1, Field::Edit2, Field::Edit3, Field::Edit4, Field::Edit5, Field::Edit6})
    sheet.setText(f, [&] { std::string t = sheet.text(f); t[t.find('.')] = ','; return t; }());
  sheet.setItemIndex(Field::ComboBox3, 2);
  engine.ComboBox3Change(sheet);
  EXPECT_EQ(sheet.text(Field::Label27), "a8 = -0,00015");
  EXPECT_EQ(sheet.text(Field::Label28), "b8 = -3,25E-5");
  EXPECT_EQ(sheet.text(Field::Label29), "Rtp = 25,5012");
  EXPECT_EQ(sheet.text(Field::Label30), "W100= 1,392705");

  engine.Button1Click(sheet);
  EXPECT_EQ(engine.currentCertificate().Rtp, own.Rtp);
  const double expected = calc::CorrectedResistance(own, 36.1368, 100, 138.5010, 100);
  EXPECT_EQ(sheet.text(Field::Edit12),
            numtext::FormatReal("0.0000", numtext::ParseReal(numtext::RealToText(expected, ","), ","), ","));
}

// The designed captions belong to the built-in certificates only: the same serial with a new
// certificate shows its own values.
TEST(Engine, DesignedCaptionsOnlyForTheBuiltInCertificates) {
  EXPECT_EQ(verification::MakeStandardEntry("900511", calc::BuiltInCertificate(1), ",").captions[1],
            "b8 = -5.63E-5");
  calc::StandardCertificate recalibrated = calc::BuiltInCertificate(0);
  recalibrated.Rtp = std::nextafter(recalibrated.Rtp, 30.0);
  EXPECT_EQ(verification::MakeStandardEntry("7056", recalibrated, ".").captions[2],
            "Rtp = " + numtext::RealToText(recalibrated.Rtp, "."));
}

// A new list keeps the standard loaded last by its serial, so a run with the typed text selecting
// none still reloads it.
TEST(Engine, NewListKeepsTheLoadedStandardBySerial) {
  Engine engine;
  TextSheet sheet = DesignedInputs();
  sheet.setItemIndex(Field::ComboBox3, 1);
  engine.ComboBox3Change(sheet);
  auto list = verification::BuiltInStandards();
  list.erase(list.begin());
  engine.setStandards(list);
  EXPECT_EQ(engine.loadedStandard(), 0);
  sheet.setItemIndex(Field::ComboBox3, -1);
  engine.PrepareCertificate(sheet);
  EXPECT_EQ(engine.currentCertificate().b8, calc::BuiltInCertificate(1).b8);

  list.clear();
  engine.setStandards(list);
  EXPECT_EQ(engine.loadedStandard(), -1);
}

// A station's readings averaged by the fill's own arithmetic: the same text the four-wire fill
// writes for the same readings in a grid column, whatever their number and digits (the sum is kept
// in extended precision, so the order of adding shows in the last digits), and the fill's
// refusals.
TEST(Engine, WriteMeanGivesTheFillsTextForTheSameReadings) {
  const std::vector<std::vector<std::string>> cases = {
      {"138.5010"},
      {"100.0011", "100.0013"},
      {"0.1", "0.2", "0.3"},
      {"25.94861", "25.94862", "25.94858", "25.94863"},
      {"1E-300", "3", "1E-300", "7", "0.333333333333333333", "2.5E+16"},
      {"1385.3205", "1385.3207", "1385.3201", "1385.3199", "1385.3211", "1385.3203"},
  };
  for (const std::vector<std::string>& readings : cases) {
    SCOPED_TRACE(readings.front() + " and " + std::to_string(readings.size() - 1) + " more");
    Engine engine;
    TextSheet grid;
    for (const auto& column : verification::kFourWireGrid)
      for (std::size_t row = 0; row < column.size(); ++row)
        grid.setText(column[row], row < readings.size() ? readings[row] : "0");
    grid.setText(Field::Edit108, std::to_string(readings.size()));
    engine.Button3Click(grid);

    TextSheet station;
    engine.WriteMean(station, Field::Edit5, readings);
    EXPECT_EQ(station.text(Field::Edit5), grid.text(Field::Edit1));
    EXPECT_FALSE(station.text(Field::Edit5).empty());
  }

  Engine engine;
  TextSheet sheet;
  sheet.setText(Field::Edit6, "before");
  const std::vector<std::string> seven(7, "100");
  EXPECT_THROW(engine.WriteMean(sheet, Field::Edit6, seven), calc::InputError);
  EXPECT_THROW(engine.WriteMean(sheet, Field::Edit6, {}), calc::InputError);
  EXPECT_THROW(engine.WriteMean(sheet, Field::Edit6, {"100", "x"}), calc::ConversionError);
  try {
    engine.WriteMean(sheet, Field::Edit6, {"100", "0", "100"});
    ADD_FAILURE() << "a zero reading was averaged";
  } catch (const calc::InputError& e) {
    EXPECT_STREQ(e.what(), "Row 2 holds no reading within the reading count 3");
  }
  EXPECT_EQ(sheet.text(Field::Edit6), "before");
  engine.setDecimalSeparator(",");
  engine.WriteMean(sheet, Field::Edit6, {"0,5", "1"});
  EXPECT_EQ(sheet.text(Field::Edit6), "0,75");
}

TEST(Engine, FieldNamesRoundTrip) {
  for (std::size_t i = 0; i < verification::kFieldCount; ++i) {
    const auto field = static_cast<Field>(i);
    EXPECT_EQ(verification::FieldByName(verification::FieldName(field)), field);
  }
  EXPECT_EQ(verification::FieldName(Field::Edit109), "Edit109");
  EXPECT_FALSE(verification::FieldByName("Edit110").has_value());
}

// Each name in the laboratory's words sits on the field the window's captions say it is: the point
// in the name is the caption of the row, the quantity the caption of the column.
TEST(Engine, NamedFieldsAreTheFieldsTheirCaptionsName) {
  struct Case {
    const char* name;
    const char* row;     // "" for a field with a column caption only
    const char* column;  // "" for a field with a row caption only
  };
  const Case cases[] = {
      {"rs0", "0℃", "Ri*标准"}, {"ri0", "0℃", "Ri被检"}, {"rs100", "100℃", "Ri*标准"},
      {"ri100", "100℃", "Ri被检"}, {"rst", "t℃", "Ri*标准"}, {"rit", "t℃", "Ri被检"},
      {"t", "第三点t", ""}, {"valid_range", "有效温度范围：", ""},
      {"bath_deviation_0", "0℃", "△ti*"}, {"bath_deviation_100", "100℃", "△ti*"},
      {"bath_deviation_t", "t℃", "△ti*"}, {"corrected_resistance_0", "0℃", "Rt'"},
      {"corrected_resistance_100", "100℃", "Rt'"}, {"corrected_resistance_t", "t℃", "Rt'"},
      {"point_deviation_0", "0℃", "△ti"}, {"point_deviation_100", "100℃", "△ti"},
      {"point_deviation_t", "t℃", "△ti"}, {"table5_tolerance_0", "0℃", "表5Rt'允差"},
      {"table5_tolerance_100", "100℃", "表5Rt'允差"}, {"table5_verdict_0", "0℃", "表5Rt'结论"},
      {"table5_verdict_100", "100℃", "表5Rt'结论"}, {"table1_deviation_0", "0℃", "表1△ti"},
      {"table1_deviation_100", "100℃", "表1△ti"}, {"table1_deviation_t", "t℃", "表1△ti"},
      {"table1_tolerance_0", "0℃", "表1△ti允差"}, {"table1_tolerance_100", "100℃", "表1△ti允差"},
      {"table1_tolerance_t", "t℃", "表1△ti允差"}, {"table1_verdict_0", "0℃", "表1△ti结论"},
      {"table1_verdict_100", "100℃", "表1△ti结论"}, {"table1_verdict_t", "t℃", "表1△ti结论"},
      {"alpha", "", "α"}, {"delta_alpha", "", "△α"}, {"alpha_max", "", "α允差max"},
      {"alpha_min", "", "α允差min"}, {"alpha_verdict", "", "α结论"},
  };
  for (const Case& c : cases) {
    const auto named = std::find_if(std::begin(verification::kNamedFields), std::end(verification::kNamedFields),
                                    [&](const verification::NamedField& n) { return n.name == c.name; });
    ASSERT_NE(named, std::end(verification::kNamedFields)) << c.name;
    EXPECT_EQ(verification::DomainName(named->field), c.name);
    std::vector<std::string_view> words;
    for (const std::string_view word : verification::CaptionOf(named->field).words)
      if (!word.empty()) words.push_back(word);
    std::vector<std::string_view> expected;
    for (const std::string_view word : {std::string_view(c.row), std::string_view(c.column)})
      if (!word.empty()) expected.push_back(word);
    EXPECT_EQ(words, expected) << c.name << " is " << verification::FieldName(named->field);
  }
  // The inputs without a caption of their own, and a grid cell, which has no such name.
  EXPECT_EQ(verification::named::reading_count, Field::Edit108);
  EXPECT_EQ(verification::named::rtp, Field::Edit109);
  EXPECT_EQ(verification::DomainName(Field::Edit36), "");
}

}  // namespace

namespace {

// The fields' table says what each field holds: the run writes exactly its results, a number where
// it says number, a verdict word where it says verdict; and each field's point is the row caption
// the window puts beside it.
TEST(Engine, TheFieldsTableSaysWhatEachFieldHolds) {
  Engine engine;
  TextSheet sheet = DesignedInputs();
  engine.LoadStandard(sheet, 0);
  const std::string untouched = "·";
  for (const Field field : verification::kResultFields) sheet.setText(field, untouched);
  const TextSheet before = sheet;
  engine.Button1Click(sheet);
  std::vector<Field> written;
  for (std::size_t i = 0; i < verification::kFieldCount; ++i) {
    const auto field = static_cast<Field>(i);
    if (sheet.text(field) != before.text(field)) written.push_back(field);
  }
  EXPECT_EQ(written, std::vector<Field>(verification::kResultFields.begin(), verification::kResultFields.end()));

  using verification::Kind;
  using verification::Point;
  for (const verification::NamedField& named : verification::kNamedFields) {
    SCOPED_TRACE(std::string(named.name));
    const std::string text = sheet.text(named.field);
    const bool number = numtext::NumberOrNone(text, ".").has_value();
    switch (named.kind) {
      case Kind::Reading:
      case Kind::Number:
        EXPECT_TRUE(number) << text;
        break;
      case Kind::Verdict:
        EXPECT_TRUE(calc::Passed(text) || calc::Failed(text)) << text;
        break;
      case Kind::Text:
        EXPECT_FALSE(number) << text;
        break;
      case Kind::Choice:
        break;
    }
    EXPECT_EQ(verification::HoldsVerdict(named.field), named.kind == Kind::Verdict);
    const std::string_view row = verification::CaptionOf(named.field).words[0];
    const Point point = row == "0℃"                     ? Point::At0
                        : row == "100℃"                 ? Point::At100
                        : row == "t℃" || row == "第三点t" ? Point::AtT
                                                         : Point::None;
    EXPECT_EQ(named.point, point) << row;
  }
  EXPECT_FALSE(verification::HoldsNumber(Field::Edit36)) << "a grid cell has no entry in the table";
}

// Every sensor type and class of the lists runs, with the nominal resistance the list gives: the
// Table-5 tolerance at 0 °C is the class's share of it. A class is a class of the tolerances.
TEST(Engine, TheInputListsAreWhatTheEngineComputesWith) {
  Engine engine;
  for (const verification::Sensor& sensor : verification::kSensors) {
    for (const std::string_view cls : verification::kClasses) {
      SCOPED_TRACE(std::string(sensor.name) + " " + std::string(cls));
      TextSheet sheet = DesignedInputs();
      sheet.setText(Field::ComboBox1, std::string(sensor.name));
      sheet.setText(Field::ComboBox2, std::string(cls));
      // The designed thermometer's readings scaled to the sensor.
      namespace named = verification::named;
      for (const Field ri : {named::ri0, named::ri100, named::rit}) {
        const long double reading = numtext::ParseReal(sheet.text(ri), ".") * sensor.r0 / 100;
        sheet.setText(ri, numtext::RealToText(static_cast<double>(reading), "."));
      }
      engine.LoadStandard(sheet, 0);
      ASSERT_NO_THROW(engine.Button1Click(sheet));
      const auto tolerance = numtext::NumberOrNone(sheet.text(verification::named::table5_tolerance_0), ".");
      ASSERT_TRUE(tolerance.has_value());
      EXPECT_NEAR(static_cast<double>(*tolerance), calc::Table5Tolerance(std::string(cls), 0, sensor.r0), 1e-12);
      EXPECT_TRUE(calc::Table1BandOf(std::string(cls)).has_value());
    }
  }
  for (const char* other : {"Pt42", "PT100", "Pt100 ", ""}) EXPECT_EQ(verification::FindSensor(other), nullptr) << other;
  for (const char* other : {"a", "D", "AA ", ""}) {
    EXPECT_FALSE(verification::IsClass(other)) << other;
    EXPECT_FALSE(calc::Table1BandOf(other).has_value()) << other;
  }
  EXPECT_EQ(verification::SensorList(), "Pt10, Pt25, Pt50, Pt100, Pt500, Pt1000");
  EXPECT_EQ(verification::ClassList(), "AA, A, B, C");
}

}  // namespace
