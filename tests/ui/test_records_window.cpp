// The window on a real SQLite database: the seeded standards behave as the built-in ones, a standard
// added as data joins the list, a verification is kept only from a complete run and reopens with
// every text as it was, and the results show whether they still belong to the inputs. Printing and
// exporting give the record the operator looks at (PDFs read back with pdftotext); the readings and
// their count are inputs whose record keeps them only with the inputs they produced; a run saved
// twice is asked about. On the throwaway PostgreSQL server: a server that stops, and a backend that
// stops answering.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest/QTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "db/Database.h"
#include "db/Equipment.h"
#include "db/Records.h"
#include "db/Standards.h"
#include "records/RecordListModel.h"
#include "records/RecordsPage.h"
#include "records/SaveRecordDialog.h"
#include "ui/SheetBinding.h"
#include "verification/Fields.h"
#include "tests/ui/WindowFixture.h"

namespace {

const char* const kResultFields[] = {
    "Edit7",  "Edit8",  "Edit9",  "Edit10", "Edit11", "Edit12", "Edit13", "Edit14", "Edit15", "Edit16",
    "Edit17", "Edit18", "Edit19", "Edit20", "Edit21", "Edit22", "Edit23", "Edit24", "Edit25", "Edit26",
    "Edit27", "Edit28", "Edit29", "Edit30", "Edit31", "Edit32", "Edit33", "Edit34"};

class RecordsWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(folder_.isValid());
    path_ = folder_.filePath("vestrel.sqlite");
    database_ = db::Database::open(db::ParseLocation(path_));
    attach(*form);
  }

  // A window on the database with its boxes recorded and its save dialog filled in.
  void attach(TForm1& window) {
    window.setErrorBox([this](const QString& message) { errors << message; });
    window.setMessageBox([this](const QString& message) { messages << message; });
    window.setSaveDetails([](records::SaveRecordDialog& dialog) {
      dialog.setSerial(QStringLiteral("PT-2026-001"));
      dialog.setMaker(QStringLiteral("Maker"));
      dialog.setOperatorName(QStringLiteral("张工"));
      return true;
    });
    window.useDatabase(database_);
  }

  QMap<QString, QString> results() const {
    QMap<QString, QString> texts;
    for (const char* name : kResultFields) texts[name] = text(name);
    return texts;
  }
  QAction* action(const char* name) const { return form->findChild<QAction*>(name); }

  QTemporaryDir folder_;
  QString path_;
  std::shared_ptr<db::Database> database_;
  QStringList messages;
};

// With the seeded database the window computes exactly what it computes without one.
TEST_F(RecordsWindowTest, SeededStandardsGiveTheSameRunAsTheBuiltInOnes) {
  TForm1 plain;
  plain.setErrorBox([this](const QString& message) { errors << message; });
  for (int index : {0, 1}) {
    for (TForm1* window : {form.get(), &plain}) {
      auto* box = window->findChild<QComboBox*>("ComboBox3");
      box->setCurrentIndex(index);
      emit box->activated(index);
      window->findChild<QPushButton*>("Button1")->click();
    }
    for (const char* name : kResultFields)
      EXPECT_EQ(text(name), plain.findChild<QLineEdit*>(name)->text()) << name << " standard " << index;
    for (const char* label : {"Label27", "Label28", "Label29", "Label30"})
      EXPECT_EQ(find<QLabel>(label)->text(), plain.findChild<QLabel*>(label)->text()) << label;
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
  EXPECT_EQ(form->statusNotice(), QString());
}

// A standard added as data follows the built-in ones in the list; a certificate past its due date is
// said in the status bar each time it is selected, and the run still works.
TEST_F(RecordsWindowTest, AddedStandardJoinsTheListAndItsDueDateIsShown) {
  db::Certificate certificate;
  certificate.a8 = -1.5e-4;
  certificate.b8 = -3.25e-5;
  certificate.rtp = 25.5012;
  certificate.w100 = 1.392705;
  certificate.number = QStringLiteral("CAL-17");
  certificate.calibrated = QDate(2024, 3, 1);
  certificate.due = QDate(2025, 3, 1);
  db::AddStandard(*database_, QStringLiteral("S-17"), certificate);
  form->reloadStandards();

  auto* box = find<QComboBox>("ComboBox3");
  ASSERT_EQ(box->count(), 3);
  EXPECT_EQ(box->itemText(0), "7056");
  EXPECT_EQ(box->itemText(2), "S-17");
  box->setCurrentIndex(2);
  emit box->activated(2);
  EXPECT_EQ(find<QLabel>("Label27")->text(), "a8 = -0.00015");
  EXPECT_EQ(find<QLabel>("Label30")->text(), "W100= 1.392705");
  EXPECT_TRUE(form->statusNotice().contains("2025-03-01")) << form->statusNotice().toStdString();
  click("Button1");
  EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
  EXPECT_EQ(form->currentCertificate().Rtp, 25.5012);

  box->setCurrentIndex(0);
  emit box->activated(0);
  EXPECT_EQ(form->statusNotice(), QString());
}

// The status bar's notice draws a warning (a certificate past its due date) in red, and the news of
// a saved record in the bar's own colour.
TEST_F(RecordsWindowTest, SavedRecordIsNewsNotAWarning) {
  form->show();
  click("Button1");
  action("SaveRecordAction")->trigger();
  ASSERT_GT(form->lastRecordId(), 0);
  EXPECT_EQ(form->statusNotice(), QStringLiteral("记录 %1 已保存").arg(form->lastRecordId()));
  EXPECT_FALSE(noticeDrawnInRed());

  db::Certificate expired;
  expired.a8 = -2.413e-4;
  expired.b8 = -2.8e-5;
  expired.rtp = 25.9476;
  expired.w100 = 1.39267;
  expired.number = QStringLiteral("CAL-9");
  expired.calibrated = QDate(2023, 3, 1);
  expired.due = QDate(2024, 3, 1);
  db::AddStandard(*database_, QStringLiteral("S-9"), expired);
  form->reloadStandards();
  auto* box = find<QComboBox>("ComboBox3");
  box->setCurrentIndex(2);
  emit box->activated(2);
  ASSERT_TRUE(form->statusNotice().contains("2024-03-01")) << form->statusNotice().toStdString();
  EXPECT_TRUE(noticeDrawnInRed());
}

// A save is taken only from a complete run whose inputs are unchanged; otherwise nothing is stored.
TEST_F(RecordsWindowTest, SaveOnlyFromACompleteUnchangedRun) {
  auto storedCount = [this] {
    int n = 0;
    for (qint64 id = 1; id < 10; ++id) n += db::ReadRecord(*database_, id).has_value();
    return n;
  };
  action("SaveRecordAction")->trigger();
  EXPECT_EQ(storedCount(), 0) << "no run yet";
  ASSERT_EQ(messages.size(), 1);

  click("Button1");
  setText("Edit1", "25.9471");
  action("SaveRecordAction")->trigger();
  EXPECT_EQ(storedCount(), 0) << "an input changed after the run";

  setText("Edit5", "abc");
  click("Button1");
  ASSERT_EQ(errors.size(), 1);
  action("SaveRecordAction")->trigger();
  EXPECT_EQ(storedCount(), 0) << "the run ended in an error box";

  setText("Edit5", "37.65855");
  setText("Edit1", "25.9470");
  click("Button1");
  action("SaveRecordAction")->trigger();
  EXPECT_EQ(storedCount(), 1);
  EXPECT_EQ(messages.size(), 3);
}

// Saved, then reopened in another window: every text is the same and no difference is reported,
// but for the reading grids, which are empty: the record's inputs were typed and it kept no
// readings; the measured Rtp comes back with the record.
TEST_F(RecordsWindowTest, SavedRecordReopensWithEveryTextEqual) {
  auto* measured = find<QCheckBox>("CheckBox1");
  measured->setChecked(true);
  setText("Edit109", "25.9481");
  find<QComboBox>("ComboBox1")->setCurrentIndex(find<QComboBox>("ComboBox1")->findText("Pt100"));
  click("Button1");
  ASSERT_TRUE(errors.isEmpty());
  const auto before = fieldTexts();
  action("SaveRecordAction")->trigger();
  const qint64 id = form->lastRecordId();
  ASSERT_GT(id, 0);
  const std::optional<record::VerificationRecord> record = db::ReadRecord(*database_, id);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->serial, "PT-2026-001");
  EXPECT_EQ(record->standardSerial, "7056");
  EXPECT_TRUE(record->measuredRtpUsed);
  EXPECT_EQ(record->rtp, 25.9481);
  EXPECT_EQ(record->overallVerdict, "不合格");  // the third point fails Table 1 with these readings
  for (const char* name : kResultFields) EXPECT_EQ(record->fields.value(name), before.value(name)) << name;

  TForm1 other;
  attach(other);
  other.openRecord(*record);
  QStringList gridCells;
  for (const verification::Grid* grid :
       {&verification::kFourWireGrid, &verification::kThreeWireGridA, &verification::kThreeWireGridB})
    for (const auto& column : *grid)
      for (const verification::Field cell : column) gridCells << FieldObjectName(cell);
  for (auto it = before.begin(); it != before.end(); ++it) {
    const QString expected = gridCells.contains(it.key()) ? QString() : it.value();
    EXPECT_EQ(other.findChild<QLineEdit*>(it.key())->text(), expected) << it.key().toStdString();
  }
  EXPECT_TRUE(other.findChild<QCheckBox*>("CheckBox1")->isChecked());
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  EXPECT_TRUE(other.hasCompleteRun());
}

