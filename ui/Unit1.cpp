#include "Unit1.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <array>
#include <exception>

#include "Fault.h"
#include "Industrial.h"
#include "NumberText.h"
#include "Platform.h"
#include "PointEvaluation.h"
#include "Tolerances.h"

namespace {

// The four certificate captions of each built-in standard, in the order of the standard list.
struct CertificateCaptions {
  const char* a8;
  const char* b8;
  const char* rtp;
  const char* w100;
};
constexpr std::array<CertificateCaptions, calc::kBuiltInCount> kCaptions{{
    {"a8 = -2.413E-4", "b8 = -2.8E-5", "Rtp = 25.9476", "W100= 1.39267"},
    {"a8 = -2.161E-4", "b8 = -5.63E-5", "Rtp = 25.2826", "W100= 1.39268"},
}};

constexpr int kMinReadings = 1;
constexpr int kMaxReadings = 6;  // rows of a reading grid

QString verdict(bool pass) {
  return QString::fromUtf8(pass ? calc::kPass : calc::kFail);
}

}  // namespace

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

  sep_ = platform::SystemDecimalSeparator().toStdString();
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
  if (event->type() == QEvent::LocaleChange) sep_ = platform::SystemDecimalSeparator().toStdString();
  QMainWindow::changeEvent(event);
}

// ---- number text of the fields ------------------------------------------------------------------

long double TForm1::readReal(const QString& text) const {
  return numtext::ParseReal(text.toStdString(), sep_);
}

long double TForm1::readReal(const QLineEdit* field) const { return readReal(field->text()); }

void TForm1::writeReal(QLineEdit* field, calc::Extended value) const {
  field->setText(QString::fromStdString(numtext::RealToText(calc::ToDouble(value), sep_)));
}

void TForm1::fixDecimals(QLineEdit* field, const char* picture) const {
  field->setText(QString::fromStdString(numtext::FormatReal(picture, readReal(field), sep_)));
}

// The reading count of the fill buttons: a whole number of rows of a grid. A negative count would
// turn every mean into a negative resistance and a count above the six rows would divide a sum of
// six readings by more, so both are refused before any reading is read.
int TForm1::readCount() const {
  const std::int32_t n = numtext::ParseCount(Edit108->text().toStdString());
  if (n < kMinReadings || n > kMaxReadings)
    throw calc::InputError("Reading count must be a whole number from 1 to 6");
  return n;
}

// ---- close -------------------------------------------------------------------------------------

void TForm1::Button2Click() { close(); }

// ---- reading averaging ---------------------------------------------------------------------------

namespace {

// A reading grid: its four columns, each from row 1 to row 6. The columns are the standard at 0 °C,
// the standard at 100 °C, the thermometer under test at 0 °C and at 100 °C.
using Grid = std::array<TForm1::GridColumn, 4>;

}  // namespace

// The readings of one grid column added in row order, ((((r1 + r2) + r3) + r4) + r5) + r6, each
// read just before it is added.
calc::Extended TForm1::readColumnSum(const GridColumn& column) const {
  calc::Extended sum = readReal(column[0]);
  for (std::size_t row = 1; row < column.size(); ++row) sum = sum + readReal(column[row]);
  return sum;
}

void TForm1::Button3Click() {
  const Grid fourWire{{{Edit36, Edit38, Edit40, Edit39, Edit42, Edit41},
                       {Edit37, Edit43, Edit44, Edit45, Edit46, Edit47},
                       {Edit48, Edit49, Edit50, Edit51, Edit52, Edit53},
                       {Edit59, Edit58, Edit57, Edit56, Edit55, Edit54}}};
  const std::array<QLineEdit*, 4> targets{Edit1, Edit3, Edit2, Edit4};

  const int n = readCount();
  for (std::size_t column = 0; column < targets.size(); ++column)
    writeReal(targets[column], readColumnSum(fourWire[column]) / n);
}

void TForm1::Button4Click() {
  const Grid ra{{{Edit60, Edit62, Edit64, Edit63, Edit66, Edit65},
                 {Edit61, Edit67, Edit68, Edit69, Edit70, Edit71},
                 {Edit72, Edit73, Edit74, Edit75, Edit76, Edit77},
                 {Edit83, Edit82, Edit81, Edit80, Edit79, Edit78}}};
  const Grid rb{{{Edit84, Edit86, Edit88, Edit87, Edit90, Edit89},
                 {Edit85, Edit91, Edit92, Edit93, Edit94, Edit95},
                 {Edit96, Edit97, Edit98, Edit99, Edit100, Edit101},
                 {Edit107, Edit106, Edit105, Edit104, Edit103, Edit102}}};
  const std::array<QLineEdit*, 4> targets{Edit1, Edit3, Edit2, Edit4};

  const int n = readCount();
  for (std::size_t column = 0; column < targets.size(); ++column) {
    // Three-wire readings taken twice: 2·mean(Ra) − mean(Rb) cancels the lead resistance.
    const calc::Extended doubledA = readColumnSum(ra[column]) / n * 2;
    writeReal(targets[column], doubledA - readColumnSum(rb[column]) / n);
  }
}

// ---- standard selection --------------------------------------------------------------------------

void TForm1::LoadStandard(int index) {
  if (index < 0 || index >= calc::kBuiltInCount) return;
  CurrentCertificate = calc::BuiltInCertificate(index);
  loadedStandard_ = index;
  const CertificateCaptions& captions = kCaptions[static_cast<std::size_t>(index)];
  Label27->setText(QString::fromUtf8(captions.a8));
  Label28->setText(QString::fromUtf8(captions.b8));
  Label29->setText(QString::fromUtf8(captions.rtp));
  Label30->setText(QString::fromUtf8(captions.w100));
}

