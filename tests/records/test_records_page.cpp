// The records page on a real SQLite file: the list as the operator sees it (newest first, local
// time, Chinese headers), the filter by serial text and local dates, sorting by a click on a header,
// opening and voiding a record, lazy reading of a long list, the page without a database, and the
// warning of a chain of records changed behind the program's back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "db/Documents.h"
#include "db/Records.h"
#include "records/RecordsPage.h"
#include "tests/records/RecordsTestSupport.h"
#include "tests/support/Database.h"
#include "records/internal/VoidRecordDialog.h"
#include "translations/Language.h"

namespace {

using records::RecordListModel;
using records::RecordsPage;
using recordstest::Column;
using recordstest::Record;
using recordstest::Utc;

// Each test gets its own shown page and its own temporary SQLite file, with the page starting
// detached from it. A test saves records through Save, hands the file over with setDatabase,
// drives the real widgets by object name, and then compares the model's columns or the stored
// records with what it expects. Messages meant for the operator are collected in errors_ instead
// of popping up, and TearDown fails on anything left there, so a test that provokes an error has
// to take it out. Voiding likewise needs a runner set by the test beforehand.
class RecordsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = std::make_unique<RecordsPage>();
    page_->setErrorBox([this](const QString& message) { errors_ << message; });
    // The default runner fails the test, so a void dialog that comes up unasked is caught.
    // ADD_FAILURE does not leave the lambda, so Rejected is returned and the page carries on as if
    // the operator had cancelled.
    page_->setVoidRunner([](records::VoidRecordDialog&) -> int {
      ADD_FAILURE() << "no void dialog expected";
      return QDialog::Rejected;
    });
    page_->resize(1000, 500);
    page_->show();
    // Showing and resizing take effect through events; the mouse clicks in the tests rely on
    // header and row positions that exist only after layout.
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    // Detaching comes before the check of errors_, so a message raised while the page lets go of
    // its database would be reported too.
    page_->setDatabase(nullptr);
    EXPECT_TRUE(errors_.isEmpty()) << errors_.join(QStringLiteral(" | ")).toStdString();
  }

  // Returns the id of the new record. The record carries no verification date, so the list dates
  // it by the local day of utc; a test that needs another day sets verificationDate itself.
  qint64 Save(const QString& serial, const char* utc) {
    return db::SaveRecord(store_.db(), Record(serial, Utc(utc)));
  }
  // Looks a widget up by object name, so renaming one in the page breaks these tests. ASSERT_NE
  // cannot be used in a function that returns a value, hence EXPECT_NE, which records the failure
  // and lets the pointer go to the caller.
  template <typename T>
  T* Find(const char* name) const {
    T* widget = page_->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QTableView* Table() const { return Find<QTableView>("RecordsTable"); }
  RecordListModel& Model() const { return *page_->model(); }
  QStringList Serials() const { return Column(Model(), records::kSerialColumn); }

  // Clicks the middle of a section, away from its edges, where a press would start a resize. A
  // section at 100 with width 80 is clicked at x = 140. The position is relative to the viewport,
  // which is the widget that receives the header's mouse events, so the section has to be scrolled
  // into view.
  void ClickHeader(int section) {
    QHeaderView* header = Table()->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  }
  void FilterSerial(const QString& text) {
    auto* edit = Find<QLineEdit>("RecordSerialFilter");
    edit->setText(text);
    // Setting the text from code does not count as finishing the input; the Return key does, as it
    // would for the operator.
    QTest::keyClick(edit, Qt::Key_Return);
  }

  // Declared before page_ because members are destroyed in reverse order: the database outlives
  // the page that points to it.
  recordstest::TempDatabase store_;
  std::unique_ptr<RecordsPage> page_;
  QStringList errors_;
};

