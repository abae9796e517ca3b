// The one record builder on real runs of the verification engine: what a complete original record
// adds goes into the record, the overall verdict takes the appearance and the insulation into
// account, certificates past their due date are marked, and the plausibility rules warn where a
// standard's certificate or a run is unlike a working one.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "calc/Standard.h"
#include "calc/Tolerances.h"
#include "record/Build.h"
#include "record/Plausibility.h"
#include "record/Words.h"
#include "uncertainty/Kept.h"
#include "verification/Engine.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using record::Warning;
using verification::Field;

const QString kPass = QString::fromUtf8(calc::kPass);
const QString kFail = QString::fromUtf8(calc::kFail);

// A run of the engine on the window's default readings at class A (the third point fails Table 1
// and its bath deviation is -4.7999 °C), or the same run with the third point's verdict taken as
// passed.
struct EngineRun {
  verification::Engine engine;
  verification::TextSheet sheet;
  explicit EngineRun(bool thirdPointPasses, const std::string& sep = ".") {
    engine.setDecimalSeparator(sep);
    const auto number = [&sep](std::string text) {
      for (char& c : text)
        if (c == '.') c = sep[0];
      return text;
    };
    sheet.setText(Field::ComboBox1, "Pt100");
    sheet.setText(Field::ComboBox2, "A");
    sheet.setItemIndex(Field::ComboBox3, 0);
    sheet.setText(Field::ComboBox3, "7056");
    const std::pair<Field, const char*> inputs[] = {
        {Field::Edit1, "25.9470"}, {Field::Edit2, "100.0011"}, {Field::Edit3, "36.1368"},
        {Field::Edit4, "138.5010"}, {Field::Edit5, "37.65855"},
        {Field::Edit6, "146.2800"}, {Field::Edit35, "120"}};
    for (const auto& [field, text] : inputs) sheet.setText(field, number(text));
    engine.LoadStandard(sheet, 0);
    engine.Button1Click(sheet);
    if (thirdPointPasses) sheet.setText(Field::Edit31, calc::kPass);
  }
  const verification::StandardEntry* standard() const { return &engine.standards()[0]; }
  record::VerificationRecord build(const record::Details& details,
                                   record::Readings readings = record::Readings::Typed) const {
    return record::FromRun(sheet, standard(), engine.currentCertificate(), readings, details);
  }
};

std::vector<Warning::Kind> Kinds(const std::vector<Warning>& warnings) {
  std::vector<Warning::Kind> kinds;
  for (const Warning& w : warnings) kinds.push_back(w.kind);
  return kinds;
}

