// Issuing on a real SQLite file and the documents read back from real PDF files with poppler's
// tools: the number patterns, what a document says from the record's stored texts (its kind, the
// failed items with their limits, the validity), the station's settings, the register's CSV, and
// the pages of a certificate, a notice and a superseded document.
#include <gtest/gtest.h>

#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>
#include <memory>
#include <string>

#include "certificates/Contents.h"
#include "certificates/DecimalText.h"
#include "certificates/LaboratoryItems.h"
#include "certificates/DocumentPages.h"
#include "certificates/Issuing.h"
#include "certificates/Numbering.h"
#include "certificates/Register.h"
#include "db/Database.h"
#include "db/Chain.h"
#include "db/Documents.h"
#include "db/Chain.h"
#include "db/Equipment.h"
#include "db/Laboratory.h"
#include "db/Records.h"
#include "tests/report/PdfTools.h"
#include "tests/support/Database.h"
#include "tests/support/DesignedRecord.h"

namespace {

using certificates::NumberPattern;
using record::VerificationRecord;


VerificationRecord FailingRecord() {
  VerificationRecord r;
  r.savedAt = QDateTime(QDate(2025, 3, 14), QTime(6, 30, 5), QTimeZone::utc());
  r.station = QStringLiteral("STATION-3");
  r.operatorName = QStringLiteral("张伟");  // kept with no checker: the checker is given at issue
  r.serial = QStringLiteral("PT-2025-0917");
  r.maker = QStringLiteral("上海自动化仪表三厂");
  r.model = QStringLiteral("WZP-231");
  r.sensor = QStringLiteral("Pt100");
  r.accuracyClass = QStringLiteral("A");
  r.standardSerial = QStringLiteral("7056");
  r.certificateNumber = QStringLiteral("JZ-2024-0386");
  r.certificateDue = QDate(2025, 11, 30);
  r.a8 = -2.413e-4;
  r.b8 = -2.8e-5;
  r.rtp = 25.9476;
  r.w100 = 1.39267;
  designed::PutInto(r);  // the designed run: its third point fails Table 1
  r.overallVerdict = QStringLiteral("不合格");
  r.programVersion = QStringLiteral("2.1");
  r.client = QStringLiteral("华东电力设备检修有限公司");
  r.clientAddress = QStringLiteral("上海市徐汇区漕溪路 1 号");
  r.verificationDate = QDate(2025, 3, 13);
  r.place = QStringLiteral("本院二楼温度室");
  r.verificationKind = QStringLiteral("subsequent");
  r.elementType = QStringLiteral("wire-wound");
  r.ambient = QStringLiteral("20.5");
  r.humidity = QStringLiteral("55");
  r.standardGrade = QStringLiteral("二等标准铂电阻温度计");
  r.standardExpired = false;
  r.equipment = {{QStringLiteral("bath"), QStringLiteral("恒温油槽"), QStringLiteral("RTS-300"),
                  QStringLiteral("B-17"), QStringLiteral("JZ-2024-88"), QDate(2026, 1, 31), true},
                 {QStringLiteral("bridge"), QString(), QStringLiteral("F-700"), QStringLiteral("E-2"),
                  QStringLiteral("JZ-2023-07"), QDate(2026, 1, 31), true}};
  return r;
}

// The same thermometer with a third point inside its tolerance.
VerificationRecord PassingRecord() {
  VerificationRecord r = FailingRecord();
  r.fields[QStringLiteral("Edit25")] = QStringLiteral("0.0487");
  r.fields[QStringLiteral("Edit31")] = QStringLiteral("合格");
  r.overallVerdict = QStringLiteral("合格");
  r.appearance = QStringLiteral("合格");
  r.insulation = QStringLiteral("250");
  r.insulationLimit = QStringLiteral("100");
  r.insulationVerdict = QStringLiteral("合格");
  return r;
}

using pdftest::A4PagesWithEmbeddedFonts;
using pdftest::CompactText;

TEST(NumberPattern, WritesTheYearAndTheSequenceNumberAsThePatternSays) {
  struct Case {
    const char *prefix, *pattern;
    int year;
    qint64 sequence;
    const char* number;
  };
  const Case cases[] = {
      {"", certificates::kDefaultPattern, 2025, 17, "2025-00017"},
      {"JD", certificates::kDefaultPattern, 2025, 1, "JD2025-00001"},
      {"", certificates::kDefaultPattern, 2025, 1234567, "2025-1234567"},  // wider than its width
      {"", "温检字[{year}]第{seq:04}号", 2026, 3, "温检字[2026]第0003号"},
      {"R-", "{seq}-{year}", 2025, 42, "R-42-2025"},
      {"", "{year}{seq:9}", 2025, 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    if (*c.number == '\0') {
      EXPECT_THROW(NumberPattern(QString::fromUtf8(c.prefix), QString::fromUtf8(c.pattern)), certificates::PatternError);
      continue;
    }
    EXPECT_EQ(NumberPattern(QString::fromUtf8(c.prefix), QString::fromUtf8(c.pattern)).format(c.year, c.sequence),
              QString::fromUtf8(c.number));
  }
}

TEST(NumberPattern, RefusesPatternsThatCouldRepeatANumberOrCannotNameAFile) {
  const std::pair<const char*, const char*> refused[] = {
      {"", "{seq:05}"},                // no year: every year would start again at the same numbers
      {"", "{year}"},                  // no sequence number
      {"", "{year}-{seq}-{seq}"},      // twice
      {"", "{year}{year}{seq}"},       // twice
      {"", "{yy}-{seq}"},              // unknown field
      {"", "{year}-{seq:00}"},         // no width
      {"", "{year-{seq}"},             // a brace that opens no field
      {"", "{year}}-{seq}"},           // a brace that closes none
      {"", "{year}/{seq}"},            // a slash cannot be in a file name
      {"A{", "{year}-{seq}"},          // a brace in the prefix
      {"A\n", "{year}-{seq}"},         // a control character
      {"", "{year}\t{seq}"},
  };
  for (const auto& [prefix, pattern] : refused)
    EXPECT_THROW(NumberPattern(QString::fromUtf8(prefix), QString::fromUtf8(pattern)), certificates::PatternError)
        << prefix << pattern;
}

// Each of the three is named, and the checker is another person than the verifier: the names are
// compared without the spaces around them and without letter case, as the save dialog does.
TEST(Signatures, TheCheckerIsAnotherPersonWhateverTheSpacesAndLetterCase) {
  using certificates::SignatureFault;
  struct Case {
    const char* verifier;
    const char* checker;
    const char* approver;
    SignatureFault fault;
  };
  const Case cases[] = {
      {"张伟", "李娜", "王强", SignatureFault::None},
      {"张伟", " 张伟 ", "王强", SignatureFault::CheckerIsVerifier},
      {"Wang ", "wang", "Li", SignatureFault::CheckerIsVerifier},
      {"Wang", "Wong", "Li", SignatureFault::None},
      {"  ", "李娜", "王强", SignatureFault::NoVerifier},
      {"张伟", "", "王强", SignatureFault::NoChecker},
      {"张伟", "李娜", " ", SignatureFault::NoApprover},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.verifier) + "/" + c.checker + "/" + c.approver);
    EXPECT_EQ(certificates::CheckSignatures(
                  {QString::fromUtf8(c.verifier), QString::fromUtf8(c.checker), QString::fromUtf8(c.approver)}),
              c.fault);
  }
}

