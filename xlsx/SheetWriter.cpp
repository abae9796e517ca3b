#include "xlsx/SheetWriter.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>
#include <xlsxwriter.h>

#include <algorithm>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale.h>
#include <map>

#include "calc/Fault.h"
#include "csv/CsvReader.h"
#include "numbertext/NumberText.h"

namespace xlsx {
namespace {

constexpr std::size_t kMaxColumns = 16384;
constexpr std::size_t kShownDigits = 15;   // significant digits a spreadsheet shows of a number
constexpr long double kLargest = 1e308L;   // a spreadsheet holds numbers below this
constexpr double kDefaultWidth = 8.43;     // a column's width when nothing asks for more (characters)
constexpr double kMaxTextWidth = 50;       // texts wider than this run on into the next cell or wrap
constexpr double kMargin = 2;              // room beside the widest cell
constexpr qint64 kCopyBlock = qint64{1} << 20;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The number format for a text and the text's number; "" when the text stays text.
std::string NumberCell(std::string_view text, double& value) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  const bool negative = i < n && text[i] == '-';
  if (negative) ++i;
  const std::size_t intStart = i;
  while (i < n && IsDigit(text[i])) ++i;
  const std::size_t intDigits = i - intStart;
  if (intDigits == 0 || (intDigits > 1 && text[intStart] == '0')) return {};
  std::size_t fracDigits = 0;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && IsDigit(text[i])) ++i, ++fracDigits;
    if (fracDigits == 0) return {};
  }
  bool scientific = false;
  char exponentSign = 0;
  std::size_t exponentDigits = 0;
  bool exponentZero = true;
  if (i < n && text[i] == 'E') {
    scientific = true;
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) exponentSign = text[i++];
    while (i < n && IsDigit(text[i])) exponentZero &= text[i] == '0', ++i, ++exponentDigits;
    if (exponentDigits == 0) return {};
    // A spreadsheet shows the mantissa with one non-zero digit before the point, and a minus sign
    // of the exponent only when the exponent is below zero.
    if (intDigits != 1 || text[intStart] == '0') return {};
    if (exponentSign == '-' && exponentZero) return {};
  }
  if (i != n) return {};

  // Significant digits: from the first non-zero digit of the mantissa to its last digit.
  std::size_t significant = 0;
  bool leading = true;
  for (std::size_t k = intStart; k < n && text[k] != 'E'; ++k) {
    if (!IsDigit(text[k])) continue;
    if (leading && text[k] == '0') continue;
    leading = false;
    ++significant;
  }
  if (significant > kShownDigits) return {};

  long double number = 0;
  try {
    number = numtext::ParseReal(text, ".");
  } catch (const calc::Error&) {
    return {};
  }
  const long double magnitude = std::fabs(number);
  if (!(magnitude < kLargest)) return {};
  if (number != 0 && magnitude < static_cast<long double>(DBL_MIN)) return {};
  if (negative && number == 0) return {};  // a spreadsheet shows no sign on zero
  value = static_cast<double>(number);

  std::string format = "0";
  if (fracDigits > 0) format += "." + std::string(fracDigits, '0');
  if (scientific) format += std::string(exponentSign == '+' ? "E+" : "E-") + std::string(exponentDigits, '0');
  return format;
}

// A workbook stores "_x" followed by four hex digits and "_" as the escape of one character (the
// library writes control characters so), so a text holding that pattern gets its "_" escaped as
// "_x005F_" and reads back as it was.
std::string EscapeForWorkbook(std::string_view text) {
  if (text.find("_x") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + 12);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_' && i + 7 <= text.size() && text[i + 1] == 'x' && text[i + 6] == '_' && IsHex(text[i + 2]) &&
        IsHex(text[i + 3]) && IsHex(text[i + 4]) && IsHex(text[i + 5]))
      out += "_x005F";
    out += text[i];
  }
  return out;
}

// Code points of a valid UTF-8 text, and how many of them take two UTF-16 units.
std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;  // the start of a code point
    if (byte >= 0xF0) ++units;           // beyond U+FFFF: a surrogate pair
  }
  return units;
}