TEST_F(RecordsPageTest, ListsRecordsNewestFirstByVerificationDateUnderChineseHeaders) {
  Save(QStringLiteral("T-2"), "2024-03-01T10:00:00Z");
  const qint64 newest = Save(QStringLiteral("T-3"), "2024-03-01T20:30:00Z");  // 04:30 next day here
  Save(QStringLiteral("T-1"), "2023-12-31T15:59:00Z");                        // 23:59 the same day here
  // Verified on 2024-02-27, kept days later: listed under the day of its verification.
  record::VerificationRecord dated = Record(QStringLiteral("T-0"), Utc("2024-03-04T02:00:00Z"));
  dated.verificationDate = QDate(2024, 2, 27);
  dated.client = QStringLiteral("某化工厂");
  db::SaveRecord(store_.db(), dated);
  page_->setDatabase(&store_.db());

  // A record kept without a verification date shows the local day it was saved.
  EXPECT_EQ(Serials(), (QStringList{"T-3", "T-2", "T-0", "T-1"}));
  EXPECT_EQ(Column(Model(), records::kDateColumn),
            (QStringList{"2024-03-02", "2024-03-01", "2024-02-27", "2023-12-31"}));
  EXPECT_EQ(Column(Model(), records::kClientColumn), (QStringList{"", "", "某化工厂", ""}));
  // Row 2 is T-0, the one whose listed day differs from its day of saving. The tooltip gives the
  // moment of saving in both clocks, local time being eight hours ahead of UTC.
  EXPECT_EQ(Model().data(Model().index(2, records::kDateColumn), Qt::ToolTipRole).toString(),
            "保存于本地时间 2024-03-04 10:00:00（UTC 2024-03-04 02:00:00）");
  EXPECT_EQ(Model().recordId(0), newest);

  QStringList headers;
  // Sections are walked by logical index and hidden ones skipped, so the expected list is what the
  // operator reads as long as the columns have not been moved.
  for (int section = 0; section < Model().columnCount(); ++section)
    if (!Table()->isColumnHidden(section)) headers << Model().headerData(section, Qt::Horizontal).toString();
  EXPECT_EQ(headers, (QStringList{"记录号", "日期", "被检编号", "型号规格/传感器", "等级", "标准器", "结论",
                                  "检定员", "作废", "委托单位", "证书/通知书编号", "文件类别"}));
  EXPECT_EQ(Model().data(Model().index(0, records::kIdColumn)).toString(), QString::number(newest));
  EXPECT_EQ(Model().data(Model().index(0, records::kSensorColumn)).toString(), "Pt100");
  EXPECT_EQ(Model().data(Model().index(0, records::kVerdictColumn)).toString(), "合格");
  EXPECT_EQ(Model().data(Model().index(0, records::kOperatorColumn)).toString(), "王工");
  EXPECT_EQ(Column(Model(), records::kVoidColumn), (QStringList{"", "", "", ""}));

  // A record saved while the page is open shows after a refresh, at the top.
  Save(QStringLiteral("T-4"), "2024-05-01T00:00:00Z");
  // The record went straight into the database without the page being told, so the list has to be
  // read again.
  Find<QPushButton>("RecordRefreshButton")->click();
  EXPECT_EQ(Serials(), (QStringList{"T-4", "T-3", "T-2", "T-0", "T-1"}));
  EXPECT_FALSE(Table()->isColumnHidden(records::kIdColumn)) << "the record number is shown";
}

TEST_F(RecordsPageTest, SerialFilterMatchesTheTypedTextLiterally) {
  for (const char* serial : {"AB%12", "AB_12", "ABX12", "O'Brien\"7", "ab-100", "Pt100!x"})
    Save(QString::fromUtf8(serial), "2024-01-01T00:00:00Z");
  page_->setDatabase(&store_.db());

  struct Case {
    const char* typed;
    QStringList expected;
  };
  // In an SQL LIKE pattern % and _ are wildcards: an unescaped "B_1" would find AB%12, AB_12 and
  // ABX12, while the typed text occurs only in AB_12. The quotes would end a string literal if the
  // text were pasted into the statement, and ! is a character that can serve as the LIKE escape,
  // so it has to be found as itself too.
  const Case cases[] = {
      {"%", {"AB%12"}},
      {"_", {"AB_12"}},
      {"B%1", {"AB%12"}},
      {"B_1", {"AB_12"}},
      {"'", {"O'Brien\"7"}},
      {"\"7", {"O'Brien\"7"}},
      {"!", {"Pt100!x"}},
      {"ab", {"AB%12", "AB_12", "ABX12", "ab-100"}},  // Latin letters without regard to case
      {"x1", {"ABX12"}},
      {"nothing", {}},
      {"", {"AB%12", "AB_12", "ABX12", "O'Brien\"7", "Pt100!x", "ab-100"}},
  };
  // The same page is used for every case, so each filter has to replace the one before it. The
  // empty text comes right after one that matches nothing and must bring all six records back.
  for (const Case& c : cases) {
    FilterSerial(QString::fromUtf8(c.typed));
    QStringList shown = Serials();
    QStringList expected = c.expected;
    // All six records share one time of saving, so their order says nothing here; both sides are
    // sorted to compare only which records match.
    std::sort(shown.begin(), shown.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected) << "typed: " << c.typed;
    // The filter keeps the text as typed; any escaping for the query must not leak into it.
    EXPECT_EQ(page_->filter().serialContains, QString::fromUtf8(c.typed));
  }
}

