// Issuing in the window on a real SQLite database: 文件 → 签发证书… from the record saved last, the
// records page's button for the selected record, the names remembered on the station, the register
// dialog's filter, CSV export, correction and PDF; the documents read back with pdftotext.
#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "certificates/IssueDialog.h"
#include "certificates/RegisterDialog.h"
#include "db/Database.h"
#include "db/Documents.h"
#include "db/Records.h"
#include "records/RecordsPage.h"
#include "records/SaveRecordDialog.h"
#include "tests/report/PdfTools.h"
#include "tests/ui/WindowFixture.h"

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
    form->setSaveDetails([this](records::SaveRecordDialog& dialog) {
      dialog.setSerial(QStringLiteral("PT-%1").arg(++saved_));
      dialog.setOperatorName(QStringLiteral("张伟"));
      return true;
    });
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

  // The next dialog comes up with the names given last; a checker who is the verifier is refused
  // by the dialog and by issuing.
  SaveARun();
  names_.checker = QStringLiteral(" 张伟 ");
  action("IssueCertificateAction")->trigger();
  EXPECT_EQ(shown_, (QStringList{"/", "张伟/李娜"}));
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("another person"))) << messages[0].toStdString();
  EXPECT_EQ(db::ReadRegister(*database_).size(), 1);
  certificates::IssueDialog dialog(*db::ReadRecord(*database_, first), nullptr, names_);
  EXPECT_EQ(dialog.problem(), QStringLiteral("核验员不能与检定员为同一人。"));
  EXPECT_FALSE(dialog.findChild<QDialogButtonBox*>(QStringLiteral("IssueButtons"))->button(QDialogButtonBox::Ok)->isEnabled());
  EXPECT_EQ(QSettings().value(QStringLiteral("certificates/checker")).toString(), QStringLiteral("李娜"));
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
    auto* serial = dialog.findChild<QLineEdit*>(QStringLiteral("RegisterSerialFilter"));
    serial->setText(QStringLiteral("PT-2"));
    dialog.refresh();
    ASSERT_EQ(dialog.entries().size(), 1);
    const db::Document old = dialog.entries()[0].document;

    // The filtered register as CSV for a spreadsheet.
    dialog.exportCsv();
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
    dialog.refresh();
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
