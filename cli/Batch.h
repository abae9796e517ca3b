// Batch verification: a CSV file of thermometer readings in, one verification run per row on the
// verification engine, every result text out, in the order of the input. Plain C++ (no Qt); the
// program vestrel-cli adds the command line, the files and the database around it.
//
// The input: a header row naming the twelve columns of kInputColumns (verification/Inputs.h), in
// any order, each once, and any of the optional columns of kOptionalColumns (what a kept record adds
// beside the run), each at most once; then one row per thermometer. Cells are texts as an operator would type them into the window:
// the decimal separator is always ".", whatever the locale. The rtp cell may be empty (the
// certificate's Rtp is used) and so may t (120 °C).
//
// One row is one run of the window: a fresh sheet with the sensor, the class, the standard picked
// from the list, the six readings, t and, when rtp is not empty, "use the measured value" checked
// with rtp as that value; then the run. A run that ends in an error keeps the texts it wrote before,
// as the window does; the error text is the error box's.
//
// Rows are verified on worker threads, each with an engine, a sheet and a maths-library sink of
// its own; the output is the same, byte for byte, whatever the number of workers.
#pragma once

#include <any>
#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "csv/CsvReader.h"
#include "verification/Engine.h"
#include "verification/Fields.h"
#include "verification/Inputs.h"
#include "verification/Sheet.h"
#include "verification/Standards.h"

namespace cli {

// The columns of the input (verification/Inputs.h), in the order the output repeats them.
using namespace verification::input;

// The optional columns: what a complete original record adds beside the run, carried into the
// record when the rows are kept (the program's --save); the output does not repeat them.
enum OptionalColumn : std::size_t {
  kClient, kClientAddress, kVerificationDate, kPlace, kVerificationKind, kElementType, kWiring,
  kAppearance, kAppearanceRemark, kInsulation, kChecker, kEquipment, kMaker, kModel, kAmbient, kHumidity
};
inline constexpr std::size_t kOptionalColumnCount = 16;
inline constexpr std::array<std::string_view, kOptionalColumnCount> kOptionalColumns = {
    "client",     "client_address",    "verification_date", "place",      "verification_kind",
    "element_type", "wiring",          "appearance",        "appearance_remark", "insulation",
    "checker",    "equipment",         "maker",             "model",      "ambient",
    "humidity"};

// The results, each the text of one field of the window after the run, named in the laboratory's
// words: the results of the fields' table, in its order.
using ResultColumn = verification::NamedField;
inline constexpr std::size_t kResultColumnCount = verification::kNamedResultCount;
inline constexpr std::array<ResultColumn, kResultColumnCount> kResultColumns = [] {
  std::array<ResultColumn, kResultColumnCount> columns{};
  for (std::size_t i = 0; i < kResultColumnCount; ++i)
    columns[i] = verification::kNamedFields[verification::kFirstNamedResult + i];
  return columns;
}();

// After the results: the maths library's reports of the run in order, joined by "; ", and the text
// of the error that ended the run (empty when it ran to its end).
inline constexpr std::string_view kReportsColumn = "reports";
inline constexpr std::string_view kErrorColumn = "error";
// When rows are kept: the plausibility warnings of the kept record ("; " between two), and the
// kept record's number (empty for a row that was not kept).
inline constexpr std::string_view kWarningsColumn = "warnings";
inline constexpr std::string_view kRecordColumn = "record";
// Asked for (the program's --uncertainty), last: the expanded uncertainty U (k = 2) the row's budget
// states at 0 °C, 100 °C and t (°C) and for α (1/°C), each empty while the budget lacks an input,
// and the inputs it lacks by name ("; " between two).
inline constexpr std::array<std::string_view, 5> kUncertaintyColumns = {
    "uncertainty_0", "uncertainty_100", "uncertainty_t", "uncertainty_alpha", "uncertainty_missing"};

struct OutputOptions;
// Every output column name in order: the input columns, the results, reports, error, warnings and
// record, and the uncertainty columns, when the options ask for them.
std::vector<std::string_view> OutputColumns(const OutputOptions& options);
std::vector<std::string_view> OutputColumns();
// For a spreadsheet, which of them hold numbers: the readings (rtp, rs0 … rit, t) and every
// numeric result; the serial, sensor, class, standard, valid range, verdicts, reports, error and
// warnings are texts.
std::vector<bool> NumberColumns(const OutputOptions& options);
std::vector<bool> NumberColumns();

// A fault of the command or its input as a whole (exit status 64): the message says what.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where each input column stands in the records: validates a header row. A name that is not an
// input column, a column named twice, or a missing column throws UsageError naming it.
struct Header {
  std::array<std::size_t, kInputColumnCount> position{};
  std::array<std::size_t, kOptionalColumnCount> optionalPosition{};  // kAbsent when not given
  std::size_t width = 0;  // cells of the header row
  static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);
};
Header ReadHeader(const csv::Record& header);