TEST_F(RecordsPageTest, DateRangeIsOfLocalDaysBothEndsIncludedAndOpenByDefault) {
  // One second separates this record from the next, and local midnight lies between them.
  // Comparing UTC days would put both on 1 March.
  Save(QStringLiteral("LAST-MINUTE-1ST"), "2024-03-01T15:59:59Z");  // 2024-03-01 23:59:59 here
  Save(QStringLiteral("MIDNIGHT-2ND"), "2024-03-01T16:00:00Z");     // 2024-03-02 00:00:00 here
  Save(QStringLiteral("EVENING-5TH"), "2024-03-05T10:00:00Z");      // 2024-03-05 18:00 here
  // Verified on the 3rd, kept on the 5th: filtered by the day of its verification.
  record::VerificationRecord dated = Record(QStringLiteral("VERIFIED-3RD"), Utc("2024-03-05T01:00:00Z"));
  dated.verificationDate = QDate(2024, 3, 3);
  db::SaveRecord(store_.db(), dated);
  page_->setDatabase(&store_.db());

  auto* fromCheck = Find<QCheckBox>("RecordFromCheck");
  auto* toCheck = Find<QCheckBox>("RecordToCheck");
  auto* fromDate = Find<QDateEdit>("RecordFromDate");
  auto* toDate = Find<QDateEdit>("RecordToDate");
  EXPECT_FALSE(fromCheck->isChecked());
  EXPECT_FALSE(toCheck->isChecked());
  EXPECT_FALSE(fromDate->isEnabled());
  EXPECT_FALSE(page_->filter().from.isValid());
  EXPECT_FALSE(page_->filter().to.isValid());
  EXPECT_EQ(Serials().size(), 4);

  struct Case {
    QDate from, to;  // null: that end open
    QStringList expected;
  };
  // The range 2 to 2 March holds MIDNIGHT-2ND, although its UTC day is the 1st, and leaves out the
  // record one second older. The range 3 to 4 March finds VERIFIED-3RD by its verification date,
  // and 5 to 5 March leaves it out although it was saved on that day.
  const Case cases[] = {
      {QDate(2024, 3, 2), {}, {"EVENING-5TH", "VERIFIED-3RD", "MIDNIGHT-2ND"}},
      {{}, QDate(2024, 3, 1), {"LAST-MINUTE-1ST"}},
      {QDate(2024, 3, 2), QDate(2024, 3, 2), {"MIDNIGHT-2ND"}},
      {QDate(2024, 3, 1), QDate(2024, 3, 5), {"EVENING-5TH", "VERIFIED-3RD", "MIDNIGHT-2ND", "LAST-MINUTE-1ST"}},
      {QDate(2024, 3, 3), QDate(2024, 3, 4), {"VERIFIED-3RD"}},
      {QDate(2024, 3, 5), QDate(2024, 3, 5), {"EVENING-5TH"}},
      {{}, {}, {"EVENING-5TH", "VERIFIED-3RD", "MIDNIGHT-2ND", "LAST-MINUTE-1ST"}},
  };
  for (const Case& c : cases) {
    // Only valid dates are written to the editors. An open end comes from its unticked box, so a
    // date left over from an earlier case has to be ignored: in the second case the from editor
    // still holds 2 March. The list is checked once both boxes are set, since the states in
    // between may be ranges no case describes.
    if (c.from.isValid()) fromDate->setDate(c.from);
    if (c.to.isValid()) toDate->setDate(c.to);
    fromCheck->setChecked(c.from.isValid());
    toCheck->setChecked(c.to.isValid());
    EXPECT_EQ(fromDate->isEnabled(), c.from.isValid());
    EXPECT_EQ(Serials(), c.expected) << c.from.toString(Qt::ISODate).toStdString() << " .. "
                                     << c.to.toString(Qt::ISODate).toStdString();
  }
}

