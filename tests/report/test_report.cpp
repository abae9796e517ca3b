// The record's page read back from real PDF files with poppler's tools: one A4 page, every font
// embedded, every stored text shown as stored, the verdicts, the void stamp, the optional rows; the
// chart's colours drawn into an image; the chart's band against the calculations' class table.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "report/internal/DeviationChart.h"
#include "calc/Industrial.h"
#include "report/internal/PdfTextMap.h"
#include "report/Report.h"
#include "report/internal/ToleranceBand.h"
#include "tests/report/PdfTools.h"
#include "tests/support/DesignedRecord.h"
#include "tests/uncertainty/Records.h"
#include "uncertainty/Budget.h"
#include "uncertainty/Kept.h"
#include "calc/Tolerances.h"
#include "verification/Fields.h"

namespace {

using record::VerificationRecord;


VerificationRecord FailingRecord() {
  VerificationRecord r;
  r.id = 4217;
  r.savedAt = QDateTime(QDate(2026, 3, 14), QTime(6, 30, 5), QTimeZone::utc());
  r.station = QStringLiteral("STATION-3");
  r.operatorName = QStringLiteral("王丽");
  r.serial = QStringLiteral("PT-2026-0917");
  r.maker = QStringLiteral("上海自动化仪表三厂");
  r.model = QStringLiteral("WZP-231");
  r.sensor = QStringLiteral("Pt100");
  r.accuracyClass = QStringLiteral("A");
  r.standardSerial = QStringLiteral("7056");
  r.certificateId = 12;
  r.certificateNumber = QStringLiteral("JZ-2025-0386");
  r.certificateDue = QDate(2026, 11, 30);
  r.a8 = -2.413e-4;
  r.b8 = -2.8e-5;
  r.rtp = 25.9476;
  r.w100 = 1.39267;
  designed::PutInto(r);  // the designed run: its third point fails Table 1
  r.overallVerdict = QString::fromUtf8(calc::kFail);
  r.programVersion = QStringLiteral("2.1");
  return r;
}

// The same thermometer with a third point inside its tolerance.
VerificationRecord PassingRecord() {
  VerificationRecord r = FailingRecord();
  r.id = 4218;
  r.fields[QStringLiteral("Edit6")] = QStringLiteral("146.0650");
  r.fields[QStringLiteral("Edit8")] = QStringLiteral("0.0213");
  r.fields[QStringLiteral("Edit13")] = QStringLiteral("146.0712");
  r.fields[QStringLiteral("Edit22")] = QStringLiteral("0.0487");
  r.fields[QStringLiteral("Edit25")] = QStringLiteral("0.0487");
  r.fields[QStringLiteral("Edit31")] = QString::fromUtf8(calc::kPass);
  r.overallVerdict = QString::fromUtf8(calc::kPass);
  return r;
}

VerificationRecord VoidedRecord() {
  VerificationRecord r = FailingRecord();
  r.voided = true;
  r.voidReason = QStringLiteral("标准器证书号录入错误，需重新检定");
  r.voidedBy = QStringLiteral("李强");
  r.voidedAt = QDateTime(QDate(2026, 3, 15), QTime(1, 2, 0), QTimeZone::utc());
  return r;
}

// The passing thermometer with everything a complete original record adds: the four-wire readings
// that were averaged (four of six rows), the standard's grade and its certificate past its due
// date, two items of equipment (the bath's certificate expired), the appearance, the insulation
// and a warning the operator went on past.
VerificationRecord CompleteRecord() {
  VerificationRecord r = PassingRecord();
  r.id = 4219;
  r.client = QStringLiteral("南京某化工有限公司");
  r.clientAddress = QStringLiteral("南京市江北新区化工园 8 号");
  r.verificationDate = QDate(2026, 3, 13);
  r.place = QStringLiteral("本所温度室 2");
  r.verificationKind = QStringLiteral("subsequent");
  r.elementType = QStringLiteral("film");
  r.wiring = QStringLiteral("four-wire");
  r.appearance = QString::fromUtf8(calc::kPass);
  r.appearanceRemark = QStringLiteral("标志清晰，护套完好");
  r.insulation = QStringLiteral("520");
  r.insulationLimit = QStringLiteral("100");
  r.insulationVerdict = QString::fromUtf8(calc::kPass);
  r.checker = QStringLiteral("李强");
  r.standardGrade = QStringLiteral("二等标准铂电阻温度计");
  r.standardExpired = true;
  r.certificateDue = QDate(2026, 3, 1);
  r.equipment = {{QStringLiteral("bath"), QStringLiteral("恒温油槽"), QStringLiteral("RTS-300"), QStringLiteral("B-17"),
                  QStringLiteral("JZ-2025-88"), QDate(2026, 2, 1), false},
                 {QStringLiteral("bridge"), QStringLiteral("测温电桥"), QStringLiteral("F700"), QStringLiteral("BR-7"),
                  QStringLiteral("JZ-2026-12"), QDate(2027, 2, 1), true}};
  r.warnings = QStringLiteral("标准器 7056 的证书 JZ-2025-0386 有效期至 2026-03-01，检定日期 2026-03-13 时已过期");
  // The grid: the standard at 0 °C, at 100 °C, the thermometer at 0 °C, at 100 °C.
  const char* const grid[4][6] = {{"Edit36", "Edit38", "Edit40", "Edit39", "Edit42", "Edit41"},
                                  {"Edit37", "Edit43", "Edit44", "Edit45", "Edit46", "Edit47"},
                                  {"Edit48", "Edit49", "Edit50", "Edit51", "Edit52", "Edit53"},
                                  {"Edit59", "Edit58", "Edit57", "Edit56", "Edit55", "Edit54"}};
  const double firsts[4] = {25.9461, 36.1352, 100.0003, 138.4991};
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 6; ++row)
      r.fields.insert(QString::fromLatin1(grid[column][row]),
                      row < 4 ? QString::number(firsts[column] + 0.0006 * row, 'f', 4) : QString());
  r.fields[QStringLiteral("Edit108")] = QStringLiteral("4");
  return r;
}

