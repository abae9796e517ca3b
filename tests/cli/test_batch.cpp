// The batch in-process: the header rules, rows that cannot be verified, and the same output byte for
// byte whatever the number of worker threads and the size of their chunks, maths-library reports
// included.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "cli/Batch.h"
#include "csv/CsvReader.h"
#include "calc/MathLib.h"
#include "tests/cli/RandomRows.h"

namespace {

const std::string kHeader = "serial,sensor,class,standard,rtp,rs0,ri0,rs100,ri100,rst,rit,t\n";

struct Output {
  std::string text;
  cli::Totals totals;
  std::vector<std::size_t> lines;  // of the rows given to rowDone, in order
};

Output RunBatch(const std::string& input, unsigned jobs, std::size_t chunkRows = 256,
                cli::Format format = cli::Format::Csv) {
  cli::BatchOptions options;
  options.jobs = jobs;
  options.chunkRows = chunkRows;
  options.output.format = format;
  const cli::Batch batch(verification::BuiltInStandards(), options);
  Output out;
  out.totals = batch.run(
      input, [&](std::string_view bytes) { out.text += bytes; },
      [&](const cli::InputRow& row, cli::RowResult&) { out.lines.push_back(row.line); });
  return out;
}

// The output rows of a CSV output, by column name.
std::vector<std::vector<std::pair<std::string, std::string>>> Rows(const std::string& output) {
  const std::vector<csv::Record> records = csv::ReadAll(output);
  std::vector<std::vector<std::pair<std::string, std::string>>> rows;
  for (std::size_t r = 1; r < records.size(); ++r) {
    rows.emplace_back();
    for (std::size_t c = 0; c < records[0].size(); ++c) rows.back().emplace_back(records[0][c], records[r].at(c));
  }
  return rows;
}

std::string Cell(const std::vector<std::pair<std::string, std::string>>& row, const std::string& column) {
  for (const auto& [name, value] : row)
    if (name == column) return value;
  ADD_FAILURE() << "no column " << column;
  return {};
}

TEST(BatchHeader, TakesTheTwelveColumnsInAnyOrder) {
  const cli::Header header =
      cli::ReadHeader({"t", "rit", "rst", "ri100", "rs100", "ri0", "rs0", "rtp", "standard", "class", "sensor", "serial"});
  EXPECT_EQ(header.width, 12u);
  for (std::size_t c = 0; c < cli::kInputColumnCount; ++c) EXPECT_EQ(header.position[c], 11 - c);
}

TEST(BatchHeader, RefusesAHeaderThatIsNotTheColumnsNamingTheFault) {
  const std::vector<std::pair<csv::Record, std::string>> cases = {
      {{"serial", "sensor", "class", "standard", "rtp", "rs0", "ri0", "rs100", "ri100", "rst", "rit", "t", "note"},
       "unknown column 'note'"},
      {{"serial", "sensor", "class", "standard", "rtp", "rs0", "ri0", "rs100", "ri100", "rst", "rit", "T"},
       "unknown column 'T'"},
      {{"serial", "sensor", "class", "standard", "rtp", "rs0", "ri0", "rs100", "ri100", "rst", "rit"},
       "missing column 't'"},
      {{"serial", "sensor", "class", "standard", "rs0", "ri0", "rs100", "ri100", "rst", "t"},
       "missing columns 'rtp', 'rit'"},
      {{"serial", "sensor", "class", "standard", "rtp", "rs0", "ri0", "rs100", "ri100", "rst", "rit", "t", "rs0"},
       "column 'rs0' appears twice"},
  };
  for (const auto& [header, message] : cases) {
    try {
      cli::ReadHeader(header);
      ADD_FAILURE() << "accepted: " << message;
    } catch (const cli::UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

TEST(BatchRows, RowsThatCannotBeVerifiedSayWhyAndTheBatchGoesOn) {
  const std::string good = "25.9470,100.0011,36.1368,138.5010,37.65855,144.2434,";
  const std::string input = kHeader +
                            "ok1,Pt100,A,7056,," + good + "\n" +
                            "few,Pt100,A,7056,25.9470\n" +
                            "many,Pt100,A,7056,," + good + ",extra\n" +
                            "sensor,Pt200,A,7056,," + good + "\n" +
                            "class,Pt100,D,7056,," + good + "\n" +
                            "standard,Pt100,A,123,," + good + "\n" +
                            "text,Pt100,A,7056,,abc,100.0011,36.1368,138.5010,37.65855,144.2434,\n" +
                            "ok2,Pt100,A,900511,," + good + "\n";
  const Output out = RunBatch(input, 2, 3);
  const auto rows = Rows(out.text);
  ASSERT_EQ(rows.size(), 8u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"ok1", ""},
      {"few", "The row has 5 cells, the header 12."},
      {"many", "The row has 13 cells, the header 12."},
      {"sensor", "The sensor type 'Pt200' is not one of Pt10, Pt25, Pt50, Pt100, Pt500, Pt1000."},
      {"class", "The accuracy class 'D' is not one of AA, A, B, C."},
      {"standard", "The standard thermometer '123' is not in the list of standards."},
      {"text", "'abc' is not a valid floating point value."},
      {"ok2", ""},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(Cell(rows[i], "serial"), expected[i].first);
    EXPECT_EQ(Cell(rows[i], "error"), expected[i].second);
    // A row refused before the run has no results; the verified ones have them all.
    EXPECT_EQ(Cell(rows[i], "alpha_verdict").empty(), !expected[i].second.empty()) << expected[i].first;
  }
  // The cells that are there are repeated; a short row's missing ones are empty.
  EXPECT_EQ(Cell(rows[1], "rtp"), "25.9470");
  EXPECT_EQ(Cell(rows[1], "rs0"), "");
  EXPECT_EQ(out.totals.rows, 8u);
  EXPECT_EQ(out.totals.errors, 6u);
  EXPECT_EQ(cli::ExitStatus(out.totals), 2);
  EXPECT_EQ(out.lines, (std::vector<std::size_t>{2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(BatchRows, ExitStatusTwoWinsOverOne) {
  EXPECT_EQ(cli::ExitStatus({5, 0, 0}), 0);
  EXPECT_EQ(cli::ExitStatus({5, 0, 2}), 1);
  EXPECT_EQ(cli::ExitStatus({5, 1, 2}), 2);
  EXPECT_EQ(cli::ExitStatus({0, 0, 0}), 0);
}

// The workers' output is the single thread's, byte for byte, whatever the chunks; the reports of
// each row are its own; the calling thread's sink is left as it was and hears nothing.
TEST(BatchThreads, OutputIsTheSameWhateverTheWorkersAndChunks) {
  testrows::RandomRowsOptions options;
  options.outOfRangeChance = 0.2;  // many maths-library reports
  testrows::RandomRows random(7, options);
  const std::string input = testrows::RandomRows::Csv(random.take(3000));

  std::vector<std::string> heard;
  const calc::MathErrorSink mine = [&heard](const std::string& text) { heard.push_back(text); };
  const calc::MathErrorSink before = calc::SetMathErrorSink(mine);

  const Output single = RunBatch(input, 1);
  EXPECT_EQ(single.totals.rows, 3000u);
  std::size_t withReports = 0;
  for (const auto& row : Rows(single.text)) withReports += Cell(row, "reports").empty() ? 0 : 1;
  EXPECT_GT(withReports, 20u);
  EXPECT_GT(single.totals.errors, 0u);
  EXPECT_GT(single.totals.failed, 0u);

  for (const auto& [jobs, chunk] : std::vector<std::pair<unsigned, std::size_t>>{{2, 256}, {2, 1}, {3, 17}, {8, 1000}}) {
    const Output threaded = RunBatch(input, jobs, chunk);
    EXPECT_TRUE(threaded.text == single.text) << jobs << " jobs, chunks of " << chunk;
    EXPECT_EQ(threaded.totals.errors, single.totals.errors);
    EXPECT_EQ(threaded.totals.failed, single.totals.failed);
    EXPECT_EQ(threaded.lines, single.lines);
  }
  const Output json1 = RunBatch(input, 1, 256, cli::Format::Jsonl);
  const Output json2 = RunBatch(input, 2, 5, cli::Format::Jsonl);
  EXPECT_TRUE(json1.text == json2.text);

  EXPECT_TRUE(heard.empty()) << heard.size() << " reports reached the calling thread's sink";
  const calc::MathErrorSink still = calc::SetMathErrorSink(before);
  ASSERT_TRUE(still);
  still("probe");
  EXPECT_EQ(heard, std::vector<std::string>{"probe"});
}

TEST(BatchCheck, RefusesBrokenInputBeforeWritingAnything) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "the input is empty"},
      {"\r\n\r\n", "the input is empty"},
      {"\n\nserial,sensor\n", "line 3: missing columns"},
      {kHeader + "a,Pt100,A,7056,,1,2,3,4,5,6,\nb,Pt100,A,7056,,1,2,3,4,5,6\"x,\n", "line 3: a quote inside an unquoted field"},
      {kHeader + "a,Pt100,A,7056,,1,2,3,4,5,6,\n\"b,Pt100\n", "line 3: a quoted field is not closed"},
  };
  for (const auto& [input, message] : cases) {
    std::string written;
    const cli::Batch batch(verification::BuiltInStandards(), {});
    try {
      batch.run(input, [&](std::string_view bytes) { written += bytes; });
      ADD_FAILURE() << "accepted: " << message;
    } catch (const cli::UsageError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << e.what();
    }
    EXPECT_EQ(written, "");
  }
  const cli::Batch batch(verification::BuiltInStandards(), {});
  EXPECT_EQ(batch.check(kHeader), 0u);
  EXPECT_EQ(batch.check(kHeader + "\n\"a\nb\",Pt100\n\nc\n"), 2u);
}

TEST(BatchOutput, SpreadsheetCsvHasAByteOrderMarkAndGuardsFormulas) {
  const std::string input = kHeader + "\"=HYPERLINK(\"\"x\"\")\",Pt100,A,7056,,25.9470,100.0011,36.1368,138.5010,37.65855,144.2434,\n";
  cli::BatchOptions options;
  options.output.spreadsheet = true;
  const cli::Batch batch(verification::BuiltInStandards(), options);
  std::string out;
  batch.run(input, [&](std::string_view bytes) { out += bytes; });
  ASSERT_EQ(out.rfind("\xEF\xBB\xBF" "serial,sensor,", 0), 0u);
  const auto rows = Rows(out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Cell(rows[0], "serial"), "'=HYPERLINK(\"x\")");
  EXPECT_EQ(Cell(rows[0], "point_deviation_t"), "-0.0403");  // a negative number is left as it is
}

TEST(BatchProgress, SaysRowsRateAndTimeLeft) {
  using std::chrono::duration;
  EXPECT_EQ(cli::ProgressText(5000, 20000, duration<double>(0.25)), "5000 of 20000 rows, 20000 rows/s, 1 s left");
  EXPECT_EQ(cli::ProgressText(20000, 20000, duration<double>(1.0)), "20000 of 20000 rows, 20000 rows/s");
  EXPECT_EQ(cli::ProgressText(0, 20000, duration<double>(0.0)), "0 of 20000 rows");
}

}  // namespace