TEST_F(RecordsPageTest, ClickingAHeaderSortsTheWholeListInTheDatabase) {
  // Saved oldest first; the serials' order differs from the times' order.
  const QStringList savedInOrder = {"C-3", "A-1", "D-4", "B-2"};
  const char* times[] = {"2024-01-01T08:00:00Z", "2024-01-02T08:00:00Z", "2024-01-03T08:00:00Z",
                         "2024-01-04T08:00:00Z"};
  for (int i = 0; i < savedInOrder.size(); ++i) Save(savedInOrder[i], times[i]);
  page_->setDatabase(&store_.db());

  // The expected orders come from the saving order C-3, A-1, D-4, B-2: newest first gives B-2,
  // D-4, A-1, C-3, by serial gives A-1, B-2, C-3, D-4. No two of the orders used here are equal,
  // so a wrong sort column or direction shows.
  QStringList newestFirst = savedInOrder;
  std::reverse(newestFirst.begin(), newestFirst.end());
  QStringList bySerial = savedInOrder;
  std::sort(bySerial.begin(), bySerial.end());
  QStringList bySerialDown = bySerial;
  std::reverse(bySerialDown.begin(), bySerialDown.end());

  EXPECT_EQ(Serials(), newestFirst);
  ClickHeader(records::kSerialColumn);
  EXPECT_EQ(page_->orderColumn(), records::kSerialColumn);
  EXPECT_EQ(Serials(), bySerial);
  ClickHeader(records::kSerialColumn);
  EXPECT_EQ(Serials(), bySerialDown);
  // The order stays when the filter changes.
  FilterSerial(QStringLiteral("-"));
  EXPECT_EQ(Serials(), bySerialDown);
  // The sort is on the serial at this point, so the date counts as a newly chosen column and
  // starts ascending, although the page opened with it descending.
  ClickHeader(records::kDateColumn);
  EXPECT_EQ(Serials(), savedInOrder);  // a first click on the date: oldest first
  ClickHeader(records::kDateColumn);
  EXPECT_EQ(Serials(), newestFirst);
}

TEST_F(RecordsPageTest, OpeningAsksForTheRecordByDoubleClickAndByTheButton) {
  const qint64 older = Save(QStringLiteral("OLD"), "2024-01-01T00:00:00Z");
  const qint64 newer = Save(QStringLiteral("NEW"), "2024-01-02T00:00:00Z");
  page_->setDatabase(&store_.db());
  QSignalSpy opened(page_.get(), &RecordsPage::openRequested);
  auto* open = Find<QPushButton>("RecordOpenButton");

  // Zero stands for no selection, and without a selection there is nothing to open.
  EXPECT_EQ(page_->selectedRecordId(), 0);
  EXPECT_FALSE(open->isEnabled());

  // Row 1 is the older record, since the newest is on top.
  const QRect second = Table()->visualRect(Model().index(1, records::kSerialColumn));
  // The view reports a double click only for the cell that was pressed before it, so a plain click
  // comes first. The count of one below also shows that the plain click alone asks for nothing.
  QTest::mouseClick(Table()->viewport(), Qt::LeftButton, {}, second.center());
  QTest::mouseDClick(Table()->viewport(), Qt::LeftButton, {}, second.center());
  ASSERT_EQ(opened.count(), 1);
  EXPECT_EQ(opened.at(0).at(0).toLongLong(), older);
  EXPECT_EQ(page_->selectedRecordId(), older);

  ASSERT_TRUE(page_->selectRecord(newer));
  EXPECT_TRUE(open->isEnabled());
  // The button acts on the current selection, which selectRecord has moved to the other row, so
  // the second signal carries the newer id.
  open->click();
  ASSERT_EQ(opened.count(), 2);
  EXPECT_EQ(opened.at(1).at(0).toLongLong(), newer);
}