using pdftest::CompactText;
using pdftest::RunTool;
using pdftest::Tool;

// The words of the record's first page, tallest first, as pdftotext places them.
QStringList WordsByHeight(const QString& pdf) {
  const Tool tool = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                                          QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
  EXPECT_EQ(tool.exitCode, 0);
  static const QRegularExpression word(QString::fromLatin1(
      R"re(<word xMin="[-\d.]+" yMin="([-\d.]+)" xMax="[-\d.]+" yMax="([-\d.]+)">([^<]*)</word>)re"));
  std::vector<std::pair<double, QString>> words;
  for (auto it = word.globalMatch(tool.out); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    words.emplace_back(m.captured(2).toDouble() - m.captured(1).toDouble(), m.captured(3));
  }
  std::stable_sort(words.begin(), words.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  QStringList texts;
  for (const auto& w : words) texts << w.second;
  return texts;
}

// The pages are A4 with every font embedded, and there are so many.
void ExpectA4PagesWithEmbeddedFonts(const QString& pdf, int pages) {
  EXPECT_EQ(pdftest::A4PagesWithEmbeddedFonts(pdf), pages);
}

// The record on one page, and the page of its uncertainty budget after it.
void ExpectOneA4PageWithEmbeddedFonts(const QString& pdf) { ExpectA4PagesWithEmbeddedFonts(pdf, 2); }

// The text of one page.
QString CompactPageText(const QString& pdf, int page) { return pdftest::CompactText(pdf, page); }

// A page drawn into an image, its red pixels counted (the fail colour of the page).
int RedPixels(const VerificationRecord& record, int page) {
  const double unit = 4;  // pixels per mm
  QImage image(static_cast<int>(210 * unit), static_cast<int>(297 * unit), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    report::RenderRecord(painter, QRectF(0, 0, image.width(), image.height()), record, {}, page);
  }
  int red = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 90 && c.blue() < 90) ++red;
    }
  return red;
}

// A copy beside the test, for a look at the page.
void KeepSample(const QString& pdf) {
  const QString copy = QDir(QStringLiteral(VESTREL_SAMPLE_DIR)).filePath(QFileInfo(pdf).fileName());
  QFile::remove(copy);
  QFile::copy(pdf, copy);
}

class ReportPdf : public ::testing::Test {
 protected:
  QString write(const VerificationRecord& record, const report::ReportOptions& options = {},
                const QString& name = QStringLiteral("record.pdf")) {
    const QString path = dir_.filePath(name);
    report::WritePdf(path, record, options);
    return path;
  }
  QTemporaryDir dir_;
};

