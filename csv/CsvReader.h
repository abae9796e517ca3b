// Reading CSV text (RFC 4180) in UTF-8: the batch files of the command line and anything else the
// laboratory keeps in a spreadsheet. Plain C++, no Qt.
//
// The text:
//   - a UTF-8 byte-order mark at the very start is dropped;
//   - records end with CRLF, LF or a lone CR; the last record may end without one;
//   - fields are separated by commas; a field that starts with a quote is a quoted field: it may hold
//     commas, line ends (kept as they are written) and quotes written twice (""), and its closing
//     quote must be followed by a comma, a line end or the end of the input;
//   - spaces are part of a field, in front of a quote too (  a, "b"  is refused: the quote is inside
//     an unquoted field);
//   - a line that is entirely empty (nothing between two line ends) is skipped: it is not a record of
//     one empty field. A record of one empty field is written as "" (the writer does that).
//   - every field must be valid UTF-8.
// Anything else raises ParseError with the physical line (1-based) where the fault lies: a quote
// inside an unquoted field, text after a closing quote, a quoted field still open at the end of the
// input (the line of its opening quote), a field that is not UTF-8 (the line where the field starts).
//
// Each record carries the physical line it starts on, for messages about it.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace csv {

using Record = std::vector<std::string>;

class ParseError : public std::runtime_error {
 public:
  // what() is "line <line>: <reason>".
  ParseError(std::size_t line, const std::string& reason);
  std::size_t line() const { return line_; }
  const std::string& reason() const { return reason_; }

 private:
  std::size_t line_;
  std::string reason_;
};

class Reader {
 public:
  // Reads the stream in blocks (a mebibyte unless told) as records are asked for; the stream must
  // outlive the reader. A stream that fails to read (not merely ends) raises std::ios_base::failure.
  explicit Reader(std::istream& in, std::size_t blockSize = std::size_t{1} << 20);
  // Reads a text in memory, without a copy: the text must outlive the reader.
  explicit Reader(std::string_view text);

  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The next record into `record` (its strings are reused); false at the end of the input, with
  // `record` left empty. Throws ParseError; after that the reader is not to be used again.
  bool next(Record& record);

  // The physical line (1-based) on which the record last returned starts.
  std::size_t recordLine() const { return recordLine_; }

 private:
  enum class End { Comma, Line, Input };

  bool more() { return cur_ != end_ || refill(); }
  bool refill();
  void dropByteOrderMark();
  void skipLineEnd();
  End readField(std::string& field);
  End readQuoted(std::string& field, bool& high);
  End readPlain(std::string& field, bool& high);

  std::istream* in_ = nullptr;
  std::size_t blockSize_ = 0;
  std::string block_;
  const char* cur_ = nullptr;
  const char* end_ = nullptr;
  std::size_t line_ = 1;
  std::size_t recordLine_ = 0;
  bool started_ = false;
};

// Every record of a text, for small texts and tests.
std::vector<Record> ReadAll(std::string_view text);

// Whether a text is valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

}  // namespace csv