TEST(RecordBuild, TheDetailsOfACompleteOriginalRecordGoIntoTheRecord) {
  const EngineRun run(false);
  record::Details d;
  d.serial = QStringLiteral("PT-1");
  d.operatorName = QStringLiteral("王丽");
  d.client = QStringLiteral("某化工厂");
  d.clientAddress = QStringLiteral("江苏省南京市");
  d.verificationDate = QDate(2026, 3, 2);
  d.place = QStringLiteral("温度室 2");
  d.verificationKind = QString::fromLatin1(record::kSubsequentVerification);
  d.elementType = QString::fromLatin1(record::kFilm);
  d.appearance = kPass;
  d.appearanceRemark = QStringLiteral("标志清晰");
  d.insulation = QStringLiteral("250");
  d.checker = QStringLiteral("李强");
  d.equipment = {{QString::fromLatin1(record::kBath), QStringLiteral("水槽"), QStringLiteral("WT-1"),
                  QStringLiteral("B-01"), QStringLiteral("C-9"), QDate(2026, 3, 2), false},
                 {QString::fromLatin1(record::kBridge), QStringLiteral("电桥"), QStringLiteral("MI 6010"),
                  QStringLiteral("BR-7"), QStringLiteral("C-10"), QDate(2026, 3, 1), true}};
  const record::VerificationRecord r = run.build(d, record::Readings::FourWire);
  EXPECT_EQ(r.client, d.client);
  EXPECT_EQ(r.clientAddress, d.clientAddress);
  EXPECT_EQ(r.verificationDate, QDate(2026, 3, 2));
  EXPECT_EQ(r.place, d.place);
  EXPECT_EQ(r.verificationKind, "subsequent");
  EXPECT_EQ(r.elementType, "film");
  EXPECT_EQ(r.wiring, "four-wire") << "the fill's wiring when none is given";
  EXPECT_EQ(r.appearance, kPass);
  EXPECT_EQ(r.appearanceRemark, d.appearanceRemark);
  EXPECT_EQ(r.insulation, "250");
  EXPECT_EQ(r.insulationLimit, "100");
  EXPECT_EQ(r.insulationVerdict, kPass);
  EXPECT_EQ(r.checker, d.checker);
  // Due on the day of the verification: still in force; due the day before: expired, whatever the
  // caller said.
  ASSERT_EQ(r.equipment.size(), 2);
  EXPECT_TRUE(r.equipment[0].inForce);
  EXPECT_FALSE(r.equipment[1].inForce);
  EXPECT_EQ(r.equipment[1].serial, "BR-7");
  EXPECT_FALSE(r.standardExpired) << "a built-in certificate has no due date";
  EXPECT_TRUE(r.warnings.contains(QStringLiteral("BR-7"))) << r.warnings.toStdString();
  EXPECT_FALSE(r.warnings.contains(QStringLiteral("B-01"))) << r.warnings.toStdString();
  EXPECT_EQ(record::ValidRangeOf(r), "膜式元件-30～300");

  // The wiring given wins over the fill's; typed readings have none of their own.
  d.wiring = QString::fromLatin1(record::kThreeWire);
  EXPECT_EQ(run.build(d, record::Readings::FourWire).wiring, "three-wire");
  d.wiring.clear();
  EXPECT_EQ(run.build(d, record::Readings::ThreeWire).wiring, "three-wire");
  EXPECT_EQ(run.build(d, record::Readings::Typed).wiring, "");

  // Without a date the verification is today's.
  EXPECT_EQ(run.build(record::Details{}).verificationDate, QDate::currentDate());
}

TEST(RecordBuild, TheOverallVerdictTakesTheAppearanceAndTheInsulationWhenRecorded) {
  struct Case {
    bool runPasses;
    const char* appearance;
    const char* insulation;
    const char* insulationVerdict;
    bool passes;
  };
  const Case cases[] = {
      {true, "", "", "", true},
      {true, "合格", "", "", true},
      {true, "不合格", "", "", false},
      {true, "", "100", "合格", true},  // equal to the limit
      {true, "", "99.99", "不合格", false},
      {true, "合格", "1E4", "合格", true},
      {true, "合格", "0", "不合格", false},
      {false, "合格", "500", "合格", false},
      {false, "", "", "", false},
  };
  const EngineRun passing(true);
  const EngineRun failing(false);
  ASSERT_EQ(record::OverallVerdict(passing.sheet), kPass);
  ASSERT_EQ(record::OverallVerdict(failing.sheet), kFail);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.runPasses ? "passing" : "failing") + " run, appearance '" + c.appearance +
                 "', insulation '" + c.insulation + "'");
    record::Details d;
    d.appearance = QString::fromUtf8(c.appearance);
    d.insulation = QString::fromUtf8(c.insulation);
    const record::VerificationRecord r = (c.runPasses ? passing : failing).build(d);
    EXPECT_EQ(r.insulationVerdict, QString::fromUtf8(c.insulationVerdict));
    EXPECT_EQ(r.insulationLimit, d.insulation.isEmpty() ? QString() : QStringLiteral("100"));
    EXPECT_EQ(r.overallVerdict, c.passes ? kPass : kFail);
  }
}