TEST(Contents, FailedItemsComeWithTheMeasuredTextAndItsLimitAsStored) {
  const VerificationRecord failing = FailingRecord();
  QList<certificates::FailedItem> items = certificates::FailedItems(failing);
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0].item, "120 ℃ 温度偏差（表1）");
  EXPECT_EQ(items[0].measured, "△t = 5.3623 ℃");
  EXPECT_EQ(items[0].limit, "±0.3911 ℃");
  EXPECT_EQ(certificates::KindFor(failing), QLatin1String(db::kNoticeKind));

  const VerificationRecord passing = PassingRecord();
  EXPECT_TRUE(certificates::FailedItems(passing).isEmpty());
  EXPECT_EQ(certificates::KindFor(passing), QLatin1String(db::kCertificateKind));

  // Every kind of item, in the record page's order; the texts are the stored ones.
  VerificationRecord all = passing;
  for (const char* verdict : {"Edit17", "Edit18", "Edit29", "Edit30", "Edit31", "Edit34"})
    all.fields[QString::fromLatin1(verdict)] = QStringLiteral("不合格");
  all.appearance = QStringLiteral("不合格");
  all.appearanceRemark = QStringLiteral("保护管弯曲");
  all.insulation = QStringLiteral("12");
  all.insulationVerdict = QStringLiteral("不合格");
  items = certificates::FailedItems(all);
  const std::pair<const char*, const char*> expected[] = {
      {"Rt' = 99.9995 Ω", "±0.059 Ω"},
      {"Rt' = 138.4997 Ω", "±0.133 Ω"},
      {"△t = -0.0014 ℃", "±0.1500 ℃"},
      {"△t = -0.0154 ℃", "±0.3500 ℃"},
      {"△t = 0.0487 ℃", "±0.3911 ℃"},
      {"α = 0.00385004066 ℃⁻¹，△α = -9.59336424959823E-7 ℃⁻¹", "△α：-7.09668277295285E-6 ～ 6.90331722704715E-6 ℃⁻¹"},
      {"保护管弯曲", "符合 JJG 229-2010 的外观要求"},
      {"12 MΩ", "≥ 100 MΩ"},
  };
  ASSERT_EQ(items.size(), static_cast<qsizetype>(std::size(expected)));
  for (qsizetype i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].measured, QString::fromUtf8(expected[i].first)) << i;
    EXPECT_EQ(items[i].limit, QString::fromUtf8(expected[i].second)) << i;
  }
  // An overall "合格" with a failed appearance is no certificate.
  VerificationRecord scratched = passing;
  scratched.appearance = QStringLiteral("不合格");
  EXPECT_EQ(certificates::KindFor(scratched), QLatin1String(db::kNoticeKind));
}