// How wide a text shows, in characters of the sheet's font: East Asian wide characters count twice.
double DisplayWidth(std::string_view text) {
  double width = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    char32_t code = byte;
    std::size_t length = 1;
    if (byte >= 0xF0) {
      code = byte & 0x07u, length = 4;
    } else if (byte >= 0xE0) {
      code = byte & 0x0Fu, length = 3;
    } else if (byte >= 0xC0) {
      code = byte & 0x1Fu, length = 2;
    }
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    i += length;
    const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                      (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                      (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                      (code >= 0xFFE0 && code <= 0xFFE6) || code >= 0x20000;
    width += wide ? 2 : 1;
  }
  return width;
}

// The library writes numbers with the C library's printf, whose decimal point follows the locale
// of the calling thread (the program takes the user's regional settings, which may give a comma).
// While a call into the library runs, the thread uses the C locale.
class CLocale {
 public:
  explicit CLocale(locale_t c) : previous_(c ? uselocale(c) : nullptr) {}
  ~CLocale() {
    if (previous_) uselocale(previous_);
  }
  CLocale(const CLocale&) = delete;
  CLocale& operator=(const CLocale&) = delete;

 private:
  locale_t previous_;
};

std::string Text(const QString& text) { return text.toStdString(); }

}  // namespace

std::string NumberFormat(std::string_view text) {
  double value = 0;
  return NumberCell(text, value);
}

struct SheetWriter::State {
  std::vector<Column> columns;
  std::vector<double> widths;
  QSaveFile target;
  QTemporaryFile workbookFile;
  QByteArray temporaryFolder;
  locale_t cLocale = nullptr;
  lxw_workbook* workbook = nullptr;
  lxw_worksheet* worksheet = nullptr;
  std::map<std::string, lxw_format*> formats;
  std::size_t rows = 0;
  bool failed = false;

  explicit State(const QString& path) : target(path) {}
  ~State() {
    if (workbook) {
      // A workbook never closed: the library's free leaves the worksheet's row file open.
      CLocale c(cLocale);
      if (worksheet && worksheet->optimize_tmpfile) {
        std::fclose(worksheet->optimize_tmpfile);
        worksheet->optimize_tmpfile = nullptr;
      }
      lxw_workbook_free(workbook);
    }
    if (cLocale) freelocale(cLocale);
  }

  [[noreturn]] void fail(const std::string& message) {
    failed = true;
    throw WriteError(message);
  }

  lxw_format* format(const std::string& numberFormat) {
    auto found = formats.find(numberFormat);
    if (found != formats.end()) return found->second;
    lxw_format* made = workbook_add_format(workbook);
    if (!made) fail("the workbook could not take another number format");
    format_set_num_format(made, numberFormat.c_str());
    return formats.emplace(numberFormat, made).first->second;
  }

  // Writes one cell of the row now being written (the header is row 0).
  void write(std::size_t column, std::string_view text, bool header) {
    if (text.empty()) return;
    const auto where = [&]() {
      return (header ? std::string("the header") : "row " + std::to_string(rows + 1)) + ", column " +
             std::to_string(column + 1) + " (" + columns[column].name + ")";
    };
    const auto row = static_cast<lxw_row_t>(header ? 0 : rows + 1);
    const auto col = static_cast<lxw_col_t>(column);
    if (!header && columns[column].kind == ColumnKind::Number) {
      double value = 0;
      const std::string numberFormat = NumberCell(text, value);
      if (!numberFormat.empty()) {
        const lxw_error error = worksheet_write_number(worksheet, row, col, value, format(numberFormat));
        if (error != LXW_NO_ERROR) fail(where() + ": " + lxw_strerror(error));
        widths[column] = std::max(widths[column], static_cast<double>(text.size()) + kMargin);
        return;
      }
    }
    if (!csv::IsValidUtf8(text)) fail(where() + ": the text is not UTF-8");
    if (text.find('\0') != std::string_view::npos) fail(where() + ": the text holds a NUL character, which a workbook cannot hold");
    if (text.find("\xEF\xBF\xBE") != std::string_view::npos || text.find("\xEF\xBF\xBF") != std::string_view::npos)
      fail(where() + ": the text holds U+FFFE or U+FFFF, which a workbook cannot hold");
    if (text.size() > kMaxTextLength && Utf16Length(text) > kMaxTextLength)
      fail(where() + ": a cell holds at most " + std::to_string(kMaxTextLength) + " characters");
    const std::string escaped = EscapeForWorkbook(text);
    const lxw_error error = worksheet_write_string(worksheet, row, col, escaped.c_str(), nullptr);
    if (error != LXW_NO_ERROR) fail(where() + ": " + lxw_strerror(error));
    widths[column] = std::max(widths[column], std::min(DisplayWidth(text), kMaxTextWidth) + kMargin);
  }
};

