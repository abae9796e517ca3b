// vestrel-cli and the uncertainty budget, the real program on a real SQLite file: the budget a kept
// record takes from the laboratory's settings; verify --uncertainty's columns, with and without
// --save, beside an output that is otherwise the same byte for byte; record pdf, the kept record's
// pages read back with pdftotext; the standards' and the equipment's inputs entered with standard
// and equipment.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>
#include <string>

#include "db/Database.h"
#include "db/Equipment.h"
#include "db/Records.h"
#include "db/Standards.h"
#include "record/Words.h"
#include "csv/CsvReader.h"
#include "tests/report/PdfTools.h"
#include "tests/support/BudgetInputs.h"
#include "tests/support/Cli.h"
#include "uncertainty/Kept.h"

namespace {

using clitest::Result;
using clitest::RunCli;

class CliUncertainty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath(QStringLiteral("lab.sqlite"));
    db::Database::open(db::ParseLocation(path_));
  }
  // The budget kept with record id.
  uncertainty::Kept KeptBudget(qint64 id) const {
    auto database = db::Database::open(db::ParseLocation(path_));
    const std::optional<record::VerificationRecord> kept = db::ReadRecord(*database, id);
    EXPECT_TRUE(kept.has_value()) << id;
    if (!kept) return {};
    return uncertainty::ReadKept(kept->uncertainty.toStdString());
  }
  Result Save(const std::string& input) const {
    return RunCli({"verify", "-", "--database", path_, "--save", "--operator", "王工"}, input);
  }

  // A laboratory with every input a budget takes (tests/support/BudgetInputs.h), the standard
  // 7056's certificate stating U = 0.005 °C (k = 2).
  void ConfigureEverything() const {
    auto database = db::Database::open(db::ParseLocation(path_));
    dbtest::ConfigureBudgetInputs(*database, {QStringLiteral("7056")}, 0.005, {100, 1000});
  }

  QTemporaryDir dir_;
  QString path_;
};

// The rows of a CSV output.
std::vector<csv::Record> Rows(const std::string& output) { return csv::ReadAll(output); }

