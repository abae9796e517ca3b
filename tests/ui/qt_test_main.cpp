// Test runner for the window's tests: one application object on the offscreen platform, so no
// test needs a display and nothing ever waits for a person.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/Platform.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  platform::SetUpLookAndFeel();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
