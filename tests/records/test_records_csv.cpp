// The CSV export of the records list on a real SQLite file, read back with the project's RFC 4180
// reader: the same cells as stored (commas, quotes, line ends, Chinese text), the local time, the
// void marks, only the filtered records in the list's order, and texts a spreadsheet would run as
// formulas written so that it shows them instead. The Excel export of the same list, read back with
// openpyxl: the same cells, texts exactly as stored, the record number and the conditions as
// numbers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <string>
#include <vector>

#include "csv/CsvReader.h"
#include "db/Records.h"
#include "records/RecordsCsv.h"
#include "records/RecordsPage.h"
#include "tests/records/RecordsTestSupport.h"
#include "tests/xlsx/ReadSheet.h"

namespace {

using recordstest::Record;
using recordstest::Utc;

std::string Bytes(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll().toStdString();
}

std::vector<std::string> Utf8(const QStringList& texts) {
  std::vector<std::string> out;
  for (const QString& text : texts) out.push_back(text.toStdString());
  return out;
}

// The first n cells of a row: the columns a test looks at.
csv::Record First(const csv::Record& row, std::size_t n) {
  return csv::Record(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(std::min(n, row.size())));
}

// The files of a folder besides the database and its journal.
QStringList OtherFiles(const QString& folder) {
  QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  files.removeIf([](const QString& name) { return name.startsWith(QStringLiteral("records.sqlite")); });
  return files;
}

class RecordsCsvTest : public ::testing::Test {
 protected:
  qint64 Save(const QString& serial, const char* utc, const QString& note) {
    record::VerificationRecord r = Record(serial, Utc(utc));
    r.note = note;
    return db::SaveRecord(store_.db(), r);
  }
  recordstest::TempDatabase store_;
};

TEST_F(RecordsCsvTest, ThePageExportsTheFilteredListAndItReadsBackCellForCell) {
  struct Note {
    const char* stored;
    const char* written;  // as a spreadsheet must see it
  };
  const Note notes[] = {
      {"a, \"quoted\" b\r\nsecond line\nthird", "a, \"quoted\" b\r\nsecond line\nthird"},
      {"=1+1", "'=1+1"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"-abc", "'-abc"},
      {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
      {"-0.0154", "-0.0154"},
      {"+5", "+5"},
      {" 两端有空格 ", " 两端有空格 "},
      {"", ""},
  };
  constexpr int kNotes = int(sizeof notes / sizeof notes[0]);
  // Saved a day apart, at 20:30 UTC: 04:30 the next day here.
  std::vector<qint64> ids;
  for (int i = 0; i < kNotes; ++i) {
    const std::string when = "2024-03-" + std::to_string(10 + i) + "T20:30:00Z";
    ids.push_back(Save(QStringLiteral("CSV-%1").arg(i), when.c_str(), QString::fromUtf8(notes[i].stored)));
  }
  Save(QStringLiteral("OTHER"), "2024-03-30T00:00:00Z", QStringLiteral("not in the filter"));
  // A serial that looks like a formula is guarded too; this one is voided.
  record::VerificationRecord formula =
      Record(QStringLiteral("=CSV-HYPERLINK(\"x\")"), Utc("2024-04-01T01:02:03Z"));
  formula.overallVerdict = QStringLiteral("不合格");
  formula.note = QStringLiteral("line one\nline two");
  const qint64 formulaId = db::SaveRecord(store_.db(), formula);
  db::VoidRecord(store_.db(), formulaId, QStringLiteral("编号录错, 应为 \"CSV-9\""), QStringLiteral("李四"));

  records::RecordsPage page;
  QStringList errors;
  page.setErrorBox([&errors](const QString& message) { errors << message; });
  page.setDatabase(&store_.db());
  page.findChild<QLineEdit*>(QStringLiteral("RecordSerialFilter"))->setText(QStringLiteral("csv"));
  page.refresh();
  const QString path = store_.folder() + QStringLiteral("/导出.csv");
  page.setExportFileChooser([&path] { return path; });
  page.exportRecords();
  const QString status = page.findChild<QLabel*>(QStringLiteral("RecordStatusLabel"))->text();
  page.setDatabase(nullptr);
  ASSERT_TRUE(errors.isEmpty()) << errors.join(QStringLiteral(" | ")).toStdString();

  const std::string bytes = Bytes(path);
  ASSERT_EQ(bytes.compare(0, 3, "\xEF\xBB\xBF"), 0) << "no UTF-8 byte-order mark";
  const std::vector<csv::Record> rows = csv::ReadAll(bytes);
  ASSERT_EQ(rows.size(), std::size_t(1 + 1 + kNotes));
  EXPECT_EQ(rows[0], Utf8(records::RecordsCsvHeader()));
  // The list's 17 columns first, then what a complete original record adds (18), the run (37) and
  // the budget's U at the three points and for α (4).
  EXPECT_EQ(rows[0].size(), std::size_t(17 + 18 + 37 + 4));

  // Newest first: the voided one, then the notes from the last to the first.
  const csv::Record expectedVoided = {std::to_string(formulaId),
                                      "2024-04-01 09:02:03",
                                      "'=CSV-HYPERLINK(\"x\")",
                                      "某仪表厂",
                                      "WZP-230",
                                      "Pt100",
                                      "A",
                                      "7056",
                                      "ZJ2024-0173",
                                      "不合格",
                                      "王工",
                                      "20.5",
                                      "55",
                                      "作废",
                                      "编号录错, 应为 \"CSV-9\"",
                                      "李四",
                                      "line one\nline two"};
  EXPECT_EQ(First(rows[1], expectedVoided.size()), expectedVoided);
  for (int i = 0; i < kNotes; ++i) {
    const csv::Record& row = rows[std::size_t(1 + kNotes - i)];
    const std::string localDay = "2024-03-" + std::to_string(11 + i) + " 04:30:00";
    const csv::Record expected = {std::to_string(ids[std::size_t(i)]),
                                  localDay,
                                  "CSV-" + std::to_string(i),
                                  "某仪表厂",
                                  "WZP-230",
                                  "Pt100",
                                  "A",
                                  "7056",
                                  "ZJ2024-0173",
                                  "合格",
                                  "王工",
                                  "20.5",
                                  "55",
                                  "",
                                  "",
                                  "",
                                  notes[i].written};
    EXPECT_EQ(First(row, expected.size()), expected) << "note " << i;
  }

  // The status line says how many went where; nothing but the file is left beside the database.
  EXPECT_TRUE(status.contains(QString::number(kNotes + 1)) && status.contains(QStringLiteral("导出.csv")))
      << status.toStdString();
  EXPECT_EQ(OtherFiles(store_.folder()), (QStringList{"导出.csv"}));
}

TEST_F(RecordsCsvTest, ThePageExportsAWorkbookWithTheSameCellsAndNumbersWhereTheTextsAreNumbers) {
  struct Case {
    const char* serial;
    const char* ambient;
    bool ambientNumber;
    const char* humidity;
    bool humidityNumber;
    const char* note;
  };
  // Serials a spreadsheet would take for numbers, dates or formulas; conditions typed as numbers
  // and not.
  const Case cases[] = {
      {"00123", "20.5", true, "55", true, "=1+1"},
      {"2024-01-05", "20.50", true, "约55", false, "a, \"b\"\r\nc _x0041_"},
      {"1E3", "", false, "", false, "-0.0154"},
      {"=HYPERLINK(\"x\")", "-3", true, "55.0", true, "@SUM(A1)"},
  };
  constexpr std::size_t kCases = std::size(cases);
  std::vector<record::VerificationRecord> saved;
  for (std::size_t i = 0; i < kCases; ++i) {
    const std::string when = "2024-05-0" + std::to_string(1 + i) + "T01:02:03Z";
    record::VerificationRecord r = Record(QString::fromUtf8(cases[i].serial), Utc(when.c_str()));
    r.ambient = QString::fromUtf8(cases[i].ambient);
    r.humidity = QString::fromUtf8(cases[i].humidity);
    r.note = QString::fromUtf8(cases[i].note);
    r.id = db::SaveRecord(store_.db(), r);
    saved.push_back(r);
  }
  db::VoidRecord(store_.db(), saved[2].id, QStringLiteral("=编号录错"), QStringLiteral("李四"));

  records::RecordsPage page;
  QStringList errors;
  page.setErrorBox([&errors](const QString& message) { errors << message; });
  page.setDatabase(&store_.db());
  page.refresh();
  const QString path = store_.folder() + QStringLiteral("/导出.XLSX");
  page.setExportFileChooser([&path] { return path; });
  page.exportRecords();
  const QString status = page.findChild<QLabel*>(QStringLiteral("RecordStatusLabel"))->text();
  page.setDatabase(nullptr);
  ASSERT_TRUE(errors.isEmpty()) << errors.join(QStringLiteral(" | ")).toStdString();
  EXPECT_TRUE(status.contains(QString::number(kCases)) && status.contains(QStringLiteral("导出.XLSX")))
      << status.toStdString();
  EXPECT_EQ(OtherFiles(store_.folder()), (QStringList{"导出.XLSX"}));

  const xlsxtest::Sheet sheet = xlsxtest::ReadSheet(path);
  EXPECT_EQ(sheet.names, (std::vector<std::string>{"检定记录"}));
  EXPECT_EQ(sheet.freeze, "A2") << "the header row is not frozen";
  ASSERT_EQ(sheet.rows.size(), 1 + kCases);
  const std::vector<std::string> header = Utf8(records::RecordsCsvHeader());
  ASSERT_EQ(sheet.rows[0].size(), header.size());
  for (std::size_t c = 0; c < header.size(); ++c) xlsxtest::ExpectCell(sheet.rows[0][c], header[c], false, "header");
  // Newest first.
  for (std::size_t i = 0; i < kCases; ++i) {
    const std::size_t k = kCases - 1 - i;
    const record::VerificationRecord& r = saved[k];
    const auto& row = sheet.rows[1 + i];
    ASSERT_EQ(row.size(), header.size());
    const bool voided = k == 2;
    const std::pair<std::string, bool> expected[] = {
        {std::to_string(r.id), true},
        {r.savedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString(), false},
        {r.serial.toStdString(), false},
        {"某仪表厂", false},
        {"WZP-230", false},
        {"Pt100", false},
        {"A", false},
        {"7056", false},
        {"ZJ2024-0173", false},
        {"合格", false},
        {"王工", false},
        {cases[k].ambient, cases[k].ambientNumber},
        {cases[k].humidity, cases[k].humidityNumber},
        {voided ? "作废" : "", false},
        {voided ? "=编号录错" : "", false},
        {voided ? "李四" : "", false},
        {r.note.toStdString(), false},
    };
    for (std::size_t c = 0; c < std::size(expected); ++c)
      xlsxtest::ExpectCell(row[c], expected[c].first, expected[c].second, r.serial.toStdString() + " " + header[c]);
  }
}

// The page's own file dialog (Qt's, on the offscreen platform), driven as an operator does: the
// name typed, then the Excel filter chosen in the filter box.
TEST_F(RecordsCsvTest, TheDialogsFilterPicksTheFormat) {
  Save(QStringLiteral("ONE"), "2024-01-01T00:00:00Z", QStringLiteral("=1+1"));
  records::RecordsPage page;
  QStringList errors;
  page.setErrorBox([&errors](const QString& message) { errors << message; });
  page.setDatabase(&store_.db());
  page.refresh();
  struct Case {
    QString typed;
    QString written;
  };
  const Case cases[] = {
      {store_.folder() + QStringLiteral("/导出.csv"), QStringLiteral("导出.xlsx")},  // the suffix follows the filter
      {store_.folder() + QStringLiteral("/无后缀"), QStringLiteral("无后缀.xlsx")},   // a name without one gets it
  };
  for (const Case& c : cases) {
    bool driven = false;
    QTimer::singleShot(0, &page, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      auto* filters = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      if (name && filters && filters->count() == 2) {
        name->setText(c.typed);
        QTest::keyClick(filters, Qt::Key_Down);  // from CSV to Excel
        driven = filters->currentIndex() == 1;
      }
      if (driven) {
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as the save button does
      } else {
        dialog->reject();
      }
    });
    page.exportRecords();
    ASSERT_TRUE(driven) << "the dialog has no name box or no CSV and Excel filters";
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QStringLiteral(" | ")).toStdString();
    const QString path = store_.folder() + QLatin1Char('/') + c.written;
    ASSERT_TRUE(QFile::exists(path)) << "written: " << OtherFiles(store_.folder()).join(' ').toStdString();
    const xlsxtest::Sheet sheet = xlsxtest::ReadSheet(path);
    ASSERT_EQ(sheet.rows.size(), 2u);
    xlsxtest::ExpectCell(sheet.rows[1][2], "ONE", false, "serial");
    xlsxtest::ExpectCell(sheet.rows[1][16], "=1+1", false, "note");
  }
  page.setDatabase(nullptr);
  EXPECT_EQ(OtherFiles(store_.folder()), (QStringList{"导出.xlsx", "无后缀.xlsx"}));
}

