// Issuing in the window on a real SQLite database: 文件 → 签发证书… from the record saved last, the
// records page's button for the selected record, the names remembered on the station, the register
// dialog's filter, CSV export, correction and PDF; the documents read back with pdftotext.
#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "certificates/IssueDialog.h"
#include "certificates/RegisterDialog.h"
#include "db/Database.h"
#include "db/Documents.h"
#include "db/Records.h"
#include "db/Standards.h"
#include "records/RecordsPage.h"
#include "records/SaveRecordDialog.h"
#include "tests/report/PdfTools.h"
#include "tests/ui/WindowFixture.h"

#include "tests/xlsx/ReadSheet.h"

namespace {

using pdftest::CompactText;

class CertificatesWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(folder_.isValid());
    // The station's settings of this test only: the names remembered at issuing go there.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.filePath(QStringLiteral("settings")));
    database_ = db::Database::open(db::ParseLocation(folder_.filePath(QStringLiteral("vestrel.sqlite"))));
    form->setMessageBox([this](const QString& message) { messages << message; });
    // A record that may be issued: every item judged, the conditions kept, the checker named; its
    // standard's built-in values have a numbered certificate in force.
    form->setSaveDetails([this](records::SaveRecordDialog& dialog) {
      dialog.setSerial(QStringLiteral("PT-%1").arg(++saved_));
      dialog.setOperatorName(QStringLiteral("张伟"));
      dialog.setChecker(QStringLiteral("李娜"));
      dialog.setAppearance(QStringLiteral("合格"));
      dialog.setInsulation(QStringLiteral("500"));
      dialog.setAmbient(QStringLiteral("20"));
      dialog.setHumidity(QStringLiteral("50"));
      return true;
    });
    for (const db::StandardThermometer& s : db::ReadStandards(*database_)) {
      if (s.serial != QLatin1String("7056")) continue;
      db::Certificate numbered = s.certificates.front();
      numbered.number = QStringLiteral("JZ-7056");
      numbered.calibrated = QDate::currentDate().addMonths(-2);
      numbered.due = QDate::currentDate().addMonths(10);
      db::AddCertificate(*database_, s.id, numbered);
    }
    form->setFileNameAsker([this](const QString& suggested) { return folder_.filePath(QFileInfo(suggested).fileName()); });
    form->setIssueDetails([this](certificates::IssueDialog& dialog) {
      shown_ << dialog.signatures().verifier + QLatin1Char('/') + dialog.signatures().checker;
      dialog.setSignatures(names_);
      dialog.setReason(reason_);
      return true;
    });
    form->useDatabase(database_);
  }

  qint64 SaveARun() {
    click(QStringLiteral("Button1"));
    action("SaveRecordAction")->trigger();
    return form->lastRecordId();
  }
  QAction* action(const char* name) const { return form->findChild<QAction*>(name); }

  QTemporaryDir folder_;
  std::shared_ptr<db::Database> database_;
  QStringList messages;
  QStringList shown_;  // the names each issue dialog came up with
  certificates::Signatures names_{QStringLiteral("张伟"), QStringLiteral("李娜"), QStringLiteral("王强")};
  QString reason_;
  int saved_ = 0;
};

// The news of an issued document is drawn in the bar's own colour, also where it takes the place of
// a warning (the field an error box was about).
TEST_F(CertificatesWindowTest, AnIssuedDocumentIsNewsNotAWarning) {
  form->show();
  SaveARun();
  setText(QStringLiteral("Edit1"), QStringLiteral("abc"));
  click(QStringLiteral("Button1"));
  ASSERT_EQ(errors.size(), 1);
  ASSERT_TRUE(noticeDrawnInRed()) << form->statusNotice().toStdString();
  action("IssueCertificateAction")->trigger();
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  const QList<db::RegisterEntry> issued = db::ReadRegister(*database_);
  ASSERT_EQ(issued.size(), 1);
  EXPECT_TRUE(form->statusNotice().contains(issued[0].document.number)) << form->statusNotice().toStdString();
  EXPECT_FALSE(noticeDrawnInRed());
}