TEST_F(ReportPdf, OneA4PageShowingEveryStoredTextAndTheVerdicts) {
  struct Case {
    const char* name;
    VerificationRecord record;
  };
  const Case cases[] = {
      {"passing", PassingRecord()}, {"failing", FailingRecord()}, {"voided", VoidedRecord()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VerificationRecord& r = c.record;
    const QString pdf = write(r, {}, QStringLiteral("record-%1.pdf").arg(QLatin1String(c.name)));
    KeepSample(pdf);
    ExpectOneA4PageWithEmbeddedFonts(pdf);
    const QString text = CompactText(pdf);

    const QStringList shown = {QStringLiteral("温度计量实验室"),
                               QStringLiteral("工业铂电阻温度计检定记录"),
                               QStringLiteral("JJG229-2010"),
                               r.serial,
                               r.maker,
                               r.model,
                               r.operatorName,
                               r.standardSerial,
                               r.certificateNumber,
                               QStringLiteral("2026-11-30"),
                               QStringLiteral("记录编号：%1").arg(r.id),
                               r.savedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-ddHH:mm")),
                               QStringLiteral("-2.413E-4"),
                               QStringLiteral("-2.8E-5"),
                               QStringLiteral("25.9476"),
                               QStringLiteral("1.39267"),
                               QStringLiteral("t=120℃"),
                               QStringLiteral("表5Rt'允差"),
                               QStringLiteral("表1△ti允差"),
                               QStringLiteral("α结论"),
                               QStringLiteral("检定员："),
                               QStringLiteral("核验员："),
                               QStringLiteral("日期："),
                               QStringLiteral("第1页共1页"),
                               QStringLiteral("检定结论")};
    for (const QString& s : shown) {
      EXPECT_TRUE(text.contains(s)) << "missing: " << s.toStdString();
    }
    for (auto it = r.fields.cbegin(); it != r.fields.cend(); ++it) {
      if (it.key().startsWith(QLatin1String("Edit")) && it.key() != QLatin1String("Edit109")) {
        EXPECT_TRUE(text.contains(it.value()))
            << it.key().toStdString() << " not shown as stored: " << it.value().toStdString();
      }
    }
    // The overall verdict is the largest text of the page; only the void stamp is larger.
    QStringList tallest = WordsByHeight(pdf);
    if (r.voided) {
      ASSERT_GE(tallest.size(), 2);
      EXPECT_EQ(QSet<QString>({tallest[0], tallest[1]}),
                QSet<QString>({QStringLiteral("作"), QStringLiteral("废")}));
      tallest.erase(tallest.begin(), tallest.begin() + 2);
    }
    ASSERT_FALSE(tallest.isEmpty());
    EXPECT_EQ(tallest.front(), r.overallVerdict);
    // "合格" is part of "不合格": the passing page must not have the longer word anywhere.
    EXPECT_EQ(text.contains(QStringLiteral("不合格")), r.overallVerdict != QStringLiteral("合格"));
    EXPECT_TRUE(text.contains(QStringLiteral("合格")));
    EXPECT_EQ(text.contains(QStringLiteral("作废")), r.voided);
    if (r.voided) {
      EXPECT_TRUE(text.contains(r.voidReason));
      EXPECT_TRUE(text.contains(QStringLiteral("作废人：") + r.voidedBy));
      EXPECT_TRUE(
          text.contains(r.voidedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-ddHH:mm"))));
    }
    EXPECT_FALSE(text.contains(QStringLiteral("实测值")));
    EXPECT_FALSE(text.contains(QStringLiteral("环境温度")));
    EXPECT_FALSE(text.contains(QStringLiteral("备注：")));
  }
}

TEST_F(ReportPdf, LaboratoryNameAndTitleFromTheOptions) {
  report::ReportOptions options;
  options.laboratoryName = QStringLiteral("华东计量测试中心温度室");
  options.title = QStringLiteral("铂电阻检定原始记录");
  const QString text = CompactText(write(PassingRecord(), options));
  EXPECT_TRUE(text.contains(options.laboratoryName));
  EXPECT_TRUE(text.contains(options.title));
  EXPECT_FALSE(text.contains(QStringLiteral("温度计量实验室")));
  EXPECT_FALSE(text.contains(QStringLiteral("工业铂电阻温度计检定记录")));
}

TEST_F(ReportPdf, ConditionsNoteAndMeasuredRtpWhenGiven) {
  VerificationRecord r = PassingRecord();
  r.ambient = QStringLiteral("20.3");
  r.humidity = QStringLiteral("55");
  r.note = QStringLiteral("外观完好，绝缘电阻合格；第三点复测一次。");
  r.measuredRtpUsed = true;
  r.rtp = 25.94713;
  r.fields[QStringLiteral("CheckBox1")] = QStringLiteral("1");
  r.fields[QStringLiteral("Edit109")] = QStringLiteral("25.94713");
  const QString pdf = write(r);
  ExpectOneA4PageWithEmbeddedFonts(pdf);
  const QString text = CompactText(pdf);
  for (const QString& s :
       {QStringLiteral("环境温度"), QStringLiteral("20.3℃"), QStringLiteral("相对湿度"),
        QStringLiteral("55%RH"), QStringLiteral("备注：") + r.note,
        QStringLiteral("25.94713（实测值）")}) {
    EXPECT_TRUE(text.contains(s)) << "missing: " << s.toStdString();
  }

  // One of the two conditions alone.
  r.humidity.clear();
  const QString oneCondition = CompactText(write(r, {}, QStringLiteral("ambient-only.pdf")));
  EXPECT_TRUE(oneCondition.contains(QStringLiteral("相对湿度")));
  EXPECT_TRUE(oneCondition.contains(QStringLiteral("20.3℃")));
  EXPECT_FALSE(oneCondition.contains(QStringLiteral("%RH")));
}

TEST_F(ReportPdf, LongTextsStayOnOnePage) {
  VerificationRecord r = VoidedRecord();
  r.serial = QStringLiteral("SN-") + QString(60, QLatin1Char('7'));
  r.maker = QString(40, QChar(0x4EEA));                                 // 仪
  r.note = QStringLiteral("开头") + QString(700, QChar(0x6D4B));        // 测
  r.voidReason = QStringLiteral("原因") + QString(400, QChar(0x9519));  // 错
  r.ambient = QStringLiteral("21");
  r.humidity = QStringLiteral("60");
  r.fields[QStringLiteral("Edit13")] = QStringLiteral("148.08940000000000001234");
  const QString pdf = write(r, {}, QStringLiteral("record-long-texts.pdf"));
  KeepSample(pdf);
  ExpectOneA4PageWithEmbeddedFonts(pdf);
  const QString text = CompactText(pdf);
  EXPECT_TRUE(text.contains(r.serial));
  EXPECT_TRUE(text.contains(QStringLiteral("148.08940000000000001234")));
  EXPECT_TRUE(text.contains(QStringLiteral("备注：开头")));
  EXPECT_TRUE(text.contains(QStringLiteral("作废原因：原因")));
  // The signature lines keep their place below the clipped note.
  EXPECT_TRUE(text.contains(QStringLiteral("核验员：")));
}

// Noto CJK draws some ideographs and signs with the glyph of a radical or another sign of a lower
// code point; the page's text must still read back as what was drawn.
TEST_F(ReportPdf, CharactersReadBackAsDrawn) {
  VerificationRecord r = PassingRecord();
  r.maker = QStringLiteral("长春龙马仪表厂");
  r.operatorName = QStringLiteral("黄门");
  r.model = QStringLiteral("车载一型");
  r.note = QStringLiteral("见贝风飞，工作正常");
  const QString pdf = write(r);
  const Tool tool = RunTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  ASSERT_EQ(tool.exitCode, 0);
  for (const QString& s :
       {r.maker, r.operatorName, r.model, r.note, QStringLiteral("工业铂电阻温度计检定记录"),
        QStringLiteral("一、被检温度计"), QStringLiteral("-100～450")}) {
    EXPECT_TRUE(tool.out.contains(s)) << "missing: " << s.toStdString();
  }
  for (QChar c : tool.out) {
    const char16_t u = c.unicode();
    EXPECT_FALSE((u >= 0x2E80 && u <= 0x2FDF) || u == 0x301C)
        << "read back as U+" << std::hex << static_cast<unsigned>(u);
  }
}

TEST_F(ReportPdf, UnwritablePlaceThrowsNamingThePath) {
  const QString missingFolder = dir_.filePath(QStringLiteral("no-such-folder/record.pdf"));
  const QString folder = dir_.filePath(QStringLiteral("a-folder"));
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("a-folder")));
  for (const QString& path : {missingFolder, folder}) {
    try {
      report::WritePdf(path, PassingRecord(), {});
      ADD_FAILURE() << "no error for " << path.toStdString();
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(path.toStdString()), std::string::npos)
          << error.what();
    }
  }
  EXPECT_FALSE(QFileInfo::exists(missingFolder));
  EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(ReportPdf, WritingAgainReplacesTheFile) {
  const QString first = write(FailingRecord());
  VerificationRecord r = PassingRecord();
  r.serial = QStringLiteral("PT-REPLACED-1");
  ASSERT_EQ(write(r), first);
  const QString text = CompactText(first);
  EXPECT_TRUE(text.contains(QStringLiteral("PT-REPLACED-1")));
  EXPECT_FALSE(text.contains(QStringLiteral("不合格")));
}

TEST_F(ReportPdf, PrinterGetsTheSamePage) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const QString pdf = dir_.filePath(QStringLiteral("printed.pdf"));
  printer.setOutputFileName(pdf);
  report::PrintOn(printer, FailingRecord(), {});
  ExpectOneA4PageWithEmbeddedFonts(pdf);
  const QString text = CompactText(pdf);
  EXPECT_TRUE(text.contains(QStringLiteral("PT-2026-0917")));
  EXPECT_TRUE(text.contains(QStringLiteral("-9.59336424959823E-7")));
  const QStringList tallest = WordsByHeight(pdf);
  ASSERT_FALSE(tallest.isEmpty());
  EXPECT_EQ(tallest.front(), QStringLiteral("不合格"));
}