// A standard whose captions have more digits than the designed ones: each label grows with its
// text, within its group, rather than cut off a digit.
TEST_F(RecordsWindowTest, StandardsCaptionsShowWholeWithMoreDigits) {
  db::Certificate certificate;
  certificate.a8 = -2.5e-4;
  certificate.b8 = -2.8e-5;
  certificate.rtp = 25.94761;
  certificate.w100 = 1.392506;
  db::AddStandard(*database_, QStringLiteral("S-6"), certificate);
  form->reloadStandards();
  form->show();
  auto* box = find<QComboBox>("ComboBox3");
  box->setCurrentIndex(2);
  emit box->activated(2);
  EXPECT_EQ(find<QLabel>("Label30")->text(), "W100= 1.392506");
  EXPECT_EQ(find<QLabel>("Label29")->text(), "Rtp = 25.94761");
  for (const char* name : {"Label27", "Label28", "Label29", "Label30"}) {
    const auto* label = find<QLabel>(name);
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->contentsRect().width())
        << name << " cuts off \"" << label->text().toStdString() << '"';
    EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry())) << name;
  }
}

// A certificate changed since the save: the recomputed texts differ, the window names the fields,
// and the stored record stays as it was.
TEST_F(RecordsWindowTest, ReopenAfterANewCertificateNamesTheDifferingFields) {
  click("Button1");
  action("SaveRecordAction")->trigger();
  const std::optional<record::VerificationRecord> saved = db::ReadRecord(*database_, form->lastRecordId());
  ASSERT_TRUE(saved.has_value());

  db::Certificate recalibrated;
  recalibrated.a8 = -2.5e-4;
  recalibrated.b8 = -2.8e-5;
  recalibrated.rtp = 25.9480;
  recalibrated.w100 = 1.39267;
  recalibrated.calibrated = QDate(2026, 11, 2);
  db::AddCertificate(*database_, db::ReadStandards(*database_).front().id, recalibrated);
  form->reloadStandards();

  form->openRecord(*saved);
  ASSERT_EQ(messages.size(), 1);
  // Each field by its captions on the first page, never by a control's name.
  const QString bath = QStringLiteral("0℃ △ti*: %1 → %2").arg(saved->fields.value("Edit10"), text("Edit10"));
  EXPECT_TRUE(messages.front().contains(bath)) << messages.front().toStdString();
  EXPECT_FALSE(messages.front().contains("Edit")) << messages.front().toStdString();
  const std::optional<record::VerificationRecord> after = db::ReadRecord(*database_, saved->id);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->fields, saved->fields);
  EXPECT_EQ(after->a8, saved->a8);
}

// A failing verdict in red; any input change greys every result without changing a text, until the
// next complete run.
TEST_F(RecordsWindowTest, ResultsShowFailuresAndWhetherTheyAreCurrent) {
  click("Button1");
  const QColor normal = find("Edit29")->palette().color(QPalette::Text);
  const QColor failed = find("Edit31")->palette().color(QPalette::Text);
  EXPECT_EQ(text("Edit31"), "不合格");
  EXPECT_NE(failed, normal);
  EXPECT_GT(failed.red(), 150);
  EXPECT_LT(failed.green(), 60);

  const auto texts = results();
  setText("Edit6", "146.2801");
  EXPECT_FALSE(form->hasCompleteRun());
  EXPECT_EQ(results(), texts);
  for (const char* name : {"Edit10", "Edit29", "Edit31", "Edit7"}) {
    const QColor shown = find(name)->palette().color(QPalette::Text);
    EXPECT_NE(shown, normal) << name;
    EXPECT_NE(shown, failed) << name;
  }
  click("Button1");
  EXPECT_TRUE(form->hasCompleteRun());
  EXPECT_EQ(find("Edit29")->palette().color(QPalette::Text), normal);
}

