// The verification run through the real window: the compute button fills the output group, reads
// its own results back as texts, and stops at the first error with only the fields it reached
// changed. Also the choice of the standard and its certificate.
#include <QCheckBox>
#include <QLabel>
#include <QtTest/QTest>
#include <charconv>

#include "numbertext/NumberText.h"
#include "calc/PointEvaluation.h"
#include "calc/Standard.h"
#include "tests/support/DesignedRun.h"
#include "tests/ui/WindowFixture.h"

namespace {

const char* const kOutputFields[] = {
    "Edit7",  "Edit8",  "Edit9",  "Edit10", "Edit11", "Edit12", "Edit13", "Edit14",
    "Edit15", "Edit16", "Edit17", "Edit18", "Edit19", "Edit20", "Edit21", "Edit22",
    "Edit23", "Edit24", "Edit25", "Edit26", "Edit27", "Edit28", "Edit29", "Edit30",
    "Edit31", "Edit32", "Edit33", "Edit34"};

struct Expected {
  const char* field;
  const char* text;
};


// The shortest text that reads back as exactly this double.
QString exactText(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

class RunTest : public WindowTest {
 protected:
  QMap<QString, QString> outputs() const {
    QMap<QString, QString> texts;
    for (const char* name : kOutputFields) texts[name] = text(name);
    return texts;
  }
  QString label(const char* name) const { return find<QLabel>(name)->text(); }
  void pickStandard(int index) const {
    auto* box = find<QComboBox>("ComboBox3");
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  void setCurrent(const char* box, const char* item) const {
    auto* combo = find<QComboBox>(box);
    combo->setCurrentIndex(combo->findText(QString::fromUtf8(item)));
  }
};

TEST_F(RunTest, DefaultRunFillsEveryOutputField) {
  click("Button1");
  EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
  EXPECT_TRUE(mathErrors.isEmpty());
  for (const designed::Text& e : designed::kResults)
    EXPECT_EQ(text(verification::FieldName(e.field).data()), QString::fromUtf8(e.text)) << verification::FieldName(e.field);
  // The inputs are only read.
  EXPECT_EQ(text("Edit1"), "25.9470");
  EXPECT_EQ(text("Edit35"), "120");
  EXPECT_EQ(text("Edit109"), "25.9476");
}

TEST_F(RunTest, SensorTypeSetsTheNominalResistance) {
  setCurrent("ComboBox1", "Pt1000");
  click("Button1");
  EXPECT_EQ(text("Edit14"), "0.59");
  EXPECT_EQ(text("Edit15"), "1.33");
}

TEST_F(RunTest, EveryClassShowsItsValidRange) {
  const Expected ranges[] = {{"AA", "绕线元件-50～250,膜式元件0～150"},
                             {"A", "绕线元件-100～450,膜式元件-30～300"},
                             {"B", "绕线元件-196～600,膜式元件-50～500"},
                             {"C", "绕线元件-196～600,膜式元件-50～600"}};
  for (const Expected& range : ranges) {
    setCurrent("ComboBox2", range.field);
    click("Button1");
    EXPECT_EQ(text("Edit7"), QString::fromUtf8(range.text)) << range.field;
  }
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(RunTest, ClassOutsideTheFourLeavesTheRangeAndFailsTableFive) {
  click("Button1");
  auto* accuracy = find<QComboBox>("ComboBox2");
  accuracy->addItem(QStringLiteral("a"));
  accuracy->setCurrentIndex(accuracy->count() - 1);
  click("Button1");
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_EQ(text("Edit7"), QString::fromUtf8(designed::kResults[0].text));
  EXPECT_EQ(text("Edit14"), "0");
  EXPECT_EQ(text("Edit17"), "不合格");
  EXPECT_EQ(text("Edit29"), "不合格");
}

TEST_F(RunTest, FailurePartWayKeepsWhatWasWrittenAndNothingElse) {
  click("Button1");
  const auto previous = outputs();
  setText("Edit4", "13 8.5010");
  click("Button1");
  EXPECT_EQ(errors, QStringList{"'13 8.5010' is not a valid floating point value"});

  // The 0 °C row was written, as its 15-digit texts; the format pass never came.
  const calc::StandardCertificate& cert = calc::BuiltInCertificate(0);
  auto asText = [](double v) { return QString::fromStdString(numtext::RealToText(v, ".")); };
  EXPECT_EQ(text("Edit10"), asText(calc::BathDeviation(cert, 25.947, 0)));
  EXPECT_EQ(text("Edit11"), asText(calc::CorrectedResistance(cert, 25.947, 0, 100.0011, 100)));
  EXPECT_EQ(text("Edit20"), asText(calc::PointDeviation(cert, 25.947, 0, 100.0011, 100)));
  for (const char* name : {"Edit10", "Edit11", "Edit20"}) EXPECT_GT(text(name).size(), 10) << name;
  auto after = outputs();
  for (const char* name : {"Edit10", "Edit11", "Edit20"}) after.remove(name);
  auto expected = previous;
  for (const char* name : {"Edit10", "Edit11", "Edit20"}) expected.remove(name);
  EXPECT_EQ(after, expected);
}

TEST_F(RunTest, MeasuredRtpIsUsedOnlyWhileTheBoxIsChecked) {
  pickStandard(1);
  EXPECT_EQ(label("Label27"), "a8 = -2.161E-4");
  EXPECT_EQ(label("Label28"), "b8 = -5.63E-5");
  EXPECT_EQ(label("Label29"), "Rtp = 25.2826");
  EXPECT_EQ(label("Label30"), "W100= 1.39268");
  click("Button1");
  const QString withCertificate = text("Edit10");

  find<QCheckBox>("CheckBox1")->setChecked(true);
  setText("Edit109", "25.2900");
  click("Button1");
  EXPECT_EQ(form->currentCertificate().Rtp, 25.29);
  EXPECT_EQ(label("Label29"), "Rtp = 25.2826");
  EXPECT_NE(text("Edit10"), withCertificate);

  // Unchecked again: the next run is back on the certificate's own Rtp.
  find<QCheckBox>("CheckBox1")->setChecked(false);
  click("Button1");
  EXPECT_EQ(form->currentCertificate().Rtp, 25.2826);
  EXPECT_EQ(text("Edit10"), withCertificate);
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(RunTest, CheckedBoxWithoutANumberEndsTheRunBeforeAnyOutput) {
  click("Button1");
  const auto previous = outputs();
  find<QCheckBox>("CheckBox1")->setChecked(true);
  for (const char* bad : {"", "25,9476", "abc"}) {
    errors.clear();
    setText("Edit109", bad);
    click("Button1");
    EXPECT_EQ(errors, QStringList{QStringLiteral("'%1' is not a valid floating point value").arg(bad)});
    EXPECT_EQ(outputs(), previous);
  }
  errors.clear();
  setText("Edit109", "0");
  click("Button1");
  EXPECT_EQ(errors, QStringList{"Floating point division by zero"});
  EXPECT_EQ(outputs(), previous);
}

TEST_F(RunTest, TypingIntoTheStandardBoxPicksTheEntryItBegins) {
  auto* box = find<QComboBox>("ComboBox3");
  QLineEdit* edit = box->lineEdit();
  edit->selectAll();
  QTest::keyClicks(edit, "9");
  EXPECT_EQ(box->currentIndex(), 1);
  EXPECT_EQ(label("Label29"), "Rtp = 25.2826");
  EXPECT_EQ(form->currentCertificate().b8, calc::BuiltInCertificate(1).b8);
  click("Button1");
  const auto with900511 = outputs();

  // Text that begins no entry: nothing selected, the labels and the certificate stay.
  edit->selectAll();
  QTest::keyClicks(edit, "55");
  EXPECT_EQ(box->currentIndex(), -1);
  EXPECT_EQ(edit->text(), "55");
  EXPECT_EQ(label("Label29"), "Rtp = 25.2826");
  EXPECT_EQ(form->currentCertificate().a8, calc::BuiltInCertificate(1).a8);
  click("Button1");
  EXPECT_EQ(outputs(), with900511);

  // Back to an entry by typing.
  edit->selectAll();
  QTest::keyClicks(edit, "70");
  EXPECT_EQ(box->currentIndex(), 0);
  EXPECT_EQ(label("Label27"), "a8 = -2.413E-4");
  EXPECT_TRUE(errors.isEmpty());
}

// A Table-1 deviation whose text equals its tolerance text fails; a hair below it passes.
// The third point is set up so that its bath deviation is exactly zero (measured Rtp 1 and a
// standard reading equal to the standard's ratio at t) and the thermometer reads exactly R0, so
// its Table-1 deviation is exactly -t and its class C tolerance exactly 0.6.
TEST_F(RunTest, TableOneDeviationEqualToItsToleranceFails) {
  setCurrent("ComboBox2", "C");
  find<QCheckBox>("CheckBox1")->setChecked(true);
  setText("Edit109", "1");
  setText("Edit6", "100");
  const Expected cases[] = {{"-0.6", "不合格"}, {"-0.59", "合格"}, {"0.6", "不合格"}};
  for (const Expected& c : cases) {
    const double t = std::stod(c.field);
    setText("Edit35", c.field);
    setText("Edit5", exactText(calc::StandardRatio(calc::BuiltInCertificate(0), t)));
    click("Button1");
    ASSERT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    ASSERT_EQ(text("Edit8"), "0.0000") << "the bath deviation at t is not zero";
    EXPECT_EQ(text("Edit28"), "0.6000");
    EXPECT_EQ(text("Edit31"), QString::fromUtf8(c.text)) << "t = " << c.field;
  }
}

}  // namespace