// A long export shows its progress, a page of records at a time, and can be stopped: Cancel leaves
// the earlier file as it was and nothing beside it, and says so; let run, it writes every record
// and the progress ends at their number.
TEST_F(RecordsCsvTest, TheExportShowsItsProgressAndCancelLeavesTheFileAsItWas) {
  QList<record::VerificationRecord> many;
  const QDateTime start = Utc("2024-01-01T00:00:00Z");
  constexpr int kCount = 1234;
  for (int i = 0; i < kCount; ++i) many << Record(QStringLiteral("LONG-%1").arg(i), start.addSecs(60 * i));
  db::SaveRecords(store_.db(), many);
  const QString path = store_.folder() + QStringLiteral("/long.csv");
  const QByteArray earlier("an earlier export\n");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(earlier);
  }

  records::RecordsPage page;
  QStringList errors;
  page.setErrorBox([&errors](const QString& message) { errors << message; });
  page.setDatabase(&store_.db());
  page.setExportFileChooser([&path] { return path; });
  auto* status = page.findChild<QLabel*>(QStringLiteral("RecordStatusLabel"));

  // Watches the progress dialog while the export runs (its updates let the event loop run);
  // cancels once it has shown some records written, when asked to.
  struct Watch {
    bool cancel = false;
    int maximum = -1;
    QList<int> values;
  } watch;
  QTimer timer;
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* progress = page.findChild<QProgressDialog*>(QStringLiteral("RecordExportProgress"));
    if (!progress || !progress->isVisible()) return;
    watch.maximum = progress->maximum();
    if (watch.values.isEmpty() || watch.values.back() != progress->value()) watch.values << progress->value();
    if (watch.cancel && progress->value() > 0 && !progress->wasCanceled()) {
      auto* button = progress->findChild<QPushButton*>();
      ASSERT_NE(button, nullptr);
      button->click();
    }
  });
  timer.start();

  watch.cancel = true;
  page.exportRecords();
  ASSERT_TRUE(errors.isEmpty()) << errors.join(QStringLiteral(" | ")).toStdString();
  ASSERT_FALSE(watch.values.isEmpty()) << "no progress shown";
  EXPECT_GT(watch.values.back(), 0);
  EXPECT_LT(watch.values.back(), kCount);
  EXPECT_EQ(QByteArray::fromStdString(Bytes(path)), earlier);
  EXPECT_EQ(OtherFiles(store_.folder()), (QStringList{"long.csv"}));
  EXPECT_TRUE(status->text().contains(QStringLiteral("取消"))) << status->text().toStdString();

  watch = Watch{};
  page.exportRecords();
  timer.stop();
  ASSERT_TRUE(errors.isEmpty()) << errors.join(QStringLiteral(" | ")).toStdString();
  const std::vector<csv::Record> rows = csv::ReadAll(Bytes(path));
  ASSERT_EQ(rows.size(), std::size_t(1 + kCount));
  EXPECT_EQ(rows[1][2], "LONG-" + std::to_string(kCount - 1));  // newest first
  EXPECT_EQ(rows[kCount][2], "LONG-0");
  EXPECT_EQ(watch.maximum, kCount);
  ASSERT_GE(watch.values.size(), 2) << "the progress moved page by page";
  EXPECT_EQ(watch.values.back(), kCount);
  EXPECT_TRUE(std::is_sorted(watch.values.begin(), watch.values.end()));
  EXPECT_TRUE(status->text().contains(QString::number(kCount))) << status->text().toStdString();
  EXPECT_EQ(page.findChild<QProgressDialog*>(QStringLiteral("RecordExportProgress")), nullptr) << "the dialog is gone";
  page.setDatabase(nullptr);
}

