// A table of a command's output (lab, standard, equipment): CSV (a header row, then the rows) or
// JSON lines (one object a row, the header's names as its members), written to -o (standard output
// by default) once it is whole.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cli/Command.h"
#include "cli/SessionCommand.h"
#include "csv/CsvWriter.h"
#include "files/Output.h"
#include "jsontext/JsonText.h"

namespace cli {

class Table {
 public:
  // command: the command's name as its usage errors say it ("lab").
  Table(const SharedOptions& shared, const std::string& command, std::vector<std::string> header)
      : header_(std::move(header)) {
    if (shared.format == QLatin1String("jsonl")) {
      jsonl_ = true;
    } else if (shared.format != QLatin1String("csv")) {
      throw Failure(kExitUsage, command + " takes --format csv or jsonl");
    }
    if (shared.spreadsheet) throw Failure(kExitUsage, "--spreadsheet is not used with " + command);
    output_ = shared.output;
    if (!jsonl_) csv::AppendRecord(text_, header_, false);
  }
  void add(const std::vector<std::string>& row) {
    if (!jsonl_) return csv::AppendRecord(text_, row, false);
    text_ += '{';
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) text_ += ',';
      jsontext::AppendString(text_, header_[i]);
      text_ += ':';
      jsontext::AppendString(text_, row[i]);
    }
    text_ += "}\n";
  }
  int write() const {
    try {
      files::Output out(output_.toStdString());
      out.write(text_);
      out.finish();
    } catch (const files::OutputError& e) {
      throw Failure(kExitOutput, e.what());
    }
    return 0;
  }

 private:
  std::vector<std::string> header_;
  bool jsonl_ = false;
  QString output_;
  std::string text_;
};

}  // namespace cli