// Without a database the window is the calculator with the built-in standards, and says why.
TEST_F(RecordsWindowTest, UnavailableDatabaseLeavesTheCalculator) {
  TForm1 alone;
  QStringList said;
  alone.setMessageBox([&](const QString& message) { said << message; });
  alone.reportDatabaseUnavailable(QStringLiteral("The database /x/vestrel.sqlite is not a database of ours"));
  EXPECT_EQ(said, QStringList{"The database /x/vestrel.sqlite is not a database of ours"});
  EXPECT_FALSE(alone.statusNotice().isEmpty());
  EXPECT_EQ(alone.findChild<QComboBox*>("ComboBox3")->count(), 2);
  alone.findChild<QAction*>("SaveRecordAction")->trigger();
  EXPECT_EQ(said.size(), 2);
}

// The menu bar's commands and their keys; F5 runs the verification.
TEST_F(RecordsWindowTest, MenuCommandsAndKeys) {
  EXPECT_EQ(action("SaveRecordAction")->shortcut(), QKeySequence(QKeySequence::Save));
  EXPECT_EQ(action("PrintAction")->shortcut(), QKeySequence(QKeySequence::Print));
  EXPECT_EQ(action("QuitAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  EXPECT_EQ(action("RunAction")->shortcut(), QKeySequence(Qt::Key_F5));
  const QStringList menus{"文件", "标准器", "帮助"};
  ASSERT_NE(action("ManageEquipmentAction"), nullptr);
  EXPECT_EQ(action("ManageEquipmentAction")->text(), "管理配套设备…");
  QStringList shown;
  for (QAction* menu : form->menuBar()->actions()) shown << menu->text();
  EXPECT_EQ(shown, menus);
  action("RunAction")->trigger();
  EXPECT_EQ(text("Edit34"), "合格");
}

// 文件 → 导出记录CSV… is the records page's one export: the page's file dialog (never the window's),
// the filter and the order the page shows; without a database the window says so.
TEST_F(RecordsWindowTest, TheMenusRecordsExportIsThePagesExport) {
  for (const char* serial : {"MENU-1", "OTHER-2", "MENU-3"}) {
    record::VerificationRecord r;
    r.savedAt = QDateTime::currentDateTimeUtc();
    r.serial = QString::fromLatin1(serial);
    r.sensor = QStringLiteral("Pt100");
    r.overallVerdict = QStringLiteral("合格");
    db::SaveRecord(*database_, r);
  }
  records::RecordsPage* page = form->recordsPage();
  page->findChild<QLineEdit*>("RecordSerialFilter")->setText("menu");
  page->refresh();
  const QString path = folder_.filePath("记录.csv");
  QStringList asked;
  page->setExportFileChooser([&] {
    asked << "page";
    return path;
  });
  form->setFileNameAsker([&](const QString&) {
    asked << "window";
    return QString();
  });
  action("ExportCsvAction")->trigger();
  EXPECT_EQ(asked, QStringList{"page"});
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString written = QString::fromUtf8(file.readAll());
  EXPECT_LT(written.indexOf("MENU-3"), written.indexOf("MENU-1")) << "newest first, as the page shows";
  EXPECT_GE(written.indexOf("MENU-1"), 0);
  EXPECT_FALSE(written.contains("OTHER-2"));
  EXPECT_TRUE(page->findChild<QLabel*>("RecordStatusLabel")->text().contains("2")) << "two records written";
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();

  TForm1 alone;
  QStringList said;
  alone.setMessageBox([&](const QString& message) { said << message; });
  alone.findChild<QAction*>("ExportCsvAction")->trigger();
  EXPECT_EQ(said, QStringList{"数据库不可用。"});
}

// The laboratory's name is a setting of the station; the status bar and the record's page show it.
TEST_F(RecordsWindowTest, LaboratoryNameFromTheStationsSettings) {
  EXPECT_EQ(form->laboratoryName(), "温度计量实验室");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.filePath("settings"));
  QSettings().setValue("laboratory/name", "市计量测试院 温度室");
  TForm1 named;
  EXPECT_EQ(named.laboratoryName(), "市计量测试院 温度室");
  QSettings().remove("laboratory/name");
}

// The record of the last save, as a PDF through the window's export command.
TEST_F(RecordsWindowTest, ExportsTheSavedRecordAsPdf) {
  click("Button1");
  action("SaveRecordAction")->trigger();
  const QString pdf = folder_.filePath("record.pdf");
  form->setFileNameAsker([&](const QString&) { return pdf; });
  action("ExportPdfAction")->trigger();
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  QProcess pdftotext;
  pdftotext.start("pdftotext", {pdf, "-"});
  ASSERT_TRUE(pdftotext.waitForFinished(30000));
  const QString textOfPdf = QString::fromUtf8(pdftotext.readAllStandardOutput());
  EXPECT_TRUE(textOfPdf.contains("PT-2026-001")) << textOfPdf.toStdString();
  EXPECT_TRUE(textOfPdf.contains("不合格"));
}

// The save dialog opened by the window: the wiring starts as the fill's, the equipment offered is
// the database's, and a run with a warning (the default readings take the third point in a bath
// 4.7999 °C off) is kept only once the operator says yes to it; the record keeps the details, the
// warning and the readings of the grid the fill averaged.
TEST_F(RecordsWindowTest, SaveAsksAboutWarningsAndKeepsTheDetailsOfTheOriginalRecord) {
  // The dialog remembers the station's choices when it is accepted: in a settings folder of the test.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.filePath("settings"));
  db::EquipmentItem bath;
  bath.kind = QStringLiteral("bath");
  bath.name = QStringLiteral("恒温油槽");
  bath.serial = QStringLiteral("B-01");
  bath.certificateNumber = QStringLiteral("C-1");
  bath.due = QDate::currentDate().addYears(1);
  db::AddEquipment(*database_, bath);
  QStringList questions;
  bool answer = false;
  QString wiringOffered;
  int equipmentOffered = 0;
  form->setSaveDetails([&](records::SaveRecordDialog& dialog) {
    wiringOffered = dialog.wiring();
    equipmentOffered = dialog.findChild<QListWidget*>(QStringLiteral("SaveEquipmentList"))->count();
    dialog.setSerial(QStringLiteral("PT-2026-002"));
    dialog.setOperatorName(QStringLiteral("张工"));
    dialog.setChecker(QStringLiteral("李工"));
    dialog.setClient(QStringLiteral("某化工厂"));
    dialog.setElementType(QStringLiteral("film"));
    dialog.setAppearance(QStringLiteral("合格"));
    dialog.setInsulation(QStringLiteral("200"));
    dialog.setChosenEquipment({db::ReadEquipment(*database_).front().id});
    dialog.setConfirmBox([&](const QString& question) {
      questions << question;
      return answer;
    });
    dialog.accept();  // as the save button does
    return dialog.result() == QDialog::Accepted;
  });
  click("Button3");  // the four-wire fill of the designed readings
  click("Button1");
  ASSERT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
  action("SaveRecordAction")->trigger();
  EXPECT_EQ(form->lastRecordId(), 0) << "the operator said no";
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions.front().contains("-4.7999")) << questions.front().toStdString();
  EXPECT_EQ(wiringOffered, "four-wire");
  EXPECT_EQ(equipmentOffered, 1);

  answer = true;
  action("SaveRecordAction")->trigger();
  ASSERT_GT(form->lastRecordId(), 0) << messages.join('|').toStdString();
  const std::optional<record::VerificationRecord> r = db::ReadRecord(*database_, form->lastRecordId());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->client, "某化工厂");
  EXPECT_EQ(r->checker, "李工");
  EXPECT_EQ(r->elementType, "film");
  EXPECT_EQ(r->wiring, "four-wire");
  EXPECT_EQ(r->insulationVerdict, "合格");
  EXPECT_EQ(r->verificationDate, QDate::currentDate());
  ASSERT_EQ(r->equipment.size(), 1);
  EXPECT_EQ(r->equipment.front().serial, "B-01");
  EXPECT_TRUE(r->warnings.contains("-4.7999")) << r->warnings.toStdString();
  EXPECT_EQ(r->fields.value("Edit36"), text("Edit36"));
  EXPECT_TRUE(r->fields.contains("Edit108"));
  // The window's own texts are as they were: the valid range stays the whole text of both types.
  EXPECT_EQ(text("Edit7"), "绕线元件-100～450,膜式元件-30～300");
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  EXPECT_EQ(QSettings().value("records/checker").toString(), "李工");
  EXPECT_TRUE(QSettings().fileName().startsWith(folder_.path())) << QSettings().fileName().toStdString();
}

}  // namespace