TEST_F(RecordsCsvTest, AFileThatCannotBeWrittenRaisesAndLeavesNothing) {
  Save(QStringLiteral("ONE"), "2024-01-01T00:00:00Z", QString());
  const QString missingFolder = store_.folder() + QStringLiteral("/no such folder/records.csv");
  EXPECT_THROW(records::ExportRecordsCsv(store_.db(), {}, missingFolder), records::ExportError);
  EXPECT_FALSE(QFile::exists(missingFolder));
  const QString missingWorkbook = store_.folder() + QStringLiteral("/no such folder/records.xlsx");
  EXPECT_THROW(records::ExportRecords(store_.db(), {}, missingWorkbook), records::ExportError);
  EXPECT_FALSE(QFile::exists(missingWorkbook));

  // A folder in the file's place is left as it is.
  const QString folderInPlace = store_.folder() + QStringLiteral("/taken.csv");
  ASSERT_TRUE(QDir().mkdir(folderInPlace));
  EXPECT_THROW(records::ExportRecordsCsv(store_.db(), {}, folderInPlace), records::ExportError);
  EXPECT_TRUE(QFileInfo(folderInPlace).isDir());
  const QString workbookFolderInPlace = store_.folder() + QStringLiteral("/taken.xlsx");
  ASSERT_TRUE(QDir().mkdir(workbookFolderInPlace));
  EXPECT_THROW(records::ExportRecordsXlsx(store_.db(), {}, workbookFolderInPlace), records::ExportError);
  EXPECT_TRUE(QFileInfo(workbookFolderInPlace).isDir());
  EXPECT_EQ(OtherFiles(store_.folder()), QStringList());
}