TEST_F(CertificatesWindowTest, TheFileMenuIssuesFromTheRecordSavedLastAndRemembersTheNames) {
  action("IssueCertificateAction")->trigger();  // nothing saved yet
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("请先保存记录"))) << messages[0].toStdString();
  EXPECT_TRUE(shown_.isEmpty());
  messages.clear();

  // The window's default readings fail Table 1 at the third point: a notice.
  const qint64 first = SaveARun();
  action("IssueCertificateAction")->trigger();
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  QList<db::RegisterEntry> issued = db::ReadRegister(*database_);
  ASSERT_EQ(issued.size(), 1);
  const db::Document& notice = issued[0].document;
  EXPECT_EQ(notice.recordId, first);
  EXPECT_EQ(notice.kind, QLatin1String(db::kNoticeKind));
  EXPECT_TRUE(form->statusNotice().contains(notice.number)) << form->statusNotice().toStdString();
  const QString text = CompactText(folder_.filePath(notice.number + QStringLiteral(".pdf")));
  for (const QString& shown : {notice.number, QStringLiteral("检定结果通知书"), QStringLiteral("王强"),
                               QStringLiteral("120℃温度偏差（表1）"), QStringLiteral("±0.3911℃")})
    EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << "\n" << text.toStdString();

  // Every dialog shows the record's verifier and checker, whatever was remembered or is typed; an
  // approver who is the verifier is refused by the dialog and by issuing, with nothing issued.
  SaveARun();
  names_.checker = QStringLiteral("王丽");
  names_.approver = QStringLiteral(" 张伟 ");
  action("IssueCertificateAction")->trigger();
  EXPECT_EQ(shown_, (QStringList{"张伟/李娜", "张伟/李娜"}));
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("the approver (批准人) 张伟 must be another person")))
      << messages[0].toStdString();
  EXPECT_EQ(db::ReadRegister(*database_).size(), 1);
  certificates::IssueDialog dialog(*db::ReadRecord(*database_, first), nullptr, names_);
  EXPECT_EQ(dialog.signatures().checker, QStringLiteral("李娜"));
  EXPECT_TRUE(dialog.findChild<QLineEdit*>(QStringLiteral("IssueVerifierEdit"))->isReadOnly());
  EXPECT_TRUE(dialog.findChild<QLineEdit*>(QStringLiteral("IssueCheckerEdit"))->isReadOnly());
  EXPECT_EQ(dialog.problem(), QStringLiteral("批准人不能与检定员为同一人。"));
  EXPECT_FALSE(dialog.findChild<QDialogButtonBox*>(QStringLiteral("IssueButtons"))->button(QDialogButtonBox::Ok)->isEnabled());
  EXPECT_EQ(QSettings().value(QStringLiteral("certificates/approver")).toString(), QStringLiteral("王强"));
}

// Issuing again from a record whose document is in force says so before any name is typed and
// offers the correction: declined, nothing is issued and no dialog comes up; accepted, the dialog
// asks for the reason and the new document replaces the one in force.
TEST_F(CertificatesWindowTest, ARecordWithADocumentInForceIsOfferedTheCorrection) {
  const qint64 id = SaveARun();
  action("IssueCertificateAction")->trigger();
  const QList<db::RegisterEntry> first = db::ReadRegister(*database_);
  ASSERT_EQ(first.size(), 1);
  const db::Document notice = first[0].document;
  ASSERT_EQ(shown_.size(), 1);

  QStringList asked;
  bool answer = false;
  form->setQuestionBox([&](const QString& question) {
    asked << question;
    return answer;
  });
  action("IssueCertificateAction")->trigger();
  const QString question = QStringLiteral("记录 %1 已签发检定结果通知书 %2，仍然有效。要签发更正，替代 %2 吗？")
                               .arg(id)
                               .arg(notice.number);
  EXPECT_EQ(asked, QStringList{question});
  EXPECT_EQ(shown_.size(), 1) << "no dialog before the answer";
  EXPECT_EQ(db::ReadRegister(*database_).size(), 1);

  answer = true;
  reason_ = QStringLiteral("批准人有误");
  action("IssueCertificateAction")->trigger();
  EXPECT_EQ(asked.size(), 2);
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  const QList<db::RegisterEntry> after = db::ReadRegister(*database_);
  ASSERT_EQ(after.size(), 2);
  EXPECT_EQ(after[1].document.replaces, notice.id);
  EXPECT_EQ(after[1].document.recordId, id);
  EXPECT_TRUE(after[0].document.superseded);
  EXPECT_EQ(after[0].document.supersedeReason, QStringLiteral("批准人有误"));
}