TEST(Contents, ACertificateIsValidUntilTheDayBeforeTheNextVerification) {
  VerificationRecord r = PassingRecord();
  EXPECT_EQ(certificates::ValidUntil(r, 12), QDate(2026, 3, 12));
  EXPECT_EQ(certificates::ValidUntil(r, 6), QDate(2025, 9, 12));
  r.verificationDate = QDate(2024, 2, 29);
  EXPECT_EQ(certificates::ValidUntil(r, 12), QDate(2025, 2, 27));  // next on 28 February
  r.verificationDate = QDate();  // kept without one: the day it was saved, locally
  EXPECT_EQ(certificates::ValidUntil(r, 12), r.savedAt.toLocalTime().date().addYears(1).addDays(-1));
}

// The Table 5 result is the stored Rt′ less the nominal resistance, worked out on the decimal texts
// (a binary round trip would turn 138.4997 − 138.5055 into −0.005799999…).
TEST(DecimalText, TheTable5DeviationIsTheStoredTextLessTheNominalResistanceExactly) {
  struct Case {
    const char *corrected, *sensor;
    int point;
    const char* deviation;
  };
  const Case cases[] = {
      {"99.9995", "Pt100", 0, "-0.0005"},
      {"138.4997", "Pt100", 100, "-0.0058"},
      {"13.8512", "Pt10", 100, "0.00065"},  // 13.85055 Ω nominal: five decimals
      {"1385.0550", "Pt1000", 100, "0.0000"},
      {"1000.1234", "Pt1000", 0, "0.1234"},
      {"", "Pt100", 0, ""},            // no result: nothing to print
      {"100.01", "Cu50", 0, ""},       // no platinum sensor of JJG 229-2010
      {"abc", "Pt100", 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(certificates::Table5Deviation(QString::fromUtf8(c.corrected), QString::fromUtf8(c.sensor), c.point),
              QString::fromUtf8(c.deviation))
        << c.corrected << " " << c.sensor;
}

// A value and its limit print to as many decimals as keep their printed comparison the values' own:
// never equal on paper when one is above or below the other, at least four decimals.
TEST(DecimalText, ALimitPrintsWithTheDigitsThatKeepTheComparison) {
  struct Case {
    const char *value, *limit, *printedValue, *printedLimit;
  };
  const Case cases[] = {
      {"-0.0058", "0.133", "-0.0058", "0.1330"},
      {"0.06004", "0.06001", "0.06004", "0.06001"},     // differ past the 4th decimal: both show it
      {"-0.059996", "0.06", "-0.059996", "0.060000"},   // below its limit, never printed equal
      {"0.00395", "0.004", "0.00395", "0.00400"},
      {"0.0600", "0.06", "0.0600", "0.0600"},           // equal, and so a 不合格: printed equal
      {"0.3911", "0.3911", "0.3911", "0.3911"},
      {"5.3623", "0.3911", "5.3623", "0.3911"},
      {"-", "0.3911", "-", "0.3911"},                   // not a number: as stored
  };
  for (const Case& c : cases) {
    const certificates::PrintedComparison shown =
        certificates::FitDigits(QString::fromUtf8(c.value), QString::fromUtf8(c.limit));
    EXPECT_EQ(shown.value, QString::fromUtf8(c.printedValue)) << c.value << " / " << c.limit;
    EXPECT_EQ(shown.limit, QString::fromUtf8(c.printedLimit)) << c.value << " / " << c.limit;
  }
}

TEST(DecimalText, AlphaInTheRegulationsNotation) {
  const std::tuple<const char*, int, int, const char*> cases[] = {
      {"0.00385060000", -3, 4, "3.8506×10⁻³"},
      {"0.00385004066", -3, 4, "3.85004066×10⁻³"},
      {"-9.59336424959823E-7", -6, 2, "-0.959336424959823×10⁻⁶"},
      {"6.9E-6", -6, 2, "6.90×10⁻⁶"},
      {"", -3, 4, ""},
  };
  for (const auto& [text, power, decimals, shown] : cases)
    EXPECT_EQ(certificates::PowerNotation(QString::fromUtf8(text), power, decimals), QString::fromUtf8(shown)) << text;
}

class Issuing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    database_ = db::Database::open(db::ParseLocation(folder_.filePath(QStringLiteral("lab.sqlite"))));
    settings_.laboratory = QStringLiteral("市计量测试院 温度室");
  }

  qint64 Save(const VerificationRecord& record) { return db::SaveRecord(*database_, record); }

  db::Document Issue(qint64 recordId, qint64 replaces = 0, const QString& reason = QString(),
                     const QStringList& changed = {}) {
    certificates::IssueRequest request;
    request.changed = changed;
    request.recordId = recordId;
    request.names = {QStringLiteral(" 张伟 "), QStringLiteral("李娜"), QStringLiteral("王强")};
    request.issuedOn = QDate(2025, 3, 20);
    request.replaces = replaces;
    request.reason = reason;
    return certificates::Issue(*database_, request, settings_);
  }

  // Writes the document's PDF and returns its text without white space; each page's in pageTexts.
  QString Pdf(const db::Document& document, int* pages = nullptr, QStringList* pageTexts = nullptr) {
    const QString path = folder_.filePath(certificates::PdfFileName(document));
    certificates::WritePdf(path, document, *db::ReadRecord(*database_, document.recordId));
    const int count = A4PagesWithEmbeddedFonts(path);
    if (pages) *pages = count;
    EXPECT_EQ(count, certificates::PageCount(document, *db::ReadRecord(*database_, document.recordId)));
    const QString copy = QDir(QStringLiteral(VESTREL_SAMPLE_DIR)).filePath(QFileInfo(path).fileName());
    QFile::remove(copy);
    QFile::copy(path, copy);  // beside the test, for a look at the pages
    if (pageTexts)
      for (int page = 1; page <= count; ++page) *pageTexts << CompactText(path, page);
    return CompactText(path);
  }

  // The laboratory's items a document prints: contacts, authorisation, the standard's set and the
  // accuracy its equipment states.
  void KeepLaboratory(const QString& telephone) {
    using laboratory::Setting;
    const std::pair<Setting, const char*> values[] = {
        {Setting::Address, "杭州市西湖区文三路 100 号"}, {Setting::PostCode, "310012"},
        {Setting::Email, "wendu@jiliang.example"}, {Setting::Authorisation, "(国)法计(2021)01020号"}};
    for (const auto& [setting, value] : values)
      db::SetLaboratorySetting(*database_, setting, QString::fromUtf8(value), QStringLiteral("test"));
    db::SetLaboratorySetting(*database_, Setting::Telephone, telephone, QStringLiteral("test"));
  }
  void KeepStandardSetAndEquipment() {
    const db::StandardSet set{0,
                              QStringLiteral("二等铂电阻温度计标准装置"),
                              QStringLiteral("[2019]浙量标证字第118号"),
                              QDate(2023, 6, 1),
                              QDate(2027, 5, 31),
                              QStringLiteral("(-40～419.527) ℃"),
                              QStringLiteral("U = 0.02 ℃（k = 2）"),
                              false,
                              {}};
    db::EnterStandardSet(*database_, set, QStringLiteral("test"));
    db::AssignStandardToSet(*database_, QStringLiteral("7056"), set.name, QStringLiteral("test"));
    // The record's bath and bridge (FailingRecord), as the equipment dialog keeps them.
    const auto item = [](const char* kind, const char* name, const char* serial, const char* certificate,
                         const QDate& due) {
      db::EquipmentItem e;
      e.kind = QString::fromLatin1(kind);
      e.name = QString::fromUtf8(name);
      e.serial = QString::fromLatin1(serial);
      e.certificateNumber = QString::fromLatin1(certificate);
      e.due = due;
      return e;
    };
    db::EquipmentItem bath = item("bath", "恒温油槽", "B-17", "JZ-2024-88", QDate(2026, 1, 31));
    bath.bath.uniformity = 0.01;
    bath.bath.stability = 0.005;
    db::AddEquipment(*database_, bath);
    db::EquipmentItem bridge = item("bridge", "测温电桥", "E-2", "JZ-2023-07", QDate(2025, 1, 31));
    bridge.accuracy = uncertainty::MeterAccuracy{uncertainty::MeterAccuracy::Kind::Ohms, 0, 0, {}, 0.0002};
    db::AddEquipment(*database_, bridge);
  }

  QTemporaryDir folder_;
  std::unique_ptr<db::Database> database_;
  certificates::Settings settings_;
};

