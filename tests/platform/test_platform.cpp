// What the windows need of the desktop: the error box's text and caption, a start-up that fails, and
// a database action tried from a window.
#include <gtest/gtest.h>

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

}  // namespace