bool Names(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A key set with lab set changes the budget of the next kept record; what a station's settings file
// holds for the same key is never read.
TEST_F(CliUncertainty, TheKeptBudgetTakesTheLaboratorysKeysNotTheStationsFile) {
  // The station's settings file the window would have kept, in a configuration folder of the test's.
  const QString config = dir_.filePath(QStringLiteral("config"));
  {
    QSettings station(config + QStringLiteral("/Vestrel/Vestrel.conf"), QSettings::IniFormat);
    station.setValue(QStringLiteral("uncertainty/standard_stability_c"), QStringLiteral("0.9"));
    station.setValue(QStringLiteral("uncertainty/self_heating_c"), QStringLiteral("0.8"));
  }
  const QByteArray before = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", config.toUtf8());
  const std::string input = clitest::PassingRows(1, "U");

  Result r = Save(input);
  ASSERT_EQ(r.status, 0) << r.err;
  uncertainty::Kept first = KeptBudget(1);
  ASSERT_TRUE(first.evaluated);
  EXPECT_FALSE(first.inputs.laboratory.standardStability.has_value());
  EXPECT_FALSE(first.inputs.laboratory.selfHeating.has_value());
  EXPECT_TRUE(Names(first.budget.missing(), "standard_stability"));
  EXPECT_TRUE(Names(first.budget.missing(), "self_heating"));

  ASSERT_EQ(RunCli({"lab", "set", "uncertainty/standard_stability_c", "0.004", "--database", path_}).status, 0);
  r = Save(input);
  ASSERT_EQ(r.status, 0) << r.err;
  const uncertainty::Kept second = KeptBudget(2);
  ASSERT_TRUE(second.evaluated);
  EXPECT_EQ(second.inputs.laboratory.standardStability, std::optional<double>(0.004));
  EXPECT_FALSE(second.inputs.laboratory.selfHeating.has_value()) << "the station's file was read";
  EXPECT_FALSE(Names(second.budget.missing(), "standard_stability"));
  for (const uncertainty::PointBudget& point : second.budget.points) {
    const auto drift = std::find_if(point.components.begin(), point.components.end(),
                                    [](const uncertainty::Component& c) { return c.name == "standard_drift"; });
    ASSERT_NE(drift, point.components.end());
    EXPECT_EQ(drift->value, 0.004);
  }
  if (before.isNull())
    qunsetenv("XDG_CONFIG_HOME");
  else
    qputenv("XDG_CONFIG_HOME", before);
}

// --uncertainty adds the five columns last and changes nothing before them, in CSV and in JSON
// lines; without a database nothing is configured and each row names what its budget lacks.
TEST_F(CliUncertainty, TheUncertaintyColumnsComeLastAndLeaveTheRestAsItWas) {
  const std::string input = clitest::PassingRows(2, "A") + "A-3,Pt100,A,7056,," + clitest::kDefaultReadings + "\n" +
                            "A-4,Pt100,A,NOPE,," + clitest::kPassingReadings + "\n";
  for (const char* format : {"csv", "jsonl"}) {
    SCOPED_TRACE(format);
    const Result plain = RunCli({"verify", "-", "--format", format}, input);
    const Result with = RunCli({"verify", "-", "--format", format, "--uncertainty"}, input);
    const Result before = RunCli({"verify", "--uncertainty", "-", "--format", format}, input);
    EXPECT_EQ(with.status, plain.status);
    EXPECT_EQ(with.status, 2) << "A-4 names no standard";
    EXPECT_EQ(before.out, with.out) << "--uncertainty before the input file";
    if (std::string(format) == "csv") {
      const std::vector<csv::Record> a = Rows(plain.out);
      const std::vector<csv::Record> b = Rows(with.out);
      ASSERT_EQ(a.size(), 5u);
      ASSERT_EQ(b.size(), a.size());
      EXPECT_EQ(std::vector<std::string>(b[0].end() - 5, b[0].end()),
                (std::vector<std::string>{"uncertainty_0", "uncertainty_100", "uncertainty_t", "uncertainty_alpha",
                                          "uncertainty_missing"}));
      for (std::size_t r = 0; r < a.size(); ++r) {
        ASSERT_EQ(b[r].size(), a[r].size() + 5) << r;
        EXPECT_EQ(std::vector<std::string>(b[r].begin(), b[r].end() - 5), a[r]) << r;
      }
      for (std::size_t r = 1; r <= 3; ++r) {
        for (std::size_t c = 5; c >= 2; --c) EXPECT_EQ(b[r][b[r].size() - c], "") << "U stated without its inputs";
        const std::string missing = b[r].back();
        for (const char* name : {"standard_uncertainty", "standard_stability", "meter_accuracy", "bath_uniformity"})
          EXPECT_NE(missing.find(name), std::string::npos) << missing;
      }
      EXPECT_EQ(b[4].back(), "") << "a row with an error has no budget";
    } else {
      // Each line is the plain line with the five members added before its closing brace.
      std::size_t at = 0, atWith = 0;
      int lines = 0;
      while (at < plain.out.size()) {
        const std::size_t end = plain.out.find("}\n", at);
        const std::size_t endWith = with.out.find("}\n", atWith);
        ASSERT_NE(end, std::string::npos);
        ASSERT_NE(endWith, std::string::npos);
        const std::string line = plain.out.substr(at, end - at);
        const std::string lineWith = with.out.substr(atWith, endWith - atWith);
        EXPECT_EQ(lineWith.substr(0, line.size()), line);
        EXPECT_EQ(lineWith.compare(line.size(), 18, ",\"uncertainty_0\":\""), 0) << lineWith;
        at = end + 2;
        atWith = endWith + 2;
        ++lines;
      }
      EXPECT_EQ(lines, 4);
      EXPECT_EQ(atWith, with.out.size());
    }
  }
}

// With every input configured the columns state U, the same with --save as without (where it is
// the kept record's), and the equipment column is taken either way; a serial that is no equipment
// of the database is a row error.
TEST_F(CliUncertainty, TheColumnsStateTheBudgetOfTheEquipmentColumnWithOrWithoutSave) {
  ConfigureEverything();
  const std::string header = clitest::kHeader + ",equipment";
  const std::string input = header + "\n" + "E-1,Pt100,A,7056,," + clitest::kPassingReadings + ",M-1; I-1; B-1\n" +
                            "E-2,Pt100,A,7056,," + clitest::kPassingReadings + ",M-1\n" + "E-3,Pt100,A,7056,," +
                            clitest::kPassingReadings + ",NOPE\n";
  const Result looked = RunCli({"verify", "-", "--database", path_, "--uncertainty"}, input);
  EXPECT_EQ(looked.status, 2) << looked.err;
  const std::vector<csv::Record> rows = Rows(looked.out);
  ASSERT_EQ(rows.size(), 4u);
  const auto cell = [&](const csv::Record& row, std::size_t fromEnd) { return row[row.size() - fromEnd]; };
  // E-1: everything given, U at every point and for α.
  for (std::size_t c = 5; c >= 2; --c) EXPECT_NE(cell(rows[1], c), "") << c;
  EXPECT_EQ(cell(rows[1], 1), "");
  // E-2: no bath: U nowhere, the baths named.
  for (std::size_t c = 5; c >= 2; --c) EXPECT_EQ(cell(rows[2], c), "") << c;
  EXPECT_EQ(cell(rows[2], 1), "bath_uniformity; bath_stability");
  EXPECT_NE(cell(rows[3], 6).find("The equipment 'NOPE' is not in the database's equipment in use"), std::string::npos);

  const Result saved = RunCli({"verify", "-", "--database", path_, "--uncertainty", "--save", "--operator", "王工"},
                              header + "\n" + "E-1,Pt100,A,7056,," + clitest::kPassingReadings + ",M-1; I-1; B-1\n");
  ASSERT_EQ(saved.status, 0) << saved.err;
  const std::vector<csv::Record> savedRows = Rows(saved.out);
  ASSERT_EQ(savedRows.size(), 2u);
  for (std::size_t c = 5; c >= 1; --c) EXPECT_EQ(cell(savedRows[1], c), cell(rows[1], c)) << c;
  auto database = db::Database::open(db::ParseLocation(path_));
  const std::optional<record::VerificationRecord> kept = db::ReadRecord(*database, 1);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->pointUncertainty[0].toStdString(), cell(rows[1], 5));
  EXPECT_EQ(kept->pointUncertainty[1].toStdString(), cell(rows[1], 4));
  EXPECT_EQ(kept->pointUncertainty[2].toStdString(), cell(rows[1], 3));
  EXPECT_EQ(kept->alphaUncertainty.toStdString(), cell(rows[1], 2));
}