// A record with a certificate or notice in force shows it, and is not voided: the message points
// to the correction in the register, no void dialog comes up and nothing is written; once a
// correction from another record replaced the document, the record is voided as any other.
TEST_F(RecordsPageTest, ARecordWithADocumentInForceIsNotVoidedButPointedToTheCorrection) {
  const qint64 wrong = Save(QStringLiteral("WRONG"), "2024-01-02T00:00:00Z");
  const qint64 right = Save(QStringLiteral("RIGHT"), "2024-01-03T00:00:00Z");
  db::Document draft = dbtest::DocumentDraft(wrong, db::kCertificateKind, QDate(2024, 1, 4));
  const db::NumberFormat number = dbtest::TestNumbers(QStringLiteral("JD"));
  const db::Document issued = db::IssueDocument(store_.db(), draft, number);
  page_->setDatabase(&store_.db());
  // Row 0 is RIGHT, the newer record, and row 1 is WRONG, which holds the certificate.
  EXPECT_EQ(Column(Model(), records::kDocumentColumn), (QStringList{"", "JD2024-1"}));
  EXPECT_EQ(Column(Model(), records::kDocumentKindColumn), (QStringList{"", "检定证书"}));

  ASSERT_TRUE(page_->selectRecord(wrong));
  // The runner from SetUp is still in place, so a dialog coming up here would fail the test.
  Find<QPushButton>("RecordVoidButton")->click();
  ASSERT_EQ(errors_.size(), 1);
  // Taking the message out also empties errors_ for the check in TearDown.
  EXPECT_EQ(errors_.takeFirst(),
            QStringLiteral("记录 %1 已签发检定证书 JD2024-1，仍然有效，不能作废。请先在 文件 → 证书台账… 中选中它，"
                           "用“更正…”签发替代它的证书或通知书，再作废记录。")
                .arg(wrong));
  EXPECT_FALSE(db::ReadRecord(store_.db(), wrong)->voided);

  // Corrected by a certificate from the right record: the wrong one is voided.
  draft.recordId = right;
  draft.replaces = issued.id;
  db::IssueDocument(store_.db(), draft, number, QStringLiteral("出厂编号抄错"));
  // The correction was issued directly in the database, so the page must read the list again to
  // show the new number on RIGHT and nothing on WRONG.
  Find<QPushButton>("RecordRefreshButton")->click();
  EXPECT_EQ(Column(Model(), records::kDocumentColumn), (QStringList{"JD2024-2", ""}));
  page_->setVoidRunner([](records::VoidRecordDialog& dialog) {
    dialog.findChild<QLineEdit*>(QStringLiteral("VoidReasonEdit"))->setText(QStringLiteral("出厂编号抄错"));
    dialog.findChild<QLineEdit*>(QStringLiteral("VoidOperatorEdit"))->setText(QStringLiteral("李四"));
    // The cast makes the lambda return int, as the runner must, instead of the dialog's enum. The
    // page takes the reason and the name from the dialog after the runner returns.
    return int(QDialog::Accepted);
  });
  ASSERT_TRUE(page_->selectRecord(wrong));
  Find<QPushButton>("RecordVoidButton")->click();
  EXPECT_TRUE(db::ReadRecord(store_.db(), wrong)->voided);
}

TEST_F(RecordsPageTest, VoidingKeepsTheRecordAndMarksIt) {
  const qint64 kept = Save(QStringLiteral("KEEP"), "2024-01-01T00:00:00Z");
  const qint64 wrong = Save(QStringLiteral("WRONG"), "2024-01-02T00:00:00Z");
  // A copy from before the voiding, compared below to show that the serial, time of saving, fields
  // and verdict stay as they were.
  const record::VerificationRecord before = *db::ReadRecord(store_.db(), wrong);
  page_->setDatabase(&store_.db());
  QSignalSpy voided(page_.get(), &RecordsPage::recordVoided);
  auto* voidButton = Find<QPushButton>("RecordVoidButton");
  EXPECT_FALSE(voidButton->isEnabled());

  // Cancelled: nothing happens.
  ASSERT_TRUE(page_->selectRecord(wrong));
  page_->setVoidRunner([](records::VoidRecordDialog&) { return int(QDialog::Rejected); });
  voidButton->click();
  EXPECT_FALSE(db::ReadRecord(store_.db(), wrong)->voided);

  // Both the reason and the name are needed before OK can be pressed.
  page_->setVoidRunner([](records::VoidRecordDialog& dialog) {
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>(QStringLiteral("VoidRecordButtons"))
                          ->button(QDialogButtonBox::Ok);
    auto* reason = dialog.findChild<QLineEdit*>(QStringLiteral("VoidReasonEdit"));
    auto* by = dialog.findChild<QLineEdit*>(QStringLiteral("VoidOperatorEdit"));
    by->setText(QString());
    // The name was emptied first, so this holds whatever the dialog starts with.
    EXPECT_FALSE(ok->isEnabled());
    // The spaces around the reason are deliberate: the stored text is expected without them.
    reason->setText(QStringLiteral("  读数录错 "));
    EXPECT_FALSE(ok->isEnabled());
    by->setText(QStringLiteral("   "));
    // A name of blanks only counts as missing.
    EXPECT_FALSE(ok->isEnabled());
    by->setText(QStringLiteral("李四"));
    EXPECT_TRUE(ok->isEnabled());
    // OK is pressed without the dialog running its own event loop; accepting it still sets the
    // result that is handed back to the page.
    ok->click();
    return dialog.result();
  });
  voidButton->click();

  ASSERT_EQ(voided.count(), 1);
  EXPECT_EQ(voided.at(0).at(0).toLongLong(), wrong);
  const record::VerificationRecord after = *db::ReadRecord(store_.db(), wrong);
  EXPECT_TRUE(after.voided);
  EXPECT_EQ(after.voidReason, "读数录错");
  EXPECT_EQ(after.voidedBy, "李四");
  EXPECT_EQ(after.serial, before.serial);
  EXPECT_EQ(after.savedAt, before.savedAt);
  EXPECT_EQ(after.fields, before.fields);
  EXPECT_EQ(after.overallVerdict, before.overallVerdict);

  // Still listed, marked, in grey; the other record is not.
  EXPECT_EQ(Serials(), (QStringList{"WRONG", "KEEP"}));
  EXPECT_EQ(Column(Model(), records::kVoidColumn), (QStringList{"作废", ""}));
  // Row 0 is the voided record and has to be grey in every column checked. Row 1 must give no
  // colour at all, not merely another one, so that the view falls back on its palette.
  for (int column = records::kDateColumn; column < records::kRecordColumns; ++column) {
    EXPECT_EQ(Model().data(Model().index(0, column), Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray))
        << column;
    EXPECT_FALSE(Model().data(Model().index(1, column), Qt::ForegroundRole).isValid()) << column;
  }
  // The list is read again after voiding, yet the selection stays on the same record, and its
  // button goes off because a voided record cannot be voided twice.
  EXPECT_EQ(page_->selectedRecordId(), wrong);
  EXPECT_FALSE(voidButton->isEnabled());
  ASSERT_TRUE(page_->selectRecord(kept));
  EXPECT_TRUE(voidButton->isEnabled());
}

