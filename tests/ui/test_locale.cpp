// The window under regional settings whose decimal symbol is a comma: its designed numbers are shown
// with the comma, the typed texts must use it, and every result is written with it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "translations/Language.h"
#include "platform/Platform.h"
#include "ui/Unit1.h"

namespace {

QString text(const TForm1& form, const char* name) {
  return form.findChild<QLineEdit*>(name)->text();
}

TEST(CommaLocale, ReadsAndWritesNumbersWithTheComma) {
  TForm1 form;
  QStringList errors;
  form.setErrorBox([&](const QString& message) { errors << message; });
  ASSERT_EQ(form.decimalSeparator(), ",");

  // The designed numbers are shown with the comma, digits unchanged, so the window's own defaults
  // fill and run; captions keep their text.
  EXPECT_EQ(text(form, "Edit1"), "25,9470");
  EXPECT_EQ(text(form, "Edit5"), "37,65855");
  EXPECT_EQ(text(form, "Edit109"), "25,9476");
  EXPECT_EQ(text(form, "Edit35"), "120");
  EXPECT_EQ(form.findChild<QLabel*>("Label29")->text(), "Rtp = 25.9476");
  EXPECT_EQ(form.findChild<QPushButton*>("Button1")->text(), "运算") << "German settings keep Chinese";
  form.findChild<QPushButton*>("Button3")->click();
  form.findChild<QPushButton*>("Button1")->click();
  EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
  const std::pair<const char*, const char*> expected[] = {
      {"Edit1", "25,947"},          {"Edit4", "138,501"},
      {"Edit10", "0,0042"},         {"Edit13", "148,0894"},
      {"Edit14", "0,059"},          {"Edit28", "0,3911"},
      {"Edit32", "0,00385004066"},  {"Edit19", "-9,59336424959823E-7"},
      {"Edit31", "不合格"},          {"Edit34", "合格"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(text(form, name), QString::fromUtf8(value)) << name;
}

}  // namespace

int main(int argc, char** argv) {
  // German regional settings: a comma as the decimal symbol.
  qputenv("LC_ALL", "de_DE.UTF-8");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // As the program chooses its language: German regional settings keep the window Chinese.
  language::InstallTranslator(language::ChooseLanguage(QString(), QLocale::system()));
  platform::SetUpLookAndFeel();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
