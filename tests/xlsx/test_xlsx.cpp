// The one-sheet workbook writer on real files, read back with openpyxl: number cells hold the
// text's number and show every digit of it, everything else stays text exactly, nothing becomes a
// formula, the header stays in view, and a failed write leaves the old file as it was.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/xlsx/ReadSheet.h"
#include "xlsx/SheetWriter.h"

namespace {

using xlsx::Column;
using xlsx::ColumnKind;
using xlsxtest::ExpectCell;

struct Case {
  const char* serial;  // a text column
  const char* value;   // a number column
  bool number;         // whether value is a number cell
};

// Serials that a spreadsheet would turn into numbers, dates or formulas, beside the number texts
// the engine writes and texts of a number column that no number cell can show as they are.
const Case kCases[] = {
    {"00123", "1.8079", true},
    {"1E3", "-9.59336423649822E-7", true},
    {"2024-01-05", "0.0540", true},
    {"=1+1", "-0.0154", true},
    {"-0.0154", "120", true},
    {"@SUM(A1)", "0", true},
    {"+5", "1E15", true},
    {"_x0041_", "1.5E+05", true},
    {"a_x0041__x0042_b", "9.99999999999999E307", true},
    {"a\r\nb\tc", "2.2250738585073E-308", true},
    {" 两端有空格 ", "123456789012345", true},
    {"TRUE", "", false},
    {"1,5", "+5", false},
    {"0x1F", " 5", false},
    {"'quoted", ".5", false},
    {"#N/A", "5.", false},
    {"1/2", "1e3", false},
    {"12:30", "00123", false},
    {"50%", "12.5E3", false},
    {"¥100", "NAN", false},
    {"1.0", "INF", false},
    {"∞", "-0", false},
    {"x", "-0.000", false},
    {"x", "1234567890123456", false},
    {"x", "0.1234567890123456", false},
    {"x", "1E308", false},
    {"x", "1E-310", false},
    {"x", "1E-0", false},
    {"x", "2024-01-05", false},
    {"x", "=1+1", false},
    {"x", "1.8079 ", false},
    {"x", "合格", false},
};

const std::vector<Column> kColumns = {
    {"serial", ColumnKind::Text}, {"α", ColumnKind::Number}, {"备注 note", ColumnKind::Text}};

// The files this process holds open.
qsizetype OpenFiles() {
  return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
}

std::string Bytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "(cannot read " + path.toStdString() + ")";
  return file.readAll().toStdString();
}

// Writes the cases, one a row, with the row's number in the third column.
void WriteCases(const QString& path) {
  xlsx::SheetWriter writer(path, kColumns, QStringLiteral("检定结果"));
  for (std::size_t i = 0; i < std::size(kCases); ++i)
    writer.addRow(std::vector<std::string>{kCases[i].serial, kCases[i].value, "row " + std::to_string(i + 1)});
  EXPECT_EQ(writer.rows(), std::size(kCases));
  writer.commit();
}

void ExpectCases(const QString& path) {
  const xlsxtest::Sheet sheet = xlsxtest::ReadSheet(path);
  EXPECT_EQ(sheet.names, (std::vector<std::string>{"检定结果"}));
  EXPECT_EQ(sheet.freeze, "A2") << "the header row is not frozen";
  ASSERT_EQ(sheet.rows.size(), 1 + std::size(kCases));
  for (std::size_t c = 0; c < kColumns.size(); ++c)
    ExpectCell(sheet.rows[0][c], kColumns[c].name, false, "header " + std::to_string(c));
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const auto& row = sheet.rows[i + 1];
    ASSERT_EQ(row.size(), kColumns.size());
    const std::string where = "row " + std::to_string(i + 1);
    ExpectCell(row[0], kCases[i].serial, false, where + " serial");
    ExpectCell(row[1], kCases[i].value, kCases[i].number, where + " value");
    ExpectCell(row[2], "row " + std::to_string(i + 1), false, where + " note");
  }
  // A number wider than its column shows as "###": the column fits the widest one.
  std::size_t widest = 0;
  for (const Case& c : kCases)
    if (c.number) widest = std::max(widest, std::string(c.value).size());
  ASSERT_EQ(sheet.widths.size(), kColumns.size());
  ASSERT_TRUE(sheet.widths[1].has_value());
  EXPECT_GE(*sheet.widths[1], static_cast<double>(widest));
}

TEST(SheetWriter, NumbersShowEveryDigitAndEveryOtherTextStaysText) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("结果.xlsx"));
  ASSERT_NO_THROW(WriteCases(path));
  ExpectCases(path);
  for (const Case& c : kCases)
    EXPECT_EQ(!xlsx::NumberFormat(c.value).empty(), c.number) << "'" << c.value << "'";
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("结果.xlsx")});
}