namespace {

// A PostgreSQL server of this test's own (scripts/with-postgres.sh in a child process), so that
// stopping it touches no other test: the window works on it, the server stops, the next database
// action ends in a message naming the server, and the calculator goes on.
TEST_F(RecordsWindowTest, ServerStoppedWhileTheWindowIsOpen) {
  if (qEnvironmentVariableIsEmpty("VESTREL_TEST_POSTGRES"))
    GTEST_SKIP() << "no PostgreSQL server for tests (run under scripts/with-postgres.sh)";
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QString said = scratch.filePath("server");
  QProcess server;
  server.start(QStringLiteral(VESTREL_SOURCE_DIR "/scripts/with-postgres.sh"),
               {"sh", "-c", "printf '%s\\n%s\\n' \"$VESTREL_TEST_POSTGRES\" \"$VESTREL_TEST_POSTGRES_STOP\" > \"$0.tmp\" && "
                            "mv \"$0.tmp\" \"$0\" && read line",
                said});
  ASSERT_TRUE(server.waitForStarted());
  QStringList lines;
  for (int i = 0; i < 600 && lines.size() < 2; ++i) {
    QTest::qWait(100);
    QFile file(said);
    if (file.open(QIODevice::ReadOnly)) lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
  }
  ASSERT_EQ(lines.size(), 2) << server.readAllStandardError().toStdString();

  TForm1 window;
  attach(window);
  window.useDatabase(db::Database::open(db::ParseLocation(lines[0])));
  window.findChild<QPushButton*>("Button1")->click();
  window.saveRecord();
  EXPECT_GT(window.lastRecordId(), 0);
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();

  ASSERT_EQ(QProcess::execute(lines[1], {}), 0);
  window.findChild<QPushButton*>("Button1")->click();
  window.saveRecord();
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages.front().contains("postgres@")) << messages.front().toStdString();
  window.findChild<QLineEdit*>("Edit6")->setText("146.2801");
  window.findChild<QPushButton*>("Button1")->click();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
  EXPECT_TRUE(window.hasCompleteRun()) << "the calculator goes on";

  server.write("\n");
  server.closeWriteChannel();
  EXPECT_TRUE(server.waitForFinished(60000));
}

}  // namespace