// 更正… in the register issues the correction from the record the operator names, as --replaces
// does: from a corrected record saved after the wrong one; the wrong record may be voided then. A
// number that names no record issues nothing.
TEST_F(CertificatesWindowTest, TheRegistersCorrectionIsIssuedFromTheRecordNamed) {
  const qint64 wrong = SaveARun();
  action("IssueCertificateAction")->trigger();
  const qint64 right = SaveARun();
  ASSERT_EQ(db::ReadRegister(*database_).size(), 1);
  const db::Document old = db::ReadRegister(*database_)[0].document;
  bool ran = false;
  form->setRegisterRunner([&](certificates::RegisterDialog& dialog) {
    ran = true;
    qint64 named = 424242;
    QStringList problems;
    dialog.setCorrectionDialog([&](certificates::IssueDialog& correction) {
      EXPECT_EQ(correction.recordId(), wrong) << "the record of the replaced document first";
      correction.setSignatures(names_);
      correction.setReason(QStringLiteral("出厂编号抄错"));
      correction.findChild<QLineEdit*>(QStringLiteral("IssueRecordEdit"))->setText(QStringLiteral("x"));
      problems << correction.problem();
      correction.setRecordId(named);
      return true;
    });
    ASSERT_TRUE(dialog.selectNumber(old.number));
    dialog.correctSelected();
    EXPECT_EQ(problems, QStringList{QStringLiteral("请填写出具更正的记录号。")});
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.takeFirst(), QStringLiteral("找不到记录 424242，未签发。"));
    EXPECT_EQ(db::ReadRegister(*database_).size(), 1);

    // The corrected record has another serial: the operator is asked, old → new; declined, nothing
    // is issued.
    named = right;
    QStringList asked;
    bool answer = false;
    dialog.setQuestionBox([&](const QString& question) {
      asked << question;
      return answer;
    });
    ASSERT_TRUE(dialog.selectNumber(old.number));
    dialog.correctSelected();
    const QString question = QStringLiteral("记录 %1 与 %2 的记录不同：\n被检编号：PT-1 → PT-2\n确认这些项目已更正，并签发更正吗？")
                                 .arg(right)
                                 .arg(old.number);
    EXPECT_EQ(asked, QStringList{question});
    EXPECT_EQ(db::ReadRegister(*database_).size(), 1);
    answer = true;
    ASSERT_TRUE(dialog.selectNumber(old.number));
    dialog.correctSelected();
    EXPECT_EQ(asked.size(), 2);
    ASSERT_EQ(dialog.entries().size(), 2);
    const db::Document correction = dialog.entries()[1].document;
    EXPECT_EQ(correction.recordId, right);
    EXPECT_EQ(correction.replaces, old.id);
    EXPECT_TRUE(CompactText(folder_.filePath(correction.number + QStringLiteral(".pdf")))
                    .contains(db::ReadRecord(*database_, right)->serial));
  });
  action("CertificateRegisterAction")->trigger();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  db::VoidRecord(*database_, wrong, QStringLiteral("出厂编号抄错"), QStringLiteral("李娜"));
  EXPECT_TRUE(db::ReadRecord(*database_, wrong)->voided);
}

TEST_F(CertificatesWindowTest, TheRecordsPageIssuesFromTheSelectedRecordThatIsNotVoid) {
  const qint64 voided = SaveARun();
  const qint64 kept = SaveARun();
  db::VoidRecord(*database_, voided, QStringLiteral("读数抄错"), QStringLiteral("李娜"));
  records::RecordsPage* page = form->recordsPage();
  page->refresh();
  auto* button = page->findChild<QPushButton*>(QStringLiteral("RecordIssueButton"));
  ASSERT_TRUE(button);
  ASSERT_TRUE(page->selectRecord(voided));
  EXPECT_FALSE(button->isEnabled());
  ASSERT_TRUE(page->selectRecord(kept));
  ASSERT_TRUE(button->isEnabled());
  button->click();
  const QList<db::RegisterEntry> issued = db::ReadRegister(*database_);
  ASSERT_EQ(issued.size(), 1);
  EXPECT_EQ(issued[0].document.recordId, kept);
  EXPECT_EQ(issued[0].serial, QStringLiteral("PT-2"));
}