TEST(RecordBuild, InsulationIsReadByTheNumberRulesAndTheLimitIsTheLaboratorys) {
  EXPECT_EQ(record::InsulationVerdict(QStringLiteral(" 120,5 "), QStringLiteral("120.5"), QStringLiteral(",")), kPass);
  EXPECT_EQ(record::InsulationVerdict(QStringLiteral("120,4"), QStringLiteral("120.5"), QStringLiteral(",")), kFail);
  EXPECT_EQ(record::InsulationVerdict(QStringLiteral("  "), QStringLiteral("x"), QStringLiteral(".")), "");
  for (const auto& [measured, limit, named] :
       {std::tuple{"120.5", "100", "120.5"}, std::tuple{"一百", "100", "一百"}, std::tuple{"200", "1OO", "1OO"}}) {
    try {
      record::InsulationVerdict(QString::fromUtf8(measured), QString::fromLatin1(limit), QStringLiteral(","));
      ADD_FAILURE() << "no error for " << measured << " against " << limit;
    } catch (const record::DetailsError& e) {
      EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
    }
  }
  // The builder judges with the details' separator and limit, and refuses what is no number.
  const EngineRun run(true, ",");
  record::Details d;
  d.decimalSeparator = QStringLiteral(",");
  d.insulation = QStringLiteral("0,5");
  d.insulationLimit = QStringLiteral("0.4");
  EXPECT_EQ(run.build(d).insulationVerdict, kPass);
  d.insulation = QStringLiteral("0.5");
  EXPECT_THROW(run.build(d), record::DetailsError);
}

TEST(RecordBuild, TheCheckerIsNeverTheOperator) {
  const EngineRun run(true);
  record::Details d;
  d.operatorName = QStringLiteral("Zhang Wei");
  for (const char* same : {"Zhang Wei", " zhang wei "}) {
    d.checker = QString::fromUtf8(same);
    EXPECT_TRUE(record::CheckerIsVerifier(d.checker, d.operatorName)) << same;
    EXPECT_THROW(run.build(d), record::DetailsError) << same;
  }
  d.checker = QStringLiteral("Li Qiang");
  EXPECT_EQ(run.build(d).checker, "Li Qiang");
  d.checker.clear();
  EXPECT_FALSE(record::CheckerIsVerifier(d.checker, d.operatorName));
  EXPECT_FALSE(record::CheckerIsVerifier(QString(), QString()));
}

// The record's words: every text of a word (the kept word, the name the documents print, an alias,
// with spaces around) gives the kept word of its choice, and no other choice's; the element types
// are named as the class's valid range names them.
TEST(RecordWords, EveryTextOfAWordGivesItsKeptWord) {
  using record::Choice;
  for (std::size_t i = 0; i < record::kWordCount; ++i) {
    const record::Word& word = record::kWords[i];
    const QString kept = QString::fromUtf8(word.kept);
    SCOPED_TRACE(kept.toStdString());
    QStringList texts{kept, QString::fromUtf8(word.name), QStringLiteral(" %1 ").arg(QString::fromUtf8(word.name))};
    for (const char* alias : word.aliases)
      if (alias) texts << QString::fromUtf8(alias);
    for (const QString& text : texts) {
      EXPECT_EQ(record::KeptWord(word.choice, text), kept) << text.toStdString();
      for (const Choice other : {Choice::VerificationKind, Choice::ElementType, Choice::Wiring, Choice::Appearance,
                                 Choice::EquipmentKind})
        if (other != word.choice) {
          EXPECT_FALSE(record::KeptWord(other, text).has_value()) << text.toStdString();
        }
    }
    EXPECT_EQ(record::WordName(kept), QString::fromUtf8(word.name));
  }
  EXPECT_EQ(record::KeptWord(Choice::ElementType, QStringLiteral("  ")), QString());
  for (const char* other : {"Film", "薄", "wire wound", "首次检定 首次"})
    EXPECT_FALSE(record::KeptWord(Choice::ElementType, QString::fromUtf8(other)).has_value()) << other;
  EXPECT_EQ(record::WordName(QStringLiteral("某种元件")), QStringLiteral("某种元件"));
  EXPECT_EQ(record::AcceptedTexts(Choice::VerificationKind), QStringLiteral("first, subsequent, 首次检定, 首次, 后续检定, 后续"));

  const QStringList ranges = QString::fromStdString(calc::ValidRangeText("A")).split(QLatin1Char(','));
  ASSERT_EQ(ranges.size(), 2);
  EXPECT_TRUE(ranges[0].startsWith(record::WordName(QString::fromLatin1(record::kWireWound)))) << ranges[0].toStdString();
  EXPECT_TRUE(ranges[1].startsWith(record::WordName(QString::fromLatin1(record::kFilm)))) << ranges[1].toStdString();
}