// Everything a complete original record holds, on two pages (and the budget's after them): the details beside the run on the
// first, the appearance and insulation, the equipment, the repeated readings that were averaged and
// the warning on the second; an expired certificate marked in red wherever it is named.
TEST_F(ReportPdf, ACompleteRecordOnTwoPagesWithItsRepeatedReadingsAndExpiredMarks) {
  const VerificationRecord r = CompleteRecord();
  EXPECT_EQ(report::PageCount(r), 3);
  const QString pdf = write(r, {}, QStringLiteral("record-complete.pdf"));
  KeepSample(pdf);
  ExpectA4PagesWithEmbeddedFonts(pdf, 3);
  const QString first = CompactPageText(pdf, 1);
  const QString second = CompactPageText(pdf, 2);
  for (const QString& s :
       {QStringLiteral("南京某化工有限公司"), QStringLiteral("南京市江北新区化工园8号"), QStringLiteral("2026-03-13"),
        QStringLiteral("本所温度室2"), QStringLiteral("元件类型膜式元件检定类别后续检定"), QStringLiteral("四线制"),
        QStringLiteral("二等标准铂电阻温度计"), QStringLiteral("2026-03-01（证书已过期）"), QStringLiteral("核验员："),
        QStringLiteral("李强"), QStringLiteral("膜式元件-30～300"), QStringLiteral("第1页共2页")})
    EXPECT_TRUE(first.contains(s)) << "missing on page 1: " << s.toStdString();
  // The range of the element type only, the window's whole text nowhere.
  EXPECT_FALSE(first.contains(QStringLiteral("绕线元件-100～450"))) << first.toStdString();
  for (const QString& s :
       {QStringLiteral("（续）"), QStringLiteral("记录编号：4219"), QStringLiteral("标志清晰，护套完好"),
        QStringLiteral("520MΩ"), QStringLiteral("≥100MΩ"), QStringLiteral("恒温油槽"), QStringLiteral("B-17"),
        QStringLiteral("2026-02-01（证书已过期）"), QStringLiteral("测温电桥"), QStringLiteral("2027-02-01"),
        QStringLiteral("JZ-2026-12"), QString(r.warnings).remove(QLatin1Char(' ')), QStringLiteral("第2页共2页")})
    EXPECT_TRUE(second.contains(s)) << "missing on page 2: " << s.toStdString();
  EXPECT_FALSE(second.contains(QStringLiteral("2027-02-01（证书已过期）")));
  // The four rows the reading count takes, every reading as kept, and the means.
  for (const char* name : {"Edit36", "Edit38", "Edit40", "Edit39", "Edit48", "Edit51", "Edit59", "Edit56",
                           "Edit37", "Edit45", "Edit1", "Edit2", "Edit3", "Edit4"}) {
    const QString value = r.fields.value(QString::fromLatin1(name));
    ASSERT_FALSE(value.isEmpty()) << name;
    EXPECT_TRUE(second.contains(value)) << name << " " << value.toStdString();
  }
  EXPECT_TRUE(second.contains(QStringLiteral("第4次")));
  EXPECT_FALSE(second.contains(QStringLiteral("第5次")));

  // The marks are red: the same record with the certificates in force has fewer red pixels on
  // either page.
  VerificationRecord inForce = r;
  inForce.standardExpired = false;
  for (auto& e : inForce.equipment) e.inForce = true;
  EXPECT_GT(RedPixels(r, 1), RedPixels(inForce, 1) + 50);
  EXPECT_GT(RedPixels(r, 2), RedPixels(inForce, 2) + 50);

  // The printer gets both pages.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const QString printed = dir_.filePath(QStringLiteral("printed-complete.pdf"));
  printer.setOutputFileName(printed);
  report::PrintOn(printer, r, {});
  ExpectA4PagesWithEmbeddedFonts(printed, 3);
  EXPECT_TRUE(CompactPageText(printed, 2).contains(QStringLiteral("2026-02-01（证书已过期）")));
}

