// vestrel-cli as a person or a script runs it: the real program on real files, standard input and
// output, its exit status and its messages; the database part on a real SQLite file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "csv/CsvReader.h"
#include "db/Database.h"
#include "db/Equipment.h"
#include "db/RecordList.h"
#include "db/Records.h"
#include "db/Standards.h"
#include "record/Words.h"
#include "tests/support/Cli.h"
#include "tests/support/DesignedRun.h"
#include "tests/cli/RandomRows.h"
#include "tests/xlsx/ReadSheet.h"

namespace {

using clitest::kHeader;
using clitest::kDefaultReadings;
using clitest::kPassingReadings;
using clitest::Result;
using clitest::Row;
using clitest::RunCli;
using clitest::RunProgram;
using clitest::ParseCsv;

class Cli : public ::testing::Test {
 protected:
  QString file(const QString& name, const std::string& content) {
    const QString path = dir_.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content.data(), static_cast<qint64>(content.size()));
    return path;
  }
  std::string read(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll().toStdString();
  }
  QTemporaryDir dir_;
};

// ---------------------------------------------------------------------------------------------
// The results

TEST_F(Cli, DefaultRowGivesTheWindowsTexts) {
  const Result r = RunCli({"verify", "-"}, kHeader + "\nT1,Pt100,A,7056,," + kDefaultReadings + "\n");
  EXPECT_EQ(r.status, 1) << r.err;  // the Table-1 verdict at t fails
  EXPECT_EQ(r.err, "");
  const std::vector<Row> rows = ParseCsv(r.out);
  ASSERT_EQ(rows.size(), 1u);
  // The results under their names in the laboratory's words, as the window shows them.
  std::map<std::string, std::string> window;
  for (const designed::Text& result : designed::kResults)
    window[std::string(verification::DomainName(result.field))] = result.text;
  window.insert({
      {"reports", ""}, {"error", ""},
      // The inputs come back as they were given.
      {"serial", "T1"}, {"standard", "7056"}, {"rs0", "25.9470"}, {"rtp", ""}, {"t", ""},
  });
  ASSERT_EQ(window.size(), 28u + 7u);
  for (const auto& [column, text] : window) EXPECT_EQ(rows[0].at(column), text) << column;
}

TEST_F(Cli, JsonLinesCarryTheSameTexts) {
  testrows::RandomRows random(11);
  const std::string input = testrows::RandomRows::Csv(random.take(300));
  const Result csvRun = RunCli({"verify", "-"}, input);
  const Result jsonRun = RunCli({"verify", "-", "--format", "jsonl"}, input);
  EXPECT_EQ(csvRun.status, jsonRun.status);
  const std::vector<Row> rows = ParseCsv(csvRun.out);
  ASSERT_EQ(rows.size(), 300u);
  // Each JSON line: the same keys in the order of the CSV header, each value a JSON string.
  const std::vector<csv::Record> records = csv::ReadAll(csvRun.out);
  std::size_t start = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t end = jsonRun.out.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    std::string expected = "{";
    for (std::size_t c = 0; c < records[0].size(); ++c) {
      if (c > 0) expected += ',';
      expected += "\"" + records[0][c] + "\":\"";
      for (const char ch : records[i + 1][c]) {
        if (ch == '"' || ch == '\\') expected += '\\';
        expected += ch;
      }
      expected += '"';
    }
    expected += "}";
    EXPECT_EQ(jsonRun.out.substr(start, end - start), expected) << "row " << i;
    start = end + 1;
  }
  EXPECT_EQ(start, jsonRun.out.size());
}

