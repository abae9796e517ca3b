// Starts like the program does, shows a window and ends as soon as that window has been painted for
// the first time. bench_startup runs it many times in each mode and compares the two.
//
//   startup_probe vestrel   the program's own start-up: look and feel, the main window, show
//   startup_probe bare      the same look and feel, then a window built in code with the same kinds
//                           and numbers of controls, the same fonts and no more, then show
//
// On standard output it writes the steady clock (CLOCK_MONOTONIC, shared by every process of the
// machine) in nanoseconds at three moments, so that the caller can take them from its own start:
//   main <ns>      main() entered (the libraries are loaded)
//   shown <ns>     show() returned
//   painted <ns>   the first paint of the window has finished
// The offscreen platform is used unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "calc/MathLib.h"
#include "platform/Platform.h"
#include "db/Database.h"
#include "translations/Language.h"
#include "ui/Unit1.h"

namespace {

long long Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Stamp(const char* what) { std::printf("%s %lld\n", what, Now()); }

// Ends the event loop once the first paint of the window it watches has run to its end: the paint
// event of the top-level widget starts a synchronous pass over the whole window, and the queued
// call runs after that pass (and the flush of the backing store) is over.
class FirstPaint : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!seen_ && event->type() == QEvent::Paint) {
      seen_ = true;
      QMetaObject::invokeMethod(
          qApp,
          [] {
            Stamp("painted");
            QApplication::quit();
          },
          Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool seen_ = false;
};

// ---- the bare window ---------------------------------------------------------------------------

// Places widgets left to right inside a box, wrapping at its right edge, as a dialog designer would.
class Flow {
 public:
  Flow(QWidget* box, int top) : box_(box), x_(kMargin), y_(top) {}

  template <typename W>
  W* add(W* widget, int width) {
    if (x_ + width > box_->width() - kMargin) {
      x_ = kMargin;
      y_ += kRow;
    }
    widget->setGeometry(x_, y_, width, kHeight);
    x_ += width + kGap;
    return widget;
  }

 private:
  static constexpr int kMargin = 8, kGap = 4, kRow = 25, kHeight = 21;
  QWidget* box_;
  int x_, y_;
};

struct BoxContents {
  int labels, edits, readOnlyEdits, combos, checkBoxes;
};

void FillBox(QGroupBox* box, const BoxContents& c) {
  Flow flow(box, 18);
  int readOnlyLeft = c.readOnlyEdits;
  for (int i = 0; i < c.labels; ++i) flow.add(new QLabel(QStringLiteral("标准读数"), box), 56);
  for (int i = 0; i < c.combos; ++i) {
    auto* combo = new QComboBox(box);
    combo->addItems({QStringLiteral("Pt100"), QStringLiteral("Pt1000")});
    flow.add(combo, 64);
  }
  for (int i = 0; i < c.checkBoxes; ++i)
    flow.add(new QCheckBox(QStringLiteral("是否使用实测值"), box), 120);
  for (int i = 0; i < c.edits; ++i) {
    auto* edit = new QLineEdit(QStringLiteral("25.9470"), box);
    if (readOnlyLeft > 0) {
      edit->setReadOnly(true);
      --readOnlyLeft;
    }
    flow.add(edit, 64);
  }
}

// 59 labels, 109 line edits (29 read-only), 3 combo boxes, 1 check box, 4 buttons, 6 group boxes
// on the first of three pages, and a status bar with one panel: the controls of the main window,
// in the same places and fonts, without its palettes, style sheet or handlers.
std::unique_ptr<QMainWindow> BareWindow() {
  auto window = std::make_unique<QMainWindow>();
  window->setWindowTitle(QStringLiteral("Bare"));
  window->setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
  window->resize(931, 614);
  auto* central = new QWidget(window.get());
  window->setCentralWidget(central);
  auto* pages = new QTabWidget(central);
  pages->setGeometry(0, 0, 929, 593);
  const QFont pageFont(QStringLiteral("宋体"), 10);
  QWidget* first = nullptr;
  for (const QString& title :
       {QStringLiteral("工业铂电阻"), QStringLiteral("工业铜电阻"), QStringLiteral("TabSheet3")}) {
    auto* page = new QWidget;
    page->setFont(pageFont);
    pages->addTab(page, title);
    if (!first) first = page;
  }

  struct Box {
    int x, y, w, h;
    BoxContents contents;
  };
  const Box boxes[] = {
      {613, 1, 302, 161, {8, 6, 4, 2, 0}},   {453, 255, 463, 309, {21, 29, 25, 0, 0}},
      {452, 1, 155, 184, {5, 1, 0, 1, 1}},   {6, 1, 441, 185, {8, 24, 0, 0, 0}},
      {6, 193, 441, 185, {8, 24, 0, 0, 0}},  {5, 379, 441, 185, {8, 24, 0, 0, 0}},
  };
  for (const Box& b : boxes) {
    auto* box = new QGroupBox(QStringLiteral("输入信息"), first);
    box->setGeometry(b.x, b.y, b.w, b.h);
    FillBox(box, b.contents);
  }
  (new QLabel(QStringLiteral("次"), first))->setGeometry(493, 206, 13, 13);
  (new QLineEdit(QStringLiteral("4"), first))->setGeometry(462, 197, 25, 35);
  (new QPushButton(QStringLiteral("四线填数操作 -->>"), first))->setGeometry(517, 192, 139, 25);
  (new QPushButton(QStringLiteral("三线填数操作 -->>"), first))->setGeometry(517, 227, 139, 25);
  (new QPushButton(QStringLiteral("运算"), first))->setGeometry(718, 192, 75, 57);
  (new QPushButton(QStringLiteral("关闭"), first))->setGeometry(822, 192, 75, 57);

  auto* status = new QStatusBar(window.get());
  window->setStatusBar(status);
  status->addWidget(new QLabel(QStringLiteral("温度计量实验室"), status), 1);
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  Stamp("main");
  const bool bare = argc == 2 && std::strcmp(argv[1], "bare") == 0;
  const bool vestrel = argc == 2 && std::strcmp(argv[1], "vestrel") == 0;
  if (!bare && !vestrel) {
    std::fprintf(stderr, "usage: %s vestrel|bare\n", argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

  QApplication application(argc, argv);
  platform::SetUpLookAndFeel();
  FirstPaint firstPaint;
  std::unique_ptr<QMainWindow> window;
  if (vestrel) {
    calc::SetMathErrorSink(
        [](const std::string& text) { platform::ShowMathErrorBox(QString::fromStdString(text)); });
    // The translations are loaded as under an English locale, the dearer case.
    language::InstallTranslator(language::Language::English);
    auto form = std::make_unique<TForm1>();
    // As the program does: the database is opened once the window is up. Unless told otherwise the
    // probe keeps its own database in the temporary folder, made by the first start.
    QTimer::singleShot(0, form.get(), [form = form.get()] {
      QString location = qEnvironmentVariable("VESTREL_DATABASE");
      if (location.isEmpty()) location = QDir::temp().filePath(QStringLiteral("vestrel-startup-probe.sqlite"));
      try {
        form->useDatabase(db::Database::open(db::ParseLocation(location)));
      } catch (const db::DatabaseError& error) {
        form->reportDatabaseUnavailable(QString::fromUtf8(error.what()));
      }
    });
    window = std::move(form);
  } else {
    window = BareWindow();
  }
  window->installEventFilter(&firstPaint);
  window->show();
  Stamp("shown");
  const int code = QApplication::exec();
  std::fflush(stdout);
  return code;
}