// Three-wire readings: both grids, and a record of typed readings has no second page for them.
TEST_F(ReportPdf, ThreeWireReadingsShowBothGridsAndTypedReadingsNone) {
  VerificationRecord r = PassingRecord();
  r.fields[QStringLiteral("Edit60")] = QStringLiteral("26.0101");
  r.fields[QStringLiteral("Edit84")] = QStringLiteral("26.0733");
  r.fields[QStringLiteral("Edit108")] = QStringLiteral("1");
  EXPECT_EQ(report::PageCount(r), 3);
  const QString second = CompactPageText(write(r, {}, QStringLiteral("three-wire.pdf")), 2);
  for (const QString& s : {QStringLiteral("三线制第一次读数Ra"), QStringLiteral("三线制第二次读数Rb"),
                           QStringLiteral("26.0101"), QStringLiteral("26.0733"), QStringLiteral("第1次")})
    EXPECT_TRUE(second.contains(s)) << s.toStdString();
  EXPECT_FALSE(second.contains(QStringLiteral("第2次")));
  EXPECT_FALSE(second.contains(QStringLiteral("四线制读数")));
  EXPECT_FALSE(second.contains(QStringLiteral("配套设备")));
  EXPECT_EQ(report::PageCount(PassingRecord()), 2) << "the record's page and the budget's";
}