TEST_F(Cli, ThreadsChangeNothing) {
  testrows::RandomRowsOptions options;
  options.outOfRangeChance = 0.2;
  testrows::RandomRows random(5, options);
  const QString input = file("in.csv", testrows::RandomRows::Csv(random.take(4000)));
  const Result one = RunCli({"verify", input, "--jobs", "1"});
  const Result two = RunCli({"verify", input, "-j", "2"});
  EXPECT_EQ(one.status, 2);  // the random rows hold texts that are no numbers
  EXPECT_EQ(two.status, one.status);
  EXPECT_EQ(one.out.size(), two.out.size());
  EXPECT_TRUE(one.out == two.out);
  EXPECT_NE(one.out.find("pow: DOMAIN error"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// The CSV of the input

TEST_F(Cli, ReadsWhatSpreadsheetsWrite) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> serials;
    std::vector<std::string> rs0;
  };
  const std::string bom = "\xEF\xBB\xBF";
  const std::vector<Case> cases = {
      {"quoted cells with commas, quotes and line ends",
       kHeader + "\n\"A,1\",Pt100,A,7056,," + kPassingReadings + "\n\"B \"\"2\"\"\nsecond line\",Pt100,A,7056,,\"25.9470\"," +
           kPassingReadings.substr(8) + "\n",
       {"A,1", "B \"2\"\nsecond line"}, {"25.9470", "25.9470"}},
      {"byte-order mark and CRLF", bom + kHeader + "\r\nT1,Pt100,A,7056,," + kPassingReadings + "\r\n", {"T1"}, {"25.9470"}},
      {"empty lines", "\n" + kHeader + "\n\n\nT1,Pt100,A,7056,," + kPassingReadings + "\n\r\n\nT2,Pt100,A,7056,," +
                          kPassingReadings + "\n\n",
       {"T1", "T2"}, {"25.9470", "25.9470"}},
      {"columns in another order",
       "t,rit,rst,ri100,rs100,ri0,rs0,rtp,standard,class,sensor,serial\n,144.2434,37.65855,138.5010,36.1368,100.0011,"
       "25.9470,,7056,A,Pt100,T9\n",
       {"T9"}, {"25.9470"}},
      {"no line end at the end", kHeader + "\nT1,Pt100,A,7056,," + kPassingReadings, {"T1"}, {"25.9470"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunCli({"verify", file("in.csv", c.input)});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<Row> rows = ParseCsv(r.out);
    ASSERT_EQ(rows.size(), c.serials.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].at("serial"), c.serials[i]);
      EXPECT_EQ(rows[i].at("rs0"), c.rs0[i]);
      EXPECT_EQ(rows[i].at("point_deviation_t"), "-0.0403");
      EXPECT_EQ(rows[i].at("error"), "");
    }
    // Machine output: no byte-order mark, CRLF line ends.
    EXPECT_EQ(r.out.rfind("serial,sensor,class,", 0), 0u);
    EXPECT_NE(r.out.find("\r\n"), std::string::npos);
  }
}

TEST_F(Cli, ExitStatusTellsPassedFailedAndUnverified) {
  struct Case {
    const char* name;
    std::string rows;
    int status;
  };
  const std::vector<Case> cases = {
      {"every verdict passed", "T1,Pt100,A,7056,," + kPassingReadings + "\n", 0},
      {"header only", "", 0},
      {"one thermometer failed", "T1,Pt100,A,7056,," + kPassingReadings + "\nT2,Pt100,A,7056,," + kDefaultReadings + "\n", 1},
      {"a text that is no number", "T1,Pt100,A,7056,,abc,100.0011,36.1368,138.5010,37.65855,144.2434,\n", 2},
      {"an unverified row wins over a failed one",
       "T1,Pt100,A,7056,," + kDefaultReadings + "\nT2,Pt100,A,7056,0," + kPassingReadings + "\n", 2},
      {"a row with too few cells", "T1,Pt100,A,7056\nT2,Pt100,A,7056,," + kPassingReadings + "\n", 2},
  };
  for (const Case& c : cases) {
    const Result r = RunCli({"verify", "-"}, kHeader + "\n" + c.rows);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
    EXPECT_EQ(r.err, "") << c.name;
  }
}

TEST_F(Cli, RowErrorsAreTheErrorBoxTexts) {
  const Result r = RunCli({"verify", "-"}, kHeader + "\n" +
                                               "few,Pt100,A\n"
                                               "zero,Pt100,A,7056,0," + kPassingReadings + "\n" +
                                               "wild,Pt10,A,900511,25.28390,25.3211,10.00403,35.26194,13.8774,37.1860,137545,\n" +
                                               "ok,Pt100,A,7056,," + kPassingReadings + "\n");
  EXPECT_EQ(r.status, 2);
  const std::vector<Row> rows = ParseCsv(r.out);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].at("error"), "The row has 3 cells, the header 12.");
  EXPECT_EQ(rows[1].at("error"), "Floating point division by zero.");
  // A run that stops keeps what it wrote, the maths library's reports in order.
  EXPECT_EQ(rows[2].at("reports"), "pow: DOMAIN error; pow: DOMAIN error");
  EXPECT_EQ(rows[2].at("error"), "'NAN' is not a valid floating point value.");
  EXPECT_EQ(rows[2].at("bath_deviation_0"), "0.378961767324003");
  EXPECT_EQ(rows[2].at("alpha"), "");
  EXPECT_EQ(rows[3].at("error"), "");
  EXPECT_EQ(rows[3].at("alpha_verdict"), "合格");
}