namespace {

// ---- the record the operator looks at, the readings as inputs, saving a run twice ----------------

// The text of a PDF as pdftotext reads it.
QString PdfText(const QString& path) {
  QProcess pdftotext;
  pdftotext.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
  if (!pdftotext.waitForFinished(30000)) ADD_FAILURE() << "pdftotext did not finish";
  return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

class RecordCommandsTest : public RecordsWindowTest {
 protected:
  void SetUp() override {
    RecordsWindowTest::SetUp();
    form->setQuestionBox([this](const QString& question) {
      questions << question;
      return answer;
    });
    form->setFileNameAsker([this](const QString& suggested) {
      suggestedNames << QFileInfo(suggested).fileName();
      return exportTo;
    });
    form->setPrinterChooser([this](QPrinter& printer) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(printTo);
      return true;
    });
  }

  // Saves the run shown as the verification of the thermometer serial; the new record's number, 0
  // when none was kept.
  qint64 saveAs(TForm1& window, const QString& serial) {
    const QList<qint64> before = storedIds();
    window.setSaveDetails([serial](records::SaveRecordDialog& dialog) {
      dialog.setSerial(serial);
      dialog.setOperatorName(QStringLiteral("张工"));
      return true;
    });
    window.saveRecord();
    const QList<qint64> after = storedIds();
    return after.size() == before.size() + 1 ? after.back() : 0;
  }
  QList<qint64> storedIds() const {
    QList<qint64> ids;
    for (qint64 id = 1; id <= 40; ++id)
      if (db::ReadRecord(*database_, id)) ids << id;
    return ids;
  }
  // The record stored under id, or a failed test.
  record::VerificationRecord stored(qint64 id) const {
    const std::optional<record::VerificationRecord> record = db::ReadRecord(*database_, id);
    if (!record) ADD_FAILURE() << "no record " << id;
    return record.value_or(record::VerificationRecord{});
  }

  // Whether a record's inputs are the means of the readings it keeps at the count it keeps: the
  // record reopened in a window of its own and its fill pressed again leaves every input as it was.
  // A record of typed inputs keeps no readings and no count.
  void expectInputsBelongToItsReadings(const record::VerificationRecord& record) {
    const char* fill = record.fields.contains("Edit36")   ? "Button3"
                       : record.fields.contains("Edit60") ? "Button4"
                                                          : nullptr;
    if (!fill) {
      for (auto it = record.fields.begin(); it != record.fields.end(); ++it)
        EXPECT_TRUE(it.key() != "Edit108" && !verification::IsGridCell(*verification::FieldByName(it.key().toStdString())))
            << "a record of typed inputs keeps " << it.key().toStdString();
      return;
    }
    EXPECT_TRUE(record.fields.contains("Edit108"));
    TForm1 again;
    attach(again);
    again.openRecord(record);
    const QStringList inputs{"Edit1", "Edit2", "Edit3", "Edit4"};
    for (const QString& input : inputs)
      ASSERT_EQ(again.findChild<QLineEdit*>(input)->text(), record.fields.value(input)) << input.toStdString();
    again.findChild<QPushButton*>(fill)->click();
    for (const QString& input : inputs)
      EXPECT_EQ(again.findChild<QLineEdit*>(input)->text(), record.fields.value(input))
          << input.toStdString() << ": the record's inputs are not the means of its readings";
  }

  // Types over a line edit's text as an operator does, key by key.
  static void typeOver(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }

  QStringList questions;
  bool answer = false;
  QStringList suggestedNames;
  QString exportTo;
  QString printTo;
};

// 导出PDF… and 打印… give the record saved, opened or selected on the records page last, whichever
// came last; the file dialog proposes that record's number and serial.
TEST_F(RecordCommandsTest, PrintAndExportGiveTheRecordTheOperatorLooksAt) {
  click("Button1");
  const qint64 a = saveAs(*form, "A-17");
  ASSERT_GT(a, 0);
  records::RecordsPage* page = form->recordsPage();
  ASSERT_TRUE(page->selectRecord(a));
  setText("Edit6", "146.2801");
  click("Button1");
  const qint64 b = saveAs(*form, "B/18");  // a serial that cannot be a file name as it is
  ASSERT_GT(b, a);
  EXPECT_EQ(page->selectedRecordId(), a) << "the page keeps its selection";
  // A click on the record's row, already selected, as the operator chooses it again.
  form->show();
  find<QTabWidget>("PageControl1")->setCurrentWidget(find<QWidget>("TabSheet3"));
  auto* table = page->findChild<QTableView*>("RecordsTable");
  const auto clickRow = [&](qint64 id) {
    const int row = page->model()->rowOf(id);
    ASSERT_GE(row, 0);
    const QRect cell = table->visualRect(page->model()->index(row, records::kSerialColumn));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(page->selectedRecordId(), id);
  };

  struct Step {
    const char* doing;
    std::function<void()> before;
    const char* command;
    qint64 expected;
  };
  const Step steps[] = {
      {"export after saving B", [] {}, "ExportPdfAction", b},
      {"print after saving B", [] {}, "PrintAction", b},
      {"export after selecting A", [&] { clickRow(a); }, "ExportPdfAction", a},
      {"print after selecting A", [] {}, "PrintAction", a},
      {"export after opening B", [&] { form->openRecord(stored(b)); }, "ExportPdfAction", b},
      {"print after opening B", [] {}, "PrintAction", b},
  };
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.doing);
    step.before();
    exportTo = folder_.filePath(QStringLiteral("export-%1.pdf").arg(n));
    printTo = folder_.filePath(QStringLiteral("print-%1.pdf").arg(n));
    ++n;
    const qsizetype asked = suggestedNames.size();
    action(step.command)->trigger();
    EXPECT_EQ(form->recordInView(), step.expected);
    const bool exporting = QString::fromLatin1(step.command) == "ExportPdfAction";
    const QString written = exporting ? exportTo : printTo;
    ASSERT_TRUE(QFile::exists(written)) << messages.join('|').toStdString();
    const QString pdf = PdfText(written);
    const QString serial = step.expected == a ? "A-17" : "B/18";
    const QString other = step.expected == a ? "B/18" : "A-17";
    EXPECT_TRUE(pdf.contains(serial)) << pdf.toStdString();
    EXPECT_FALSE(pdf.contains(other)) << pdf.toStdString();
    if (exporting) {
      ASSERT_EQ(suggestedNames.size(), asked + 1);
      const QString name = suggestedNames.back();
      EXPECT_TRUE(name.contains(QRegularExpression(QStringLiteral("(^|\\D)%1(\\D|$)").arg(step.expected))))
          << name.toStdString();
      EXPECT_TRUE(name.contains(step.expected == a ? "A-17" : "B_18")) << name.toStdString();
      EXPECT_TRUE(name.endsWith(".pdf")) << name.toStdString();
    }
  }
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  EXPECT_TRUE(questions.isEmpty()) << questions.join('|').toStdString();
}

