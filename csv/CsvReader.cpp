#include "csv/CsvReader.h"

#include <algorithm>
#include <array>
#include <istream>

namespace csv {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The characters that end a run of ordinary text in an unquoted field.
constexpr std::array<bool, 256> kPlainStops = [] {
  std::array<bool, 256> stops{};
  stops[static_cast<unsigned char>(',')] = true;
  stops[static_cast<unsigned char>('"')] = true;
  stops[static_cast<unsigned char>('\r')] = true;
  stops[static_cast<unsigned char>('\n')] = true;
  return stops;
}();

bool IsHigh(char c) { return static_cast<unsigned char>(c) >= 0x80; }

}  // namespace

ParseError::ParseError(std::size_t line, const std::string& reason)
    : std::runtime_error("line " + std::to_string(line) + ": " + reason), line_(line), reason_(reason) {}

Reader::Reader(std::istream& in, std::size_t blockSize) : in_(&in), blockSize_(blockSize == 0 ? 1 : blockSize) {}

Reader::Reader(std::string_view text) : cur_(text.data()), end_(text.data() + text.size()) {
  started_ = true;
  dropByteOrderMark();
}

void Reader::dropByteOrderMark() {
  const auto size = static_cast<std::size_t>(end_ - cur_);
  if (size >= kByteOrderMark.size() && std::string_view(cur_, kByteOrderMark.size()) == kByteOrderMark) {
    cur_ += kByteOrderMark.size();
  }
}

bool Reader::refill() {
  if (in_ == nullptr) return false;
  if (!*in_) {
    if (in_->bad()) throw std::ios_base::failure("the input could not be read");
    return false;
  }
  // The first block holds at least the byte-order mark's three bytes, when there are as many.
  block_.resize(started_ ? blockSize_ : std::max(blockSize_, kByteOrderMark.size()));
  in_->read(block_.data(), static_cast<std::streamsize>(block_.size()));
  if (in_->bad()) throw std::ios_base::failure("the input could not be read");
  block_.resize(static_cast<std::size_t>(in_->gcount()));
  cur_ = block_.data();
  end_ = cur_ + block_.size();
  if (!started_) {
    started_ = true;
    dropByteOrderMark();
  }
  return cur_ != end_ || refill();
}

// At a CR or LF: takes the line end (CRLF counts as one) and counts the line.
void Reader::skipLineEnd() {
  const char c = *cur_++;
  ++line_;
  if (c == '\r' && more() && *cur_ == '\n') ++cur_;
}

bool Reader::next(Record& record) {
  // Lines that are entirely empty are no records.
  while (more() && (*cur_ == '\n' || *cur_ == '\r')) skipLineEnd();
  if (!more()) {
    record.clear();
    return false;
  }
  recordLine_ = line_;
  std::size_t count = 0;
  for (;;) {
    if (count == record.size()) record.emplace_back();
    std::string& field = record[count++];
    field.clear();
    if (readField(field) != End::Comma) break;
  }
  record.resize(count);
  return true;
}

Reader::End Reader::readField(std::string& field) {
  const std::size_t fieldLine = line_;
  bool high = false;
  const End end = (more() && *cur_ == '"') ? readQuoted(field, high) : readPlain(field, high);
  if (high && !IsValidUtf8(field)) throw ParseError(fieldLine, "the text is not UTF-8");
  return end;
}

Reader::End Reader::readPlain(std::string& field, bool& high) {
  for (;;) {
    if (!more()) return End::Input;
    const char* p = cur_;
    while (p != end_ && !kPlainStops[static_cast<unsigned char>(*p)]) {
      high |= IsHigh(*p);
      ++p;
    }
    field.append(cur_, p);
    cur_ = p;
    if (cur_ == end_) continue;
    switch (*cur_) {
      case ',':
        ++cur_;
        return End::Comma;
      case '"':
        throw ParseError(line_, "a quote inside an unquoted field (quote the whole field and write the quote twice)");
      default:
        skipLineEnd();
        return End::Line;
    }
  }
}

Reader::End Reader::readQuoted(std::string& field, bool& high) {
  const std::size_t openLine = line_;
  ++cur_;  // the opening quote
  for (;;) {
    if (!more()) throw ParseError(openLine, "a quoted field is not closed before the end of the input");
    const char* p = cur_;
    while (p != end_ && *p != '"' && *p != '\r' && *p != '\n') {
      high |= IsHigh(*p);
      ++p;
    }
    field.append(cur_, p);
    cur_ = p;
    if (cur_ == end_) continue;
    const char c = *cur_++;
    if (c == '\n') {
      field += '\n';
      ++line_;
      continue;
    }
    if (c == '\r') {
      field += '\r';
      ++line_;
      if (more() && *cur_ == '\n') {
        field += '\n';
        ++cur_;
      }
      continue;
    }
    // A quote: doubled it stands for itself, alone it closes the field.
    if (more() && *cur_ == '"') {
      field += '"';
      ++cur_;
      continue;
    }
    if (!more()) return End::Input;
    switch (*cur_) {
      case ',':
        ++cur_;
        return End::Comma;
      case '\r':
      case '\n':
        skipLineEnd();
        return End::Line;
      default:
        throw ParseError(line_, "text after the closing quote of a field");
    }
  }
}

std::vector<Record> ReadAll(std::string_view text) {
  Reader reader(text);
  std::vector<Record> records;
  Record record;
  while (reader.next(record)) records.push_back(record);
  return records;
}

bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p != end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;   // no overlong forms
      if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;   // no overlong forms
      if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      return false;
    }
    if (static_cast<std::size_t>(end - p) < length) return false;
    if (p[1] < low || p[1] > high) return false;
    for (std::size_t i = 2; i < length; ++i) {
      if (p[i] < 0x80 || p[i] > 0xBF) return false;
    }
    p += length;
  }
  return true;
}

}  // namespace csv
