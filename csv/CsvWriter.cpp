#include "csv/CsvWriter.h"

#include <ostream>

namespace csv {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kFlushSize = std::size_t{1} << 16;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool NeedsQuotes(std::string_view field) {
  if (field.empty()) return false;
  if (IsBlank(field.front()) || IsBlank(field.back())) return true;
  if (field.substr(0, kByteOrderMark.size()) == kByteOrderMark) return true;
  return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

template <typename Fields>
void AppendFields(std::string& out, const Fields& fields, bool formulaGuard) {
  if (fields.size() == 1 && fields.front().empty()) {
    out += "\"\"";
  } else {
    bool first = true;
    for (const auto& field : fields) {
      if (!first) out += ',';
      first = false;
      AppendField(out, field, formulaGuard);
    }
  }
  out += "\r\n";
}

}  // namespace

bool IsNumberText(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < n && IsDigit(text[i])) ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < n && IsDigit(text[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  return i == n;
}

bool NeedsFormulaGuard(std::string_view text) {
  if (text.empty()) return false;
  switch (text.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
      return !IsNumberText(text);
    default:
      return false;
  }
}

void AppendField(std::string& out, std::string_view field, bool formulaGuard) {
  const bool guard = formulaGuard && NeedsFormulaGuard(field);
  // The guard's quote comes first, so blanks and marks at the start no longer are.
  const bool quote = guard ? field.find_first_of(",\"\r\n") != std::string_view::npos ||
                                 (!field.empty() && IsBlank(field.back()))
                           : NeedsQuotes(field);
  if (quote) out += '"';
  if (guard) out += '\'';
  if (quote) {
    for (const char c : field) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  } else {
    out += field;
  }
}

void AppendRecord(std::string& out, const std::vector<std::string>& fields, bool formulaGuard) {
  AppendFields(out, fields, formulaGuard);
}

void AppendStart(std::string& out, const std::vector<std::string_view>& header, bool spreadsheet) {
  if (spreadsheet) out += kByteOrderMark;
  AppendRecord(out, header, false);
}

void AppendRecord(std::string& out, const std::vector<std::string_view>& fields, bool formulaGuard) {
  AppendFields(out, fields, formulaGuard);
}

Writer::Writer(std::ostream& out, WriterOptions options) : out_(out), options_(options) {
  buffer_.reserve(kFlushSize * 2);
  if (options_.byteOrderMark) buffer_ += kByteOrderMark;
}

Writer::~Writer() {
  try {
    flush();
  } catch (...) {
    // A destructor does not throw; call flush() to learn of a failing stream.
  }
}

void Writer::writeRecord(const std::vector<std::string>& fields) {
  AppendFields(buffer_, fields, options_.formulaGuard);
  flushIfFull();
}

void Writer::writeRecord(const std::vector<std::string_view>& fields) {
  AppendFields(buffer_, fields, options_.formulaGuard);
  flushIfFull();
}

void Writer::flushIfFull() {
  if (buffer_.size() < kFlushSize) return;
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
  if (!out_) throw std::ios_base::failure("the output could not be written");
}

void Writer::flush() {
  if (!buffer_.empty()) {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }
  out_.flush();
  if (!out_) throw std::ios_base::failure("the output could not be written");
}

}  // namespace csv
