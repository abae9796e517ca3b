#include "ui/Unit1.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QEvent>
#include <QSettings>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "calc/Tolerances.h"
#include "db/Laboratory.h"
#include "db/StandardEntries.h"
#include "laboratory/Settings.h"
#include "platform/Platform.h"
#include "records/RecordsPage.h"
#include "records/SaveRecordDialog.h"
#include "stationui/StationWindow.h"

using verification::Field;

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), records_(std::make_unique<RecordCommands>(static_cast<RecordCommands::Window&>(*this))) {
  setupUi(this);
  move(192, 112);
  // Group box frames run through the middle of their titles, clear of the headers inside them.
  PageControl1->setStyleSheet(QStringLiteral(
      "QGroupBox { margin-top: 7px; }"
      "QGroupBox::title { subcontrol-origin: margin; left: 7px; padding: 0 2px; }"));

  // Labels size themselves to their text, keeping their place.
  for (QLabel* label : TabSheet1->findChildren<QLabel*>()) FitLabelToText(*label);

  // The one panel of the status bar spans the whole bar.
  // It shows the laboratory's name: the station's setting laboratory/name when there is one.
  const QSettings settings;
  const laboratory::SettingsFileSource source(settings);
  const std::optional<QString> name = laboratory::Reader(source).given(laboratory::Setting::LaboratoryName);
  auto* panel = new QLabel(name ? *name : tr("温度计量实验室"), StatusBar1);
  panel->setObjectName(QStringLiteral("StatusPanel"));
  StatusBar1->addWidget(panel, 1);
  // A second panel for what the operator should know now: the field an error box was about, the
  // database's state, a certificate past its due date (in warning red), a record saved. Hidden while
  // there is nothing to say, so the laboratory's panel spans the bar.
  notice_ = new QLabel(StatusBar1);
  notice_->setObjectName(QStringLiteral("StatusNotice"));
  notice_->hide();
  StatusBar1->addPermanentWidget(notice_);
  StatusBar1->setSizeGripEnabled(false);
  StatusBar1->setFixedHeight(19);

  sheet_ = std::make_unique<WidgetSheet>(this);
  engine_.setDecimalSeparator(platform::SystemDecimalSeparator().toStdString());
  localiseDesignedNumbers();
  errorBox_ = [this](const QString& message) { platform::ShowErrorBox(this, message); };
  messageBox_ = [this](const QString& message) { platform::ShowMessageBox(this, message); };
  questionBox_ = [this](const QString& question) { return platform::AskQuestion(this, question); };

  connect(Button1, &QPushButton::clicked, this, [this] { runHandler(&TForm1::Button1Click); });
  connect(Button2, &QPushButton::clicked, this, [this] { runHandler(&TForm1::Button2Click); });
  connect(Button3, &QPushButton::clicked, this, [this] { runHandler(&TForm1::Button3Click); });
  connect(Button4, &QPushButton::clicked, this, [this] { runHandler(&TForm1::Button4Click); });
  connect(ComboBox3, qOverload<int>(&QComboBox::activated), this,
          [this] { runHandler(&TForm1::ComboBox3Change); });
  connect(ComboBox3->lineEdit(), &QLineEdit::textEdited, this, &TForm1::standardTextEdited);

  // Any change of an input of the run makes the results shown out of date.
  for (QLineEdit* input : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit35, Edit109})
    connect(input, &QLineEdit::textChanged, this, &TForm1::inputChanged);
  for (QComboBox* box : {ComboBox1, ComboBox2, ComboBox3}) {
    connect(box, &QComboBox::currentTextChanged, this, &TForm1::inputChanged);
    connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this, &TForm1::inputChanged);
  }
  connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::inputChanged);
  // The readings are inputs too: a grid cell or the reading count changed makes the results out of
  // date, and inputs filled from that grid no longer its means.
  const auto watchGrid = [this](const verification::Grid& grid, record::Readings kind) {
    for (const auto& column : grid)
      for (Field cell : column) {
        auto* edit = static_cast<QLineEdit*>(sheet_->widget(cell));
        connect(edit, &QLineEdit::textChanged, this, [this, kind] { readingsChanged(kind); });
      }
  };
  watchGrid(verification::kFourWireGrid, record::Readings::FourWire);
  watchGrid(verification::kThreeWireGridA, record::Readings::ThreeWire);
  watchGrid(verification::kThreeWireGridB, record::Readings::ThreeWire);
  connect(Edit108, &QLineEdit::textChanged, this, [this] { readingsChanged(readings_); });
  // An input of the 0 °C or 100 °C row typed over is no longer the mean of a grid: the inputs are
  // typed ones, and the record keeps no grid.
  for (QLineEdit* input : {Edit1, Edit2, Edit3, Edit4})
    connect(input, &QLineEdit::textEdited, this, [this] {
      readings_ = record::Readings::Typed;
      readingsStale_ = false;
    });

  createMenus();
  createRecordsPage();

  runHandler(&TForm1::FormCreate);
}

