// What the windows need of the desktop: the error box's text and caption, a start-up that fails, a
// database action tried from a window, and the boxes a dialog shows under its own title.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <stdexcept>

#include "calc/Fault.h"
#include "platform/Platform.h"
#include "platform/TryShowingFailure.h"

namespace {

// ---- the error box ------------------------------------------------------------------------------

TEST(ErrorBox, TextGetsAFullStopAfterALetter) {
  const std::pair<QString, QString> cases[] = {
      {"Floating point overflow", "Floating point overflow."},
      {"'abc' is not a valid floating point value", "'abc' is not a valid floating point value."},
      {"", ""},
      {"Ends with a stop.", "Ends with a stop."},
      {"Ends with a blank ", "Ends with a blank "},
      {"Ends in 7", "Ends in 7."},   // a digit sorts after "." as well
      {"Ends in -", "Ends in -"},    // "-" sorts before "."
  };
  for (const auto& [message, shown] : cases)
    EXPECT_EQ(platform::ErrorBoxText(message), shown) << message.toStdString();
}

TEST(ErrorBox, CaptionIsTheProgramNameUpToItsFirstFullStop) {
  const std::pair<QString, QString> cases[] = {
      {"/usr/bin/Vestrel", "Vestrel"},
      {"/opt/lab/VESTREL.EXE", "Vestrel"},
      {"C:/Lab/MyCalc.v2.exe", "Mycalc"},
      {"/x/v", "v"},
  };
  for (const auto& [path, title] : cases)
    EXPECT_EQ(platform::ApplicationTitle(path), title) << path.toStdString();
}

// A start-up that fails shows its error and ends the program with a non-zero exit code.
TEST(StartUp, FailureIsShownAndEndsWithANonZeroExitCode) {
  struct Case {
    std::function<int()> startAndRun;
    int exitCode;
    QStringList shown;
  };
  const Case cases[] = {
      {[] { return 0; }, 0, {}},
      {[]() -> int { throw calc::InputError("No window"); }, 1, {"No window"}},
      {[]() -> int { throw calc::OverflowError(); }, 1, {"Floating point overflow"}},
      {[]() -> int { throw 42; }, 1, {""}},
  };
  for (const Case& c : cases) {
    QStringList shown;
    EXPECT_EQ(platform::RunStartUp(c.startAndRun, [&](const QString& m) { shown << m; }), c.exitCode);
    EXPECT_EQ(shown, c.shown);
  }
}

// ---- a database action tried from a window ----------------------------------------------------

// The action runs once; when it throws, its message (UTF-8, as the database's messages are) is shown
// once and the caller learns that it did not happen; when it does not, nothing is shown.
TEST(TryShowingFailure, ShowsTheFailureAndSaysWhetherTheActionHappened) {
  struct Case {
    const char* what;
    std::function<void()> action;
    bool happened;
    QStringList shown;
  };
  const Case cases[] = {
      {"runs", [] {}, true, {}},
      {"a database's refusal", [] { throw std::runtime_error("数据库不可用：database is locked"); }, false,
       {QStringLiteral("数据库不可用：database is locked")}},
      {"an error of the calculations", [] { throw calc::OverflowError(); }, false, {"Floating point overflow"}},
  };
  for (const Case& c : cases) {
    int runs = 0;
    QStringList shown;
    const bool happened = platform::TryShowingFailure(
        [&] {
          ++runs;
          c.action();
        },
        [&](const QString& message) { shown << message; });
    EXPECT_EQ(happened, c.happened) << c.what;
    EXPECT_EQ(runs, 1) << c.what;
    EXPECT_EQ(shown, c.shown) << c.what;
  }
}

// ---- a dialog's own boxes -----------------------------------------------------------------------

// Runs show() and, once its box is up, checks it with look() and presses the button answer gives.
void Answer(const std::function<void()>& show, const std::function<void(QMessageBox&)>& look,
            QMessageBox::StandardButton answer) {
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen = true;
    look(*box);
    box->button(answer)->click();
  });
  show();
  EXPECT_TRUE(seen);
}

// A dialog's error box carries the dialog's title and the message as it is (no full stop added,
// unlike the window's error box), an error icon and one OK button.
TEST(DialogBoxes, ErrorBoxCarriesTheDialogsTitleAndTheMessageAsItIs) {
  QWidget dialog;
  dialog.setWindowTitle(QStringLiteral("标准器与校准证书"));
  Answer([&] { platform::ShowDialogErrorBox(&dialog, dialog.windowTitle(), QStringLiteral("证书编号已存在")); },
         [](QMessageBox& box) {
           EXPECT_EQ(box.windowTitle(), QStringLiteral("标准器与校准证书"));
           EXPECT_EQ(box.text(), QStringLiteral("证书编号已存在"));
           EXPECT_EQ(box.icon(), QMessageBox::Critical);
           EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
         },
         QMessageBox::Ok);
}

// A dialog's question: its title, Yes and No with No the default (Enter does not confirm by
// accident); true only for Yes.
TEST(DialogBoxes, QuestionIsYesOrNoWithNoTheDefault) {
  QWidget dialog;
  for (const auto& [answer, yes] : {std::pair{QMessageBox::Yes, true}, std::pair{QMessageBox::No, false}}) {
    bool result = !yes;
    Answer([&] { result = platform::AskDialogQuestion(&dialog, QStringLiteral("配套设备"), QStringLiteral("停用？")); },
           [](QMessageBox& box) {
             EXPECT_EQ(box.windowTitle(), QStringLiteral("配套设备"));
             EXPECT_EQ(box.text(), QStringLiteral("停用？"));
             EXPECT_EQ(box.icon(), QMessageBox::Question);
             EXPECT_EQ(box.standardButtons(), QMessageBox::Yes | QMessageBox::No);
             EXPECT_EQ(box.standardButton(box.defaultButton()), QMessageBox::No);
           },
           answer);
    EXPECT_EQ(result, yes);
  }
}

}  // namespace