TEST_F(RecordsCsvTest, AnEarlierExportIsReplacedWhole) {
  Save(QStringLiteral("ONE"), "2024-01-01T00:00:00Z", QString());
  const QString path = store_.folder() + QStringLiteral("/records.csv");
  {
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write(QByteArray(100000, 'x'));
  }
  EXPECT_EQ(records::ExportRecordsCsv(store_.db(), {}, path), 1);
  const std::vector<csv::Record> rows = csv::ReadAll(Bytes(path));
  ASSERT_EQ(rows.size(), std::size_t(2));
  EXPECT_EQ(rows[1][2], "ONE");
}

// The export carries the run as the window showed it (readings, results, verdicts) and what a
// complete original record adds; the standard's certificate number is named as the standard's, so
// that nobody takes it for the number of a verification certificate.
TEST_F(RecordsCsvTest, TheRunAndTheDetailsAreExportedUnderTheirOwnNames) {
  record::VerificationRecord r = Record(QStringLiteral("PT-9"), Utc("2026-03-02T01:00:00Z"));
  const std::pair<const char*, const char*> fields[] = {
      {"Edit1", "25.9470"},  {"Edit2", "100.0011"},        {"Edit3", "36.1368"},    {"Edit4", "138.5010"},
      {"Edit5", "37.65855"}, {"Edit6", "146.2800"},        {"Edit35", "120"},       {"Edit108", "4"},
      {"Edit7", "绕线元件-100～450,膜式元件-30～300"},   {"Edit8", "-4.7999"},    {"Edit13", "148.0894"},
      {"Edit25", "5.3623"},  {"Edit28", "0.3911"},         {"Edit31", "不合格"},    {"Edit34", "合格"},
      {"Edit19", "-9.59336424959823E-7"}};
  r.fields.clear();
  for (const auto& [name, text] : fields) r.fields.insert(QString::fromLatin1(name), QString::fromUtf8(text));
  r.client = QStringLiteral("某化工厂");
  r.verificationDate = QDate(2026, 3, 1);
  r.elementType = QStringLiteral("film");
  r.appearance = QStringLiteral("合格");
  r.insulation = QStringLiteral("250");
  r.insulationLimit = QStringLiteral("100");
  r.insulationVerdict = QStringLiteral("合格");
  r.checker = QStringLiteral("李强");
  r.standardGrade = QStringLiteral("二等标准铂电阻温度计");
  r.standardExpired = true;
  r.equipment = {{QStringLiteral("bath"), QStringLiteral("恒温油槽"), QStringLiteral("RTS-300"), QStringLiteral("B-17"),
                  QStringLiteral("C-88"), QDate(2026, 2, 1), false}};
  r.warnings = QStringLiteral("第一条\n第二条");
  r.overallVerdict = QStringLiteral("不合格");
  // The budget's U as stated, with none at t (an input was missing there).
  r.pointUncertainty = {QStringLiteral("0.011"), QStringLiteral("0.014"), QString()};
  r.alphaUncertainty = QStringLiteral("7.7E-7");
  db::SaveRecord(store_.db(), r);

  const QStringList header = records::RecordsCsvHeader();
  EXPECT_TRUE(header.contains(QStringLiteral("标准器证书编号")));
  EXPECT_FALSE(header.contains(QStringLiteral("证书编号")));
  EXPECT_EQ(QStringList(header).removeDuplicates(), 0);

  const QString path = store_.folder() + QStringLiteral("/run.csv");
  ASSERT_EQ(records::ExportRecordsCsv(store_.db(), {}, path), 1);
  const std::vector<csv::Record> rows = csv::ReadAll(Bytes(path));
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[1].size(), std::size_t(header.size()));
  const auto cell = [&](const char* name) {
    const qsizetype at = header.indexOf(QString::fromUtf8(name));
    EXPECT_GE(at, 0) << name;
    return at < 0 ? std::string("<no column>") : rows[1][std::size_t(at)];
  };
  const std::pair<const char*, const char*> expected[] = {
      {"标准器证书编号", "ZJ2024-0173"},
      {"标准器读数 0℃（Ω）", "25.9470"},
      {"被检读数 0℃（Ω）", "100.0011"},
      {"被检读数 t（Ω）", "146.2800"},
      {"第三点 t（℃）", "120"},
      {"读数次数", "4"},
      {"有效温度范围", "绕线元件-100～450,膜式元件-30～300"},
      {"槽温偏差 t", "-4.7999"},
      {"修正后电阻 t", "148.0894"},
      {"表1偏差 t", "5.3623"},
      {"表1允差 t", "0.3911"},
      {"表1结论 t", "不合格"},
      {"△α（℃⁻¹）", "-9.59336424959823E-7"},  // a number: no formula guard
      {"α结论", "合格"},
      {"实测 Rtp（Ω）", ""},
      {"结论", "不合格"},
      {"送检单位", "某化工厂"},
      {"检定日期", "2026-03-01"},
      {"元件类型", "膜式元件"},
      {"外观", "合格"},
      {"绝缘电阻（MΩ）", "250"},
      {"绝缘电阻限值（MΩ）", "100"},
      {"绝缘电阻结论", "合格"},
      {"核验员", "李强"},
      {"标准器等级", "二等标准铂电阻温度计"},
      {"标准器证书有效期至", "2025-02-28"},
      {"标准器证书已过期", "是"},
      {"配套设备", "恒温槽 恒温油槽 RTS-300（编号 B-17，证书 C-88，有效期至 2026-02-01）（证书已过期）"},
      {"保存时确认的提示", "第一条\n第二条"},
      {"扩展不确定度U（k=2）0℃（℃）", "0.011"},
      {"扩展不确定度U（k=2）100℃（℃）", "0.014"},
      {"扩展不确定度U（k=2）t（℃）", ""},
      {"扩展不确定度U（k=2）α（℃⁻¹）", "7.7E-7"},
  };
  for (const auto& [name, text] : expected) EXPECT_EQ(cell(name), text) << name;

  // In a workbook the readings and the numeric results are numbers, the verdicts and the range texts.
  const QString workbook = store_.folder() + QStringLiteral("/run.xlsx");
  ASSERT_EQ(records::ExportRecordsXlsx(store_.db(), {}, workbook), 1);
  const xlsxtest::Sheet sheet = xlsxtest::ReadSheet(workbook);
  ASSERT_EQ(sheet.rows.size(), 2u);
  const auto at = [&](const char* name) { return std::size_t(header.indexOf(QString::fromUtf8(name))); };
  xlsxtest::ExpectCell(sheet.rows[1][at("被检读数 0℃（Ω）")], "100.0011", true, "reading");
  xlsxtest::ExpectCell(sheet.rows[1][at("△α（℃⁻¹）")], "-9.59336424959823E-7", true, "delta alpha");
  xlsxtest::ExpectCell(sheet.rows[1][at("表1结论 t")], "不合格", false, "verdict");
  xlsxtest::ExpectCell(sheet.rows[1][at("有效温度范围")], "绕线元件-100～450,膜式元件-30～300", false, "range");
  xlsxtest::ExpectCell(sheet.rows[1][at("标准器证书编号")], "ZJ2024-0173", false, "certificate");
  xlsxtest::ExpectCell(sheet.rows[1][at("扩展不确定度U（k=2）0℃（℃）")], "0.011", true, "U at 0 ℃");
  xlsxtest::ExpectCell(sheet.rows[1][at("扩展不确定度U（k=2）α（℃⁻¹）")], "7.7E-7", true, "U of α");
}