TForm1::~TForm1() = default;

void TForm1::runHandler(void (TForm1::*handler)()) {
  // The field an earlier error box was about is not named past the next handler.
  if (!fieldProblem_.isEmpty()) {
    fieldProblem_.clear();
    showStandardNotice();
  }
  try {
    (this->*handler)();
  } catch (const std::exception& error) {
    nameFailedField();
    errorBox_(QString::fromUtf8(error.what()));
    focusFailedField();
  } catch (...) {
    errorBox_(QString());
  }
}

// While the error box is up and after it, the status bar names the field whose text ended the
// handler, by its captions in the window's language; the box keeps its own text.
void TForm1::nameFailedField() {
  const std::optional<verification::Field> field = engine_.failedField();
  const QString caption = field ? FieldCaptionText(*field) : QString();
  if (caption.isEmpty()) return;
  fieldProblem_ = tr("输入有误：%1").arg(caption);
  showStandardNotice();
}

// After the error box, the field whose text ended the handler takes the focus with its text
// selected, so the operator can type the right one at once. A floating-point fault names no field.
void TForm1::focusFailedField() {
  const std::optional<verification::Field> field = engine_.failedField();
  if (!field) return;
  QWidget* control = sheet_->widget(*field);
  PageControl1->setCurrentWidget(TabSheet1);
  control->setFocus(Qt::OtherFocusReason);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
}

// The designed texts of the edit fields are numbers written with a full stop; under another decimal
// symbol they are shown with that one (digits unchanged), so the window's own defaults are numbers
// by its own rules. Captions are left as they are.
void TForm1::localiseDesignedNumbers() {
  const QString sep = decimalSeparator();
  if (sep == QLatin1String(".")) return;
  for (QLineEdit* edit : TabSheet1->findChildren<QLineEdit*>()) {
    if (!edit->objectName().startsWith(QLatin1String("Edit"))) continue;
    const QSignalBlocker block(edit);
    if (edit->text().contains(QLatin1Char('.'))) edit->setText(edit->text().replace(QLatin1Char('.'), sep));
  }
}

void TForm1::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange)
    engine_.setDecimalSeparator(platform::SystemDecimalSeparator().toStdString());
  QMainWindow::changeEvent(event);
}

// ---- close -------------------------------------------------------------------------------------

void TForm1::Button2Click() { close(); }

