// The program: one window, run until it closes.
#include <QApplication>

#include "MathLib.h"
#include "Platform.h"
#include "Unit1.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  return platform::RunStartUp(
      [] {
        platform::SetUpLookAndFeel();
        calc::SetMathErrorSink([](const std::string& text) {
          platform::ShowMathErrorBox(QString::fromStdString(text));
        });
        TForm1 Form1;
        Form1.show();
        return QApplication::exec();
      },
      [](const QString& message) { platform::ShowErrorBox(nullptr, message); });
}
