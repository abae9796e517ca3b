// The window under an English locale: captions, menus, verdicts and valid ranges in English, while
// the engine and the records keep their data words, so a record saved in one language reads the
// same in the other. The C locale keeps the window Chinese.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include "db/Database.h"
#include "translations/Language.h"
#include "ui/Platform.h"
#include "records/SaveRecordDialog.h"
#include "ui/Unit1.h"

namespace {

QString text(const TForm1& form, const char* name) { return form.findChild<QLineEdit*>(name)->text(); }

TEST(English, CaptionsVerdictsAndRangesInEnglishRecordsKeepDataWords) {
  ASSERT_EQ(language::ChooseLanguage(QString(), QLocale::system()), language::Language::English);
  TForm1 form;
  QStringList errors;
  form.setErrorBox([&](const QString& message) { errors << message; });
  EXPECT_EQ(form.findChild<QPushButton*>("Button1")->text(), "Compute");
  EXPECT_EQ(form.findChild<QPushButton*>("Button2")->text(), "Close");
  QStringList menus;
  for (QAction* menu : form.menuBar()->actions()) menus << menu->text();
  EXPECT_FALSE(menus.join("").contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]"))) << menus.join('|').toStdString();
  EXPECT_EQ(form.laboratoryName(), "Temperature Metrology Laboratory");

  form.findChild<QPushButton*>("Button1")->click();
  ASSERT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
  EXPECT_EQ(text(form, "Edit17"), "Pass");
  EXPECT_EQ(text(form, "Edit31"), "Fail");
  EXPECT_GT(form.findChild<QLineEdit*>("Edit31")->palette().color(QPalette::Text).red(), 150) << "a failure in red";
  EXPECT_FALSE(text(form, "Edit7").contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]"))) << text(form, "Edit7").toStdString();
  EXPECT_EQ(text(form, "Edit10"), "0.0042");

  // Saved in English, the record holds the data words and reads the same in either language.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  auto database = std::shared_ptr<db::Database>(db::Database::open(db::ParseLocation(folder.filePath("v.sqlite"))));
  form.setMessageBox([&](const QString& message) { errors << message; });
  form.useDatabase(database);
  form.findChild<QPushButton*>("Button1")->click();
  form.setSaveDetails([](records::SaveRecordDialog& dialog) {
    dialog.setSerial("EN-1");
    return true;
  });
  form.saveRecord();
  ASSERT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
  const std::optional<record::VerificationRecord> record = database->record(form.lastRecordId());
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->fields.value("Edit17"), "合格");
  EXPECT_EQ(record->fields.value("Edit31"), "不合格");
  EXPECT_EQ(record->fields.value("Edit7"), "绕线元件-100～450,膜式元件-30～300");
  EXPECT_EQ(record->overallVerdict, "不合格");

  // Reopened in English: the stored words are recognised, so nothing counts as a difference.
  QStringList said;
  form.setMessageBox([&](const QString& message) { said << message; });
  form.openRecord(*record);
  EXPECT_TRUE(said.isEmpty()) << said.join('|').toStdString();
}

TEST(English, CLocaleKeepsChinese) {
  EXPECT_EQ(language::ChooseLanguage(QString(), QLocale(QLocale::C)), language::Language::Chinese);
  EXPECT_EQ(language::ChooseLanguage(QString(), QLocale(QLocale::German, QLocale::Germany)),
            language::Language::Chinese);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("LC_ALL", "en_US.UTF-8");
  qputenv("LANG", "en_US.UTF-8");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  language::InstallTranslator(language::ChooseLanguage(QString(), QLocale::system()));
  platform::SetUpLookAndFeel();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
