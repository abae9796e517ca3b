#include "cli/Batch.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "csv/CsvWriter.h"
#include "verification/ErrorText.h"
#include "calc/Fault.h"
#include "calc/MathLib.h"
#include "calc/Tolerances.h"

namespace cli {

using verification::Field;

const std::array<ResultColumn, kResultColumnCount> kResultColumns = {{
    {"valid_range", Field::Edit7},
    {"bath_deviation_0", Field::Edit10},
    {"bath_deviation_100", Field::Edit9},
    {"bath_deviation_t", Field::Edit8},
    {"corrected_resistance_0", Field::Edit11},
    {"corrected_resistance_100", Field::Edit12},
    {"corrected_resistance_t", Field::Edit13},
    {"point_deviation_0", Field::Edit20},
    {"point_deviation_100", Field::Edit21},
    {"point_deviation_t", Field::Edit22},
    {"table5_tolerance_0", Field::Edit14},
    {"table5_tolerance_100", Field::Edit15},
    {"table5_verdict_0", Field::Edit17},
    {"table5_verdict_100", Field::Edit18},
    {"table1_deviation_0", Field::Edit23},
    {"table1_deviation_100", Field::Edit24},
    {"table1_deviation_t", Field::Edit25},
    {"table1_tolerance_0", Field::Edit26},
    {"table1_tolerance_100", Field::Edit27},
    {"table1_tolerance_t", Field::Edit28},
    {"table1_verdict_0", Field::Edit29},
    {"table1_verdict_100", Field::Edit30},
    {"table1_verdict_t", Field::Edit31},
    {"alpha", Field::Edit32},
    {"delta_alpha", Field::Edit19},
    {"alpha_max", Field::Edit33},
    {"alpha_min", Field::Edit16},
    {"alpha_verdict", Field::Edit34},
}};

namespace {

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string ColumnList() {
  std::string list;
  for (const std::string_view name : kInputColumns) {
    if (!list.empty()) list += ", ";
    list += name;
  }
  list += "; optional: ";
  bool first = true;
  for (const std::string_view name : kOptionalColumns) {
    if (!first) list += ", ";
    first = false;
    list += name;
  }
  return list;
}


}  // namespace

std::vector<std::string_view> OutputColumns(const OutputOptions& options) {
  std::vector<std::string_view> names(kInputColumns.begin(), kInputColumns.end());
  for (const ResultColumn& column : kResultColumns) names.push_back(column.name);
  names.push_back(kReportsColumn);
  names.push_back(kErrorColumn);
  if (options.warnings) names.push_back(kWarningsColumn);
  return names;
}

std::vector<std::string_view> OutputColumns() { return OutputColumns(OutputOptions{}); }

std::vector<bool> NumberColumns() { return NumberColumns(OutputOptions{}); }

std::vector<bool> NumberColumns(const OutputOptions& options) {
  std::vector<bool> numbers(kInputColumnCount, false);
  for (const InputColumn reading : {kRtp, kRs0, kRi0, kRs100, kRi100, kRst, kRit, kT}) numbers[reading] = true;
  for (const ResultColumn& column : kResultColumns) {
    const bool verdict = std::find(verification::kVerdictFields.begin(), verification::kVerdictFields.end(),
                                   column.field) != verification::kVerdictFields.end();
    numbers.push_back(!verdict && column.field != Field::Edit7);  // Edit7: the valid range
  }
  numbers.push_back(false);  // reports
  numbers.push_back(false);  // error
  if (options.warnings) numbers.push_back(false);
  return numbers;
}

// ---- input ----------------------------------------------------------------------------------------

Header ReadHeader(const csv::Record& header) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  Header result;
  result.position.fill(kNone);
  result.optionalPosition.fill(kNone);
  result.width = header.size();
  for (std::size_t i = 0; i < header.size(); ++i) {
    const auto known = std::find(kInputColumns.begin(), kInputColumns.end(), header[i]);
    const auto optional = std::find(kOptionalColumns.begin(), kOptionalColumns.end(), header[i]);
    if (known == kInputColumns.end() && optional == kOptionalColumns.end())
      throw UsageError("unknown column " + Quoted(header[i]) + " in the header (the columns are " + ColumnList() + ")");
    std::size_t& position =
        known != kInputColumns.end()
            ? result.position[static_cast<std::size_t>(known - kInputColumns.begin())]
            : result.optionalPosition[static_cast<std::size_t>(optional - kOptionalColumns.begin())];
    if (position != kNone) throw UsageError("column " + Quoted(header[i]) + " appears twice in the header");
    position = i;
  }
  std::string missing;
  std::size_t missingCount = 0;
  for (std::size_t c = 0; c < kInputColumnCount; ++c) {
    if (result.position[c] != kNone) continue;
    if (!missing.empty()) missing += ", ";
    missing += Quoted(kInputColumns[c]);
    ++missingCount;
  }
  if (missingCount > 0)
    throw UsageError((missingCount == 1 ? "missing column " : "missing columns ") + missing + " in the header");
  return result;
}

