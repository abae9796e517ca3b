// The window on a real SQLite database: the seeded standards behave as the built-in ones, a standard
// added as data joins the list, a verification is kept only from a complete run and reopens with
// every text as it was, and the results show whether they still belong to the inputs.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "db/Database.h"
#include "records/SaveRecordDialog.h"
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
  database_->addStandard(QStringLiteral("S-17"), certificate);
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

// A save is taken only from a complete run whose inputs are unchanged; otherwise nothing is stored.
TEST_F(RecordsWindowTest, SaveOnlyFromACompleteUnchangedRun) {
  auto storedCount = [this] {
    int n = 0;
    for (qint64 id = 1; id < 10; ++id) n += database_->record(id).has_value();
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

// Saved, then reopened in another window: every text is the same and no difference is reported;
// the measured Rtp comes back with the record.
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
  const std::optional<record::VerificationRecord> record = database_->record(id);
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
  for (auto it = before.begin(); it != before.end(); ++it)
    EXPECT_EQ(other.findChild<QLineEdit*>(it.key())->text(), it.value()) << it.key().toStdString();
  EXPECT_TRUE(other.findChild<QCheckBox*>("CheckBox1")->isChecked());
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  EXPECT_TRUE(other.hasCompleteRun());
}

// A certificate changed since the save: the recomputed texts differ, the window names the fields,
// and the stored record stays as it was.
TEST_F(RecordsWindowTest, ReopenAfterANewCertificateNamesTheDifferingFields) {
  click("Button1");
  action("SaveRecordAction")->trigger();
  const std::optional<record::VerificationRecord> saved = database_->record(form->lastRecordId());
  ASSERT_TRUE(saved.has_value());

  db::Certificate recalibrated;
  recalibrated.a8 = -2.5e-4;
  recalibrated.b8 = -2.8e-5;
  recalibrated.rtp = 25.9480;
  recalibrated.w100 = 1.39267;
  recalibrated.calibrated = QDate(2026, 11, 2);
  database_->addCertificate(database_->standards().front().id, recalibrated);
  form->reloadStandards();

  form->openRecord(*saved);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages.front().contains("Edit10")) << messages.front().toStdString();
  const std::optional<record::VerificationRecord> after = database_->record(saved->id);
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
  database_->addEquipment(bath);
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
    dialog.setChosenEquipment({database_->equipment().front().id});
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
  const std::optional<record::VerificationRecord> r = database_->record(form->lastRecordId());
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