TEST_F(Issuing, ACertificateShowsItsNumberNamesValidityAndEveryPageItsPlace) {
  const db::Document certificate = Issue(Save(PassingRecord()));
  EXPECT_EQ(certificate.number, "2025-00001");
  EXPECT_EQ(certificate.kind, QLatin1String(db::kCertificateKind));
  EXPECT_EQ(certificate.verifier, "张伟");  // trimmed
  EXPECT_EQ(certificate.validUntil, QDate(2026, 3, 12));
  int pages = 0;
  QStringList pageTexts;
  const QString text = Pdf(certificate, &pages, &pageTexts);
  EXPECT_EQ(pages, 2);
  for (const char* shown :
       {"市计量测试院温度室", "检定证书", "证书编号：2025-00001", "华东电力设备检修有限公司", "PT-2025-0917",
        "WZP-231", "上海自动化仪表三厂", "JJG229-2010", "合格（A级）", "批准人王强", "核验员李娜", "检定员张伟",
        "有效期至：2026年03月12日", "检定日期：2025年03月13日", "签发日期：2025年03月20日", "第1页共2页",
        "第2页共2页", "二等标准铂电阻温度计", "JZ-2024-0386", "有效", "恒温油槽", "JZ-2024-88",
        // An item without a name by its kind, and the element type, as every record's document names them.
        "电桥F-700E-2", "感温元件绕线元件", "本院二楼温度室", "检定类别后续检定", "20.5℃", "250MΩ（≥100MΩ）"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown << "\n" << text.toStdString();
  // Every page's footer carries the document's own chain entry, the anchor vestrel-cli audit takes:
  // the certificate is the chain's last entry, issued after its record.
  EXPECT_EQ(certificate.chainNo, db::Audit(*database_).head.number);
  ASSERT_EQ(certificate.chainHash.size(), 64);
  // In capitals: no font joins them into a ligature, so the text copied off the page is the anchor.
  const QString anchor = QStringLiteral("防篡改链%1:").arg(certificate.chainNo) +
                         QString::fromLatin1(certificate.chainHash.left(16)).toUpper();
  EXPECT_EQ(certificates::ChainAnchorText(certificate).remove(QLatin1Char(' ')), anchor);
  for (int page = 1; page <= pageTexts.size(); ++page) {
    EXPECT_TRUE(pageTexts[page - 1].contains(QStringLiteral("证书编号：2025-00001"))) << page;
    EXPECT_TRUE(pageTexts[page - 1].contains(QStringLiteral("第%1页共2页").arg(page))) << page;
    EXPECT_TRUE(pageTexts[page - 1].contains(anchor)) << page << ": " << pageTexts[page - 1].toStdString();
  }
  EXPECT_FALSE(text.contains(QStringLiteral("不合格项目")));
}

TEST_F(Issuing, ANoticeNamesEachFailedItemWithItsLimitAndHasNoValidity) {
  VerificationRecord record = FailingRecord();
  record.insulation = QStringLiteral("12");
  record.insulationLimit = QStringLiteral("100");
  record.insulationVerdict = QStringLiteral("不合格");
  const db::Document notice = Issue(Save(record));
  EXPECT_EQ(notice.kind, QLatin1String(db::kNoticeKind));
  EXPECT_FALSE(notice.validUntil.isValid());
  const QString text = Pdf(notice);
  for (const char* shown : {"检定结果通知书", "通知书编号：2025-00001", "不合格项目", "120℃温度偏差（表1）",
                            "△t=5.3623℃", "±0.3911℃", "绝缘电阻", "12MΩ", "≥100MΩ", "批准人王强",
                            "核验员李娜", "检定员张伟", "第2页共2页"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown << "\n" << text.toStdString();
  // No validity of its own (the equipment's certificates keep theirs: 证书有效期至).
  EXPECT_FALSE(text.contains(QStringLiteral("有效期至："))) << text.toStdString();
}

TEST_F(Issuing, ACorrectionNamesTheOneItReplacesWhichIsPrintedSuperseded) {
  const db::Document original = Issue(Save(PassingRecord()));
  VerificationRecord corrected = PassingRecord();
  corrected.serial = QStringLiteral("PT-2025-0971");
  const db::Document correction =
      Issue(Save(corrected), original.id, QStringLiteral("出厂编号抄错"), {QStringLiteral("serial")});
  EXPECT_EQ(correction.number, "2025-00002");
  EXPECT_TRUE(Pdf(correction).contains(QStringLiteral("本证书代替编号2025-00001")));
  EXPECT_FALSE(Pdf(correction).contains(QStringLiteral("已被替代")));
  QStringList pageTexts;
  const QString old = Pdf(*db::ReadDocument(*database_, original.id), nullptr, &pageTexts);
  ASSERT_EQ(pageTexts.size(), 2);
  // A reprint carries the entry of the document printed, not the correction's.
  const QString anchor = QStringLiteral("防篡改链%1:%2")
                             .arg(original.chainNo)
                             .arg(QString::fromLatin1(original.chainHash.left(16)).toUpper());
  EXPECT_NE(original.chainHash, correction.chainHash);
  for (const QString& page : pageTexts) {
    EXPECT_TRUE(page.contains(QStringLiteral("已被替代：本证书已由编号2025-00002代替，原因：出厂编号抄错")))
        << "on every page: " << page.toStdString();
    EXPECT_TRUE(page.contains(anchor)) << page.toStdString();
  }
}

// The printer gets every page the PDF has, the same texts on each. (Printed to a PDF file here, whose
// text maps Qt's printer leaves as they are: a few ideographs read back as radicals, so the check
// keeps to the digits.)
TEST_F(Issuing, ThePrinterGetsTheSamePages) {
  VerificationRecord record = FailingRecord();
  const db::Document notice = Issue(Save(record));
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  const QString printed = folder_.filePath(QStringLiteral("printed.pdf"));
  printer.setOutputFileName(printed);
  certificates::PrintOn(printer, notice, *db::ReadRecord(*database_, notice.recordId));
  ASSERT_EQ(A4PagesWithEmbeddedFonts(printed), 2);
  for (int page = 1; page <= 2; ++page) {
    const QString text = CompactText(printed, page);
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("第%1.共2.$").arg(page)))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("2025-00001"))) << text.toStdString();
  }
  EXPECT_TRUE(CompactText(printed, 2).contains(QStringLiteral("△t=5.3623℃")));
}