InputRow TakeRow(const Header& header, const csv::Record& record, std::size_t line) {
  InputRow row;
  row.line = line;
  for (std::size_t c = 0; c < kInputColumnCount; ++c) {
    const std::size_t at = header.position[c];
    if (at < record.size()) row.cells[c] = record[at];
  }
  for (std::size_t c = 0; c < kOptionalColumnCount; ++c) {
    const std::size_t at = header.optionalPosition[c];
    if (at < record.size()) row.optional[c] = record[at];
  }
  if (record.size() != header.width) {
    row.fault = "The row has " + std::to_string(record.size()) + (record.size() == 1 ? " cell" : " cells") +
                ", the header " + std::to_string(header.width);
    return row;
  }
  // A NUL byte is no text an operator types, and no database keeps it: the row is refused, the
  // cell shown whole with the byte written as \0.
  const auto holdsNul = [&row](const std::string& cell, std::string_view name) {
    if (cell.find('\0') == std::string::npos) return false;
    std::string shown;
    for (const char ch : cell) shown += ch == '\0' ? std::string("\\0") : std::string(1, ch);
    row.fault = "The cell " + std::string(name) + " holds a NUL byte (shown as \\0): " + Quoted(shown);
    return true;
  };
  for (std::size_t c = 0; c < kInputColumnCount; ++c)
    if (holdsNul(row.cells[c], kInputColumns[c])) return row;
  for (std::size_t c = 0; c < kOptionalColumnCount; ++c)
    if (holdsNul(row.optional[c], kOptionalColumns[c])) return row;
  return row;
}

// ---- one row ----------------------------------------------------------------------------------------

void VerifyRow(verification::Engine& engine, const InputRow& row, RowResult& result, bool keepSheet) {
  result = RowResult{};
  verification::TextSheet sheet;
  const auto& cells = row.cells;
  const auto fail = [&](const std::string& message) { result.error = verification::ErrorBoxText(message); };

  if (!row.fault.empty()) return fail(row.fault);
  if (std::find(kSensors.begin(), kSensors.end(), cells[kSensor]) == kSensors.end())
    return fail("The sensor type " + Quoted(cells[kSensor]) + " is not one of Pt10, Pt25, Pt50, Pt100, Pt500, Pt1000");
  if (std::find(kClasses.begin(), kClasses.end(), cells[kClass]) == kClasses.end())
    return fail("The accuracy class " + Quoted(cells[kClass]) + " is not one of AA, A, B, C");
  const auto& standards = engine.standards();
  const auto standard = std::find_if(standards.begin(), standards.end(),
                                     [&](const verification::StandardEntry& s) { return s.serial == cells[kStandard]; });
  if (standard == standards.end())
    return fail("The standard thermometer " + Quoted(cells[kStandard]) + " is not in the list of standards");
  const int index = static_cast<int>(standard - standards.begin());

  sheet.setText(Field::ComboBox1, cells[kSensor]);
  sheet.setText(Field::ComboBox2, cells[kClass]);
  sheet.setItemIndex(Field::ComboBox3, index);
  sheet.setText(Field::ComboBox3, cells[kStandard]);
  sheet.setText(Field::Edit1, cells[kRs0]);
  sheet.setText(Field::Edit2, cells[kRi0]);
  sheet.setText(Field::Edit3, cells[kRs100]);
  sheet.setText(Field::Edit4, cells[kRi100]);
  sheet.setText(Field::Edit5, cells[kRst]);
  sheet.setText(Field::Edit6, cells[kRit]);
  sheet.setText(Field::Edit35, cells[kT].empty() ? std::string(kDefaultT) : cells[kT]);
  if (!cells[kRtp].empty()) {
    sheet.setChecked(Field::CheckBox1, true);
    sheet.setText(Field::Edit109, cells[kRtp]);
  }
  engine.LoadStandard(sheet, index);
  {
    calc::MathReportsInto sink(result.reports);
    try {
      engine.Button1Click(sheet);
    } catch (const calc::Error& e) {
      result.error = verification::ErrorBoxText(e.what());
    }
  }

  for (std::size_t i = 0; i < kResultColumnCount; ++i) result.results[i] = sheet.textRef(kResultColumns[i].field);
  for (const Field field : verification::kVerdictFields) result.failed |= sheet.textRef(field) == calc::kFail;
  result.standardIndex = index;
  result.certificate = engine.currentCertificate();
  if (keepSheet) result.sheet = std::move(sheet);
}