TEST_F(RecordsPageTest, ADatabaseRefusalIsShownAndChangesNothing) {
  const qint64 id = Save(QStringLiteral("TWICE"), "2024-01-01T00:00:00Z");
  page_->setDatabase(&store_.db());
  // Selected while the list still shows the record as not voided, which leaves the void button
  // usable for the stale click below.
  ASSERT_TRUE(page_->selectRecord(id));
  // Voided elsewhere after the list was read: the page still offers it.
  db::VoidRecord(store_.db(), id, QStringLiteral("first reason"), QStringLiteral("甲"));
  page_->setVoidRunner([](records::VoidRecordDialog& dialog) {
    dialog.setReason(QStringLiteral("second reason"));
    dialog.setOperatorName(QStringLiteral("乙"));
    dialog.accept();
    return dialog.result();
  });
  QSignalSpy voided(page_.get(), &RecordsPage::recordVoided);
  Find<QPushButton>("RecordVoidButton")->click();

  ASSERT_EQ(errors_.size(), 1);
  // Only one word of the database's message is checked, so its wording may change around it.
  EXPECT_TRUE(errors_.first().contains(QStringLiteral("void"))) << errors_.first().toStdString();
  // The message was expected; left in place it would fail the test in TearDown.
  errors_.clear();
  // The signal tells of a voiding that took place, so a refused one must not send it.
  EXPECT_EQ(voided.count(), 0);
  const record::VerificationRecord stored = *db::ReadRecord(store_.db(), id);
  EXPECT_EQ(stored.voidReason, "first reason");
  EXPECT_EQ(stored.voidedBy, "甲");
}

