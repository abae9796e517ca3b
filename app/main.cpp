// The program: one window, run until it closes.
#include <QApplication>
#include <exception>

#include "MathLib.h"
#include "Platform.h"
#include "Unit1.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  try {
    platform::SetUpLookAndFeel();
    calc::SetMathErrorSink(
        [](const std::string& text) { platform::ShowMathErrorBox(QString::fromStdString(text)); });
    TForm1 Form1;
    Form1.show();
    return application.exec();
  } catch (const std::exception& error) {
    platform::ShowErrorBox(nullptr, QString::fromUtf8(error.what()));
  } catch (...) {
    platform::ShowErrorBox(nullptr, QString());
  }
  // The window could not be set up: tell the caller so, unlike a normal close.
  return 1;
}