// The budget kept with a record, on a page of its own after the record's: every component of every
// point with its contribution as the budget states it (two significant digits), the combined u and
// U (k = 2) per point, α's U and correlation, and JJF 1094's 测量能力不足 where U exceeds a third of
// the limit; the missing inputs of a record with nothing configured, named; "not evaluated" for a
// record kept before budgets. The record's own page reads the same with or without a budget.
TEST_F(ReportPdf, TheBudgetOnAPageOfItsOwnAfterTheRecord) {
  const auto withBudget = [](const uncertainty::Inputs& in) {
    VerificationRecord r = PassingRecord();
    r.uncertainty = QString::fromStdString(uncertainty::KeptText(in, uncertainty::Compute(in)));
    return r;
  };
  const QString plain = write(PassingRecord(), {}, QStringLiteral("record-not-evaluated.pdf"));
  const QString firstPage = CompactPageText(plain, 1);
  EXPECT_TRUE(CompactPageText(plain, 2).contains(QStringLiteral("测量不确定度：notevaluated"))) << CompactPageText(plain, 2).toStdString();

  for (const uncertainty::Inputs& in : {records::FourWire(), records::ThreeWire()}) {
    const VerificationRecord r = withBudget(in);
    const uncertainty::Budget budget = uncertainty::Compute(in);
    const QString pdf = write(r, {}, QStringLiteral("record-budget-%1.pdf").arg(in.wiring == uncertainty::Wiring::FourWire ? 4 : 3));
    KeepSample(pdf);
    ExpectOneA4PageWithEmbeddedFonts(pdf);
    EXPECT_EQ(CompactPageText(pdf, 1), firstPage) << "the record's page changed";
    const QString page = CompactPageText(pdf, 2);
    const auto shows = [&page](const std::string& text, const char* what) {
      EXPECT_TRUE(page.contains(QString::fromStdString(text))) << what << " " << text << "\n" << page.toStdString();
    };
    int insufficient = 0;
    for (const uncertainty::PointBudget& p : budget.points) {
      SCOPED_TRACE(p.t);
      ASSERT_TRUE(p.combined.has_value());
      for (const uncertainty::Component& c : p.components) {
        shows(uncertainty::TwoSignificant(c.celsius()), "contribution in °C");
        shows(uncertainty::TwoSignificant(c.ohms(p.slope)), "contribution in Ω");
      }
      shows(uncertainty::TwoSignificant(p.combined->celsius), "u");
      shows(p.combined->expandedCelsius, "U in °C");
      shows(p.combined->expandedOhms, "U in Ω");
      for (const uncertainty::Check& check : p.combined->checks) insufficient += check.insufficient ? 1 : 0;
    }
    ASSERT_TRUE(budget.alpha.result.has_value());
    shows(budget.alpha.result->expanded, "U(α)");
    insufficient += budget.alpha.result->check.insufficient ? 1 : 0;
    EXPECT_EQ(page.count(QStringLiteral("测量能力不足")), insufficient);
    for (const char* word : {"标准器校准（证书）", "恒温槽均匀性", "扩展不确定度U（k=2）", "相关系数r", "正态", "均匀", "√3"})
      EXPECT_TRUE(page.contains(QString::fromUtf8(word))) << word;
    EXPECT_EQ(page.contains(QStringLiteral("引线电阻不对称")), in.wiring == uncertainty::Wiring::ThreeWire);
  }

  // Nothing configured: the budget's components that need no input are shown, and what it lacks is
  // named instead of a combined uncertainty.
  const uncertainty::Inputs bare = records::NothingConfigured(records::FourWire());
  const QString pdf = write(withBudget(bare), {}, QStringLiteral("record-budget-missing.pdf"));
  ExpectOneA4PageWithEmbeddedFonts(pdf);
  const QString page = CompactPageText(pdf, 2);
  EXPECT_TRUE(page.contains(QStringLiteral("缺少输入"))) << page.toStdString();
  for (const std::string& name : uncertainty::Compute(bare).missing())
    EXPECT_TRUE(page.contains(QString::fromStdString(name))) << name;
  EXPECT_FALSE(page.contains(QStringLiteral("合成标准不确定度")));
  EXPECT_FALSE(page.contains(QStringLiteral("测量能力不足")));
}

// The appearance and insulation are no reason for a second page: with every detail of the record
// and no equipment, readings or warnings, the record is one A4 page with them below the results.
// A page crowded by a void box and a long note has no room for them: they go on a second page.
TEST_F(ReportPdf, TheAppearanceAndInsulationStayOnTheFirstPageWhenItHasRoom) {
  VerificationRecord r = CompleteRecord();
  r.equipment.clear();
  r.warnings.clear();
  for (auto it = r.fields.begin(); it != r.fields.end();) {  // typed readings: no grid kept
    const std::optional<verification::Field> field = verification::FieldByName(it.key().toStdString());
    it = field && verification::IsGridCell(*field) ? r.fields.erase(it) : std::next(it);
  }
  r.note = QStringLiteral("送检时附带原厂合格证。");
  EXPECT_EQ(report::PageCount(r), 2) << "the record's one page and the budget's";
  const QString pdf = write(r, {}, QStringLiteral("record-one-page.pdf"));
  KeepSample(pdf);
  ExpectA4PagesWithEmbeddedFonts(pdf, 2);
  const QString text = CompactPageText(pdf, 1);
  for (const QString& s : {QStringLiteral("四、外观及绝缘电阻"), QStringLiteral("标志清晰，护套完好"), QStringLiteral("520MΩ"),
                           QStringLiteral("≥100MΩ"), QStringLiteral("送检时附带原厂合格证。"), QStringLiteral("第1页共1页")})
    EXPECT_TRUE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
  // Above the lines to sign: the insulation's verdict row ends before 核验员.
  EXPECT_LT(text.indexOf(QStringLiteral("520MΩ")), text.indexOf(QStringLiteral("核验员：")));

  VerificationRecord crowded = r;
  crowded.voided = true;
  crowded.voidReason = QStringLiteral("原因") + QString(200, QChar(0x9519));
  crowded.voidedBy = QStringLiteral("李四");
  crowded.note = QString(300, QChar(0x6CE8));
  EXPECT_EQ(report::PageCount(crowded), 3);
  const QString two = write(crowded, {}, QStringLiteral("record-crowded-inspection.pdf"));
  ExpectA4PagesWithEmbeddedFonts(two, 3);
  EXPECT_FALSE(CompactPageText(two, 1).contains(QStringLiteral("外观及绝缘电阻")));
  EXPECT_TRUE(CompactPageText(two, 2).contains(QStringLiteral("标志清晰，护套完好")));
}

