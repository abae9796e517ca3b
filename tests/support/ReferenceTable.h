// A reference table kept as a CSV file beside the tests that read it (tests/calc/data, …): comment
// lines starting with '#' (the table's source and how it rounds), then a header row naming the
// columns, then one row per entry. Read with the project's CSV reader; numbers are plain decimals
// with a full stop.
#pragma once

#include <charconv>
#include <cstddef>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "csv/CsvReader.h"

class ReferenceTable {
 public:
  // Reads <folder>/<name>. A missing file, a row of the wrong width or an empty table throws
  // std::runtime_error naming the file and line.
  ReferenceTable(const std::string& folder, const std::string& name) : name_(name) {
    const std::string path = folder + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    // Comment lines become empty lines, which the CSV reader skips, so its line numbers stay those
    // of the file.
    std::string text;
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] != '#') text += line;
      text += '\n';
    }
    csv::Reader reader(text);
    csv::Record record;
    if (!reader.next(record)) throw std::runtime_error(name + ": no header row");
    columns_ = record;
    while (reader.next(record)) {
      if (record.size() != columns_.size()) {
        throw std::runtime_error(name + " line " + std::to_string(reader.recordLine()) + ": " +
                                 std::to_string(record.size()) + " fields, the header has " +
                                 std::to_string(columns_.size()));
      }
      rows_.push_back(record);
      lines_.push_back(reader.recordLine());
    }
    if (rows_.empty()) throw std::runtime_error(name + ": no rows");
  }

  std::size_t size() const { return rows_.size(); }

  // The text of a row's field, by column name.
  const std::string& text(std::size_t row, const std::string& column) const {
    return rows_.at(row).at(index(column));
  }

  // The field as a number; a field that is not wholly a decimal number throws.
  double number(std::size_t row, const std::string& column) const {
    const std::string& field = text(row, column);
    double value = 0;
    const char* end = field.data() + field.size();
    const auto [ptr, ec] = std::from_chars(field.data(), end, value);
    if (ec != std::errc() || ptr != end) {
      throw std::runtime_error(where(row) + ": \"" + field + "\" in " + column +
                               " is not a number");
    }
    return value;
  }

  // "file line N", for failure messages.
  std::string where(std::size_t row) const {
    return name_ + " line " + std::to_string(lines_.at(row));
  }

 private:
  std::size_t index(const std::string& column) const {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i] == column) return i;
    }
    throw std::runtime_error(name_ + ": no column " + column);
  }

  std::string name_;
  csv::Record columns_;
  std::vector<csv::Record> rows_;
  std::vector<std::size_t> lines_;
};