SheetWriter::SheetWriter(const QString& path, std::vector<Column> columns, const QString& sheetName)
    : state_(std::make_unique<State>(path)) {
  State& s = *state_;
  if (columns.empty() || columns.size() > kMaxColumns)
    throw std::invalid_argument("a worksheet has from 1 to 16,384 columns");
  s.columns = std::move(columns);
  s.widths.assign(s.columns.size(), kDefaultWidth);

  // The file's place is taken at once, so that a file that cannot be written is known before any row.
  if (!s.target.open(QIODevice::WriteOnly)) throw WriteError(Text(s.target.errorString()));
  s.workbookFile.setFileTemplate(QDir(QDir::tempPath()).filePath(QStringLiteral("vestrel-XXXXXX.xlsx")));
  if (!s.workbookFile.open()) throw WriteError("no temporary file: " + Text(s.workbookFile.errorString()));
  s.workbookFile.close();  // the library writes it by its name; it is removed with the writer
  s.temporaryFolder = QFile::encodeName(QDir::tempPath());

  s.cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (!s.cLocale) throw WriteError("the C locale is not available");
  CLocale c(s.cLocale);
  // Constant memory: each row goes to a temporary file as the next one starts, so a batch of any
  // length takes little memory (texts are then stored in their cells, not in a shared table).
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = s.temporaryFolder.data();
  const QByteArray fileName = QFile::encodeName(s.workbookFile.fileName());
  s.workbook = workbook_new_opt(fileName.constData(), &options);
  if (!s.workbook) throw WriteError("the workbook could not be made");
  const std::string name = Text(sheetName);
  if (!name.empty()) {
    const lxw_error error = workbook_validate_sheet_name(s.workbook, name.c_str());
    if (error != LXW_NO_ERROR) throw std::invalid_argument("sheet name '" + name + "': " + lxw_strerror(error));
  }
  s.worksheet = workbook_add_worksheet(s.workbook, name.empty() ? nullptr : name.c_str());
  if (!s.worksheet) throw WriteError("the worksheet could not be made (no temporary file?)");
  worksheet_freeze_panes(s.worksheet, 1, 0);
  for (std::size_t column = 0; column < s.columns.size(); ++column) s.write(column, s.columns[column].name, true);
}

SheetWriter::~SheetWriter() = default;

void SheetWriter::addRow(const std::vector<std::string_view>& cells) {
  State& s = *state_;
  if (s.failed || !s.workbook) throw WriteError("the workbook failed or was written already");
  if (s.rows >= kMaxRows)
    s.fail("a worksheet holds at most " + std::to_string(kMaxRows) + " rows below its header");
  if (cells.size() > s.columns.size())
    s.fail("row " + std::to_string(s.rows + 1) + " has " + std::to_string(cells.size()) + " cells, the sheet " +
           std::to_string(s.columns.size()) + " columns");
  CLocale c(s.cLocale);
  for (std::size_t column = 0; column < cells.size(); ++column) s.write(column, cells[column], false);
  ++s.rows;
}

void SheetWriter::addRow(const std::vector<std::string>& cells) {
  addRow(std::vector<std::string_view>(cells.begin(), cells.end()));
}

std::size_t SheetWriter::rows() const { return state_->rows; }

void SheetWriter::commit() {
  State& s = *state_;
  if (s.failed || !s.workbook) throw WriteError("the workbook failed or was written already");
  s.failed = true;  // whatever happens below, this writer is done
  {
    CLocale c(s.cLocale);
    for (std::size_t column = 0; column < s.columns.size(); ++column) {
      const auto col = static_cast<lxw_col_t>(column);
      worksheet_set_column(s.worksheet, col, col, s.widths[column], nullptr);
    }
    lxw_workbook* workbook = s.workbook;
    s.workbook = nullptr;  // closing frees it, whether or not the file was written
    const lxw_error error = workbook_close(workbook);
    if (error != LXW_NO_ERROR) throw WriteError(lxw_strerror(error));
  }

  QFile written(s.workbookFile.fileName());
  if (!written.open(QIODevice::ReadOnly)) throw WriteError("the workbook just written cannot be read: " + Text(written.errorString()));
  QByteArray block;
  for (;;) {
    block = written.read(kCopyBlock);
    if (block.isEmpty()) break;
    if (s.target.write(block) != block.size()) throw WriteError(Text(s.target.errorString()));
  }
  if (written.error() != QFileDevice::NoError)
    throw WriteError("the workbook just written cannot be read: " + Text(written.errorString()));
  if (!s.target.commit()) throw WriteError(Text(s.target.errorString()));
}

}  // namespace xlsx