// A void record is printed or exported only when the operator says so, and its page says it is void.
TEST_F(RecordCommandsTest, AVoidRecordIsGivenOnlyWhenTheOperatorSaysSo) {
  click("Button1");
  const qint64 id = saveAs(*form, "V-3");
  ASSERT_GT(id, 0);
  db::VoidRecord(*database_, id, QStringLiteral("读数抄错"), QStringLiteral("李工"));
  for (const bool yes : {false, true}) {
    for (const char* command : {"ExportPdfAction", "PrintAction"}) {
      SCOPED_TRACE(std::string(command) + (yes ? " answered yes" : " answered no"));
      answer = yes;
      exportTo = folder_.filePath(QStringLiteral("export-%1.pdf").arg(yes));
      printTo = folder_.filePath(QStringLiteral("print-%1.pdf").arg(yes));
      const QString written = QString::fromLatin1(command) == "ExportPdfAction" ? exportTo : printTo;
      const qsizetype asked = questions.size();
      action(command)->trigger();
      ASSERT_EQ(questions.size(), asked + 1);
      EXPECT_TRUE(questions.back().contains(QString::number(id))) << questions.back().toStdString();
      EXPECT_TRUE(questions.back().contains("V-3")) << questions.back().toStdString();
      ASSERT_EQ(QFile::exists(written), yes);
      if (!yes) continue;
      const QString pdf = PdfText(written);
      EXPECT_TRUE(pdf.contains("作废")) << pdf.toStdString();
      EXPECT_TRUE(pdf.contains("读数抄错")) << pdf.toStdString();
    }
  }
  EXPECT_EQ(suggestedNames.size(), 1) << "the file is asked for only after a yes";
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

// The reading count and the grid cells are inputs: changed after the fill, they grey the results,
// and a save asks for the fill and the run again. The case of a record that would carry count 3 and
// a changed cell while its inputs came from 4 other readings.
TEST_F(RecordCommandsTest, ReadingsChangedAfterTheFillAskForTheFillAndTheRunAgain) {
  ASSERT_EQ(text("Edit108"), "4");
  click("Button3");
  click("Button1");
  ASSERT_TRUE(form->hasCompleteRun());
  setText("Edit108", "3");
  EXPECT_FALSE(form->hasCompleteRun()) << "the count is an input";
  EXPECT_NE(find("Edit10")->palette().color(QPalette::Text), find("Edit1")->palette().color(QPalette::Text));
  click("Button1");
  ASSERT_TRUE(form->hasCompleteRun());
  // Three readings in each column: the fourth row emptied, and the second reading of the standard
  // at 0 °C put right.
  for (const char* fourth : {"Edit39", "Edit45", "Edit51", "Edit56"}) {
    setText(fourth, "0");
    EXPECT_FALSE(form->hasCompleteRun()) << fourth << ": a reading is an input";
    click("Button1");
    ASSERT_TRUE(form->hasCompleteRun());
  }
  setText("Edit38", "25.9490");
  EXPECT_FALSE(form->hasCompleteRun()) << "a reading is an input";
  click("Button1");
  ASSERT_TRUE(form->hasCompleteRun());
  EXPECT_EQ(saveAs(*form, "G-1"), 0);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages.front().contains("填入")) << messages.front().toStdString();

  // A reading of the grid the inputs did not come from changes the results, not where the inputs
  // came from.
  click("Button3");
  setText("Edit62", "25.9499");
  click("Button1");
  const qint64 id = saveAs(*form, "G-1");
  ASSERT_GT(id, 0);
  EXPECT_EQ(messages.size(), 1);
  const record::VerificationRecord kept = stored(id);
  EXPECT_EQ(kept.fields.value("Edit108"), "3");
  EXPECT_EQ(kept.fields.value("Edit38"), "25.9490");
  EXPECT_EQ(kept.fields.value("Edit39"), "0");
  EXPECT_FALSE(kept.fields.contains("Edit62"));
  expectInputsBelongToItsReadings(kept);
}

// A fill cut short by an error box after it wrote some inputs leaves inputs that belong to no grid:
// the save refuses them; typed over, they are typed inputs, kept without readings.
TEST_F(RecordCommandsTest, AFillCutShortLeavesInputsThatBelongToNoGrid) {
  setText("Edit1", "25.9001");
  setText("Edit49", "abc");  // the thermometer at 0 °C: read after Edit1 and Edit3 are written
  click("Button3");
  ASSERT_EQ(errors.size(), 1);
  ASSERT_NE(text("Edit1"), "25.9001") << "the fill wrote the first input before it stopped";
  click("Button1");
  ASSERT_TRUE(form->hasCompleteRun());
  EXPECT_EQ(saveAs(*form, "F-1"), 0);
  ASSERT_EQ(messages.size(), 1);

  typeOver(find("Edit1"), "25.9470");
  ASSERT_EQ(text("Edit1"), "25.9470");
  click("Button1");
  const qint64 id = saveAs(*form, "F-1");
  ASSERT_GT(id, 0);
  expectInputsBelongToItsReadings(stored(id));

  // A fill cut short before it wrote an input leaves the inputs what they were: here the means of
  // the four-wire grid, which the record keeps.
  setText("Edit49", "100.0011");
  click("Button3");
  setText("Edit60", "abc");  // the first three-wire reading
  click("Button4");
  ASSERT_EQ(errors.size(), 2);
  click("Button1");
  const qint64 again = saveAs(*form, "F-2");
  ASSERT_GT(again, 0);
  const record::VerificationRecord four = stored(again);
  EXPECT_TRUE(four.fields.contains("Edit36"));
  EXPECT_FALSE(four.fields.contains("Edit60"));
  expectInputsBelongToItsReadings(four);
  EXPECT_EQ(messages.size(), 1);
}

