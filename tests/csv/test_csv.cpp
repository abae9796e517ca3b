// CSV reading and writing: what the laboratory's spreadsheets and the command line exchange. Texts
// written must read back cell for cell; texts read must give the cells and the line numbers a
// person sees in an editor; broken texts must be refused at the right line.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "csv/CsvReader.h"
#include "csv/CsvWriter.h"

namespace {

using csv::Record;

struct Read {
  std::vector<Record> records;
  std::vector<std::size_t> lines;
};

// Every record and its starting line, from a text in memory.
Read ReadText(std::string_view text) {
  Read out;
  csv::Reader reader(text);
  Record record;
  while (reader.next(record)) {
    out.records.push_back(record);
    out.lines.push_back(reader.recordLine());
  }
  return out;
}

// The same through a stream read in blocks of blockSize bytes.
Read ReadStream(const std::string& text, std::size_t blockSize) {
  Read out;
  std::istringstream in(text);
  csv::Reader reader(in, blockSize);
  Record record;
  while (reader.next(record)) {
    out.records.push_back(record);
    out.lines.push_back(reader.recordLine());
  }
  return out;
}

std::string Write(const std::vector<Record>& records, csv::WriterOptions options = {}) {
  std::ostringstream out;
  {
    csv::Writer writer(out, options);
    for (const Record& r : records) writer.writeRecord(r);
    writer.flush();
  }
  return out.str();
}

// ---------------------------------------------------------------------------------------------
// Round trips

struct RoundTrip {
  const char* name;
  std::vector<Record> records;
};

const std::vector<RoundTrip>& RoundTrips() {
  static const std::vector<RoundTrip> cases = {
      {"plain", {{"serial", "sensor", "class"}, {"7056", "Pt100", "A"}}},
      {"commas", {{"1,5", ",", "a,b,c"}, {",leading", "trailing,"}}},
      {"quotes", {{"say \"hi\"", "\"", "\"\"", "\"quoted\""}, {"a\"b", "x"}}},
      {"line ends inside", {{"two\nlines", "crlf\r\ninside", "lone\rcr", "\n"}, {"\r\n", "end"}}},
      {"empty cells", {{"", "", ""}, {"a", "", "b"}, {""}, {"", "x"}}},
      {"one empty cell between records", {{"a"}, {""}, {"b"}}},
      {"spaces", {{" 25.9 ", " lead", "trail ", "in side", "\ttab"}}},
      {"formula-like texts", {{"=1+1", "+5", "-0.0154", "@SUM(A1)", "-abc", "=HYPERLINK(\"x\",\"y\")"}}},
      {"Chinese", {{"合格", "不合格", "绕线元件-100～450,膜式元件-30～300"}, {"标准铂电阻温度计", "\"引号\""}}},
      {"byte-order mark in a cell", {{"\xEF\xBB\xBF" "first", "b"}, {"\xEF\xBB\xBF"}}},
      {"single column", {{"a"}, {"b"}, {"c"}}},
      {"ragged", {{"a", "b", "c"}, {"d"}, {"e", "f"}}},
  };
  return cases;
}

TEST(CsvRoundTrip, WrittenRecordsReadBackCellForCell) {
  for (const RoundTrip& c : RoundTrips()) {
    for (const bool bom : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (bom ? " with byte-order mark" : ""));
      const std::string text = Write(c.records, {bom, false});
      EXPECT_EQ(ReadText(text).records, c.records);
      // Through a stream in tiny blocks, so that every quote pair, CRLF and UTF-8 sequence is split.
      for (const std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{1} << 20}) {
        EXPECT_EQ(ReadStream(text, block).records, c.records) << "block " << block;
      }
    }
  }
}

TEST(CsvRoundTrip, RandomRecordsOfAwkwardCharactersReadBack) {
  std::mt19937 rng(20240611);
  const std::vector<std::string> pieces = {"a", "7", " ", ",", "\"", "\r", "\n", "\r\n", "合", "=", "-", "\t", "\xEF\xBB\xBF", "x y"};
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 6);
  std::uniform_int_distribution<int> width(1, 5);
  std::vector<Record> records;
  for (int r = 0; r < 2000; ++r) {
    Record record(static_cast<std::size_t>(width(rng)));
    for (std::string& cell : record) {
      for (int i = length(rng); i > 0; --i) cell += pieces[piece(rng)];
    }
    records.push_back(record);
  }
  const std::string text = Write(records, {true, false});
  EXPECT_EQ(ReadText(text).records, records);
  const Read streamed = ReadStream(text, 7);
  EXPECT_EQ(streamed.records, records);
  EXPECT_EQ(streamed.lines, ReadText(text).lines);
}

