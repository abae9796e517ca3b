// Writing CSV text (RFC 4180) in UTF-8. Plain C++, no Qt.
//
//   - Records end with CRLF.
//   - A field is quoted when it holds a comma, a quote, a CR or an LF, when it starts or ends with a
//     space or a tab, or when it starts with a byte-order mark (a reader would drop it); quotes
//     inside are written twice. A record of one empty field is written as "" so that it is not an
//     empty line (which readers skip); a record of no fields is an empty line.
//   - Optionally a UTF-8 byte-order mark first (spreadsheets then read the file as UTF-8).
//   - Optionally the formula guard: a text that starts with =, +, -, @, a tab or a CR and is not a
//     number (IsNumberText) is written with a single quote ' in front, the form OWASP recommends
//     against CSV injection, so that a spreadsheet shows it as text and never runs it as a formula.
//     Numbers such as "-0.0154" are written as they are. The guard changes the text: a program
//     reading the file gets the quote too, so leave it off for files meant for programs.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace csv {

struct WriterOptions {
  bool byteOrderMark = false;
  bool formulaGuard = false;
};

// Whether a text is a plain decimal number: an optional sign, digits with an optional decimal point
// (at least one digit, "5.", ".5" count), an optional exponent E or e with an optional sign and at
// least one digit. No spaces, no thousands separators, no "INF" or "NAN". "-0.0154",
// "-9.59336424959823E-7" and "+5" are numbers; "-", "1,5", "1e", " 1" are not.
bool IsNumberText(std::string_view text);

// Whether the formula guard puts a quote in front of this text.
bool NeedsFormulaGuard(std::string_view text);

// Appends one field as it is written (quoted when needed, guarded when asked).
void AppendField(std::string& out, std::string_view field, bool formulaGuard);

// Appends one record with its CRLF.
void AppendRecord(std::string& out, const std::vector<std::string>& fields, bool formulaGuard);
void AppendRecord(std::string& out, const std::vector<std::string_view>& fields, bool formulaGuard);

// Appends the start of a CSV text: for a spreadsheet program the byte-order mark, then the header
// record as it is (the column names are never guarded). The rows that follow are appended with
// AppendRecord and the formula guard when it is for a spreadsheet program.
void AppendStart(std::string& out, const std::vector<std::string_view>& header, bool spreadsheet);

// Writes records to a stream through a buffer of its own; the stream must outlive the writer.
// The byte-order mark, when asked, is written by the constructor. Whatever is buffered goes out on
// flush() and in the destructor; flush() raises std::ios_base::failure when the stream fails.
class Writer {
 public:
  explicit Writer(std::ostream& out, WriterOptions options = {});
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void writeRecord(const std::vector<std::string>& fields);
  void writeRecord(const std::vector<std::string_view>& fields);
  void flush();

 private:
  void flushIfFull();

  std::ostream& out_;
  WriterOptions options_;
  std::string buffer_;
};

}  // namespace csv