// One input row: its cells by input column, the line it starts on, and a fault of the row as a
// whole (too few or too many cells, a cell holding a NUL byte), which makes it a row that cannot be
// verified.
struct InputRow {
  std::size_t line = 0;
  std::array<std::string, kInputColumnCount> cells;
  std::array<std::string, kOptionalColumnCount> optional;  // empty when not given
  std::string fault;
};
InputRow TakeRow(const Header& header, const csv::Record& record, std::size_t line);

// The outcome of one row.
struct RowResult {
  std::array<std::string, kResultColumnCount> results;
  std::string reports;
  std::string error;
  std::string warnings;  // the kept record's plausibility warnings, "; " between two
  std::string record;    // the kept record's number; empty when the row was not kept
  // The uncertainty columns' texts (kUncertaintyColumns), when asked for.
  std::array<std::string, kUncertaintyColumns.size()> uncertainty;
  bool failed = false;  // some verdict is "不合格"
  // The whole sheet after the run and the certificate the run used, when asked for (saving).
  std::optional<verification::TextSheet> sheet;
  int standardIndex = -1;
  calc::StandardCertificate certificate{};
  // What BatchOptions::prepare made of the row on its worker thread (the record to keep).
  std::any prepared;
};

// Verifies one row on an engine whose decimal separator is "."; the maths library's reports of the
// run are collected into result.reports by a sink installed on the calling thread for the run.
void VerifyRow(verification::Engine& engine, const InputRow& row, RowResult& result, bool keepSheet);

// The output rows. Xlsx gives no bytes: the program puts each row's OutputCells into a workbook.
enum class Format { Csv, Jsonl, Xlsx };
struct OutputOptions {
  Format format = Format::Csv;
  // CSV for a spreadsheet: a UTF-8 byte-order mark first and the formula guard (see CsvWriter.h).
  bool spreadsheet = false;
  // The columns of kept rows after error: warnings and record.
  bool kept = false;
  // The uncertainty columns, last.
  bool uncertainty = false;
};
// What comes before the first row: the header row of a CSV (after the byte-order mark, when asked).
void AppendOutputStart(std::string& out, const OutputOptions& options);
void AppendOutputRow(std::string& out, const InputRow& row, const RowResult& result, const OutputOptions& options);
// The cells of one output row, in the order of OutputColumns(options).
std::vector<std::string_view> OutputCells(const InputRow& row, const RowResult& result,
                                          const OutputOptions& options = {});

// The counts of a batch and its exit status: 2 when some row could not be verified, else 1 when
// some thermometer failed, else 0.
struct Totals {
  std::size_t rows = 0;
  std::size_t errors = 0;
  std::size_t failed = 0;
};
int ExitStatus(const Totals& totals);

struct BatchOptions {
  OutputOptions output;
  unsigned jobs = 0;        // worker threads; 0: one per processor
  bool keepSheets = false;  // give each row's sheet and certificate to onRow
  std::size_t chunkRows = 256;
  // Called for each row on the worker thread that verified it, after the run, with that worker's
  // engine: the expensive part of keeping a row is done beside the verification.
  using Prepare = std::function<void(const InputRow& row, RowResult& result,
                                     const verification::Engine& engine)>;
  Prepare prepare;
  // Called for each chunk of rows on the calling thread, in input order, before the chunk's output
  // is made: keeps the chunk's records and gives each kept row its number (RowResult::record), so
  // that the output can say it. With it the output rows are made on the calling thread.
  using Keep = std::function<void(std::vector<RowResult>& results)>;
  Keep keep;
  std::size_t maxRows = 0;  // more data rows than this are a usage error; 0: no limit
};

class Batch {
 public:
  // Output bytes, in order.
  using Write = std::function<void(std::string_view bytes)>;
  // Each row with its outcome, in input order, on the calling thread, after its output was given
  // to write.
  using RowDone = std::function<void(const InputRow& row, RowResult& result)>;
  // Rows done so far of all rows, after every chunk.
  using Progress = std::function<void(std::size_t done, std::size_t total)>;

  Batch(std::vector<verification::StandardEntry> standards, BatchOptions options);

  // Checks the whole text first: CSV syntax, header and the number of rows (UsageError with the
  // line number, before anything is written); returns the number of data rows.
  std::size_t check(std::string_view text) const;

  // Verifies every row of a text that check() accepted. Exceptions from the callbacks pass through
  // after the workers have stopped.
  Totals run(std::string_view text, const Write& write, const RowDone& rowDone = {},
             const Progress& progress = {}) const;

 private:
  std::vector<verification::StandardEntry> standards_;
  BatchOptions options_;
};

// The progress line: rows done of the total, rows per second, and the time left, e.g.
// "12,000 of 100,000 rows  24,000 rows/s  3 s left".
std::string ProgressText(std::size_t done, std::size_t total, std::chrono::duration<double> elapsed);

}  // namespace cli
