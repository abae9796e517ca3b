#include "Unit1.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <exception>

#include "Platform.h"

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  setupUi(this);
  move(192, 112);
  // Group box frames run through the middle of their titles, clear of the headers inside them.
  PageControl1->setStyleSheet(QStringLiteral(
      "QGroupBox { margin-top: 7px; }"
      "QGroupBox::title { subcontrol-origin: margin; left: 7px; padding: 0 2px; }"));

  // Labels size themselves to their text, keeping their place.
  for (QLabel* label : TabSheet1->findChildren<QLabel*>()) label->adjustSize();

  // The one panel of the status bar spans the whole bar.
  auto* panel = new QLabel(QStringLiteral("温度计量实验室"), StatusBar1);
  panel->setObjectName(QStringLiteral("StatusPanel"));
  StatusBar1->addWidget(panel, 1);
  StatusBar1->setSizeGripEnabled(false);
  StatusBar1->setFixedHeight(19);

  sheet_ = std::make_unique<WidgetSheet>(this);
  engine_.setDecimalSeparator(platform::SystemDecimalSeparator().toStdString());
  errorBox_ = [this](const QString& message) { platform::ShowErrorBox(this, message); };

  connect(Button1, &QPushButton::clicked, this, [this] { runHandler(&TForm1::Button1Click); });
  connect(Button2, &QPushButton::clicked, this, [this] { runHandler(&TForm1::Button2Click); });
  connect(Button3, &QPushButton::clicked, this, [this] { runHandler(&TForm1::Button3Click); });
  connect(Button4, &QPushButton::clicked, this, [this] { runHandler(&TForm1::Button4Click); });
  connect(ComboBox3, qOverload<int>(&QComboBox::activated), this,
          [this] { runHandler(&TForm1::ComboBox3Change); });
  connect(ComboBox3->lineEdit(), &QLineEdit::textEdited, this, &TForm1::standardTextEdited);

  runHandler(&TForm1::FormCreate);
}

TForm1::~TForm1() = default;

void TForm1::runHandler(void (TForm1::*handler)()) {
  try {
    (this->*handler)();
  } catch (const std::exception& error) {
    errorBox_(QString::fromUtf8(error.what()));
  } catch (...) {
    errorBox_(QString());
  }
}

void TForm1::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange)
    engine_.setDecimalSeparator(platform::SystemDecimalSeparator().toStdString());
  QMainWindow::changeEvent(event);
}

// ---- close -------------------------------------------------------------------------------------

void TForm1::Button2Click() { close(); }

// ---- the verification engine on the window's controls ---------------------------------------------

void TForm1::Button1Click() { engine_.Button1Click(*sheet_); }
void TForm1::Button3Click() { engine_.Button3Click(*sheet_); }
void TForm1::Button4Click() { engine_.Button4Click(*sheet_); }
void TForm1::ComboBox3Change() { engine_.ComboBox3Change(*sheet_); }
void TForm1::FormCreate() { engine_.FormCreate(*sheet_); }

// Typing into the standard box: the first entry that begins with the text (ignoring case) becomes
// the selected one, index -1 when none does, and that counts as a pick. The typed text stays as
// the operator left it.
void TForm1::standardTextEdited(const QString& text) {
  int match = -1;
  if (!text.isEmpty()) {
    for (int i = 0; i < ComboBox3->count(); ++i) {
      if (ComboBox3->itemText(i).startsWith(text, Qt::CaseInsensitive)) {
        match = i;
        break;
      }
    }
  }
  if (match != ComboBox3->currentIndex()) {
    QLineEdit* edit = ComboBox3->lineEdit();
    const int cursor = edit->cursorPosition();
    const QSignalBlocker blockBox(ComboBox3);
    const QSignalBlocker blockEdit(edit);
    ComboBox3->setCurrentIndex(match);
    edit->setText(text);
    edit->setCursorPosition(cursor);
  }
  runHandler(&TForm1::ComboBox3Change);
}
