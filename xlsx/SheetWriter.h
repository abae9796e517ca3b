// An Excel workbook (.xlsx) of one worksheet, written from rows of cell texts, so that a spreadsheet
// program shows every text as it is and every number with all of its digits. Qt Core on Debian's
// libxlsxwriter.
//
//   - The first row is the header (the columns' names), frozen so that it stays in view.
//   - Each column has a kind. A cell of a text column is always a text cell: "00123", "1E3",
//     "2024-01-05" and "=1+1" stay texts, and no cell is ever a formula.
//   - A cell of a number column is a number cell when its text is a number that a number format can
//     show exactly as the text does (NumberFormat below): the cell holds the text's number as a
//     double (the number-text rules' numtext::ParseReal with "." as the separator) and a number format
//     derived from the text, e.g. "0.0000" for "1.8079" and "0.00000000000000E-0" for
//     "-9.59336423649822E-7". Any other text of a number column, the empty one included, is written
//     as text, so no digit and no character is lost.
//   - An empty text is an empty cell.
//   - Each column is made wide enough for its longest number, so that no number is shown as "###".
//
// The file is written away from its place (the workbook in a temporary file, then copied through
// QSaveFile) and takes the place of the old one only on commit(): a failure at any point, or a
// writer destroyed without commit(), leaves the file at the path as it was.
#pragma once

#include <QString>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace xlsx {

enum class ColumnKind { Text, Number };

struct Column {
  std::string name;  // the header cell, UTF-8
  ColumnKind kind = ColumnKind::Text;
};

// A worksheet holds 1,048,576 rows: the header and this many rows below it.
inline constexpr std::size_t kMaxRows = 1048575;

// A cell holds at most 32,767 characters (UTF-16 code units).
inline constexpr std::size_t kMaxTextLength = 32767;

// The workbook could not be written. The message says why (without the file's name, which the
// caller knows and words in its own language).
class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The number format that shows the number of a text exactly as the text shows it, or "" when the
// text is to stay text. A number is written as the engine writes one: an optional "-", integer
// digits without a leading zero (except "0" itself), optionally "." and at least one fraction
// digit, optionally an exponent "E" with an optional sign and digits after a mantissa of one
// non-zero integer digit. Its format repeats the text's shape: "0" for "120", "0.0000" for
// "-0.0154", "0.00E-0" for "1.23E-5" (a minus on negative exponents only), "0.00E+00" for
// "1.23E+05". Kept as text: anything else ("+5", " 5", ".5", "5.", "1e3", "00123", "12.5E3",
// "NAN"), more than 15 significant digits (what a spreadsheet shows of a number), a negative zero,
// and a value a spreadsheet cannot hold (beyond 1E308, or below the smallest normal double but not
// zero).
std::string NumberFormat(std::string_view text);

class SheetWriter {
 public:
  // Starts the workbook that will take the place of the file at path; sheetName names the
  // worksheet ("Sheet1" when empty). Throws WriteError when the temporary files cannot be made or
  // the file at path cannot be replaced (checked here, before any row), and std::invalid_argument
  // for no columns, more than 16,384, or a sheet name a workbook does not take.
  SheetWriter(const QString& path, std::vector<Column> columns, const QString& sheetName = QString());
  ~SheetWriter();
  SheetWriter(const SheetWriter&) = delete;
  SheetWriter& operator=(const SheetWriter&) = delete;

  // Adds one row below the last, a cell text for each column in order (UTF-8; missing cells at the
  // end are empty). Throws WriteError for a row past kMaxRows, more cells than columns, a text
  // that is not UTF-8 (or holds NUL, U+FFFE or U+FFFF), a text longer than kMaxTextLength, or a failure
  // of the library; the message names the row and the column. After an error the writer only
  // throws; nothing is written.
  void addRow(const std::vector<std::string_view>& cells);
  void addRow(const std::vector<std::string>& cells);

  // Rows added below the header.
  std::size_t rows() const;

  // Writes the workbook and puts it in place of the file at path. Throws WriteError; the file at
  // path is then as it was.
  void commit();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace xlsx