TEST_F(Cli, UsageErrorsNameTheFault) {
  struct Case {
    const char* name;
    QStringList arguments;
    std::string input;
    std::string message;
  };
  const std::string row = "\nT1,Pt100,A,7056,," + kPassingReadings + "\n";
  const std::vector<Case> cases = {
      {"missing column", {"verify", "-"}, "serial,sensor,class,standard,rs0,ri0,rs100,ri100,rst,rit,t" + row,
       "standard input: line 1: missing column 'rtp'"},
      {"unknown column", {"verify", "-"}, kHeader + ",remark" + row, "unknown column 'remark'"},
      {"column twice", {"verify", "-"}, kHeader + ",rs0" + row, "column 'rs0' appears twice"},
      {"malformed CSV", {"verify", "-"}, kHeader + row + "T2,Pt\"100,A\n", "standard input: line 3: a quote inside an unquoted field"},
      {"unclosed quote", {"verify", "-"}, kHeader + row + "\n\"T2,Pt100\n", "line 4: a quoted field is not closed"},
      {"not UTF-8", {"verify", "-"}, kHeader + "\n\xBA\xCF,Pt100\n", "line 2: the text is not UTF-8"},
      {"empty input", {"verify", "-"}, "", "the input is empty"},
      {"no such file", {"verify", "no-such-file.csv"}, "", "cannot read no-such-file.csv"},
      {"unknown option", {"verify", "-", "--fast"}, row, "Unknown option 'fast'"},
      {"unknown format", {"verify", "-", "--format", "xml"}, row, "unknown format 'xml'"},
      {"no command", {}, "", "no command given"},
      {"unknown command", {"check", "-"}, "", "unknown command 'check'"},
      {"two inputs", {"verify", "a.csv", "b.csv"}, "", "verify takes one input file"},
      {"bad jobs", {"verify", "-", "-j", "0"}, row, "--jobs takes a whole number"},
      {"save without database", {"verify", "-", "--save", "--operator", "Li"}, row, "--save needs --database"},
      {"save without operator", {"verify", "-", "--save", "--database", "x.sqlite"}, row, "--save needs --operator"},
      {"strict without save", {"verify", "-", "--strict"}, row, "--strict is used with --save only"},
      {"limit without save", {"verify", "-", "--bath-limit", "1"}, row, "--bath-limit is used with --save only"},
      {"limit no number", {"verify", "-", "--save", "--database", "x.sqlite", "--operator", "Li", "--insulation-limit", "1,5"},
       row, "--insulation-limit takes a positive number"},
      {"unknown optional column", {"verify", "-"}, kHeader + ",client,clients" + row + ",", "unknown column 'clients'"},
      {"spreadsheet JSON", {"verify", "-", "--format", "jsonl", "--spreadsheet"}, row, "--spreadsheet is for CSV"},
      {"workbook to standard output", {"verify", "-", "--format", "xlsx"}, kHeader + row, "--format xlsx writes a file"},
      {"spreadsheet workbook", {"verify", "-", "--format", "xlsx", "--spreadsheet", "-o", "out.xlsx"}, kHeader + row,
       "--spreadsheet is for CSV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunCli(c.arguments, c.input, dir_.path());
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("vestrel-cli: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Nothing was created by the runs that failed.
  EXPECT_FALSE(QFile::exists(dir_.filePath("x.sqlite")));
}

TEST_F(Cli, AFileIsReplacedOnlyByAFinishedBatch) {
  const QString out = file("out.csv", "old results\n");
  const std::string good = kHeader + "\nT1,Pt100,A,7056,," + kPassingReadings + "\n";
  // A broken input leaves the old file as it was.
  Result r = RunCli({"verify", file("bad.csv", good + "T2,\"x\"y\n"), "-o", out});
  EXPECT_EQ(r.status, 64);
  EXPECT_EQ(read(out), "old results\n");
  r = RunCli({"verify", file("good.csv", good), "-o", out});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  ASSERT_EQ(ParseCsv(read(out)).size(), 1u);
  // "-" is standard input and output.
  r = RunCli({"verify", "-", "-o", "-"}, good);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, read(out));
}

// ---------------------------------------------------------------------------------------------
// The workbook

TEST_F(Cli, AWorkbookHoldsTheCsvRowsWithNumbersThatKeepEveryDigit) {
  testrows::RandomRows random(17);
  std::vector<testrows::Row> rows = random.take(300);
  // Serials a spreadsheet would take for numbers, dates or formulas, on rows that verify.
  const char* const serials[] = {"00123", "1E3", "2024-01-05", "=1+1", "-5", "0.50"};
  for (const char* serial : serials) {
    testrows::Row row = random.next();
    row.serial = serial;
    rows.push_back(row);
  }
  const std::string input = testrows::RandomRows::Csv(rows) + "W,Pt100,A,7056,," + kDefaultReadings + "\n";
  const Result csvRun = RunCli({"verify", "-"}, input);
  const QString path = dir_.filePath("结果.xlsx");
  const Result sheetRun = RunCli({"verify", "-", "--format", "xlsx", "-o", path}, input);
  EXPECT_EQ(sheetRun.status, csvRun.status) << sheetRun.err;
  EXPECT_EQ(sheetRun.out, "");
  EXPECT_EQ(sheetRun.err, "");

  const std::vector<csv::Record> expected = csv::ReadAll(csvRun.out);
  ASSERT_EQ(expected.size(), rows.size() + 2);
  const xlsxtest::Sheet sheet = xlsxtest::ReadSheet(path);
  EXPECT_EQ(sheet.freeze, "A2") << "the header row is not frozen";
  ASSERT_EQ(sheet.rows.size(), expected.size());
  const std::vector<std::string>& header = expected[0];
  const auto column = [&](const std::string& name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  // The readings and the numeric results are numbers; the rest are texts.
  std::vector<bool> numeric(header.size(), true);
  for (const char* text : {"serial", "sensor", "class", "standard", "valid_range", "table5_verdict_0",
                           "table5_verdict_100", "table1_verdict_0", "table1_verdict_100", "table1_verdict_t",
                           "alpha_verdict", "reports", "error"})
    numeric.at(column(text)) = false;
  const std::size_t errorColumn = column("error");
  std::size_t numbers = 0;
  for (std::size_t r = 0; r < expected.size(); ++r) {
    ASSERT_EQ(sheet.rows[r].size(), header.size()) << "row " << r;
    const bool verified = r > 0 && expected[r][errorColumn].empty();
    for (std::size_t c = 0; c < header.size(); ++c) {
      const std::string& text = expected[r][c];
      const std::string where = "row " + std::to_string(r) + " " + header[c];
      const std::optional<xlsxtest::Cell>& cell = sheet.rows[r][c];
      if (r == 0 || !numeric[c]) {
        xlsxtest::ExpectCell(cell, text, false, where);
        continue;
      }
      // A number column: a number cell showing exactly the text, or the text itself. Every result
      // of a run that ended well is a number the engine wrote, so it is a number cell.
      const bool result = c >= testrows::kColumns.size();
      const bool number = cell.has_value() && cell->type == "n";
      if (verified && result) {
        EXPECT_TRUE(text.empty() || number) << where << ": '" << text << "' is not a number cell";
      }
      xlsxtest::ExpectCell(cell, text, number, where);
      numbers += number ? 1 : 0;
    }
  }
  EXPECT_GT(numbers, rows.size() * 20);
  // The serials stay texts, and the window's E-notation Δα and readings with trailing zeros keep
  // every digit.
  for (std::size_t i = 0; i < std::size(serials); ++i) {
    xlsxtest::ExpectCell(sheet.rows[301 + i][0], serials[i], false, serials[i]);
  }
  const auto& window = sheet.rows.back();
  xlsxtest::ExpectCell(window[column("delta_alpha")], "-9.59336424959823E-7", true, "delta_alpha");
  xlsxtest::ExpectCell(window[column("alpha")], "0.00385004066", true, "alpha");
  xlsxtest::ExpectCell(window[column("rs0")], "25.9470", true, "rs0");
  xlsxtest::ExpectCell(window[column("table1_tolerance_0")], "0.1500", true, "table1_tolerance_0");
  xlsxtest::ExpectCell(window[column("table1_verdict_t")], "不合格", false, "table1_verdict_t");
}

TEST_F(Cli, AWorkbookIsReplacedOnlyByAFinishedBatch) {
  const QString out = file("out.xlsx", "old results\n");
  const std::string good = kHeader + "\nT1,Pt100,A,7056,," + kPassingReadings + "\n";
  // A broken input, and more rows than a worksheet holds, leave the old file as it was.
  Result r = RunCli({"verify", file("bad.csv", good + "T2,\"x\"y\n"), "--format", "xlsx", "-o", out});
  EXPECT_EQ(r.status, 64);
  std::string many = kHeader + "\n";
  for (int i = 0; i < 1048576; ++i) many += "x\n";
  r = RunCli({"verify", file("many.csv", many), "--format", "xlsx", "-o", out});
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find("line 1048577: more than 1048575 rows"), std::string::npos) << r.err;
  EXPECT_EQ(read(out), "old results\n");
  r = RunCli({"verify", file("good.csv", good), "--format", "xlsx", "-o", out});
  EXPECT_EQ(r.status, 0) << r.err;
  const xlsxtest::Sheet sheet = xlsxtest::ReadSheet(out);
  ASSERT_EQ(sheet.rows.size(), 2u);
  xlsxtest::ExpectCell(sheet.rows[1][0], "T1", false, "serial");
  EXPECT_EQ(QDir(dir_.path()).entryList({"out.xlsx*"}, QDir::Files | QDir::Hidden), QStringList{"out.xlsx"});
}

TEST_F(Cli, HelpAndVersion) {
  Result r = RunCli({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* part : {"verify", "--output", "--format", "--database", "--save", "--operator", "--jobs",
                           "No database is opened unless --database names it", "rs0, ri0, rs100, ri100, rst, rit", "Exit status"}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
  }
  r = RunCli({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "vestrel-cli 2.1\n");
}

TEST_F(Cli, ProgressOnlyOnATerminal) {
  testrows::RandomRows random(3);
  const QString input = file("in.csv", testrows::RandomRows::Csv(random.take(2500)));
  // Standard error a pipe: not a character of progress.
  Result r = RunCli({"verify", input, "-o", dir_.filePath("out.csv")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "");
  // On a terminal (script gives the program one): a line rewritten in place, ended with a line end.
  const QString command = QString("%1 verify %2 -o %3").arg(VESTREL_CLI, input, dir_.filePath("out2.csv"));
  r = RunProgram("script", {"-q", "-e", "-c", command, "/dev/null"});
  EXPECT_EQ(r.status, 2) << r.out;
  ASSERT_GE(r.out.size(), 2u);
  EXPECT_NE(r.out.find("2500 of 2500 rows"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("rows/s"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.front(), '\r') << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "\r\n") << r.out;  // the terminal's line end
  EXPECT_EQ(read(dir_.filePath("out.csv")), read(dir_.filePath("out2.csv")));
  // The results on the terminal too: no progress breaking into them.
  r = RunProgram("script", {"-q", "-e", "-c", QString("%1 verify %2").arg(VESTREL_CLI, input), "/dev/null"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("serial,sensor,class"), std::string::npos);
  EXPECT_EQ(r.out.find("rows/s"), std::string::npos);
}

TEST_F(Cli, LinksQtCoreWithoutWidgetsOrGui) {
  QProcess ldd;
  ldd.start("ldd", {VESTREL_CLI});
  ASSERT_TRUE(ldd.waitForFinished());
  const std::string libraries = ldd.readAllStandardOutput().toStdString();
  EXPECT_NE(libraries.find("libQt6Core"), std::string::npos) << libraries;
  EXPECT_EQ(libraries.find("libQt6Gui"), std::string::npos) << libraries;
  EXPECT_EQ(libraries.find("libQt6Widgets"), std::string::npos) << libraries;
}

// ---------------------------------------------------------------------------------------------
// The database

TEST_F(Cli, StandardsFromTheDatabaseAndRecordsKept) {
  const QString path = dir_.filePath("lab.sqlite");
  {
    auto database = db::Database::open(db::ParseLocation(path));
    db::Certificate certificate;
    certificate.a8 = -2.413E-4;
    certificate.b8 = -2.8E-5;
    certificate.rtp = 25.9476;
    certificate.w100 = 1.39267;
    certificate.number = "2024-0815";
    certificate.due = QDate(2026, 8, 15);
    db::AddStandard(*database, "S-42", certificate);
  }
  const std::string input = kHeader + "\nT1,Pt100,A,S-42,," + kDefaultReadings + "\nT2,Pt100,A,7056,25.9476," +
                            kPassingReadings + "\nT3,Pt100,A,S-42,,x," + kPassingReadings.substr(8) + "\n";
  // The built-in list knows no S-42.
  Result r = RunCli({"verify", "-"}, input);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(ParseCsv(r.out).at(0).at("error"), "The standard thermometer 'S-42' is not in the list of standards.");

  r = RunCli({"verify", "-", "--database", path, "--save", "--operator", "李明"}, input);
  EXPECT_EQ(r.status, 2) << r.err;
  const std::vector<Row> rows = ParseCsv(r.out, 44);
  ASSERT_EQ(rows.size(), 3u);
  // The same certificate as 7056's: the same texts.
  EXPECT_EQ(rows[0].at("error"), "");
  EXPECT_EQ(rows[0].at("point_deviation_t"), "5.3623");
  EXPECT_EQ(rows[1].at("error"), "");
  EXPECT_EQ(rows[2].at("error"), "'x' is not a valid floating point value.");
  EXPECT_NE(r.err.find("2 records were kept in " + path.toStdString() + " (numbers 1–2)"), std::string::npos) << r.err;

  // The two verified rows are kept, the one with an error is not.
  auto database = db::Database::open(db::ParseLocation(path));
  const db::RecordListPage list = db::ReadListPage(*database, {});
  std::map<std::string, qint64> ids;
  for (const db::RecordListRow& row : list.rows) ids[row.serial.toStdString()] = row.id;
  ASSERT_EQ(ids.size(), 2u);
  ASSERT_EQ(ids.count("T1"), 1u);
  ASSERT_EQ(ids.count("T2"), 1u);

  const std::optional<record::VerificationRecord> t1 = db::ReadRecord(*database, ids["T1"]);
  ASSERT_TRUE(t1);
  EXPECT_EQ(t1->operatorName.toStdString(), "李明");
  EXPECT_EQ(t1->standardSerial, "S-42");
  EXPECT_EQ(t1->certificateNumber, "2024-0815");
  EXPECT_EQ(t1->certificateDue, QDate(2026, 8, 15));
  EXPECT_NE(t1->certificateId, 0);
  EXPECT_FALSE(t1->measuredRtpUsed);
  EXPECT_EQ(t1->rtp, 25.9476);
  EXPECT_EQ(t1->overallVerdict.toStdString(), "不合格");
  EXPECT_EQ(t1->fields.value("Edit22"), "5.3623");
  EXPECT_EQ(t1->fields.value("Edit31").toStdString(), "不合格");
  EXPECT_EQ(t1->fields.value("ComboBox3"), "S-42");
  EXPECT_EQ(t1->fields.value("Edit35"), "120");
  EXPECT_EQ(t1->fields.value("CheckBox1"), "0");
  EXPECT_EQ(t1->programVersion, "2.1");

  const std::optional<record::VerificationRecord> t2 = db::ReadRecord(*database, ids["T2"]);
  ASSERT_TRUE(t2);
  EXPECT_EQ(t2->standardSerial, "7056");
  EXPECT_TRUE(t2->measuredRtpUsed);
  EXPECT_EQ(t2->fields.value("CheckBox1"), "1");
  EXPECT_EQ(t2->fields.value("Edit109"), "25.9476");
  EXPECT_EQ(t2->overallVerdict.toStdString(), "合格");
}

// What a complete original record adds comes in optional columns and goes into the kept records;
// the warnings of a kept record are in their own column, and --strict makes them row errors.
// The optional columns take every text the records' exports and pages print for a word (首次检定,
// 绕线元件, 四线制 …) and the names used before (线绕, 薄膜型), and the record keeps the word.
TEST_F(Cli, KeptRowsTakeTheWordsAsTheRecordsPrintThem) {
  const QString path = dir_.filePath("words.sqlite");
  struct Column {
    const char* name;
    record::Choice choice;
  };
  const Column columns[] = {{"verification_kind", record::Choice::VerificationKind},
                            {"element_type", record::Choice::ElementType},
                            {"wiring", record::Choice::Wiring}};
  std::string input = kHeader + ",verification_kind,element_type,wiring\n";
  struct Expected {
    std::string serial;
    std::size_t column;
    std::string word;
  };
  std::vector<Expected> expected;
  std::size_t column = 0;
  for (const Column& c : columns) {
    for (const record::Word* word : record::WordsOf(c.choice)) {
      std::vector<QString> texts = {record::WordName(QString::fromUtf8(word->kept))};
      for (const char* alias : word->aliases)
        if (alias) texts.push_back(QString::fromUtf8(alias));
      for (const QString& text : texts) {
        const std::string serial = "W" + std::to_string(expected.size() + 1);
        std::string cells[3];
        cells[column] = text.toStdString();
        input += serial + ",Pt100,A,7056,," + kPassingReadings + "," + cells[0] + "," + cells[1] + "," + cells[2] + "\n";
        expected.push_back({serial, column, word->kept});
      }
    }
    ++column;
  }
  const Result r = RunCli({"verify", "-", "--database", path, "--save", "--operator", "王工"}, input);
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  auto database = db::Database::open(db::ParseLocation(path));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::optional<record::VerificationRecord> kept = db::ReadRecord(*database, static_cast<qint64>(i + 1));
    ASSERT_TRUE(kept.has_value());
    const Expected& e = expected[i];
    ASSERT_EQ(kept->serial.toStdString(), e.serial);
    const QString stored[] = {kept->verificationKind, kept->elementType, kept->wiring};
    EXPECT_EQ(stored[e.column].toStdString(), e.word) << e.serial;
  }
}

TEST_F(Cli, KeptRowsCarryTheOptionalColumnsAndTheirWarnings) {
  const QString path = dir_.filePath("lab.sqlite");
  {
    auto database = db::Database::open(db::ParseLocation(path));
    db::Certificate certificate;
    certificate.a8 = -2.413E-4;
    certificate.b8 = -2.8E-5;
    certificate.rtp = 25.9476;
    certificate.w100 = 1.39267;
    certificate.number = "2025-0101";
    certificate.due = QDate(2026, 2, 28);
    db::AddStandard(*database, "S-OLD", certificate, "二等标准铂电阻温度计");
    certificate.number = "2026-0202";
    certificate.calibrated = QDate(2026, 2, 2);
    certificate.due = QDate(2027, 2, 1);
    db::AddStandard(*database, "S-NEW", certificate, "二等标准铂电阻温度计");
    db::EquipmentItem bath;
    bath.kind = "bath";
    bath.name = "恒温油槽";
    bath.serial = "B-01";
    bath.certificateNumber = "C-B01";
    bath.due = QDate(2026, 2, 1);
    db::AddEquipment(*database, bath);
    db::EquipmentItem bridge = bath;
    bridge.kind = "bridge";
    bridge.name = "测温电桥";
    bridge.serial = "BR-7";
    bridge.certificateNumber = "C-BR7";
    bridge.due = QDate(2027, 2, 1);
    db::AddEquipment(*database, bridge);
  }
  const std::string header = kHeader +
                             ",client,client_address,verification_date,place,verification_kind,element_type,"
                             "wiring,appearance,appearance_remark,insulation,checker,maker,model,ambient,humidity,"
                             "equipment";
  const std::string details =
      "某化工厂,\"南京市, 江北\",2026-03-01,温度室,subsequent,薄膜,four-wire,合格,完好,500,李强,华仪,WZP-231,20.5,45,";
  const std::string input =
      header + "\n" +
      "P1,Pt100,A,7056,," + kPassingReadings + "," + details + "BR-7\n" +
      // The default readings: a bath deviation of -4.7999 °C at t; the standard's and the bath's
      // certificates past their due dates on 2026-03-01.
      "P2,Pt100,A,S-OLD,," + kDefaultReadings + "," + details + "B-01; BR-7\n" +
      "P3,Pt100,A,7056,," + kPassingReadings + ",,,,,,,,不合格,锈蚀,,,,,,,\n" +
      "P4,Pt100,A,7056,," + kPassingReadings + ",,,,,third,,,,,,,,,,,\n" +
      "P5,Pt100,A,7056,," + kPassingReadings + ",,,,,,,,,,,王工,,,,,\n" +
      "P6,Pt100,A,7056,," + kPassingReadings + ",,,,,,,,,,,,,,,,NOPE\n" +
      "P7,Pt100,A,7056,," + kPassingReadings + ",,,2026-02-30,,,,,,,,,,,,,\n" +
      "P8,Pt100,A,7056,," + kPassingReadings + ",,,,,,,,,,50,,,,,,\n" +
      // A condition is a number written with a full stop, as the readings are.
      "P10,Pt100,A,7056,," + kPassingReadings + ",,,,,,,,,,,,,,\"20,5\",,\n" +
      "P11,Pt100,A,7056,," + kPassingReadings + ",,,,,,,,,,,,,,,45 %,\n" +
      // A verification date to come, and one before the standard's certificate was calibrated.
      "P12,Pt100,A,7056,," + kPassingReadings + ",,," + QDate::currentDate().addDays(1).toString(Qt::ISODate).toStdString() +
      ",,,,,,,,,,,,,\n" +
      "P13,Pt100,A,S-NEW,," + kPassingReadings + ",,,2026-02-01,,,,,,,,,,,,,\n";

  // Without --save the optional columns are read and left unused, and the output is as ever.
  Result r = RunCli({"verify", "-", "--database", path}, input);
  EXPECT_EQ(r.status, 1) << r.err;  // P2 fails Table 1 at t
  std::vector<Row> rows = ParseCsv(r.out);
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[0].count("record"), 0u);
  for (const Row& row : rows) EXPECT_EQ(row.at("error"), "") << row.at("serial");

  r = RunCli({"verify", "-", "--database", path, "--save", "--operator", "王工"}, input);
  EXPECT_EQ(r.status, 2) << r.err;
  rows = ParseCsv(r.out, 44);
  ASSERT_EQ(rows.size(), 12u);
  // Both sets of readings take the third point in a bath 4.7999 °C below 120 °C.
  const std::string bath = "120 ℃ 点的槽温偏差 -4.7999 ℃ 超过限值 ±0.5 ℃";
  EXPECT_EQ(rows[0].at("error"), "");
  EXPECT_EQ(rows[0].at("warnings"), bath);
  EXPECT_EQ(rows[1].at("error"), "");
  EXPECT_EQ(rows[1].at("warnings"),
            bath + "; "
            "标准器 S-OLD 的证书 2025-0101 有效期至 2026-02-28，检定日期 2026-03-01 时已过期; "
            "配套设备 恒温油槽（编号 B-01）的证书 C-B01 有效期至 2026-02-01，检定日期 2026-03-01 时已过期");
  EXPECT_EQ(rows[2].at("error"), "");
  EXPECT_EQ(rows[3].at("error"),
            "The verification_kind 'third' is not one of first, subsequent, 首次检定, 首次, 后续检定, 后续.");
  EXPECT_EQ(rows[4].at("error"), "The checker '王工' is the operator; the checker must be another person.");
  EXPECT_EQ(rows[5].at("error"), "The equipment 'NOPE' is not in the database's equipment in use.");
  EXPECT_EQ(rows[6].at("error"), "The verification_date '2026-02-30' is not a date written yyyy-MM-dd.");
  EXPECT_EQ(rows[7].at("error"), "");
  EXPECT_EQ(rows[8].at("error"), "The ambient '20,5' is not a number written with a full stop.");
  EXPECT_EQ(rows[9].at("error"), "The humidity '45 %' is not a number written with a full stop.");
  EXPECT_EQ(rows[10].at("error"), "The verification_date '" +
                                      QDate::currentDate().addDays(1).toString(Qt::ISODate).toStdString() +
                                      "' is after today.");
  EXPECT_EQ(rows[11].at("error"),
            "The verification_date '2026-02-01' is before the day the standard S-NEW's certificate was calibrated, "
            "2026-02-02.");
  EXPECT_NE(r.err.find("4 records were kept"), std::string::npos) << r.err;

  // The record column names each kept row's record, and is empty for a row that was not kept.
  auto database = db::Database::open(db::ParseLocation(path));
  std::map<std::string, record::VerificationRecord> kept;
  for (const Row& row : rows) {
    if (!row.at("error").empty()) {
      EXPECT_EQ(row.at("record"), "") << row.at("serial");
      continue;
    }
    const std::optional<record::VerificationRecord> record = db::ReadRecord(*database, std::stoll(row.at("record")));
    ASSERT_TRUE(record) << row.at("serial");
    EXPECT_EQ(record->serial.toStdString(), row.at("serial"));
    kept[record->serial.toStdString()] = *record;
  }
  ASSERT_EQ(kept.size(), 4u);
  const record::VerificationRecord& p1 = kept["P1"];
  EXPECT_EQ(p1.client, "某化工厂");
  EXPECT_EQ(p1.clientAddress, "南京市, 江北");
  EXPECT_EQ(p1.verificationDate, QDate(2026, 3, 1));
  EXPECT_EQ(p1.place, "温度室");
  EXPECT_EQ(p1.verificationKind, "subsequent");
  EXPECT_EQ(p1.elementType, "film");
  EXPECT_EQ(p1.wiring, "four-wire");
  EXPECT_EQ(p1.appearance, "合格");
  EXPECT_EQ(p1.appearanceRemark, "完好");
  EXPECT_EQ(p1.insulation, "500");
  EXPECT_EQ(p1.insulationLimit, "100");
  EXPECT_EQ(p1.insulationVerdict, "合格");
  EXPECT_EQ(p1.checker, "李强");
  EXPECT_EQ(p1.maker, "华仪");
  EXPECT_EQ(p1.model, "WZP-231");
  EXPECT_EQ(p1.ambient, "20.5");
  EXPECT_EQ(p1.humidity, "45");
  ASSERT_EQ(p1.equipment.size(), 1);
  EXPECT_EQ(p1.equipment[0].serial, "BR-7");
  EXPECT_TRUE(p1.equipment[0].inForce);
  EXPECT_EQ(p1.warnings.toStdString(), bath);
  EXPECT_EQ(p1.overallVerdict, "合格");
  const record::VerificationRecord& p2 = kept["P2"];
  EXPECT_TRUE(p2.standardExpired);
  EXPECT_EQ(p2.standardGrade, "二等标准铂电阻温度计");
  ASSERT_EQ(p2.equipment.size(), 2);
  EXPECT_FALSE(p2.equipment[0].inForce);
  EXPECT_TRUE(p2.equipment[1].inForce);
  EXPECT_EQ(p2.warnings.split('\n').size(), 3);
  // A failed appearance fails the record; an insulation below the limit too.
  EXPECT_EQ(kept["P3"].overallVerdict, "不合格");
  EXPECT_EQ(kept["P3"].verificationDate, QDate::currentDate());
  EXPECT_EQ(kept["P8"].insulationVerdict, "不合格");
  EXPECT_EQ(kept["P8"].overallVerdict, "不合格");

  // Kept records are judged with the laboratory's limits: an option that says otherwise is refused
  // before anything is kept, and one that says the same is taken.
  const std::string strictRows = header + "\nP1,Pt100,A,7056,," + kPassingReadings + "," + details + "BR-7\n";
  for (const QStringList& differing : {QStringList{"--insulation-limit", "600"}, QStringList{"--bath-limit", "5"}}) {
    r = RunCli(QStringList{"verify", "-", "--database", path, "--save", "--operator", "王工"} + differing, strictRows);
    EXPECT_EQ(r.status, 64) << r.err;
    EXPECT_NE(r.err.find((differing[0] + " " + differing[1] + " differs from the laboratory's limit").toStdString()),
              std::string::npos)
        << r.err;
  }
  EXPECT_FALSE(db::ReadRecord(*database, 5).has_value()) << "kept with a limit not the laboratory's";
  ASSERT_EQ(RunCli({"lab", "set", "limits/insulation_mohm", "600", "--database", path}).status, 0);
  ASSERT_EQ(RunCli({"lab", "set", "limits/bath_deviation_c", "5", "--database", path}).status, 0);

  // --strict: the row with warnings is an error and is not kept; a higher insulation limit and a
  // wider bath limit are the laboratory's.
  r = RunCli({"verify", "-", "--database", path, "--save", "--operator", "王工", "--strict", "--insulation-limit", "600",
              "--bath-limit", "5"},
             header + "\nP1,Pt100,A,7056,," + kPassingReadings + "," + details + "BR-7\n" + "P2,Pt100,A,S-OLD,," +
                 kDefaultReadings + "," + details + "\n" + "P9,Pt100,A,7056,," + kDefaultReadings + ",,,,,,,,,,,,,,,,\n");
  EXPECT_EQ(r.status, 2) << r.err;
  rows = ParseCsv(r.out, 44);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].at("record"), "5");
  EXPECT_EQ(rows[1].at("record"), "");
  EXPECT_EQ(rows[2].at("record"), "6");
  EXPECT_EQ(rows[0].at("error"), "");
  EXPECT_EQ(rows[1].at("error"),
            "Plausibility warnings (--strict): 标准器 S-OLD 的证书 2025-0101 有效期至 2026-02-28，检定日期 2026-03-01 "
            "时已过期.");
  EXPECT_EQ(rows[2].at("error"), "") << "-4.7999 °C is within 5 °C";
  EXPECT_NE(r.err.find("2 records were kept"), std::string::npos) << r.err;
  const std::optional<record::VerificationRecord> strictP1 = db::ReadRecord(*database, 5);
  ASSERT_TRUE(strictP1);
  EXPECT_EQ(strictP1->serial, "P1");
  EXPECT_EQ(strictP1->warnings, "");
  EXPECT_EQ(strictP1->insulationLimit, "600");
  EXPECT_EQ(strictP1->insulationVerdict, "不合格");
  EXPECT_EQ(db::ReadRecord(*database, 6)->serial, "P9");
  EXPECT_FALSE(db::ReadRecord(*database, 7).has_value());

  // Without the options the laboratory's limits are taken all the same.
  r = RunCli({"verify", "-", "--database", path, "--save", "--operator", "王工"}, strictRows);
  EXPECT_EQ(r.status, 1) << "500 MΩ is below the laboratory's 600 MΩ: " << r.err;
  ASSERT_TRUE(db::ReadRecord(*database, 7).has_value());
  EXPECT_EQ(db::ReadRecord(*database, 7)->insulationLimit, "600");
  EXPECT_EQ(db::ReadRecord(*database, 7)->insulationVerdict, "不合格");
}

// With --save each output row says the number of the record kept from it, across the batch's
// transactions and whatever the number of workers; a row with an error was not kept and says none.
TEST_F(Cli, EachKeptRowSaysItsRecordNumber) {
  const QString path = dir_.filePath("numbers.sqlite");
  std::string input = kHeader + "\n";
  const int rowCount = 4500;  // three transactions of kept rows
  for (int i = 0; i < rowCount; ++i) {
    const std::string serial = "K" + std::to_string(i);
    input += i % 7 == 3 ? serial + ",Pt100,A,7056,,x," + kPassingReadings.substr(8) + "\n"
                        : serial + ",Pt100,A,7056,," + kPassingReadings + "\n";
  }
  const Result r = RunCli({"verify", "-", "--format", "jsonl", "-j", "2", "--database", path, "--save", "--operator", "王工"},
                          input);
  ASSERT_EQ(r.status, 2) << r.err;
  auto database = db::Database::open(db::ParseLocation(path));
  std::map<qint64, QString> serials;
  for (const db::RecordListRow& row : db::ReadListPage(*database, {}, {}, {}, 10000).rows) serials[row.id] = row.serial;
  const QList<QByteArray> lines = QByteArray::fromStdString(r.out).split('\n');
  ASSERT_EQ(lines.size(), rowCount + 1);  // the last line ends too
  qint64 last = 0;
  int kept = 0;
  for (int i = 0; i < rowCount; ++i) {
    const QJsonObject row = QJsonDocument::fromJson(lines[i]).object();
    const QStringList keys = row.keys();
    ASSERT_TRUE(keys.contains("record") && keys.contains("warnings")) << i;
    const QString record = row.value("record").toString();
    if (i % 7 == 3) {
      EXPECT_EQ(record, "") << i;
      continue;
    }
    bool ok = false;
    const qint64 id = record.toLongLong(&ok);
    ASSERT_TRUE(ok) << i << " " << record.toStdString();
    EXPECT_GT(id, last) << i;
    last = id;
    ++kept;
    // The record of that number is this row's thermometer.
    EXPECT_EQ(serials[id], row.value("serial").toString()) << i;
  }
  EXPECT_EQ(static_cast<int>(serials.size()), kept);
  EXPECT_NE(r.err.find(std::to_string(kept) + " records were kept"), std::string::npos) << r.err;
}

TEST_F(Cli, ADatabaseThatCannotBeUsedIsAUsageError) {
  const QString notOurs = file("notes.sqlite", "these are someone's notes, not a database\n");
  const Result r = RunCli({"verify", "-", "--database", notOurs}, kHeader + "\n");
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find("cannot use the database"), std::string::npos) << r.err;
  EXPECT_EQ(read(notOurs), "these are someone's notes, not a database\n");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