TEST_F(CertificatesWindowTest, TheRegisterFiltersExportsAndCorrects) {
  for (int i = 0; i < 3; ++i) {
    SaveARun();
    action("IssueCertificateAction")->trigger();
  }
  ASSERT_EQ(db::ReadRegister(*database_).size(), 3);
  bool ran = false;
  form->setRegisterRunner([&](certificates::RegisterDialog& dialog) {
    ran = true;
    EXPECT_EQ(dialog.entries().size(), 3);
    // The list follows the serial as it is typed, without a press of Return.
    auto* serial = dialog.findChild<QLineEdit*>(QStringLiteral("RegisterSerialFilter"));
    QTest::keyClicks(serial, QStringLiteral("PT-2"));
    ASSERT_EQ(dialog.entries().size(), 1);
    const db::Document old = dialog.entries()[0].document;

    // The filtered register as an Excel workbook: the serial a text as typed, the record a number.
    const QString book = folder_.filePath(QStringLiteral("台账.xlsx"));
    dialog.setFileChooser([&](const QString&, const QString& filters) {
      EXPECT_TRUE(filters.contains(QStringLiteral("Excel 工作簿，编号原样保留 (*.xlsx)"))) << filters.toStdString();
      return book;
    });
    dialog.exportList();
    const xlsxtest::Sheet sheet = xlsxtest::ReadSheet(book);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_EQ(sheet.rows.size(), 2u);
    xlsxtest::ExpectCell(sheet.rows[0][0], "证书编号", false, "header");
    xlsxtest::ExpectCell(sheet.rows[1][0], old.number.toStdString(), false, "number");
    xlsxtest::ExpectCell(sheet.rows[1][3], std::to_string(old.recordId), true, "record");
    xlsxtest::ExpectCell(sheet.rows[1][4], "PT-2", false, "serial");

    // The filtered register as CSV for a spreadsheet.
    dialog.setFileChooser([&](const QString& suggested, const QString&) { return folder_.filePath(suggested); });
    dialog.exportList();
    QFile csv(folder_.filePath(QStringLiteral("证书台账.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "a byte-order mark for spreadsheets";
    const QString written = QString::fromUtf8(bytes);
    EXPECT_TRUE(written.contains(QStringLiteral("证书编号,类别,签发日期"))) << written.toStdString();
    EXPECT_EQ(written.count(QStringLiteral("\r\n")), 2) << written.toStdString();

    // A correction of the selected document; the old one is kept and printed superseded.
    ASSERT_TRUE(dialog.selectNumber(old.number));
    reason_ = QStringLiteral("批准人有误");
    names_.approver = QStringLiteral("赵敏");
    dialog.correctSelected();
    serial->clear();
    ASSERT_EQ(dialog.entries().size(), 4);
    // In force only, and one kind: the superseded notice is left out, and no certificate was issued
    // (the window's default readings fail).
    auto* inForce = dialog.findChild<QCheckBox*>(QStringLiteral("RegisterInForceFilter"));
    inForce->setChecked(true);
    EXPECT_EQ(dialog.entries().size(), 3);
    auto* kind = dialog.findChild<QComboBox*>(QStringLiteral("RegisterKindFilter"));
    kind->setCurrentIndex(kind->findData(QString::fromLatin1(db::kCertificateKind)));
    EXPECT_EQ(dialog.entries().size(), 0);
    kind->setCurrentIndex(kind->findData(QString::fromLatin1(db::kNoticeKind)));
    EXPECT_EQ(dialog.entries().size(), 3);
    inForce->setChecked(false);
    kind->setCurrentIndex(0);
    ASSERT_EQ(dialog.entries().size(), 4);
    const db::Document correction = dialog.entries()[3].document;
    EXPECT_EQ(correction.replaces, old.id);
    EXPECT_EQ(correction.approver, QStringLiteral("赵敏"));
    EXPECT_TRUE(db::ReadDocument(*database_, old.id)->superseded);
    EXPECT_TRUE(CompactText(folder_.filePath(correction.number + QStringLiteral(".pdf")))
                    .contains(QStringLiteral("代替编号") + old.number));
    ASSERT_TRUE(dialog.selectNumber(old.number));
    EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("RegisterCorrectButton"))->isEnabled());
    QFile::remove(folder_.filePath(old.number + QStringLiteral(".pdf")));
    dialog.exportPdf();
    EXPECT_TRUE(CompactText(folder_.filePath(old.number + QStringLiteral(".pdf"))).contains(QStringLiteral("已被替代")));
  });
  action("CertificateRegisterAction")->trigger();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

}  // namespace