// record pdf writes a kept record's pages as the window's export does: the record and its budget's
// page; a number that is no record writes nothing.
TEST_F(CliUncertainty, RecordPdfWritesTheKeptRecordsPagesWithItsBudget) {
  ConfigureEverything();
  ASSERT_EQ(RunCli({"lab", "set", "laboratory/name", "市计量院温度室", "--database", path_}).status, 0);
  const std::string input = clitest::kHeader + ",equipment\n" + "R-1,Pt100,A,7056,," + clitest::kPassingReadings +
                            ",M-1; I-1; B-1\n" + "R/2,Pt100,A,7056,," + clitest::kPassingReadings + ",\n";
  ASSERT_EQ(Save(input).status, 0);
  const QString out = dir_.filePath(QStringLiteral("pdfs"));
  ASSERT_TRUE(QDir().mkpath(out));

  Result r = RunCli({"record", "pdf", "1", "9", "--database", path_, "-o", out});
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find("there is no record 9"), std::string::npos) << r.err;
  EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty()) << "written before every record was read";
  r = RunCli({"record", "pdf", "--database", path_, "-o", out});
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find("record pdf needs the numbers of kept records"), std::string::npos) << r.err;

  r = RunCli({"record", "pdf", "1", "2", "--database", path_, "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  const QString first = QDir(out).filePath(QStringLiteral("检定记录1-R-1.pdf"));
  const QString second = QDir(out).filePath(QStringLiteral("检定记录2-R_2.pdf"));
  EXPECT_NE(r.out.find(first.toStdString()), std::string::npos) << r.out;
  // The record's two pages (its equipment and the bath's warning on the second), then the budget's.
  ASSERT_EQ(pdftest::A4PagesWithEmbeddedFonts(first), 3);
  const QString page1 = pdftest::CompactText(first, 1);
  EXPECT_TRUE(page1.contains(QStringLiteral("市计量院温度室"))) << page1.toStdString();
  EXPECT_TRUE(page1.contains(QStringLiteral("R-1")));
  const uncertainty::Kept budget = KeptBudget(1);
  const QString page2 = pdftest::CompactText(first, 3);
  for (const uncertainty::PointBudget& point : budget.budget.points) {
    ASSERT_TRUE(point.combined.has_value());
    EXPECT_TRUE(page2.contains(QString::fromStdString(point.combined->expandedCelsius))) << page2.toStdString();
  }
  // The second row named no equipment: its record's budget names what it lacks.
  const QString lacking = pdftest::CompactText(second, pdftest::A4PagesWithEmbeddedFonts(second));
  EXPECT_TRUE(lacking.contains(QStringLiteral("缺少输入"))) << lacking.toStdString();
  EXPECT_TRUE(lacking.contains(QStringLiteral("meter_accuracy"))) << lacking.toStdString();
}

// The inputs entered from the command line: a certificate with its expanded uncertainty, a meter,
// the ice point and a bath with theirs; refused values leave nothing; the next verify's budget
// takes what was entered.
TEST_F(CliUncertainty, StandardAndEquipmentEnterTheBudgetsInputs) {
  const auto cli = [this](QStringList arguments) {
    arguments << QStringLiteral("--database") << path_;
    return RunCli(arguments);
  };
  const struct {
    QStringList arguments;
    const char* says;  // in the message of a refusal; empty: accepted
  } cases[] = {
      {{"standard", "add-certificate", "7056", "due=2027-05-31", "uncertainty=0.005", "k=2"}, "needs number=N"},
      {{"standard", "add-certificate", "7056", "number=C-1", "uncertainty=0.005", "k=2"}, "needs due=DAY"},
      {{"standard", "add-certificate", "7056", "number=C-1", "due=2027-05-31", "uncertainty=0.005"},
       "uncertainty=U k=K"},
      {{"standard", "add-certificate", "7056", "number=C-1", "due=2027-05-31", "uncertainty=-0.005", "k=2"},
       "uncertainty=-0.005 is not above 0"},
      {{"standard", "add-certificate", "7056", "number=C-1", "due=2027-02-30"}, "due takes a day as YYYY-MM-DD"},
      {{"standard", "add-certificate", "7056", "number=C-1", "due=2027-05-31", "colour=red"}, "takes no colour"},
      {{"standard", "add-certificate", "7056", "number=C-1", "number=C-2", "due=2027-05-31"}, "number is given twice"},
      {{"standard", "add-certificate", "NOPE", "number=C-1", "due=2027-05-31"}, "there is no standard NOPE"},
      {{"standard", "add-certificate", "7056", "number=C-1", "calibrated=2025-05-31", "due=2027-05-31",
        "uncertainty=0.005", "k=2"},
       ""},
      {{"equipment", "add", "kind=meter", "name=测温仪表", "serial=M-9", "accuracy_ppm=10", "ranges=100"},
       "accuracy_ppm takes the ppm of reading and of range"},
      {{"equipment", "add", "kind=meter", "name=测温仪表", "serial=M-9", "accuracy_ppm=10,2", "accuracy_ohm=0.001"},
       "not both"},
      {{"equipment", "add", "kind=bath", "name=油槽", "serial=B-9", "uniformity=-0.01"}, "uniformity=-0.01 is below 0"},
      {{"equipment", "add", "kind=bath", "serial=B-9"}, "needs name="},
      {{"equipment", "add", "kind=meter", "name=测温仪表", "serial=M-9", "accuracy_ppm=10,2", "ranges=100,1000,10000",
        "due=2099-01-01"},
       ""},
      {{"equipment", "add", "kind=ice-point", "name=冰点器", "serial=I-9", "uniformity=0.001", "stability=0.0005"}, ""},
      {{"equipment", "add", "kind=bath", "name=油槽", "serial=B-9", "uniformity=0.01"}, ""},
      {{"equipment", "add", "kind=bath", "name=油槽", "serial=B-9"}, "B-9"},
      {{"equipment", "set", "NOPE", "stability=0.002"}, "there is no equipment NOPE"},
      {{"equipment", "set", "B-9", "uniformity=0.004", "stability=0.002"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
    const Result r = cli(c.arguments);
    EXPECT_EQ(r.status, *c.says ? 64 : 0) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }

  // What was kept reads back: one new certificate in force, the items with their values.
  const Result shown = cli({"standard", "show", "7056"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  const std::vector<csv::Record> certificates = Rows(shown.out);
  ASSERT_EQ(certificates.size(), 3u) << shown.out;
  EXPECT_EQ(certificates[2][0], "C-1");
  EXPECT_EQ(certificates[2][7], "0.005");
  EXPECT_EQ(certificates[2][8], "2");
  EXPECT_EQ(certificates[2][10], "yes") << "the new certificate is in force";
  EXPECT_EQ(certificates[2][3], certificates[1][3]) << "a8 taken from the certificate in force";
  const Result listed = cli({"standard", "list", "--format", "jsonl"});
  EXPECT_NE(listed.out.find("\"serial\":\"7056\",\"grade\":\"\",\"certificate_number\":\"C-1\""), std::string::npos)
      << listed.out;
  const Result items = cli({"equipment", "list"});
  ASSERT_EQ(items.status, 0) << items.err;
  const std::vector<csv::Record> rows = Rows(items.out);
  ASSERT_EQ(rows.size(), 4u) << items.out;
  EXPECT_EQ(rows[1], (csv::Record{"meter", "测温仪表", "", "M-9", "", "2099-01-01", "no", "10", "2", "100,1000,10000", "", "", ""}));
  EXPECT_EQ(rows[3], (csv::Record{"bath", "油槽", "", "B-9", "", "", "no", "", "", "", "", "0.004", "0.002"}));
  EXPECT_EQ(Rows(cli({"equipment", "show", "I-9"}).out)[1][11], "0.001");

  // The budget of the next verify takes them.
  for (const auto& [key, value] : {std::pair{"uncertainty/standard_stability_c", "0.003"},
                                   {"uncertainty/pooled_deviation_0_c", "0.0015"},
                                   {"uncertainty/pooled_deviation_100_c", "0.0025"},
                                   {"uncertainty/pooled_deviation_t_c", "0.002"},
                                   {"uncertainty/self_heating_c", "0.002"}})
    ASSERT_EQ(cli({"lab", "set", key, value}).status, 0) << key;
  const Result verified = RunCli({"verify", "-", "--database", path_, "--uncertainty"},
                                 clitest::kHeader + ",equipment\n" + "V-1,Pt100,A,7056,," + clitest::kPassingReadings +
                                     ",M-9; I-9; B-9\n");
  const std::vector<csv::Record> out = Rows(verified.out);
  ASSERT_EQ(out.size(), 2u) << verified.err;
  EXPECT_EQ(out[1].back(), "") << "missing: " << out[1].back();
  EXPECT_NE(out[1][out[1].size() - 5], "");


  // The standard's newest certificate known only to 0.4 °C: U above a third of every limit.
  // --strict makes that a row error, with --uncertainty alone and with --save (where the row is not
  // kept); without --strict the verdicts are as ever and the record carries the warning.
  ASSERT_EQ(cli({"standard", "add-certificate", "7056", "number=C-2", "calibrated=2025-06-30", "due=2027-06-30",
                 "uncertainty=0.4", "k=2"})
                .status,
            0);
  const std::string row = clitest::kHeader + ",equipment\n" + "S-2,Pt100,A,7056,," + clitest::kPassingReadings +
                          ",M-9; I-9; B-9\n";
  const Result strict = RunCli({"verify", "-", "--database", path_, "--uncertainty", "--strict"}, row);
  EXPECT_EQ(strict.status, 2) << strict.err;
  const std::vector<csv::Record> judged = Rows(strict.out);
  ASSERT_EQ(judged.size(), 2u);
  const std::size_t error = judged[0].size() - 6;
  ASSERT_EQ(judged[0][error], "error");
  EXPECT_NE(judged[1][error].find("Plausibility warnings (--strict): 0 ℃ 测量能力不足"), std::string::npos) << judged[1][error];
  EXPECT_EQ(RunCli({"verify", "-", "--database", path_, "--uncertainty"}, row).status, 0) << "the verdicts pass whatever U is";
  const Result kept = RunCli({"verify", "-", "--database", path_, "--save", "--operator", "王工", "--strict"}, row);
  EXPECT_EQ(kept.status, 2) << kept.err;
  EXPECT_NE(kept.err.find("no record was kept"), std::string::npos) << kept.err;
  const Result notStrict = RunCli({"verify", "-", "--database", path_, "--save", "--operator", "王工"}, row);
  EXPECT_EQ(notStrict.status, 0) << notStrict.err;
  auto database = db::Database::open(db::ParseLocation(path_));
  const std::optional<record::VerificationRecord> warned = db::ReadRecord(*database, 1);
  ASSERT_TRUE(warned.has_value());
  EXPECT_EQ(warned->serial, "S-2");
  EXPECT_TRUE(warned->warnings.contains(QStringLiteral("0 ℃ 测量能力不足：扩展不确定度 U = "))) << warned->warnings.toStdString();
  EXPECT_EQ(warned->overallVerdict, "合格");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