// Regional settings whose decimal symbol is a comma, as the window takes them: the C library then
// writes numbers with a comma, which a workbook must never hold. The locale is compiled into a
// folder of the test's own (localedef, from Debian's locales data).
TEST(SheetWriter, ACommaLocaleLeavesTheNumbersIntact) {
  QTemporaryDir dir;
  const QString locales = dir.filePath(QStringLiteral("locales"));
  QDir().mkpath(locales);
  QProcess localedef;
  localedef.start(QStringLiteral("localedef"),
                  {QStringLiteral("-c"), QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                   QStringLiteral("UTF-8"), locales + QStringLiteral("/de_DE.UTF-8")});
  if (!localedef.waitForFinished(60000) || !QFile::exists(locales + QStringLiteral("/de_DE.UTF-8")))
    GTEST_SKIP() << "localedef could not compile de_DE.UTF-8 (package locales): "
                 << localedef.readAllStandardError().toStdString();
  const QByteArray oldPath = qgetenv("LOCPATH");
  qputenv("LOCPATH", QFile::encodeName(locales));
  const bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr && std::string(std::localeconv()->decimal_point) == ",";
  const QString path = dir.filePath(QStringLiteral("komma.xlsx"));
  if (comma) {
    EXPECT_NO_THROW(WriteCases(path));
  }
  std::setlocale(LC_ALL, "C");
  if (oldPath.isNull()) {
    qunsetenv("LOCPATH");
  } else {
    qputenv("LOCPATH", oldPath);
  }
  if (!comma) GTEST_SKIP() << "the compiled de_DE.UTF-8 locale gives no comma";
  ExpectCases(path);
}

TEST(SheetWriter, AFailedWriteLeavesTheOldFileAsItWas) {
  QTemporaryDir dir;
  const qsizetype openFiles = OpenFiles();
  const QString path = dir.filePath(QStringLiteral("old.xlsx"));
  {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the old file");
  }
  const std::vector<Column> columns = {{"a", ColumnKind::Text}, {"b", ColumnKind::Number}};
  struct Fault {
    const char* what;
    std::vector<std::string> row;
  };
  const Fault faults[] = {
      {"not UTF-8", {"ab\xC3", ""}},
      {"not UTF-8 in a number column", {"", "1\xFF"}},
      {"a NUL character", {std::string("a\0b", 3), ""}},
      {"U+FFFF", {"a\xEF\xBF\xBF", ""}},
      {"too long", {std::string(xlsx::kMaxTextLength + 1, 'x'), ""}},
      {"more cells than columns", {"a", "1", "extra"}},
  };
  for (const Fault& fault : faults) {
    xlsx::SheetWriter writer(path, columns);
    writer.addRow(std::vector<std::string>{"first", "1.5"});
    EXPECT_THROW(writer.addRow(fault.row), xlsx::WriteError) << fault.what;
    EXPECT_THROW(writer.commit(), xlsx::WriteError) << fault.what << ": committed after a failed row";
  }
  {
    // The longest text a cell holds is written: "中" is one character of three bytes.
    xlsx::SheetWriter writer(path, columns);
    std::string longest;
    for (std::size_t i = 0; i < xlsx::kMaxTextLength; ++i) longest += "中";
    EXPECT_NO_THROW(writer.addRow(std::vector<std::string>{longest, ""}));
  }
  {
    // A writer that is never committed writes nothing.
    xlsx::SheetWriter writer(path, columns);
    writer.addRow(std::vector<std::string>{"unfinished", "2"});
  }
  EXPECT_EQ(Bytes(path), "the old file");

  // A folder that is not there, and a folder in the file's place.
  EXPECT_THROW(xlsx::SheetWriter(dir.filePath(QStringLiteral("no such folder/x.xlsx")), columns), xlsx::WriteError);
  const QString folderInPlace = dir.filePath(QStringLiteral("taken.xlsx"));
  ASSERT_TRUE(QDir().mkdir(folderInPlace));
  EXPECT_THROW(
      {
        xlsx::SheetWriter writer(folderInPlace, columns);
        writer.addRow(std::vector<std::string>{"x", "1"});
        writer.commit();
      },
      xlsx::WriteError);
  EXPECT_TRUE(QFileInfo(folderInPlace).isDir());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.xlsx")});

  // The sheet's last row, and one more.
  {
    xlsx::SheetWriter writer(path, columns);
    const std::vector<std::string_view> empty;
    for (std::size_t i = 0; i < xlsx::kMaxRows; ++i) writer.addRow(empty);
    EXPECT_THROW(writer.addRow(empty), xlsx::WriteError);
  }
  EXPECT_EQ(Bytes(path), "the old file");

  // Then a good write takes the old file's place whole.
  {
    xlsx::SheetWriter writer(path, columns);
    writer.addRow(std::vector<std::string>{"new", "2.50"});
    writer.commit();
  }
  EXPECT_EQ(OpenFiles(), openFiles) << "a writer left a file open";
  const xlsxtest::Sheet sheet = xlsxtest::ReadSheet(path);
  ASSERT_EQ(sheet.rows.size(), 2u);
  ExpectCell(sheet.rows[1][0], "new", false, "a");
  ExpectCell(sheet.rows[1][1], "2.50", true, "b");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