// A reopened record's inputs come from what the record says: the four-wire grid, the three-wire
// grids, or typed. Saved again from the reopened window, the new record keeps the same texts; the
// window first asks, naming the record the run was saved as.
TEST_F(RecordCommandsTest, AReopenedRecordKeepsWhereItsInputsCameFrom) {
  answer = true;
  const char* const fills[] = {nullptr, "Button3", "Button4"};
  for (const char* fill : fills) {
    SCOPED_TRACE(fill ? fill : "typed");
    if (fill) click(fill);
    click("Button1");
    const qint64 id = saveAs(*form, QStringLiteral("R-%1").arg(fill ? fill : "typed"));
    ASSERT_GT(id, 0);
    const record::VerificationRecord first = stored(id);
    EXPECT_EQ(first.fields.contains("Edit108"), fill != nullptr);
    expectInputsBelongToItsReadings(first);

    TForm1 reopened;
    attach(reopened);
    reopened.setQuestionBox([this](const QString& question) {
      questions << question;
      return true;
    });
    reopened.openRecord(first);
    const qsizetype asked = questions.size();
    const qint64 copy = saveAs(reopened, first.serial);
    ASSERT_GT(copy, id);
    ASSERT_EQ(questions.size(), asked + 1);
    EXPECT_TRUE(questions.back().contains(QString::number(id))) << questions.back().toStdString();
    EXPECT_EQ(stored(copy).fields, first.fields);
  }
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

// Reopening a record fills the reading grids with its readings, or empties them when it kept none:
// no other thermometer's readings stay behind. The next save proposes the reopened thermometer's
// serial, client, maker and model.
TEST_F(RecordCommandsTest, AReopenedRecordBringsItsOwnReadingsAndItsThermometer) {
  answer = true;
  click("Button3");  // the four-wire grid's readings make the inputs
  click("Button1");
  form->setSaveDetails([](records::SaveRecordDialog& dialog) {
    dialog.setSerial(QStringLiteral("G-4"));
    dialog.setClient(QStringLiteral("某化工厂"));
    dialog.setMaker(QStringLiteral("华仪"));
    dialog.setModel(QStringLiteral("WZP-231"));
    dialog.setOperatorName(QStringLiteral("张工"));
    return true;
  });
  form->saveRecord();
  const QList<qint64> ids = storedIds();
  ASSERT_EQ(ids.size(), 1);
  const record::VerificationRecord gridded = stored(ids.back());
  ASSERT_TRUE(gridded.fields.contains("Edit36"));
  typeOver(find("Edit1"), "25.9470");  // typed inputs: a record without readings
  click("Button1");
  const qint64 typedId = saveAs(*form, "T-1");
  ASSERT_GT(typedId, 0);
  ASSERT_FALSE(stored(typedId).fields.contains("Edit36"));

  TForm1 reopened;
  attach(reopened);
  reopened.setQuestionBox([](const QString&) { return true; });
  // The texts of a grid's cells in the reopened window, and as the record keeps them.
  const auto shown = [&reopened](const verification::Grid& grid) {
    QStringList texts;
    for (const auto& column : grid)
      for (const verification::Field cell : column)
        texts << reopened.findChild<QLineEdit*>(FieldObjectName(cell))->text();
    return texts;
  };
  const auto kept = [](const record::VerificationRecord& record, const verification::Grid& grid) {
    QStringList texts;
    for (const auto& column : grid)
      for (const verification::Field cell : column) texts << record.fields.value(FieldObjectName(cell));
    return texts;
  };
  const QStringList none(int(shown(verification::kThreeWireGridA).size()));
  // Another thermometer's readings in every grid of the window before.
  for (const verification::Grid* grid :
       {&verification::kFourWireGrid, &verification::kThreeWireGridA, &verification::kThreeWireGridB})
    for (const auto& column : *grid)
      for (const verification::Field cell : column)
        reopened.findChild<QLineEdit*>(FieldObjectName(cell))->setText(QStringLiteral("99.9999"));
  reopened.openRecord(gridded);
  EXPECT_EQ(shown(verification::kFourWireGrid), kept(gridded, verification::kFourWireGrid));
  EXPECT_NE(shown(verification::kFourWireGrid), QStringList(int(shown(verification::kFourWireGrid).size())));
  EXPECT_EQ(shown(verification::kThreeWireGridA), none);
  EXPECT_EQ(shown(verification::kThreeWireGridB), QStringList(int(shown(verification::kThreeWireGridB).size())));
  reopened.openRecord(stored(typedId));
  EXPECT_EQ(shown(verification::kFourWireGrid), QStringList(int(shown(verification::kFourWireGrid).size())))
      << "the typed record kept no readings: the grid of the record before is emptied";

  // The next save proposes the thermometer reopened last.
  QStringList proposed;
  reopened.openRecord(gridded);
  reopened.setSaveDetails([&proposed](records::SaveRecordDialog& dialog) {
    proposed << dialog.serial() << dialog.client() << dialog.maker() << dialog.model();
    dialog.setOperatorName(QStringLiteral("张工"));
    return true;
  });
  reopened.saveRecord();
  EXPECT_EQ(proposed, (QStringList{"G-4", "某化工厂", "华仪", "WZP-231"}));
  EXPECT_EQ(stored(storedIds().back()).serial, "G-4");
}

// A second save of the same run asks first, naming the record it was saved as; yes keeps another
// record, no keeps nothing. A new run, or any input changed, is a new run.
TEST_F(RecordCommandsTest, ASecondSaveOfTheSameRunAsksFirst) {
  click("Button1");
  const qint64 first = saveAs(*form, "S-1");
  ASSERT_GT(first, 0);
  EXPECT_TRUE(questions.isEmpty());

  answer = false;
  EXPECT_EQ(saveAs(*form, "S-1"), 0);
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions.back().contains(QStringLiteral("记录 %1").arg(first))) << questions.back().toStdString();

  answer = true;
  const qint64 second = saveAs(*form, "S-1");
  ASSERT_GT(second, first);
  ASSERT_EQ(questions.size(), 2);
  EXPECT_EQ(saveAs(*form, "S-1"), second + 1);
  ASSERT_EQ(questions.size(), 3);
  EXPECT_TRUE(questions.back().contains(QString::number(second))) << questions.back().toStdString();

  const struct {
    const char* doing;
    std::function<void()> change;
  } changes[] = {
      {"run again", [] {}},
      {"an input changed", [this] { setText("Edit6", "146.2802"); }},
      {"a reading changed", [this] { setText("Edit37", "36.1369"); }},
      {"the standard's Rtp measured", [this] { find<QCheckBox>("CheckBox1")->setChecked(true); }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.doing);
    change.change();
    click("Button1");
    EXPECT_GT(saveAs(*form, "S-1"), 0);
    EXPECT_EQ(questions.size(), 3);
  }
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

}  // namespace

namespace {

// ---- a PostgreSQL backend that stops answering ------------------------------------------------------

// Qt's warnings for the life of the scope.
class CapturedWarnings {
 public:
  CapturedWarnings() : previous_(qInstallMessageHandler(&Capture)) { current_ = this; }
  ~CapturedWarnings() {
    qInstallMessageHandler(previous_);
    current_ = nullptr;
  }
  QStringList warnings;

 private:
  static void Capture(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (current_ && type != QtDebugMsg && type != QtInfoMsg) current_->warnings << message;
  }
  static inline CapturedWarnings* current_ = nullptr;
  QtMessageHandler previous_;
};

// Whether something accepts TCP connections on the loopback address at port.
bool ListensOnLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

// A database of its own on the test server, dropped afterwards (with any connection left to it).
class ServerDatabase {
 public:
  explicit ServerDatabase(const db::Location& server) : location_(server) {
    static int counter = 0;
    location_.databaseName = QStringLiteral("vestrel_window_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), admin_);
    admin.setHostName(server.host);
    if (server.port != 0) admin.setPort(server.port);
    admin.setUserName(server.user);
    admin.setDatabaseName(server.databaseName);
    if (!admin.open()) {
      ADD_FAILURE() << "cannot reach the test server: " << admin.lastError().text().toStdString();
      return;
    }
    // The name is made here, not typed by anyone.
    QSqlQuery create(admin);
    created_ = create.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(location_.databaseName));
    if (!created_) ADD_FAILURE() << create.lastError().text().toStdString();
  }
  ~ServerDatabase() {
    {
      QSqlDatabase admin = QSqlDatabase::database(admin_);
      QSqlQuery drop(admin);
      if (created_ && !drop.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(location_.databaseName)))
        ADD_FAILURE() << "cannot drop the test database: " << drop.lastError().text().toStdString();
      admin.close();
    }
    QSqlDatabase::removeDatabase(admin_);
  }
  bool created() const { return created_; }
  const db::Location& location() const { return location_; }