// "Failed" is the failing word and "passed" the passing word, byte for byte; a text that is neither
// has done neither, and a record with one among its verdicts does not pass.
TEST(RecordWords, AVerdictFailsOnTheFailingWordOnly) {
  struct Case {
    const char* text;
    bool passed;
    bool failed;
  };
  const Case cases[] = {{"合格", true, false}, {"不合格", false, true}, {"", false, false},
                        {" 不合格", false, false}, {"合格 ", false, false}, {"Fail", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(calc::Passed(c.text), c.passed);
    EXPECT_EQ(calc::Failed(c.text), c.failed);
    EXPECT_EQ(record::Passed(QString::fromUtf8(c.text)), c.passed);
    EXPECT_EQ(record::Failed(QString::fromUtf8(c.text)), c.failed);
  }
  EngineRun run(true);
  run.sheet.setText(verification::named::alpha_verdict, "");
  EXPECT_EQ(record::OverallVerdict(run.sheet), kFail) << "a verdict not reached does not pass";
}

// A standard from the laboratory's database: its grade, and its certificate's due date against the
// day of the verification.
TEST(RecordBuild, TheStandardsGradeAndExpiryOnTheVerificationDate) {
  EngineRun run(true);
  std::vector<verification::StandardEntry> list = verification::BuiltInStandards();
  list[0].certificateId = 7;
  list[0].certificateNumber = "JZ-7056";
  list[0].dueDate = "2026-03-01";
  list[0].grade = "二等标准铂电阻温度计";
  run.engine.setStandards(list);
  record::Details d;
  d.bathDeviationLimit = 5;  // the run's bath is 4.7999 °C off at t
  d.verificationDate = QDate(2026, 3, 1);
  record::VerificationRecord r = run.build(d);
  EXPECT_EQ(r.standardGrade, "二等标准铂电阻温度计");
  EXPECT_EQ(r.certificateNumber, "JZ-7056");
  EXPECT_FALSE(r.standardExpired);
  EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.toStdString();

  d.verificationDate = QDate(2026, 3, 2);
  r = run.build(d);
  EXPECT_TRUE(r.standardExpired);
  EXPECT_EQ(r.warnings, "标准器 7056 的证书 JZ-7056 有效期至 2026-03-01，检定日期 2026-03-02 时已过期");
  EXPECT_EQ(r.overallVerdict, kPass) << "an expired certificate is marked, it is no verdict";
}

TEST(Plausibility, CertificatesUnlikeAStandardPlatinumResistanceThermometer) {
  using K = Warning::Kind;
  struct Case {
    const char* what;
    double a8, b8, rtp, w100;
    std::vector<K> kinds;
  };
  const Case cases[] = {
      {"a working 25 Ω standard", -2.4e-4, -2.8e-5, 25.5, 1.39262, {}},
      {"W100 at the edges", 0, 0, 25, 1.3925 + 0.0005, {}},
      {"W100 just outside", 0, 0, 25, 1.39301, {K::W100}},
      {"W100 of an industrial thermometer", 0, 0, 25, 1.385, {K::W100}},
      {"a8 too large", 1.5e-3, 0, 25, 1.3926, {K::A8}},
      {"b8 too large", 0, -1.01e-3, 25, 1.3926, {K::B8}},
      {"a8 at the limit", -1e-3, 1e-3, 25, 1.3926, {}},
      {"Rtp 10 % above 25 Ω", 0, 0, 27.5, 1.3926, {}},
      {"Rtp more than 10 % above 25 Ω", 0, 0, 27.6, 1.3926, {K::Rtp}},
      {"Rtp of a 100 Ω standard", 0, 0, 100.2, 1.3926, {}},
      {"Rtp of a 2.5 Ω standard", 0, 0, 2.52, 1.3926, {}},
      {"Rtp of a 0.25 Ω standard", 0, 0, 0.254, 1.3926, {}},
      {"Rtp between the nominal values", 0, 0, 50, 1.3926, {K::Rtp}},
      {"everything wrong", 0.01, 0.01, 1000, 1.5, {K::W100, K::A8, K::B8, K::Rtp}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Kinds(record::CertificateWarnings(c.a8, c.b8, c.rtp, c.w100)), c.kinds);
  }
  for (int i = 0; i < calc::kBuiltInCount; ++i) {
    const calc::StandardCertificate& b = calc::BuiltInCertificate(i);
    EXPECT_TRUE(record::CertificateWarnings(b.a8, b.b8, b.Rtp, b.W100).empty()) << "built-in " << i;
  }
  EXPECT_EQ(record::NominalRtp(0.3), 0.25);
  EXPECT_EQ(record::NominalRtp(3), 2.5);
  EXPECT_EQ(record::NominalRtp(30), 25);
  EXPECT_EQ(record::NominalRtp(60), 100);

  // The sentence names the value with the window's decimal symbol and the nominal value taken.
  const std::vector<Warning> rtp = record::CertificateWarnings(0, 0, 110.5, 1.3926, ",");
  ASSERT_EQ(rtp.size(), 1u);
  EXPECT_EQ(record::Text(rtp[0]), "Rtp = 110,5 Ω，与标称值 100 Ω 相差超过 10%");
}

TEST(Plausibility, BathDeviationsBeyondTheLaboratorysLimit) {
  const EngineRun run(false);  // -4.7999 °C at 120 °C
  ASSERT_EQ(run.sheet.text(Field::Edit8), "-4.7999");
  std::vector<Warning> warnings = record::BathWarnings(run.sheet, 0.5, ".");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(record::Text(warnings[0]), "120 ℃ 点的槽温偏差 -4.7999 ℃ 超过限值 ±0.5 ℃");
  EXPECT_TRUE(record::BathWarnings(run.sheet, 4.7999, ".").empty()) << "equal to the limit";

  verification::TextSheet sheet;
  sheet.setText(Field::Edit10, "0,6");
  sheet.setText(Field::Edit9, "-0,5");
  sheet.setText(Field::Edit8, "Invalid floating point operation");
  warnings = record::BathWarnings(sheet, 0.5, ",");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].texts, (QStringList{"0 ℃", "0,6", "0,5"}));

  // The builder keeps them with the details' limit.
  record::Details d;
  EXPECT_TRUE(run.build(d).warnings.contains(QStringLiteral("-4.7999"))) << run.build(d).warnings.toStdString();
  d.bathDeviationLimit = 5;
  EXPECT_EQ(run.build(d).warnings, "");
}