TEST_F(Issuing, LongListsOfEquipmentGoOnToMorePagesEachNumbered) {
  VerificationRecord record = PassingRecord();
  for (int i = 0; i < 45; ++i)
    record.equipment.append({QStringLiteral("meter"), QStringLiteral("数字多用表 %1").arg(i), QStringLiteral("M-%1").arg(i),
                             QStringLiteral("S-%1").arg(i), QStringLiteral("C-%1").arg(i), QDate(2026, 1, 1), true});
  int pages = 0;
  QStringList pageTexts;
  const QString text = Pdf(Issue(Save(record)), &pages, &pageTexts);
  ASSERT_GE(pages, 3);
  for (int page = 1; page <= pageTexts.size(); ++page) {
    EXPECT_TRUE(pageTexts[page - 1].contains(QStringLiteral("第%1页共%2页").arg(page).arg(pages))) << page;
    EXPECT_TRUE(pageTexts[page - 1].contains(QStringLiteral("证书编号：2025-00001"))) << page;
  }
  EXPECT_TRUE(text.contains(QStringLiteral("数字多用表44")));
  EXPECT_TRUE(text.contains(QStringLiteral("有效期至：2026年03月12日")));
}

TEST_F(Issuing, TheStationsSettingsShapeNumberAndValidityAndWrongOnesAreRefused) {
  const QString file = folder_.filePath(QStringLiteral("station.conf"));
  {
    QSettings station(file, QSettings::IniFormat);
    station.setValue(QStringLiteral("laboratory/name"), QStringLiteral("温州计量所"));
    station.setValue(QStringLiteral("certificates/number_prefix"), QStringLiteral("WZ"));
    station.setValue(QStringLiteral("certificates/number_pattern"), QStringLiteral("({year}){seq:03}"));
    station.setValue(QStringLiteral("certificates/period_months"), QStringLiteral("6"));
  }
  settings_ = certificates::ReadSettings(QSettings(file, QSettings::IniFormat));
  EXPECT_EQ(settings_.laboratory, "温州计量所");
  const db::Document document = Issue(Save(PassingRecord()));
  EXPECT_EQ(document.number, "WZ(2025)001");
  EXPECT_EQ(document.validUntil, QDate(2025, 9, 12));
  EXPECT_EQ(document.laboratory, "温州计量所");

  // Nothing set: the defaults.
  const certificates::Settings defaults =
      certificates::ReadSettings(QSettings(folder_.filePath(QStringLiteral("none.conf")), QSettings::IniFormat));
  EXPECT_EQ(defaults.laboratory, "温度计量实验室");
  EXPECT_EQ(defaults.numberPattern, "{year}-{seq:05}");
  EXPECT_EQ(defaults.numberPrefix, "");
  EXPECT_EQ(defaults.periodMonths, 12);
  for (const char* period : {"0", "241", "1.5", "一年"}) {
    QSettings(file, QSettings::IniFormat).setValue(QStringLiteral("certificates/period_months"), QString::fromUtf8(period));
    EXPECT_THROW(certificates::ReadSettings(QSettings(file, QSettings::IniFormat)), certificates::IssueError) << period;
  }

  // What issuing refuses before it asks the database for a number.
  const int before = static_cast<int>(db::ReadRegister(*database_).size());
  settings_.numberPattern = QStringLiteral("{seq}");
  EXPECT_THROW(Issue(Save(PassingRecord())), certificates::IssueError);
  settings_.numberPattern = QString::fromLatin1(certificates::kDefaultPattern);
  settings_.numberPrefix.clear();
  const qint64 voided = Save(PassingRecord());
  db::VoidRecord(*database_, voided, QStringLiteral("重做"), QStringLiteral("李娜"));
  EXPECT_THROW(Issue(voided), certificates::IssueError);
  EXPECT_THROW(Issue(voided + 100), certificates::IssueError);
  certificates::IssueRequest same;
  same.recordId = Save(PassingRecord());
  same.names = {QStringLiteral("张伟"), QStringLiteral(" 张伟"), QStringLiteral("王强")};
  EXPECT_THROW(certificates::Issue(*database_, same, settings_), certificates::IssueError);
  EXPECT_EQ(db::ReadRegister(*database_).size(), before);
  // The default pattern again: the year's sequence goes on whatever the pattern was.
  EXPECT_EQ(Issue(same.recordId).number, "2025-00002");
}