// ---------------------------------------------------------------------------------------------
// Reading

struct ReadCase {
  const char* name;
  std::string text;
  std::vector<Record> records;
  std::vector<std::size_t> lines;
};

TEST(CsvReader, ReadsRecordsWithTheirStartingLines) {
  const ReadCase cases[] = {
      {"LF", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"CRLF", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
      {"lone CR", "a\rb\r", {{"a"}, {"b"}}, {1, 2}},
      {"no line end at the end", "a,b\nc", {{"a", "b"}, {"c"}}, {1, 2}},
      {"byte-order mark dropped", "\xEF\xBB\xBF" "serial,t\r\n7056,\r\n", {{"serial", "t"}, {"7056", ""}}, {1, 2}},
      {"byte-order mark only", "\xEF\xBB\xBF", {}, {}},
      {"byte-order mark only at the start", "a\n\xEF\xBB\xBF" "b\n", {{"a"}, {"\xEF\xBB\xBF" "b"}}, {1, 2}},
      {"empty lines skipped, lines still counted", "\n\na\r\n\r\n\nb\n\n", {{"a"}, {"b"}}, {3, 6}},
      {"a line of spaces is a record", "a\n \n", {{"a"}, {" "}}, {1, 2}},
      {"a line of one comma is two empty cells", ",\n", {{"", ""}}, {1}},
      {"trailing comma", "a,\nb,", {{"a", ""}, {"b", ""}}, {1, 2}},
      {"quoted empty cell", "\"\"\n\"\",\"\"\n", {{""}, {"", ""}}, {1, 2}},
      {"quoted line ends move the next record's line",
       "\"1\n2\r\n3\",x\ny\n", {{"1\n2\r\n3", "x"}, {"y"}}, {1, 4}},
      {"quoted field at the end without line end", "a,\"b,c\"", {{"a", "b,c"}}, {1}},
      {"doubled quotes", "\"a\"\"b\",\"\"\"\"\n", {{"a\"b", "\""}}, {1}},
      {"spaces kept", " a , b \n", {{" a ", " b "}}, {1}},
      {"empty input", "", {}, {}},
      {"only line ends", "\r\n\n\r", {}, {}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Read text = ReadText(c.text);
    EXPECT_EQ(text.records, c.records);
    EXPECT_EQ(text.lines, c.lines);
    for (const std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
      const Read stream = ReadStream(c.text, block);
      EXPECT_EQ(stream.records, c.records) << "block " << block;
      EXPECT_EQ(stream.lines, c.lines) << "block " << block;
    }
  }
}

TEST(CsvReader, ReusesTheRecordAndShrinksIt) {
  csv::Reader reader(std::string_view("a,b,c\nd\n"));
  Record record;
  ASSERT_TRUE(reader.next(record));
  EXPECT_EQ(record, (Record{"a", "b", "c"}));
  ASSERT_TRUE(reader.next(record));
  EXPECT_EQ(record, (Record{"d"}));
  EXPECT_FALSE(reader.next(record));
  EXPECT_TRUE(record.empty());
}

struct MalformedCase {
  const char* name;
  std::string text;
  std::size_t line;
  const char* reason;  // a part of the reason
};

TEST(CsvReader, RefusesBrokenTextAtItsLine) {
  const MalformedCase cases[] = {
      {"quote inside an unquoted field", "a,b\nc,d\"e\n", 2, "quote inside an unquoted field"},
      {"space before a quote", "a, \"b\"\n", 1, "quote inside an unquoted field"},
      {"text after the closing quote", "ok\n\n\"ab\"c,d\n", 3, "after the closing quote"},
      {"space after the closing quote", "\"ab\" ,d\n", 1, "after the closing quote"},
      {"text after a closing quote on a later line", "x\n\"a\nb\"c\n", 3, "after the closing quote"},
      {"quoted field not closed: the line of its opening quote", "a\nb,\"c\nd\ne\n", 2, "not closed"},
      {"lone quote at the end", "a,\"", 1, "not closed"},
      {"not UTF-8 (GBK text)", "serial\n\xBA\xCF\xB8\xF1\n", 2, "not UTF-8"},
      {"not UTF-8 in a quoted field over lines", "a\n\"x\ny\xC0\xAF\"\n", 2, "not UTF-8"},
      {"surrogate half", "\xED\xA0\x80\n", 1, "not UTF-8"},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::size_t block : {std::size_t{0}, std::size_t{1}, std::size_t{4096}}) {
      try {
        if (block == 0) {
          ReadText(c.text);
        } else {
          ReadStream(c.text, block);
        }
        ADD_FAILURE() << "no error, block " << block;
      } catch (const csv::ParseError& e) {
        EXPECT_EQ(e.line(), c.line) << "block " << block;
        EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << e.what();
      }
    }
  }
}

TEST(CsvReader, ChecksUtf8LikeTheStandard) {
  EXPECT_TRUE(csv::IsValidUtf8(""));
  EXPECT_TRUE(csv::IsValidUtf8("Pt100 合格 \xF0\x9F\x8C\xA1 \xF4\x8F\xBF\xBF"));
  for (const char* bad : {"\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
                          "\xE4\xB8", "\xE4\x41\xAD", "\xFF"}) {
    EXPECT_FALSE(csv::IsValidUtf8(bad)) << testing::PrintToString(std::string(bad));
  }
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(CsvWriter, WritesRfc4180WithCrlf) {
  const std::vector<std::pair<Record, std::string>> cases = {
      {{"a", "b c", ""}, "a,b c,\r\n"},
      {{"1,5", "say \"hi\""}, "\"1,5\",\"say \"\"hi\"\"\"\r\n"},
      {{"x\ny", "x\rz"}, "\"x\ny\",\"x\rz\"\r\n"},
      {{" 25.9 ", "lead", "tail\t"}, "\" 25.9 \",lead,\"tail\t\"\r\n"},
      {{""}, "\"\"\r\n"},
      {{}, "\r\n"},
      {{"合格", "-0.0154"}, "合格,-0.0154\r\n"},
  };
  for (const auto& [record, text] : cases) {
    std::string out;
    csv::AppendRecord(out, record, false);
    EXPECT_EQ(out, text);
  }
  EXPECT_EQ(Write({{"a"}}, {true, false}), "\xEF\xBB\xBF" "a\r\n");
  EXPECT_EQ(Write({}, {true, false}), "\xEF\xBB\xBF");
}

TEST(CsvWriter, FormulaGuardQuotesTextsThatASpreadsheetWouldRun) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"=1+1", "'=1+1"},
      {"+cmd", "'+cmd"},
      {"-abc", "'-abc"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"=A1,B1", "\"'=A1,B1\""},
      {"=\"x\"", "\"'=\"\"x\"\"\""},
      {"-INF", "'-INF"},
      {"-", "'-"},
      // Numbers stay as they are.
      {"-0.0154", "-0.0154"},
      {"-9.59336424959823E-7", "-9.59336424959823E-7"},
      {"+5", "+5"},
      // Not at the start, or not a formula sign: nothing to guard.
      {"a=b", "a=b"},
      {" =1", "\" =1\""},
      {"'=1", "'=1"},
      {"合格", "合格"},
      {"", ""},
  };
  for (const auto& [cell, written] : cases) {
    std::string out;
    csv::AppendField(out, cell, true);
    EXPECT_EQ(out, written) << cell;
    std::string unguarded;
    csv::AppendField(unguarded, cell, false);
    std::string reread = ReadText(unguarded + "," + out).records.at(0).at(1);
    // What a program reads back is the cell with the guard's quote in front, or the cell itself.
    EXPECT_EQ(reread, csv::NeedsFormulaGuard(cell) ? "'" + cell : cell);
  }
}

TEST(CsvWriter, NumberTextIsAPlainDecimalNumber) {
  for (const char* number : {"0", "-0.0154", "+5", "5.", ".5", "-9.59336424959823E-7", "6.90331722704715E-6", "1e10",
                             "1E+3", "00012", "138.4997"}) {
    EXPECT_TRUE(csv::IsNumberText(number)) << number;
  }
  for (const char* text : {"", "-", "+", ".", "-.", "1e", "1e+", "E5", "1,5", " 1", "1 ", "1.2.3", "--1", "INF", "-INF",
                           "NAN", "0x1A", "1e5.5", "=1", "１"}) {
    EXPECT_FALSE(csv::IsNumberText(text)) << text;
  }
}

TEST(CsvWriter, ReportsAFailingStream) {
  std::ostringstream out;
  csv::Writer writer(out);
  writer.writeRecord(Record{"a"});
  out.setstate(std::ios_base::badbit);
  EXPECT_THROW(writer.flush(), std::ios_base::failure);
}

}  // namespace