// The longest of everything still keeps the first page's sections above the lines to sign.
TEST_F(ReportPdf, ACrowdedCompleteRecordKeepsThePageInOrder) {
  VerificationRecord r = CompleteRecord();
  r.voided = true;
  r.voidReason = QStringLiteral("原因") + QString(200, QChar(0x9519));
  r.voidedBy = QStringLiteral("李四");
  r.voidedAt = QDateTime(QDate(2026, 3, 15), QTime(1, 2, 0), QTimeZone::utc());
  r.note = QStringLiteral("开头") + QString(300, QChar(0x6D4B));
  r.ambient = QStringLiteral("21");
  r.humidity = QStringLiteral("60");
  const QString pdf = write(r, {}, QStringLiteral("record-crowded.pdf"));
  KeepSample(pdf);
  ExpectA4PagesWithEmbeddedFonts(pdf, 3);
  // Words of page 1 with their places: the chart's title and the α table lie above the signatures.
  const Tool tool = RunTool(QStringLiteral("pdftotext"),
                            {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                             QStringLiteral("1"), pdf, QStringLiteral("-")});
  ASSERT_EQ(tool.exitCode, 0);
  static const QRegularExpression word(QString::fromLatin1(
      R"re(<word xMin="[-\d.]+" yMin="([-\d.]+)" xMax="[-\d.]+" yMax="([-\d.]+)">([^<]*)</word>)re"));
  double signatures = 0;
  double lowestAbove = 0;
  for (auto it = word.globalMatch(tool.out); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (m.captured(3).startsWith(QStringLiteral("核验员"))) signatures = m.captured(1).toDouble();
  }
  for (auto it = word.globalMatch(tool.out); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QString w = m.captured(3);
    if (w.startsWith(QStringLiteral("α")) || w.contains(QStringLiteral("检定结论")) || w.startsWith(QStringLiteral("备注")))
      lowestAbove = std::max(lowestAbove, m.captured(2).toDouble());
  }
  ASSERT_GT(signatures, 0) << "no signature line";
  ASSERT_GT(lowestAbove, 0);
  EXPECT_LT(lowestAbove, signatures);
}

TEST(PdfTextMap, RewritesOnlyTheTextOfGlyphsInsideTheMaps) {
  const QByteArray before =
      "<2F2F> stays outside\n"
      "begincmap\n"
      "3 beginbfrange\n"
      "<2F2F> <2F2F> [<2F2F> <0041> <301C>]\n"
      "<0001> <0002> <301C>\n"
      "<0003> <0003> <301C>\n"
      "endbfrange\n"
      "1 beginbfchar\n"
      "<2F00> <2F00>\n"
      "endbfchar\n"
      "endcmap\n"
      "<2F2F> stays after\n";
  const QByteArray expected =
      "<2F2F> stays outside\n"
      "begincmap\n"
      "3 beginbfrange\n"
      "<2F2F> <2F2F> [<5DE5> <0041> <FF5E>]\n"
      "<0001> <0002> <301C>\n"
      "<0003> <0003> <FF5E>\n"
      "endbfrange\n"
      "1 beginbfchar\n"
      "<2F00> <4E00>\n"
      "endbfchar\n"
      "endcmap\n"
      "<2F2F> stays after\n";
  const QHash<char16_t, char16_t> corrections{{0x2F2F, 0x5DE5}, {0x2F00, 0x4E00}, {0x301C, 0xFF5E}};
  QByteArray pdf = before;
  EXPECT_EQ(report::RepairTextMaps(pdf, corrections), 4);
  EXPECT_EQ(pdf, expected);
}

TEST(PdfTextMap, CorrectionsFromTheDrawnCharacters) {
  // 工 shares its glyph with the radical ⼯ (U+2F2F), ～ with the wave dash 〜 (U+301C).
  const auto corrections = report::TextMapCorrections({u'工', u'～', u'温'});
  EXPECT_EQ(corrections.value(0x2F2F), u'工');
  EXPECT_EQ(corrections.value(0x301C), u'～');
  EXPECT_FALSE(corrections.contains(u'温'));
  // Both drawn: each is its own text.
  EXPECT_FALSE(report::TextMapCorrections({u'工', char16_t(0x2F2F)}).contains(0x2F2F));
}