TEST_F(Issuing, TheRegisterAsCsvForProgramsAndForPeople) {
  VerificationRecord record = PassingRecord();
  record.client = QStringLiteral("=HYPERLINK(\"x\")");
  const db::Document first = Issue(Save(record));
  Issue(Save(FailingRecord()), 0);
  Issue(Save(PassingRecord()), first.id, QStringLiteral("更正"), {QStringLiteral("client")});
  const QList<db::RegisterEntry> entries = db::ReadRegister(*database_);
  const std::string program = certificates::RegisterCsv(entries, certificates::Audience::Program);
  EXPECT_EQ(program.substr(0, program.find("\r\n")),
            "number,kind,issued_on,record,serial,client,verifier,checker,approver,valid_until,replaces,"
            "superseded,superseded_by,supersede_reason");
  EXPECT_NE(program.find("\r\n2025-00001,certificate,2025-03-20,1,PT-2025-0917,\"=HYPERLINK(\"\"x\"\")\",张伟,李娜,王强,"
                         "2026-03-12,,1,2025-00003,更正\r\n"),
            std::string::npos)
      << program;
  EXPECT_NE(program.find("\r\n2025-00002,notice,2025-03-20,2,"), std::string::npos) << program;
  EXPECT_NE(program.find(",2025-00001,0,,\r\n"), std::string::npos) << program;
  const std::string person = certificates::RegisterCsv(entries, certificates::Audience::Person);
  EXPECT_EQ(person.rfind("\xEF\xBB\xBF证书编号,类别,签发日期", 0), 0u) << person;
  EXPECT_NE(person.find("检定证书"), std::string::npos);
  EXPECT_NE(person.find("检定结果通知书"), std::string::npos);
  EXPECT_NE(person.find("已被替代"), std::string::npos);
  EXPECT_NE(person.find("\"'=HYPERLINK(\"\"x\"\")\""), std::string::npos) << "a formula is made harmless: " << person;
}