// The words a record keeps never change: records kept with them read back as kept, and the export
// prints each by the name every document gives it; a text that is none of them is printed as it is.
TEST_F(RecordsCsvTest, StoredWordsReadAsBeforeAndPrintByTheirNames) {
  struct Words {
    const char* kind;
    const char* element;
    const char* wiring;
    const char* equipment;
    const char* printed[4];  // 检定类别, 元件类型, 接线方式, and the equipment's kind
  };
  const Words kept[] = {
      {"first", "wire-wound", "four-wire", "bridge", {"首次检定", "绕线元件", "四线制", "电桥"}},
      {"subsequent", "film", "three-wire", "meter", {"后续检定", "膜式元件", "三线制", "测温仪表"}},
      {"", "某种元件", "", "ice-point", {"", "某种元件", "", "冰点器"}},
  };
  for (const Words& w : kept) {
    record::VerificationRecord r = Record(QStringLiteral("W-%1").arg(&w - kept), Utc("2026-03-02T01:00:00Z"));
    r.verificationKind = QString::fromUtf8(w.kind);
    r.elementType = QString::fromUtf8(w.element);
    r.wiring = QString::fromUtf8(w.wiring);
    r.equipment = {{QString::fromUtf8(w.equipment), QString(), QStringLiteral("M"), QStringLiteral("S-%1").arg(&w - kept),
                    QStringLiteral("C"), QDate(2027, 1, 1), true}};
    const qint64 id = db::SaveRecord(store_.db(), r);
    const std::optional<record::VerificationRecord> back = db::ReadRecord(store_.db(), id);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->verificationKind, r.verificationKind);
    EXPECT_EQ(back->elementType, r.elementType);
    EXPECT_EQ(back->wiring, r.wiring);
    EXPECT_EQ(back->equipment.value(0).kind, r.equipment[0].kind);
  }

  const QStringList header = records::RecordsCsvHeader();
  const QString path = store_.folder() + QStringLiteral("/words.csv");
  ASSERT_EQ(records::ExportRecordsCsv(store_.db(), {}, path, db::RecordOrder{0, Qt::AscendingOrder}), 3);
  const std::vector<csv::Record> rows = csv::ReadAll(Bytes(path));
  ASSERT_EQ(rows.size(), 4u);
  const auto at = [&](const char* name) { return std::size_t(header.indexOf(QString::fromUtf8(name))); };
  for (std::size_t i = 0; i < std::size(kept); ++i) {
    SCOPED_TRACE(kept[i].element);
    EXPECT_EQ(rows[i + 1][at("检定类别")], kept[i].printed[0]);
    EXPECT_EQ(rows[i + 1][at("元件类型")], kept[i].printed[1]);
    EXPECT_EQ(rows[i + 1][at("接线方式")], kept[i].printed[2]);
    EXPECT_EQ(rows[i + 1][at("配套设备")].rfind(kept[i].printed[3], 0), 0u) << rows[i + 1][at("配套设备")];
  }
}

}  // namespace
