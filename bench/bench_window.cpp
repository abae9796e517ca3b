// Cost of one whole verification run through the main window on its default inputs: reading the
// fields, every calculation, and writing every result field with its final decimals.
//
// One window serves every iteration; the inputs never change, so every run does the same work.
// Anything that would reach the operator (a handler's error box or the maths library's box) is
// recorded instead, and a recorded message fails the benchmark.
//
//   BM_VerificationRun       the handler alone, on the window as created (not shown). Budget 1 ms.
//   BM_VerificationRunShown  the handler on the shown window, then the event loop until the
//                            changed fields have been painted (offscreen platform).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QStringList>
#include <cstdio>
#include <exception>
#include <string>

#include "calc/MathLib.h"
#include "platform/Platform.h"
#include "ui/Unit1.h"

namespace {

// Collects every message meant for the operator.
struct Recorder {
  QStringList messages;
  void record(const QString& message) { messages << message; }
};

// One run, as the compute button would do it, with the error that ends a handler recorded.
void Run(TForm1& form, Recorder& recorder) {
  try {
    form.Button1Click();
  } catch (const std::exception& error) {
    recorder.record(QString::fromUtf8(error.what()));
  } catch (...) {
    recorder.record(QStringLiteral("unknown error"));
  }
}

// Fails the benchmark when anything was recorded; true when it did.
bool Failed(benchmark::State& state, const Recorder& recorder) {
  if (recorder.messages.isEmpty()) return false;
  state.SkipWithError(("the run reported: " + recorder.messages.join(QStringLiteral(" | ")))
                          .toStdString()
                          .c_str());
  return true;
}

void LabelWithAlpha(benchmark::State& state, const TForm1& form) {
  if (const auto* alpha = form.findChild<QLineEdit*>(QStringLiteral("Edit32")))
    state.SetLabel("alpha " + alpha->text().toStdString());
}

void BM_VerificationRun(benchmark::State& state, TForm1* form, Recorder* recorder) {
  for (auto _ : state) {
    Run(*form, *recorder);
    if (Failed(state, *recorder)) break;
  }
  LabelWithAlpha(state, *form);
}

void BM_VerificationRunShown(benchmark::State& state, TForm1* form, Recorder* recorder) {
  form->show();
  QApplication::processEvents();
  for (auto _ : state) {
    Run(*form, *recorder);
    // The fields' repaint requests are posted; deliver them and the paint they cause.
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    if (Failed(state, *recorder)) break;
  }
  LabelWithAlpha(state, *form);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // Never a window on the desktop, whatever the environment says.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  platform::SetUpLookAndFeel();

  Recorder recorder;
  const calc::MathErrorSink previousSink = calc::SetMathErrorSink(
      [&recorder](const std::string& text) { recorder.record(QString::fromStdString(text)); });
  TForm1 form;
  form.setErrorBox([&recorder](const QString& message) { recorder.record(message); });
  if (!recorder.messages.isEmpty()) {
    std::fprintf(stderr, "creating the window reported: %s\n",
                 recorder.messages.join(QStringLiteral(" | ")).toLocal8Bit().constData());
    return 1;
  }

  benchmark::RegisterBenchmark("BM_VerificationRun", BM_VerificationRun, &form, &recorder)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_VerificationRunShown", BM_VerificationRunShown, &form, &recorder)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  calc::SetMathErrorSink(previousSink);
  return recorder.messages.isEmpty() ? 0 : 1;
}