// The chart drawn alone into an image, counted by colour.
struct ChartColours {
  int red = 0;
  int green = 0;
};

ChartColours DrawChart(const VerificationRecord& record) {
  const double unit = 6;  // pixels per mm
  QImage image(static_cast<int>(120 * unit), static_cast<int>(70 * unit), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    report::DrawDeviationChart(painter, QRectF(0, 0, image.width(), image.height()), unit, record);
  }
  ChartColours colours;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 80 && c.blue() < 80) ++colours.red;
      if (c.green() > 90 && c.red() < 80 && c.blue() < 80) ++colours.green;
    }
  }
  return colours;
}

TEST(DeviationChart, PointsRedWhenFailedOrOutsideTheBand) {
  struct Case {
    const char* name;
    VerificationRecord record;
    bool red;
    bool band;
  };
  VerificationRecord outsideButPassed = PassingRecord();
  outsideButPassed.fields[QStringLiteral("Edit24")] =
      QStringLiteral("0.3600");  // band 0.35 at 100 °C
  VerificationRecord failedInside = PassingRecord();
  failedInside.fields[QStringLiteral("Edit29")] = QString::fromUtf8(calc::kFail);
  VerificationRecord commaDecimal = PassingRecord();
  commaDecimal.fields[QStringLiteral("Edit25")] = QStringLiteral("-0,5000");  // band 0.39 at 120 °C
  VerificationRecord noNumbers = FailingRecord();
  for (const char* name : {"Edit23", "Edit24", "Edit25"}) {
    noNumbers.fields[QString::fromLatin1(name)] =
        QStringLiteral("Invalid floating point operation");
  }
  VerificationRecord unknownClass = PassingRecord();
  unknownClass.accuracyClass = QStringLiteral("D");
  VerificationRecord noThirdPoint = FailingRecord();
  noThirdPoint.fields.remove(QStringLiteral("Edit35"));

  const Case cases[] = {
      {"passing", PassingRecord(), false, true},
      {"failing", FailingRecord(), true, true},
      {"outside the band, stored verdict pass", outsideButPassed, true, true},
      {"inside the band, stored verdict fail", failedInside, true, true},
      {"comma decimal outside the band", commaDecimal, true, true},
      {"no deviation is a number", noNumbers, false, true},
      {"unrecognised class", unknownClass, false, false},
      {"no third point, the failing point left out", noThirdPoint, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChartColours colours = DrawChart(c.record);
    // The legend's red marker is always there: a red point is red beyond the same chart without
    // its points.
    VerificationRecord withoutPoints = c.record;
    for (const char* name : {"Edit23", "Edit24", "Edit25"})
      withoutPoints.fields.remove(QString::fromLatin1(name));
    const int legendRed = DrawChart(withoutPoints).red;
    ASSERT_GT(legendRed, 0);
    if (c.red) {
      EXPECT_GT(colours.red, legendRed + 100);
    } else {
      EXPECT_EQ(colours.red, legendRed);
    }
    EXPECT_EQ(colours.green > 200, c.band) << "green pixels: " << colours.green;
  }
}

// The band drawn is the calculations' Table 1 at the nominal temperature, over the range the
// calculations name for wire-wound elements, or for film elements when the record says so.
TEST(ToleranceBand, MatchesTheCalculationsClassTable) {
  for (const char* cls : {"AA", "A", "B", "C"}) {
    SCOPED_TRACE(cls);
    const auto band = report::Table1Band(QString::fromLatin1(cls));
    ASSERT_TRUE(band.has_value());
    for (double t : {band->low, -50.0, 0.0, 100.0, 120.0, band->high}) {
      const double R0 = 100;
      EXPECT_NEAR(band->at(t), calc::Table1Tolerance(cls, calc::PtResistance(R0, t), R0), 1e-9)
          << "t = " << t;
    }
    const std::string wire = "绕线元件" + QString::number(band->low).toStdString() + "～" +
                             QString::number(band->high).toStdString() + ",";
    EXPECT_EQ(calc::ValidRangeText(cls).rfind(wire, 0), 0u) << calc::ValidRangeText(cls);
    const auto film = report::Table1Band(QString::fromLatin1(cls), QStringLiteral("film"));
    ASSERT_TRUE(film.has_value());
    EXPECT_EQ(film->at(100), band->at(100));
    const std::string filmText = ",膜式元件" + QString::number(film->low).toStdString() + "～" +
                                 QString::number(film->high).toStdString();
    const std::string range = calc::ValidRangeText(cls);
    EXPECT_EQ(range.substr(range.size() - filmText.size()), filmText) << range;
    EXPECT_NE(film->low, band->low);
  }
  for (const char* cls : {"", "a", "AA ", "D", "Aa"}) {
    EXPECT_FALSE(report::Table1Band(QString::fromLatin1(cls)).has_value()) << cls;
    EXPECT_TRUE(calc::ValidRangeText(cls).empty()) << cls;
  }
}

}  // namespace