void TForm1::ComboBox3Change() { LoadStandard(ComboBox3->currentIndex()); }

void TForm1::FormCreate() {
  ComboBox3->setCurrentIndex(0);
  // The labels show "7056" from the start, so its certificate is the one in use from the start.
  LoadStandard(0);
}

// Every run starts from the built-in certificate of the standard the window shows: the selected
// entry, or the one loaded last while the operator's text selects none. Only then does a checked
// "use the measured value" replace Rtp, so unchecking it always brings the certificate's Rtp back.
void TForm1::PrepareCertificate() {
  const int index = ComboBox3->currentIndex();
  LoadStandard(index >= 0 ? index : loadedStandard_);
  if (CheckBox1->isChecked()) CurrentCertificate.Rtp = calc::ToDouble(readReal(Edit109));
}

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

// ---- the verification run ------------------------------------------------------------------------

void TForm1::Button1Click() {
  using namespace calc;
  PrepareCertificate();
  const StandardCertificate& cert = CurrentCertificate;
  auto held = [this](const QLineEdit* field) { return ToDouble(readReal(field)); };
  auto cls = [this] { return ComboBox2->currentText().toStdString(); };

  // The nominal resistance is the number after "Pt" in the sensor type.
  const double R0 = ToDouble(readReal(ComboBox1->currentText().mid(2)));

  // 0 °C
  const double rs0 = held(Edit1);
  const double ri0 = held(Edit2);
  writeReal(Edit10, BathDeviation(cert, rs0, 0));
  writeReal(Edit11, CorrectedResistance(cert, rs0, 0, ri0, R0));
  writeReal(Edit20, PointDeviation(cert, rs0, 0, ri0, R0));

  // 100 °C
  const double rs100 = held(Edit3);
  const double ri100 = held(Edit4);
  writeReal(Edit9, BathDeviation(cert, rs100, 100));
  writeReal(Edit12, CorrectedResistance(cert, rs100, 100, ri100, R0));
  writeReal(Edit21, PointDeviation(cert, rs100, 100, ri100, R0));

  // The third point
  const double rst = held(Edit5);
  const double t = held(Edit35);
  const double rit = held(Edit6);
  writeReal(Edit8, BathDeviation(cert, rst, t));
  writeReal(Edit13, CorrectedResistance(cert, rst, t, rit, R0));
  writeReal(Edit22, PointDeviation(cert, rst, t, rit, R0));

  // Table 5: resistance at 0 °C and 100 °C, judged on the corrected resistances computed afresh.
  writeReal(Edit14, Table5Tolerance(cls(), 0, R0));
  writeReal(Edit15, Table5Tolerance(cls(), 100, R0));
  Edit17->setText(QString::fromStdString(
      Table5Verdict(cls(), 0, R0, CorrectedResistance(cert, rs0, 0, ri0, R0))));
  Edit18->setText(QString::fromStdString(
      Table5Verdict(cls(), 100, R0, CorrectedResistance(cert, rs100, 100, ri100, R0))));

  // Table 1: the temperature the reading indicates, less the temperature the bath really had (the
  // nominal temperature plus the bath deviation the standard measures there), at every point.
  writeReal(Edit23, TableOneDeviation(ri0, BathDeviation(cert, rs0, 0), 0, R0));
  writeReal(Edit24, TableOneDeviation(ri100, BathDeviation(cert, rs100, 100), 100, R0));
  writeReal(Edit25, TableOneDeviation(rit, BathDeviation(cert, rst, t), t, R0));
  writeReal(Edit26, Table1Tolerance(cls(), ri0, R0));
  writeReal(Edit27, Table1Tolerance(cls(), ri100, R0));
  writeReal(Edit28, Table1Tolerance(cls(), rit, R0));

  // The Table-1 verdicts compare the texts just written; a deviation equal to its tolerance fails.
  const std::array<std::array<QLineEdit*, 3>, 3> tableOne{{
      {Edit23, Edit26, Edit29}, {Edit24, Edit27, Edit30}, {Edit25, Edit28, Edit31}}};
  for (const auto& [deviationField, toleranceField, verdictField] : tableOne) {
    const Extended deviation = Abs(readReal(deviationField));
    const Extended tolerance = readReal(toleranceField);
    verdictField->setText(verdict(deviation < tolerance));
  }

  // α from the corrected resistances as their fields show them.
  const Extended rt100 = readReal(Edit12);
  const Extended rt0 = readReal(Edit11);
  const Extended rt0again = readReal(Edit11);
  writeReal(Edit32, (rt100 - rt0) / (rt0again * 100));
  writeReal(Edit19, readReal(Edit32) - kNominalAlpha);
  writeReal(Edit33, AlphaToleranceMax(cls(), ToDouble(readReal(Edit10))));
  writeReal(Edit16, AlphaToleranceMin(cls(), ToDouble(readReal(Edit10))));

  // The α verdict reads the bath deviation and α again rather than the fields just written.
  const double x = ToDouble(readReal(Edit10));
  Edit34->setText(QString::fromStdString(AlphaVerdict(cls(), x, readReal(Edit32) - kNominalAlpha)));

  // The valid range of the class; a class text outside the four leaves the field as it is.
  const std::string range = ValidRangeText(cls());
  if (!range.empty()) Edit7->setText(QString::fromStdString(range));

  // Final pass: the numeric results with four decimals, α with eleven.
  for (QLineEdit* field : {Edit10, Edit11, Edit20, Edit9, Edit12, Edit21, Edit8, Edit13, Edit22,
                           Edit23, Edit24, Edit25, Edit26, Edit27, Edit28})
    fixDecimals(field, "0.0000");
  fixDecimals(Edit32, "0.00000000000");
}