 private:
  const QString admin_ = QStringLiteral("window-test-admin");
  db::Location location_;
  bool created_ = false;
};

// Stops a process with SIGSTOP and always lets it go on again: when asked, when the guard ends, and
// at the latest after a long grace, so that a watchdog that never fires makes the test fail rather
// than hang.
class StoppedProcess {
 public:
  explicit StoppedProcess(pid_t pid) : pid_(pid) {
    stopped_ = ::kill(pid_, SIGSTOP) == 0;
    rescue_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!changed_.wait_for(lock, std::chrono::minutes(2), [this] { return continued_; })) {
        rescued_ = true;
        ::kill(pid_, SIGCONT);
      }
    });
  }
  ~StoppedProcess() {
    resume();
    rescue_.join();
  }
  void resume() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (continued_) return;
      continued_ = true;
    }
    ::kill(pid_, SIGCONT);
    changed_.notify_all();
  }
  bool stopped() const { return stopped_; }
  // The grace ran out: the process had to be let go while the window still waited for it.
  bool rescued() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rescued_;
  }

 private:
  pid_t pid_;
  bool stopped_ = false;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool continued_ = false;
  bool rescued_ = false;
  std::thread rescue_;
};

qint64 BackendPid(const QSqlDatabase& connection) {
  QSqlQuery query(connection);
  if (!query.prepare(QStringLiteral("SELECT pg_backend_pid()")) || !query.exec() || !query.next()) {
    ADD_FAILURE() << "cannot ask for the backend: " << query.lastError().text().toStdString();
    return 0;
  }
  return query.value(0).toLongLong();
}

class StoppedBackendTest : public RecordsWindowTest, public ::testing::WithParamInterface<bool> {};

// The backend of the window's own connection stops answering (SIGSTOP): a save ends in a message
// naming the server, within the database timeout the environment sets, with no word of Qt's driver;
// the window goes on as the calculator; once the backend goes on again, the next save works on a new
// connection. Over the server's socket, and over TCP on the loopback address when the test server
// listens there.
TEST_P(StoppedBackendTest, ASaveEndsWithAMessageAndTheNextOneWorksOnANewConnection) {
  if (qEnvironmentVariableIsEmpty("VESTREL_TEST_POSTGRES"))
    GTEST_SKIP() << "no PostgreSQL server for tests (run under scripts/with-postgres.sh)";
  const bool overTcp = GetParam();
  db::Location server = db::ParseLocation(qEnvironmentVariable("VESTREL_TEST_POSTGRES"));
  if (overTcp) {
    if (!ListensOnLoopback(server.port))
      GTEST_SKIP() << "the test server listens on its socket only, not on 127.0.0.1:" << server.port;
    server.host = QStringLiteral("127.0.0.1");
  }
  ServerDatabase scratch(server);
  ASSERT_TRUE(scratch.created());

  const QByteArray timeoutBefore = qgetenv("VESTREL_DATABASE_TIMEOUT");
  qputenv("VESTREL_DATABASE_TIMEOUT", "3");
  std::shared_ptr<db::Database> database;
  try {
    database = db::Database::open(scratch.location());
  } catch (const db::DatabaseError& error) {
    ADD_FAILURE() << error.what();
  }
  if (timeoutBefore.isNull()) qunsetenv("VESTREL_DATABASE_TIMEOUT");
  else qputenv("VESTREL_DATABASE_TIMEOUT", timeoutBefore);
  ASSERT_TRUE(database);
  form->setQuestionBox([](const QString&) { return true; });
  form->useDatabase(database);
  form->recordsPage();  // the records page on the same connection, as when the operator looked at it

  click("Button1");
  form->saveRecord();
  const qint64 first = form->lastRecordId();
  ASSERT_GT(first, 0) << messages.join('|').toStdString();
  setText("Edit6", "146.2801");
  click("Button1");
  ASSERT_TRUE(form->hasCompleteRun());

  const qint64 stoppedPid = BackendPid(form->database()->connection());
  ASSERT_GT(stoppedPid, 0);
  {
    const CapturedWarnings qt;
    StoppedProcess backend(static_cast<pid_t>(stoppedPid));
    ASSERT_TRUE(backend.stopped());
    action("SaveRecordAction")->trigger();
    EXPECT_FALSE(backend.rescued()) << "the save waited for the stopped backend";
    ASSERT_EQ(messages.size(), 1);
    const QString message = messages.front();
    EXPECT_TRUE(message.contains(scratch.location().display())) << message.toStdString();
    EXPECT_FALSE(message.contains("QSql")) << message.toStdString();
    EXPECT_FALSE(message.contains("not open")) << message.toStdString();
    EXPECT_EQ(form->lastRecordId(), first);

    // The calculator goes on.
    setText("Edit6", "146.2802");
    click("Button1");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    EXPECT_TRUE(form->hasCompleteRun());
    // Qt's own words stay out of what the window does: nothing ran on a connection already closed.
    for (const QString& warning : qt.warnings) EXPECT_FALSE(warning.contains("QSql")) << warning.toStdString();
  }

  // The backend goes on: the next save opens a new connection and keeps the record.
  form->saveRecord();
  ASSERT_EQ(messages.size(), 1) << messages.join('|').toStdString();
  const qint64 second = form->lastRecordId();
  EXPECT_GT(second, first);
  const std::optional<record::VerificationRecord> kept = db::ReadRecord(*form->database(), second);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->fields.value("Edit6"), "146.2802");
  EXPECT_FALSE(db::ReadRecord(*form->database(), second + 1).has_value());
  EXPECT_NE(BackendPid(form->database()->connection()), stoppedPid);
  form->useDatabase(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Window, StoppedBackendTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? std::string("OverTcp") : std::string("OverTheSocket");
                         });

}  // namespace
