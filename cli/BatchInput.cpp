// The batch's input: the header row and where each column stands, and each row's cells.
#include <algorithm>
#include <string>

#include "cli/Batch.h"
#include "cli/internal/BatchText.h"

namespace cli {
namespace {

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

}  // namespace cli