TEST_F(RecordsPageTest, ALongListIsReadAsTheViewScrolls) {
  QList<record::VerificationRecord> many;
  const QDateTime start = Utc("2024-01-01T00:00:00Z");
  constexpr int kCount = 3000;
  // Serials run from S00000 to S02999, one minute apart. The records span 49 hours 59 minutes and
  // so fall on only three local days, which means that order by day alone would not put the last
  // saved one on top.
  for (int i = 0; i < kCount; ++i)
    many << Record(QStringLiteral("S%1").arg(i, 5, 10, QLatin1Char('0')), start.addSecs(60 * i));
  // The ids come back in the order of the list passed in, so the last one belongs to the newest
  // record and is expected in row 0.
  const QList<qint64> ids = db::SaveRecords(store_.db(), many);
  page_->setDatabase(&store_.db());
  QCoreApplication::processEvents();

  const int firstRead = Model().rowCount();
  EXPECT_GT(firstRead, 0);
  // Some rows but not all: the model reads a first portion and reports that more can be fetched.
  EXPECT_LT(firstRead, kCount);
  EXPECT_TRUE(Model().canFetchMore());
  EXPECT_EQ(Model().recordId(0), ids.last());

  // Reaching the bottom makes the view ask the model for the next portion, and the events let it
  // lay out the new rows before the next scroll. The limit of 100 rounds turns a model that stops
  // delivering into a failed count instead of an endless loop.
  for (int i = 0; i < 100 && Model().canFetchMore(); ++i) {
    Table()->scrollToBottom();
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(Model().rowCount(), kCount);
  EXPECT_EQ(Model().recordId(kCount - 1), ids.first());
}

// Changes the last character of a record's serial in the file, as someone with the file and an
// SQLite shell could: the trigger that refuses any change of a kept record dropped first.
void ChangeSerialBehindTheProgramsBack(const QString& file, qint64 id) {
  // A connection name of its own keeps this access apart from the connections the program has open
  // to the same file.
  const QString name = QStringLiteral("changed-by-hand");
  {
    // The connection and its queries live in an inner block because Qt requires them to be gone
    // before removeDatabase is called with their name.
    QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    raw.setDatabaseName(file);
    ASSERT_TRUE(raw.open()) << raw.lastError().text().toStdString();
    QSqlQuery drop(raw);
    ASSERT_TRUE(drop.exec(QStringLiteral("DROP TRIGGER records_kept_update")))
        << drop.lastError().text().toStdString();
    QSqlQuery update(raw);
    // Cuts the last character and appends X, so "T-2" becomes "T-X" and the length stays the same.
    ASSERT_TRUE(update.prepare(QStringLiteral(
        "UPDATE records SET serial = substr(serial, 1, length(serial) - 1) || ? WHERE id = ?")));
    update.addBindValue(QStringLiteral("X"));
    update.addBindValue(id);
    ASSERT_TRUE(update.exec()) << update.lastError().text().toStdString();
    // Exactly one row shows that the id was found; with none changed the chain would stay intact
    // and the test would go wrong later, far from the cause.
    EXPECT_EQ(update.numRowsAffected(), 1);
  }
  QSqlDatabase::removeDatabase(name);
}

// The chain is checked in the background whenever the page gets its database and after each press
// of 刷新: an intact one shows nothing, a record changed by hand shows a red warning naming it, while
// the list stays as usable as before.
TEST_F(RecordsPageTest, ARecordChangedByHandShowsAWarningNamingIt) {
  Save(QStringLiteral("T-1"), "2024-03-01T10:00:00Z");
  const qint64 changed = Save(QStringLiteral("T-2"), "2024-03-02T10:00:00Z");
  Save(QStringLiteral("T-3"), "2024-03-03T10:00:00Z");
  // Connected before the page gets its database, so the first outcome cannot be missed.
  QSignalSpy checked(page_.get(), &RecordsPage::chainChecked);
  auto* warning = Find<QLabel>("RecordChainWarning");

  page_->setDatabase(&store_.db());
  // The list is there at once; the check's outcome comes later, through the event loop.
  EXPECT_EQ(Serials(), (QStringList{"T-3", "T-2", "T-1"}));
  // Nothing has run the event loop since setDatabase, so the outcome cannot have arrived yet even
  // if the check is already done.
  EXPECT_EQ(checked.count(), 0);
  EXPECT_TRUE(page_->checkingChain());
  // Runs the event loop until the signal comes; the minute is only an upper limit for a slow
  // machine.
  ASSERT_TRUE(checked.wait(60000));
  EXPECT_TRUE(checked.at(0).at(0).toBool());
  EXPECT_TRUE(warning->isHidden());
  EXPECT_EQ(page_->chainWarning(), QString());

  ChangeSerialBehindTheProgramsBack(store_.folder() + QStringLiteral("/records.sqlite"), changed);
  Find<QPushButton>("RecordRefreshButton")->click();
  EXPECT_EQ(Serials(), (QStringList{"T-3", "T-X", "T-1"})) << "the list reads the file as it is";
  ASSERT_TRUE(checked.wait(60000));
  // Index 1 is the second check, started by the refresh; the first outcome stays in the spy at
  // index 0.
  EXPECT_FALSE(checked.at(1).at(0).toBool());
  EXPECT_TRUE(warning->isVisible());
  const QString shown = page_->chainWarning();
  EXPECT_TRUE(shown.contains(QStringLiteral("检定记录链已断开"))) << shown.toStdString();
  // The blank after the number keeps a longer id from matching: "record 2 " does not occur in
  // "record 21 ".
  EXPECT_TRUE(shown.contains(QStringLiteral("record %1 ").arg(changed))) << shown.toStdString();
  EXPECT_EQ(warning->palette().color(QPalette::WindowText), QColor(0xB0, 0x00, 0x00));

  // The page without a database says nothing of a chain; given the database again, it checks it.
  page_->setDatabase(nullptr);
  EXPECT_TRUE(warning->isHidden());
  page_->setDatabase(&store_.db());
  ASSERT_TRUE(checked.wait(60000));
  // The file has not changed since the last check, so the new one must arrive at the very same
  // warning.
  EXPECT_EQ(page_->chainWarning(), shown);
  EXPECT_FALSE(page_->checkingChain());
}

TEST(RecordsPageWithoutDatabase, IsDisabledWithANoteAndFillsItsParent) {
  QWidget tab;
  // The page belongs to tab, which deletes it at the end of the test.
  auto* page = new RecordsPage(&tab);
  // The tab had no layout of its own, so the page's constructor must have given it one and put
  // itself in it.
  ASSERT_NE(tab.layout(), nullptr);
  EXPECT_EQ(tab.layout()->indexOf(page), 0);
  tab.resize(800, 400);
  tab.show();
  QCoreApplication::processEvents();

  auto* note = page->findChild<QLabel*>(QStringLiteral("RecordsUnavailableNote"));
  auto* table = page->findChild<QTableView*>(QStringLiteral("RecordsTable"));
  ASSERT_NE(note, nullptr);
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(note->text(), "数据库不可用");
  EXPECT_FALSE(table->isEnabled());
  EXPECT_FALSE(page->findChild<QPushButton*>(QStringLiteral("RecordExportButton"))->isEnabled());
  EXPECT_EQ(page->selectedRecordId(), 0);

  recordstest::TempDatabase store;
  db::SaveRecord(store.db(), Record(QStringLiteral("ONE"), Utc("2024-01-01T00:00:00Z")));
  page->setDatabase(&store.db());
  // Checked without running the event loop: the page switches over within setDatabase itself.
  EXPECT_FALSE(note->isVisible());
  EXPECT_TRUE(table->isEnabled());
  EXPECT_EQ(page->model()->rowCount(), 1);

  // Also needed for the end of the test: store is declared after tab and so is destroyed first,
  // while the page still exists.
  page->setDatabase(nullptr);
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(page->model()->rowCount(), 0);
}

TEST(RecordsPageHeaders, EveryHeaderShowsItsWholeTextInChineseAndInEnglish) {
  recordstest::TempDatabase store;
  db::SaveRecord(store.db(), Record(QStringLiteral("ONE"), Utc("2024-01-01T00:00:00Z")));
  struct Case {
    language::Language language;
    const char* standardHeader;  // shows which language the headers are in
  };
  const Case cases[] = {{language::Language::Chinese, "标准器"},
                        {language::Language::English, "Standard"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.standardHeader);
    // Installed before the page is built, so that its texts and column widths are made in this
    // language from the start; each language gets a new page.
    ASSERT_TRUE(language::InstallTranslator(c.language));
    RecordsPage page;
    page.resize(1000, 500);
    page.show();
    page.setDatabase(&store.db());
    QCoreApplication::processEvents();
    auto* table = page.findChild<QTableView*>(QStringLiteral("RecordsTable"));
    ASSERT_NE(table, nullptr);
    QHeaderView* header = table->horizontalHeader();
    EXPECT_EQ(page.model()->headerData(records::kStandardColumn, Qt::Horizontal).toString(), c.standardHeader);
    const QFontMetrics metrics = header->fontMetrics();
    // A hidden section has size 0 and would fail the text check below, so this loop also requires
    // that no column is hidden.
    for (int column = 0; column < records::kRecordColumns; ++column) {
      const QString text = page.model()->headerData(column, Qt::Horizontal).toString();
      SCOPED_TRACE(text.toStdString());
      // Qt's own measure of the header with its text and sort mark, and the bare text beside the
      // sort mark's room (at least the text's height).
      EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column));
      // With a text 40 pixels wide and a font height of 16, the section must be at least 56 wide.
      EXPECT_GE(header->sectionSize(column), metrics.horizontalAdvance(text) + metrics.height());
    }
    // The cells' usual texts fit as well.
    const QFontMetrics cells = table->fontMetrics();
    // Strictly greater, since a cell needs some room beside its text.
    EXPECT_GT(header->sectionSize(records::kDateColumn),
              cells.horizontalAdvance(page.model()->data(page.model()->index(0, records::kDateColumn)).toString()));
    page.setDatabase(nullptr);
  }
  // The translator applies to the whole process, and the other tests expect Chinese texts.
  language::InstallTranslator(language::Language::Chinese);
}

}  // namespace
