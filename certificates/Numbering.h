// The numbers of issued documents: the laboratory's pattern, with the year of the issue day and the
// year's sequence number that the database gives inside the issuing transaction.
#pragma once

#include <QString>
#include <stdexcept>

#include "laboratory/Settings.h"

namespace certificates {

// The pattern or the prefix cannot make numbers; the message says why.
class PatternError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The default pattern, the laboratory's setting's default: "2025-00017" for the 17th document of
// 2025.
inline constexpr const char* kDefaultPattern = laboratory::KeyOf(laboratory::Setting::NumberPattern).fallback;

// A number is the prefix followed by the pattern, in which {year} stands for the four digits of the
// issue day's year and {seq} for the sequence number, or {seq:0N} for the sequence number with at
// least N digits (leading zeros, N from 1 to 9). Each of the two appears exactly once, so that no
// two documents get the same number; any other brace, a control character or a slash is refused
// (a number also names the document's file).
class NumberPattern {
 public:
  // Throws PatternError saying what is wrong.
  NumberPattern(const QString& prefix, const QString& pattern);

  QString format(int year, qint64 sequence) const;

 private:
  QString prefix_;
  QString before_, between_, after_;  // the literal texts around the two fields
  bool yearFirst_ = true;
  int width_ = 0;  // the sequence number's least digits
};

}  // namespace certificates