void TForm1::closeEvent(QCloseEvent* event) {
  if (stationWindow_ && stationWindow_->isWorking() && !stationWindow_->close()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

// ---- the verification engine on the window's controls ---------------------------------------------

void TForm1::Button1Click() {
  completeRun_ = false;
  records_->forgetRun();
  try {
    engine_.Button1Click(*sheet_);
  } catch (...) {
    showResultLook();
    throw;
  }
  completeRun_ = true;
  showResultLook();
}
void TForm1::Button3Click() { fill(&verification::Engine::Button3Click, record::Readings::FourWire); }
void TForm1::Button4Click() { fill(&verification::Engine::Button4Click, record::Readings::ThreeWire); }

// A fill that runs to its end leaves inputs that are the means of its grid at the count shown. One
// cut short by an error box before it wrote an input leaves them as they were, with what they
// belonged to; one cut short after leaves some from the grid and some not, which belong to nothing.
void TForm1::fill(void (verification::Engine::*handler)(verification::Sheet&), record::Readings grid) {
  std::vector<std::string> before;
  for (Field target : verification::kGridTargets) before.push_back(sheet_->text(target));
  try {
    (engine_.*handler)(*sheet_);
  } catch (...) {
    for (std::size_t i = 0; i < before.size(); ++i)
      if (sheet_->text(verification::kGridTargets[i]) != before[i]) {
        readings_ = record::Readings::Typed;
        readingsStale_ = true;
      }
    throw;
  }
  readings_ = grid;
  readingsStale_ = false;
}

// A cell of a grid (or the count, for the grid in use) changed: inputs filled from that grid are
// no longer its means.
void TForm1::readingsChanged(record::Readings grid) {
  if (grid != record::Readings::Typed && grid == readings_) {
    readings_ = record::Readings::Typed;
    readingsStale_ = true;
  }
  inputChanged();
}
void TForm1::ComboBox3Change() {
  engine_.ComboBox3Change(*sheet_);
  showStandardNotice();
}

void TForm1::FormCreate() {
  engine_.FormCreate(*sheet_);
  showStandardNotice();
}

void TForm1::inputChanged() {
  records_->forgetRun();
  if (!completeRun_) return;
  completeRun_ = false;
  showResultLook();
}

// ---- the look of the results ----------------------------------------------------------------------

// A failing verdict shows in red on its designed background; results that no longer belong to the
// inputs shown (an input changed since the last complete run) are greyed, their texts unchanged.
void TForm1::showResultLook() {
  static const QColor kFailText(0xC0, 0x00, 0x00);
  static const QColor kOutdatedText(0x90, 0x90, 0x90);
  const bool outdated = !completeRun_;
  // The grey goes on and off for every result at once; between two complete runs only the verdicts
  // can change their colour.
  const bool everyField = outdated != greyShown_;
  greyShown_ = outdated;
  if (!everyField && outdated) return;
  const auto show = [&](Field field) {
    auto* edit = static_cast<QLineEdit*>(sheet_->widget(field));
    QColor colour = palette().color(QPalette::Text);
    if (outdated) colour = kOutdatedText;
    else if (calc::Failed(sheet_->text(field))) colour = kFailText;  // the data word, in any language
    if (edit->palette().color(QPalette::Text) == colour) return;
    QPalette look = edit->palette();
    look.setColor(QPalette::Text, colour);
    edit->setPalette(look);
  };
  if (everyField)
    for (Field field : verification::kResultFields) show(field);
  else
    for (Field field : verification::kVerdictFields) show(field);
}

// ---- what the commands on kept records ask of the window ----------------------------------------

const verification::StandardEntry* TForm1::loadedStandard() const {
  const int loaded = engine_.loadedStandard();
  return loaded >= 0 ? &engine_.standards()[static_cast<std::size_t>(loaded)] : nullptr;
}

// The record's inputs and reading grids go back into the first page, its sensor type, class and
// standard are selected, and the verification runs again.
bool TForm1::runRecordAgain(const record::VerificationRecord& record) {
  PageControl1->setCurrentWidget(TabSheet1);
  auto stored = [&](Field field) { return record.fields.value(FieldObjectName(field)); };
  // Inputs and the reading grids: every edit field that is not a result.
  const auto& results = verification::kResultFields;
  for (std::size_t i = 0; i < verification::kFieldCount; ++i) {
    const auto field = static_cast<Field>(i);
    if (std::find(results.begin(), results.end(), field) != results.end()) continue;
    auto* edit = qobject_cast<QLineEdit*>(sheet_->widget(field));
    if (!edit) continue;
    if (record.fields.contains(edit->objectName())) {
      edit->setText(stored(field));
    } else if (verification::IsGridCell(field)) {
      // A grid the record kept no readings of is emptied: it holds no other thermometer's readings.
      edit->clear();
    }
  }
  // The record keeps the readings of the grid whose fill produced its inputs, and none when they
  // were typed: its inputs belong to that grid again.
  const auto holds = [&](const verification::Grid& grid) {
    return record.fields.contains(FieldObjectName(grid[0][0]));
  };
  readings_ = holds(verification::kFourWireGrid)     ? record::Readings::FourWire
              : holds(verification::kThreeWireGridA) ? record::Readings::ThreeWire
                                                     : record::Readings::Typed;
  readingsStale_ = false;
  ComboBox1->setCurrentIndex(ComboBox1->findText(record.sensor, Qt::MatchExactly));
  ComboBox2->setCurrentIndex(ComboBox2->findText(record.accuracyClass, Qt::MatchExactly));
  CheckBox1->setChecked(stored(verification::named::use_measured_rtp) == QLatin1String("1"));
  const int standard = ComboBox3->findText(record.standardSerial, Qt::MatchExactly);
  if (standard < 0) {
    ComboBox3->setCurrentIndex(-1);
    ComboBox3->setEditText(record.standardSerial);
    messageBox_(tr("记录所用的标准器 %1 已不在列表中，无法重新运算。").arg(record.standardSerial));
    return false;
  }
  ComboBox3->setCurrentIndex(standard);
  runHandler(&TForm1::ComboBox3Change);
  runHandler(&TForm1::Button1Click);
  return true;
}

// Said in the notice panel for a few seconds; the laboratory's panel stays.
void TForm1::showNews(const QString& news) {
  showNotice(news, Notice::News);
  QTimer::singleShot(5000, this, &TForm1::showStandardNotice);
}

void TForm1::recordsChanged() {
  if (recordsPage_) recordsPage_->refresh();
}

// ---- the laboratory's database ---------------------------------------------------------------------

void TForm1::useDatabase(std::shared_ptr<db::Database> database) {
  database_ = std::move(database);
  databaseProblem_.clear();
  // Record numbers are those of one database.
  records_->forgetRecords();
  if (recordsPage_) recordsPage_->setDatabase(database_.get());
  if (stationWindow_) stationWindow_->setDatabase(database_);
  if (!database_) return;
  try {
    engine_.setStandards(db::StandardEntries(*database_, engine_.decimalSeparator()));
  } catch (const db::DatabaseError& error) {
    const std::shared_ptr<db::Database> failed = std::move(database_);
    if (recordsPage_) recordsPage_->setDatabase(nullptr);
    if (stationWindow_) stationWindow_->setDatabase(nullptr);
    reportDatabaseUnavailable(QString::fromUtf8(error.what()));
    return;
  }
  fillStandardList();
  runHandler(&TForm1::FormCreate);
  useLaboratorySettings();
}

// The laboratory's settings live in its database. A station that kept them in its settings file
// before moves them in at the first opening of a database that holds none (the operator is told);
// the laboratory's name then shows from the database.
void TForm1::useLaboratorySettings() {
  if (!database_) return;
  try {
    const QSettings settings;
    const QStringList moved =
        db::MoveStationSettings(*database_, laboratory::SettingsFileSource(settings), records::SaveRecordDialog::RememberedOperator());
    if (!moved.isEmpty())
      showNews(tr("本站设置文件中的 %1 项实验室设置已移入数据库，各站共用").arg(moved.size()));
    const laboratory::Values values = db::ReadLaboratorySettings(*database_);
    if (!values.isEmpty())
      findChild<QLabel*>(QStringLiteral("StatusPanel"))
          ->setText(laboratory::Reader(values).given(laboratory::Setting::LaboratoryName).value_or(tr("温度计量实验室")));
  } catch (const db::DatabaseError& error) {
    messageBox_(QString::fromUtf8(error.what()));
  }
}

void TForm1::reloadStandards() {
  if (!database_) return;
  try {
    engine_.setStandards(db::StandardEntries(*database_, engine_.decimalSeparator()));
  } catch (const db::DatabaseError& error) {
    messageBox_(QString::fromUtf8(error.what()));
    return;
  }
  // The selected standard stays selected by its serial; the certificate in use follows at the next
  // pick or run.
  const QString selected = ComboBox3->currentIndex() >= 0 ? ComboBox3->currentText() : QString();
  const QString typed = ComboBox3->currentText();
  fillStandardList();
  const int index = selected.isEmpty() ? -1 : ComboBox3->findText(selected, Qt::MatchExactly);
  ComboBox3->setCurrentIndex(index);
  if (index < 0) ComboBox3->setEditText(typed);
  if (index >= 0) runHandler(&TForm1::ComboBox3Change);
}

void TForm1::reportDatabaseUnavailable(const QString& reason) {
  databaseProblem_ = tr("数据库不可用");
  showStandardNotice();
  messageBox_(reason);
}

// The entries of the standard box, one per standard of the engine's list, without raising its
// change handler.
void TForm1::fillStandardList() {
  const QSignalBlocker block(ComboBox3);
  ComboBox3->clear();
  for (const verification::StandardEntry& standard : engine_.standards())
    ComboBox3->addItem(QString::fromStdString(standard.serial));
}

// The status bar's notice, in warning red: the field the last error box was about first, then the
// database's trouble, then a certificate in force of the selected standard that is past its due date.
void TForm1::showStandardNotice() {
  QString text = fieldProblem_.isEmpty() ? databaseProblem_ : fieldProblem_;
  const int index = ComboBox3->currentIndex();
  if (text.isEmpty() && index >= 0 && index < static_cast<int>(engine_.standards().size())) {
    const verification::StandardEntry& standard = engine_.standards()[static_cast<std::size_t>(index)];
    const QDate due = QDate::fromString(QString::fromStdString(standard.dueDate), Qt::ISODate);
    if (due.isValid() && due < QDate::currentDate())
      text = tr("标准器 %1 的证书已超过有效期（有效期至 %2）")
                 .arg(QString::fromStdString(standard.serial), due.toString(Qt::ISODate));
  }
  showNotice(text, Notice::Warning);
}

void TForm1::showNotice(const QString& text, Notice kind) {
  notice_->setStyleSheet(kind == Notice::Warning ? QStringLiteral("color: #B00000;") : QString());
  notice_->setText(text);
  notice_->setVisible(!text.isEmpty());
}

QString TForm1::statusNotice() const { return notice_->isHidden() ? QString() : notice_->text(); }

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
