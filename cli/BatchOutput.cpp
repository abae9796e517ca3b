// The batch's output: its columns, CSV and JSON lines rows, and the exit status.
#include <string>

#include "cli/Batch.h"
#include "csv/CsvWriter.h"
#include "jsontext/JsonText.h"

namespace cli {

std::vector<std::string_view> OutputColumns(const OutputOptions& options) {
  std::vector<std::string_view> names(kInputColumns.begin(), kInputColumns.end());
  for (const ResultColumn& column : kResultColumns) names.push_back(column.name);
  names.push_back(kReportsColumn);
  names.push_back(kErrorColumn);
  if (options.kept) {
    names.push_back(kWarningsColumn);
    names.push_back(kRecordColumn);
  }
  if (options.uncertainty) names.insert(names.end(), kUncertaintyColumns.begin(), kUncertaintyColumns.end());
  return names;
}

std::vector<std::string_view> OutputColumns() { return OutputColumns(OutputOptions{}); }

std::vector<bool> NumberColumns() { return NumberColumns(OutputOptions{}); }

std::vector<bool> NumberColumns(const OutputOptions& options) {
  std::vector<bool> numbers(kInputColumnCount, false);
  for (std::size_t c = 0; c < kInputColumnCount; ++c) numbers[c] = HoldsNumber(static_cast<InputColumn>(c));
  for (const ResultColumn& column : kResultColumns) numbers.push_back(verification::HoldsNumber(column.kind));
  numbers.push_back(false);  // reports
  numbers.push_back(false);  // error
  if (options.kept) {
    numbers.push_back(false);  // warnings
    numbers.push_back(true);   // record
  }
  if (options.uncertainty) {
    for (std::size_t i = 0; i + 1 < kUncertaintyColumns.size(); ++i) numbers.push_back(true);
    numbers.push_back(false);  // the missing inputs
  }
  return numbers;
}

void AppendOutputStart(std::string& out, const OutputOptions& options) {
  if (options.format != Format::Csv) return;
  csv::AppendStart(out, OutputColumns(options), options.spreadsheet);
}

std::vector<std::string_view> OutputCells(const InputRow& row, const RowResult& result,
                                          const OutputOptions& options) {
  std::vector<std::string_view> cells;
  cells.reserve(kInputColumnCount + kResultColumnCount + 4 + kUncertaintyColumns.size());
  cells.insert(cells.end(), row.cells.begin(), row.cells.end());
  cells.insert(cells.end(), result.results.begin(), result.results.end());
  cells.push_back(result.reports);
  cells.push_back(result.error);
  if (options.kept) {
    cells.push_back(result.warnings);
    cells.push_back(result.record);
  }
  if (options.uncertainty) cells.insert(cells.end(), result.uncertainty.begin(), result.uncertainty.end());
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
    jsontext::AppendString(out, key);
    out += ':';
    jsontext::AppendString(out, value);
  };
  for (std::size_t c = 0; c < kInputColumnCount; ++c) pair(kInputColumns[c], row.cells[c]);
  for (std::size_t i = 0; i < kResultColumnCount; ++i) pair(kResultColumns[i].name, result.results[i]);
  pair(kReportsColumn, result.reports);
  pair(kErrorColumn, result.error);
  if (options.kept) {
    pair(kWarningsColumn, result.warnings);
    pair(kRecordColumn, result.record);
  }
  if (options.uncertainty)
    for (std::size_t i = 0; i < kUncertaintyColumns.size(); ++i) pair(kUncertaintyColumns[i], result.uncertainty[i]);
  out += "}\n";
}

int ExitStatus(const Totals& totals) {
  if (totals.errors > 0) return 2;
  if (totals.failed > 0) return 1;
  return 0;
}

}  // namespace cli