// Everything a certificate carries, read back from the PDF: the laboratory with its contacts,
// authorisation and the place of its seal, the names with their signature lines, the record's
// number, the measurement standard set, each item's stated accuracy, Table 5 as the deviation in Ω
// beside its limit, α in the regulation's notation, the valid range and the end mark.
TEST_F(Issuing, ACertificateCarriesTheLaboratoryTheStandardSetAndEveryResult) {
  KeepLaboratory(QStringLiteral("0571-88880000"));
  KeepStandardSetAndEquipment();
  const qint64 recordId = Save(PassingRecord());
  const db::Document certificate = Issue(recordId);
  QStringList pageTexts;
  const QString text = Pdf(certificate, nullptr, &pageTexts);
  const QString cover = pageTexts.value(0);
  for (const char* shown :
       {"检定单位：市计量测试院温度室", "地址：杭州市西湖区文三路100号", "邮编：310012", "电话：0571-88880000",
        "电子邮箱：wendu@jiliang.example", "授权证书号：(国)法计(2021)01020号", "（检定专用章）", "批准人王强签名",
        "核验员李娜签名", "检定员张伟签名", "合格（A级）", "检定日期：2025年03月13日", "有效期至：2026年03月12日",
        "签发日期：2025年03月20日"})
    EXPECT_TRUE(cover.contains(QString::fromUtf8(shown))) << shown << "\n" << cover.toStdString();
  for (const char* shown :
       {"原始记录编号", "二等铂电阻温度计标准装置", "[2019]浙量标证字第118号", "2023年06月01日至2027年05月31日",
        "(-40～419.527)℃", "U=0.02℃（k=2）", "均匀度0.01℃，波动度0.005℃", "MPE±0.0002Ω",
        "电阻偏差/Ω", "-0.0005±0.0590合格", "-0.0058±0.1330合格", "-0.0014±0.1500合格", "3.85004066×10⁻³℃⁻¹",
        "有效温度范围-100℃～450℃", "（以下空白）"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown << "\n" << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("原始记录编号%1").arg(recordId))) << text.toStdString();
  // The end mark comes after the last item, the conclusion.
  EXPECT_GT(text.indexOf(QStringLiteral("（以下空白）")), text.indexOf(QStringLiteral("说明：经检定")));
}