// The budget's inputs from the equipment used: the first bridge or meter is the meter; the ice
// point serves 0 °C, else the first bath; the first bath 100 °C; the second bath t, else the first.
// Items of other kinds, and a second meter, give nothing.
TEST(RecordBudget, TheMeterAndTheBathsAreTakenFromTheEquipmentByKind) {
  const EngineRun run(false);
  uncertainty::MeterAccuracy first;
  first.kind = uncertainty::MeterAccuracy::Kind::Ohms;
  first.ohms = 0.0005;
  uncertainty::MeterAccuracy second = first;
  second.ohms = 0.002;
  const uncertainty::Bath ice{0.001, 0.0005}, water{0.004, 0.002}, oil{0.006, 0.003}, other{9, 9};
  struct Item {
    const char* kind;
    std::optional<uncertainty::MeterAccuracy> accuracy;
    uncertainty::Bath bath;
  };
  struct Case {
    const char* what;
    std::vector<Item> items;
    std::optional<uncertainty::MeterAccuracy> meter;
    std::array<uncertainty::Bath, 3> baths;
  };
  const Case cases[] = {
      {"ice point and two baths", {{record::kBath, {}, water}, {record::kIcePoint, {}, ice}, {record::kBath, {}, oil},
                                   {record::kBridge, first, {}}}, first, {ice, water, oil}},
      {"ice point and one bath", {{record::kIcePoint, {}, ice}, {record::kBath, {}, water}}, std::nullopt, {ice, water, water}},
      {"one bath for every point", {{record::kBath, {}, water}, {record::kMeter, second, {}}}, second, {water, water, water}},
      {"two baths, no ice point", {{record::kBath, {}, water}, {record::kBath, {}, oil}}, std::nullopt, {water, water, oil}},
      {"the first meter; a meter without accuracy is one", {{record::kMeter, {}, {}}, {record::kBridge, first, {}}},
       std::nullopt, {}},
      {"other kinds give nothing", {{"chamber", first, other}}, std::nullopt, {}},
      {"nothing used", {}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    record::Details d;
    for (const Item& item : c.items) {
      d.equipment.append({QString::fromLatin1(item.kind), QStringLiteral("x"), {}, QStringLiteral("s"), {}, {}, true});
      d.equipmentInputs.push_back({item.accuracy, item.bath});
    }
    const uncertainty::Inputs in =
        record::BudgetInputs(run.sheet, run.standard(), run.engine.currentCertificate(), record::Readings::Typed, d);
    EXPECT_TRUE(in.meter == c.meter);
    for (std::size_t p = 0; p < 3; ++p) EXPECT_TRUE(in.baths[p] == c.baths[p]) << p;
  }
}

// Details with every input of a four-wire budget but the standard's certificate: a meter of
// ± 0.0005 Ω, a bath, the laboratory's stability, pooled deviations and self-heating.
record::Details EveryBudgetInput() {
  record::Details d;
  d.equipment.append({QString::fromLatin1(record::kMeter), QStringLiteral("表"), {}, QStringLiteral("M"), {}, {}, true});
  uncertainty::MeterAccuracy meter;
  meter.kind = uncertainty::MeterAccuracy::Kind::Ohms;
  meter.ohms = 0.0005;
  d.equipmentInputs.push_back({meter, {}});
  d.equipment.append({QString::fromLatin1(record::kBath), QStringLiteral("槽"), {}, QStringLiteral("B"), {}, {}, true});
  d.equipmentInputs.push_back({std::nullopt, {0.004, 0.002}});
  d.uncertaintySettings.standardStability = 0.003;
  d.uncertaintySettings.pooledDeviation = {0.0015, 0.0025, 0.002};
  d.uncertaintySettings.selfHeating = 0.002;
  return d;
}

// The run's texts in the window's decimal symbol give the same budget as with a full stop; the
// standard's certificate in force gives its uncertainty; typed readings are one row each; the
// wiring typed three-wire takes the lead mismatch.
TEST(RecordBudget, TheRecordKeepsTheBudgetOfItsRunWhateverTheDecimalSymbol) {
  std::array<QString, 3> stated;
  for (const char* sep : {".", ","}) {
    SCOPED_TRACE(sep);
    EngineRun run(true, sep);
    verification::StandardEntry standard = *run.standard();
    standard.expandedUncertainty = 0.003;
    standard.coverageFactor = 2;
    record::Details d = EveryBudgetInput();
    d.decimalSeparator = QString::fromLatin1(sep);
    const record::VerificationRecord r =
        record::FromRun(run.sheet, &standard, run.engine.currentCertificate(), record::Readings::Typed, d);
    const uncertainty::Kept kept = uncertainty::ReadKept(r.uncertainty.toStdString());
    ASSERT_TRUE(kept.evaluated);
    EXPECT_EQ(kept.inputs.run.decimalSeparator, sep);
    EXPECT_EQ(kept.inputs.certificate.expanded, 0.003);
    for (const auto& rows : kept.inputs.rows) EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(kept.budget.missing().empty());
    for (std::size_t p = 0; p < 3; ++p) {
      ASSERT_TRUE(kept.budget.points[p].combined.has_value());
      EXPECT_EQ(r.pointUncertainty[p].toStdString(), kept.budget.points[p].combined->expandedCelsius);
      if (*sep == '.') stated[p] = r.pointUncertainty[p];
      EXPECT_EQ(r.pointUncertainty[p], stated[p]) << "the same U in either symbol";
    }
    EXPECT_FALSE(r.alphaUncertainty.isEmpty());

    // Typed three-wire: the lead mismatch is an input, missing here until the laboratory states it.
    d.wiring = QString::fromLatin1(record::kThreeWire);
    const record::VerificationRecord threeWire =
        record::FromRun(run.sheet, &standard, run.engine.currentCertificate(), record::Readings::Typed, d);
    EXPECT_EQ(uncertainty::ReadKept(threeWire.uncertainty.toStdString()).budget.missing(),
              std::vector<std::string>{"lead_mismatch"});
    EXPECT_TRUE(threeWire.pointUncertainty == (std::array<QString, 3>{}));
  }
}

// JJF 1094: a point whose U (k = 2) exceeds a third of its limit carries 测量能力不足 among the
// record's warnings, one line per limit (Table 1, Table 5, α), what the save asks to confirm too;
// the verdicts stay as they were.
TEST(RecordBudget, InsufficientCapabilityIsAWarningPerLimitAndLeavesTheVerdicts) {
  EngineRun run(true, ".");
  const auto recordWith = [&](double certificateU) {
    verification::StandardEntry standard = *run.standard();
    standard.expandedUncertainty = certificateU;
    standard.coverageFactor = 2;
    return record::FromRun(run.sheet, &standard, run.engine.currentCertificate(), record::Readings::Typed,
                           EveryBudgetInput());
  };
  const record::VerificationRecord good = recordWith(0.003);
  EXPECT_FALSE(good.warnings.contains(QStringLiteral("测量能力不足"))) << good.warnings.toStdString();

  const record::VerificationRecord poor = recordWith(0.4);
  EXPECT_EQ(poor.overallVerdict, good.overallVerdict);
  for (const auto& [key, value] : good.fields.toStdMap()) EXPECT_EQ(poor.fields.value(key), value) << key.toStdString();
  const uncertainty::Kept kept = uncertainty::ReadKept(poor.uncertainty.toStdString());
  QStringList expected;
  for (const uncertainty::PointBudget& p : kept.budget.points) {
    ASSERT_TRUE(p.combined.has_value());
    for (const uncertainty::Check& check : p.combined->checks) {
      ASSERT_TRUE(check.insufficient) << p.t << " U " << check.expanded << " MPE " << check.mpe;
      expected << QStringLiteral("%1 ℃ 测量能力不足：扩展不确定度 U = %2 %3，超过%4允许误差 ±")
                      .arg(QString::number(p.t), QString::fromStdString(uncertainty::TwoSignificant(check.expanded)),
                           check.unit == uncertainty::Unit::Ohm ? QStringLiteral("Ω") : QStringLiteral("℃"),
                           check.unit == uncertainty::Unit::Ohm ? QStringLiteral("表5") : QStringLiteral("表1"));
    }
  }
  ASSERT_TRUE(kept.budget.alpha.result.has_value());
  if (kept.budget.alpha.result->check.insufficient) expected << QStringLiteral("α 测量能力不足：");
  const QStringList lines = poor.warnings.split(QLatin1Char('\n'));
  QStringList capability;
  for (const QString& line : lines)
    if (line.contains(QStringLiteral("测量能力不足"))) capability << line;
  ASSERT_EQ(capability.size(), expected.size()) << poor.warnings.toStdString();
  for (qsizetype i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(capability[i].startsWith(expected[i])) << capability[i].toStdString() << "\n" << expected[i].toStdString();
    EXPECT_TRUE(capability[i].endsWith(QStringLiteral("的三分之一（JJF 1094）"))) << capability[i].toStdString();
  }
  // The save asks about the same lines the record keeps.
  verification::StandardEntry standard = *run.standard();
  standard.expandedUncertainty = 0.4;
  standard.coverageFactor = 2;
  EXPECT_EQ(record::Lines(record::WarningsOf(run.sheet, &standard, run.engine.currentCertificate(), EveryBudgetInput())),
            poor.warnings);
}

// The laboratory's settings of the budget through the one reader: none given is none (never a
// default put in), the fewest rows default to 2, and a value outside its bounds is refused.
TEST(RecordBudget, TheLaboratorysSettingsAreReadThroughTheOneReader) {
  QTemporaryDir folder;
  const auto read = [&](const char* text) {
    const QString path = folder.filePath(QStringLiteral("lab-%1.conf").arg(QString::number(qHash(QLatin1String(text)))));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    const QSettings settings(path, QSettings::IniFormat);
    const laboratory::SettingsFileSource source(settings);
    return record::UncertaintySettings(laboratory::Reader(source));
  };
  const uncertainty::Laboratory none = read("[laboratory]\nname=x\n");
  EXPECT_FALSE(none.standardStability.has_value());
  EXPECT_EQ(none.minimumRows, 2);
  for (const auto& pooled : none.pooledDeviation) EXPECT_FALSE(pooled.has_value());
  EXPECT_FALSE(none.selfHeating.has_value());
  EXPECT_FALSE(none.leadMismatch.has_value());

  const uncertainty::Laboratory given = read(
      "[uncertainty]\nstandard_stability_c=0.003\nminimum_rows=4\npooled_deviation_0_c=0.0015\n"
      "pooled_deviation_100_c=0.0025\npooled_deviation_t_c=0\nself_heating_c=0.002\nlead_mismatch_ohm=0.02\n");
  EXPECT_EQ(given.standardStability, 0.003);
  EXPECT_EQ(given.minimumRows, 4);
  EXPECT_EQ(given.pooledDeviation[0], 0.0015);
  EXPECT_EQ(given.pooledDeviation[1], 0.0025);
  EXPECT_EQ(given.pooledDeviation[2], 0.0);
  EXPECT_EQ(given.selfHeating, 0.002);
  EXPECT_EQ(given.leadMismatch, 0.02);

  struct Case {
    const char* file;
    const char* says;
  };
  const Case cases[] = {
      {"[uncertainty]\nstandard_stability_c=-0.001\n",
       "the setting uncertainty/standard_stability_c (\"-0.001\") is not a number of °C from 0"},
      {"[uncertainty]\nminimum_rows=1\n", "the setting uncertainty/minimum_rows (\"1\") is not a whole number of rows from 2 to 100"},
      {"[uncertainty]\nlead_mismatch_ohm=\"0,02\"\n",
       "the setting uncertainty/lead_mismatch_ohm (\"0,02\") is not a number of Ω from 0"},
  };
  for (const Case& c : cases) {
    try {
      read(c.file);
      ADD_FAILURE() << c.file;
    } catch (const laboratory::SettingError& e) {
      EXPECT_EQ(std::string(e.what()), c.says);
    }
  }
}

}  // namespace