// ---- output -----------------------------------------------------------------------------------------

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
          out += kHex[static_cast<unsigned char>(c) & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void AppendOutputStart(std::string& out, const OutputOptions& options) {
  if (options.format != Format::Csv) return;
  if (options.spreadsheet) out += "\xEF\xBB\xBF";
  csv::AppendRecord(out, OutputColumns(options), false);
}

std::vector<std::string_view> OutputCells(const InputRow& row, const RowResult& result,
                                          const OutputOptions& options) {
  std::vector<std::string_view> cells;
  cells.reserve(kInputColumnCount + kResultColumnCount + 3);
  cells.insert(cells.end(), row.cells.begin(), row.cells.end());
  cells.insert(cells.end(), result.results.begin(), result.results.end());
  cells.push_back(result.reports);
  cells.push_back(result.error);
  if (options.warnings) cells.push_back(result.warnings);
  return cells;
}

void AppendOutputRow(std::string& out, const InputRow& row, const RowResult& result, const OutputOptions& options) {
  if (options.format == Format::Xlsx) return;
  if (options.format == Format::Csv) {
    csv::AppendRecord(out, OutputCells(row, result, options), options.spreadsheet);
    return;
  }
  bool first = true;
  const auto pair = [&](std::string_view key, std::string_view value) {
    out += first ? '{' : ',';
    first = false;
    AppendJsonString(out, key);
    out += ':';
    AppendJsonString(out, value);
  };
  for (std::size_t c = 0; c < kInputColumnCount; ++c) pair(kInputColumns[c], row.cells[c]);
  for (std::size_t i = 0; i < kResultColumnCount; ++i) pair(kResultColumns[i].name, result.results[i]);
  pair(kReportsColumn, result.reports);
  pair(kErrorColumn, result.error);
  if (options.warnings) pair(kWarningsColumn, result.warnings);
  out += "}\n";
}

int ExitStatus(const Totals& totals) {
  if (totals.errors > 0) return 2;
  if (totals.failed > 0) return 1;
  return 0;
}

// ---- the batch --------------------------------------------------------------------------------------

namespace {

// Rows verified together by one worker, and their output.
struct Chunk {
  std::vector<InputRow> rows;
  std::vector<RowResult> results;
  std::string output;
  bool done = false;
};

void Verify(verification::Engine& engine, Chunk& chunk, const BatchOptions& options) {
  chunk.results.resize(chunk.rows.size());
  for (std::size_t i = 0; i < chunk.rows.size(); ++i) {
    VerifyRow(engine, chunk.rows[i], chunk.results[i], options.keepSheets || options.prepare);
    if (options.prepare) options.prepare(chunk.rows[i], chunk.results[i], engine);
    AppendOutputRow(chunk.output, chunk.rows[i], chunk.results[i], options.output);
  }
}

verification::Engine MakeEngine(const std::vector<verification::StandardEntry>& standards) {
  verification::Engine engine(standards);
  engine.setDecimalSeparator(".");
  return engine;
}

// The workers and what they share. The calling thread reads and hands out chunks; each worker takes
// the oldest one waiting, verifies it on its own engine and marks it done.
class Workers {
 public:
  Workers(unsigned count, const std::vector<verification::StandardEntry>& standards, const BatchOptions& options) {
    threads_.reserve(count);
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this, &standards, &options] { work(standards, options); });
  }
  ~Workers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
      waiting_.clear();
    }
    workReady_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  void add(Chunk* chunk) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      waiting_.push_back(chunk);
    }
    workReady_.notify_one();
  }

  // Waits until the chunk is done; rethrows what a worker failed with.
  void await(const Chunk& chunk) {
    std::unique_lock<std::mutex> lock(mutex_);
    chunkDone_.wait(lock, [&] { return chunk.done || failure_; });
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void work(const std::vector<verification::StandardEntry>& standards, const BatchOptions& options) {
    verification::Engine engine = MakeEngine(standards);
    for (;;) {
      Chunk* chunk = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        workReady_.wait(lock, [&] { return closing_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        chunk = waiting_.front();
        waiting_.pop_front();
      }
      std::exception_ptr failure;
      try {
        Verify(engine, *chunk, options);
      } catch (...) {
        failure = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        chunk->done = true;
        if (failure && !failure_) failure_ = failure;
      }
      chunkDone_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable workReady_;
  std::condition_variable chunkDone_;
  std::deque<Chunk*> waiting_;
  bool closing_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

}  // namespace

Batch::Batch(std::vector<verification::StandardEntry> standards, BatchOptions options)
    : standards_(std::move(standards)), options_(options) {
  if (options_.jobs == 0) options_.jobs = std::max(1u, std::thread::hardware_concurrency());
  options_.chunkRows = std::max<std::size_t>(1, options_.chunkRows);
}

std::size_t Batch::check(std::string_view text) const {
  csv::Reader reader(text);
  csv::Record record;
  try {
    if (!reader.next(record)) throw UsageError("the input is empty: a header row naming the columns is needed");
    try {
      ReadHeader(record);
    } catch (const UsageError& e) {
      throw UsageError("line " + std::to_string(reader.recordLine()) + ": " + e.what());
    }
    std::size_t rows = 0;
    while (reader.next(record)) {
      if (options_.maxRows > 0 && rows == options_.maxRows)
        throw UsageError("line " + std::to_string(reader.recordLine()) + ": more than " +
                         std::to_string(options_.maxRows) + " rows, more than the output holds");
      ++rows;
    }
    return rows;
  } catch (const csv::ParseError& e) {
    throw UsageError(e.what());
  }
}

Totals Batch::run(std::string_view text, const Write& write, const RowDone& rowDone, const Progress& progress) const {
  const std::size_t total = check(text);
  csv::Reader reader(text);
  csv::Record record;
  reader.next(record);
  const Header header = ReadHeader(record);

  std::string start;
  AppendOutputStart(start, options_.output);
  if (!start.empty()) write(start);

  const auto readChunk = [&]() -> std::unique_ptr<Chunk> {
    auto chunk = std::make_unique<Chunk>();
    chunk->rows.reserve(options_.chunkRows);
    while (chunk->rows.size() < options_.chunkRows && reader.next(record))
      chunk->rows.push_back(TakeRow(header, record, reader.recordLine()));
    if (chunk->rows.empty()) return nullptr;
    return chunk;
  };

  // The chunks handed out, oldest first; declared before the workers, which stop before they go.
  std::deque<std::unique_ptr<Chunk>> inFlight;
  // One job: everything on this thread.
  std::optional<verification::Engine> engine;
  std::optional<Workers> workers;
  if (options_.jobs == 1) {
    engine.emplace(MakeEngine(standards_));
  } else {
    workers.emplace(options_.jobs, standards_, options_);
  }

  Totals totals;
  const std::size_t maxInFlight = 4 * std::size_t{options_.jobs};
  bool inputDone = false;
  for (;;) {
    while (!inputDone && inFlight.size() < maxInFlight) {
      std::unique_ptr<Chunk> chunk = readChunk();
      if (!chunk) {
        inputDone = true;
        break;
      }
      if (engine) {
        Verify(*engine, *chunk, options_);
        chunk->done = true;
      } else {
        workers->add(chunk.get());
      }
      inFlight.push_back(std::move(chunk));
      if (engine) break;  // write each chunk as soon as it is done
    }
    if (inFlight.empty()) break;
    Chunk& chunk = *inFlight.front();
    if (workers) workers->await(chunk);
    write(chunk.output);
    for (std::size_t i = 0; i < chunk.rows.size(); ++i) {
      RowResult& result = chunk.results[i];
      ++totals.rows;
      if (!result.error.empty()) {
        ++totals.errors;
      } else if (result.failed) {
        ++totals.failed;
      }
      if (rowDone) rowDone(chunk.rows[i], result);
    }
    if (progress) progress(totals.rows, total);
    inFlight.pop_front();
  }
  return totals;
}

std::string ProgressText(std::size_t done, std::size_t total, std::chrono::duration<double> elapsed) {
  const double seconds = elapsed.count();
  std::string text = std::to_string(done) + " of " + std::to_string(total) + " rows";
  if (seconds > 0 && done > 0) {
    const double rate = static_cast<double>(done) / seconds;
    text += ", " + std::to_string(static_cast<long long>(std::llround(rate))) + " rows/s";
    if (done < total) {
      const double left = static_cast<double>(total - done) / rate;
      text += ", " + std::to_string(static_cast<long long>(std::ceil(left))) + " s left";
    }
  }
  return text;
}

}  // namespace cli