// What the laboratory changes after issue does not change a document: a reprint prints the items
// kept with it. A document kept before they were kept prints today's.
TEST_F(Issuing, AReprintPrintsTheLaboratorysItemsAsTheyWereAtIssue) {
  KeepLaboratory(QStringLiteral("0571-88880000"));
  const db::Document certificate = Issue(Save(PassingRecord()));
  KeepLaboratory(QStringLiteral("0571-99990000"));
  const VerificationRecord record = *db::ReadRecord(*database_, certificate.recordId);
  const db::Document reread = *db::ReadDocument(*database_, certificate.id);
  EXPECT_EQ(certificates::ItemsOf(*database_, reread, record).telephone, "0571-88880000");
  const QString path = folder_.filePath(QStringLiteral("reprint.pdf"));
  certificates::WriteKeptPdf(*database_, path, reread, record);
  EXPECT_TRUE(CompactText(path, 1).contains(QStringLiteral("电话：0571-88880000")));
  EXPECT_FALSE(CompactText(path, 1).contains(QStringLiteral("0571-99990000")));

  db::Document older = reread;
  older.laboratoryItems.clear();  // as a document issued before the items were kept reads
  EXPECT_EQ(certificates::ItemsOf(*database_, older, record).telephone, "0571-99990000");
  EXPECT_TRUE(db::Audit(*database_).intact);
}

// The first PDF is the original; every later PDF or print a copy marked on every page with its
// count, each kept as an entry of the chain. A PDF that cannot be written keeps nothing.
TEST_F(Issuing, EveryPrintAfterTheFirstIsACopyMarkedOnEveryPage) {
  VerificationRecord record = FailingRecord();
  const db::Document notice = Issue(Save(record));
  const VerificationRecord stored = *db::ReadRecord(*database_, notice.recordId);
  const QString first = folder_.filePath(QStringLiteral("first.pdf"));
  EXPECT_EQ(certificates::WriteKeptPdf(*database_, first, notice, stored).copyNumber, 0);
  EXPECT_FALSE(CompactText(first).contains(QStringLiteral("副本")));

  EXPECT_THROW(certificates::WriteKeptPdf(*database_, folder_.filePath(QStringLiteral("no/such/folder/x.pdf")),
                                          notice, stored),
               std::runtime_error);
  EXPECT_EQ(db::ReadPrints(*database_, notice.id).size(), 1);

  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(folder_.filePath(QStringLiteral("printed.pdf")));
  EXPECT_EQ(certificates::PrintKept(*database_, printer, notice, stored).copyNumber, 1);

  const QString again = folder_.filePath(QStringLiteral("again.pdf"));
  EXPECT_EQ(certificates::WriteKeptPdf(*database_, again, notice, stored).copyNumber, 2);
  const int pages = A4PagesWithEmbeddedFonts(again);
  ASSERT_EQ(pages, 2);
  for (int page = 1; page <= pages; ++page)
    EXPECT_TRUE(CompactText(again, page).contains(QStringLiteral("副本2"))) << page;

  const QList<db::DocumentPrint> prints = db::ReadPrints(*database_, notice.id);
  ASSERT_EQ(prints.size(), 3);
  const char* kinds[] = {db::kPdfPrint, db::kPaperPrint, db::kPdfPrint};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(prints[i].copyNumber, i);
    EXPECT_EQ(prints[i].kind, QLatin1String(kinds[i]));
  }
  // The record, the notice and three prints: five entries after the versions of the seeded
  // standards, intact.
  const db::AuditResult audit = db::Audit(*database_);
  EXPECT_TRUE(audit.intact) << audit.problem.toStdString();
  EXPECT_EQ(audit.entries, 5 + dbtest::RowVersions(db::ParseLocation(folder_.filePath(QStringLiteral("lab.sqlite")))));
}

}  // namespace
