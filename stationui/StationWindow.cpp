/*
 * Runs an automatic verification from one window: the operator fills in the plan and the
 * addresses, and the window builds a station::Session, follows it and shows its results. start()
 * and continueKept() both end in adopt(), which moves the session to worker_ and connects its
 * signals, and in run(), which queues its work there. The signals come back to handlers on the
 * window's thread; these keep lastState_ and working_, from which updateButtons() derives what may
 * be pressed. planRows_ ties the plan's thermometers to table rows, for results and records alike.
 */
#include "stationui/StationWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "db/Laboratory.h"
#include "db/Records.h"
#include "db/StandardEntries.h"
#include "instruments/Errors.h"
#include "platform/Platform.h"
#include "platform/TryShowingFailure.h"
#include "record/Words.h"
#include "station/Profiles.h"
#include "stationui/ProfilesDialog.h"
#include "stationui/TemperatureChart.h"
#include "stationui/internal/SessionsDialog.h"
#include "translations/Language.h"
#include "verification/Fields.h"
#include "verification/Inputs.h"

namespace stationui {

namespace {

using verification::Field;
using State = station::Session::State;

// Built from pointer and length, because a string_view need not end in a null character.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The window's lists of sensor types and accuracy classes.
QStringList SensorNames() {
  QStringList names;
  for (const verification::Sensor& sensor : verification::kSensors) names << Text(sensor.name);
  return names;
}
QStringList ClassNames() {
  QStringList names;
  for (const std::string_view name : verification::kClasses) names << Text(name);
  return names;
}
// The meter's profile when the settings hold none; fillProfiles() takes the first in the list if
// this name is not there.
const QString kDefaultProfile = QStringLiteral("scpi-scanner-fres");

// The result columns and the fields of the engine's sheet they show; the verdicts among them are
// the fields' table's.
namespace named = verification::named;
struct ResultColumn {
  int column;
  Field field;
};
// showResults() walks this table for each thermometer. The other result columns have no field
// here: the overall verdict and the note come from the outcome itself, and the record number is
// written by keepRecords().
constexpr ResultColumn kResultColumns[] = {
    {StationWindow::kTable5At0, named::table5_verdict_0},         {StationWindow::kTable5At100, named::table5_verdict_100},
    {StationWindow::kDeviationAt0, named::table1_deviation_0},     {StationWindow::kVerdictAt0, named::table1_verdict_0},
    {StationWindow::kDeviationAt100, named::table1_deviation_100}, {StationWindow::kVerdictAt100, named::table1_verdict_100},
    {StationWindow::kDeviationAtT, named::table1_deviation_t},     {StationWindow::kVerdictAtT, named::table1_verdict_t},
    {StationWindow::kAlpha, named::alpha},                         {StationWindow::kAlphaVerdict, named::alpha_verdict},
};

const QColor kFailText(0xC0, 0x00, 0x00);  // as the main window shows a failing verdict

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// The time left as the operator reads it: hours and minutes, or minutes and seconds.
QString TimeLeft(double seconds) {
  // Rounded before the units are chosen, so 59.6 s becomes 60 and reads as 1 min 0 s, never as 60
  // s. From an hour on the seconds are dropped: 3725 s gives 1 h and 125 / 60 = 2 min. A negative
  // estimate counts as 0.
  const qint64 s = std::llround(std::max(0.0, seconds));
  if (s >= 3600) return StationWindow::tr("约 %1 小时 %2 分").arg(s / 3600).arg((s % 3600) / 60);
  if (s >= 60) return StationWindow::tr("约 %1 分 %2 秒").arg(s / 60).arg(s % 60);
  return StationWindow::tr("约 %1 秒").arg(s);
}

// A number of the window (t) in the form the station room reads: "." as the decimal separator.
QString PlainNumber(const QString& text) {
  // On a system with a decimal comma "12,5" becomes "12.5"; where "." is used already nothing but
  // the outer spaces changes. The plan and the saved settings hold this form.
  return text.trimmed().replace(platform::SystemDecimalSeparator(), QStringLiteral("."));
}

// The way back from the kept form with "." to the one the operator types. Text put into the t
// field through this function is read again through PlainNumber(), so the two have to stay a pair.
QString LocalNumber(const QString& text) {
  return QString(text).replace(QStringLiteral("."), platform::SystemDecimalSeparator());
}

QComboBox* Choice(const QStringList& items, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->addItems(items);
  return box;
}

// The wiring as the record's words name it, each entry holding its kept word.
QComboBox* WiringChoice(QWidget* parent) {
  auto* box = new QComboBox(parent);
  // Because the kept word is the item data, the settings and the comparisons do not depend on the
  // language of the shown name.
  for (const record::Word* word : record::WordsOf(record::Choice::Wiring))
    box->addItem(record::ShownName(*word), QString::fromLatin1(word->kept));
  return box;
}
// The wiring words as QString: readInputs() compares the item data with the first, and showPlan()
// looks an entry up by either.
const QString kThreeWireWord = QString::fromLatin1(record::kThreeWire);
const QString kFourWireWord = QString::fromLatin1(record::kFourWire);

}  // namespace

// The order matters here. The message box is set first, since filling the lists may already report
// a failure; buildTable() comes before the connections, which need table_; and the standards are
// listed before loadSettings() picks one of them.
StationWindow::StationWindow(std::shared_ptr<db::Database> database, QWidget* parent)
    : QWidget(parent, Qt::Window), database_(std::move(database)) {
  setObjectName(QStringLiteral("StationWindow"));
  setWindowTitle(tr("自动检定"));
  messageBox_ = [this](const QString& message) { platform::ShowMessageBox(this, message); };
  questionBox_ = [this](const QString& question) { return platform::AskQuestion(this, question); };
  // An id of 0 stands for a cancelled dialog, and continueKept() then does nothing.
  chooseSession_ = [this](const QList<db::StationSessionRow>& sessions) -> qint64 {
    SessionsDialog dialog(sessions, this);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedId() : 0;
  };

  // ---- the plan and the station ----
  buildTable();
  countBox_ = new QSpinBox(this);
  countBox_->setObjectName(QStringLiteral("CountBox"));
  // The limits of the number boxes come from the station module's own constants, so the boxes
  // cannot hold a number outside them.
  countBox_->setRange(station::kMinCount, station::kMaxCount);
  tEdit_ = new QLineEdit(this);
  tEdit_->setObjectName(QStringLiteral("ThirdPointEdit"));
  instrumentEdit_ = new QLineEdit(this);
  instrumentEdit_->setObjectName(QStringLiteral("InstrumentEdit"));
  instrumentEdit_->setPlaceholderText(QStringLiteral("tcp://192.168.1.20:5025"));
  bathEdit_ = new QLineEdit(this);
  bathEdit_->setObjectName(QStringLiteral("BathEdit"));
  bathEdit_->setPlaceholderText(tr("空：无恒温槽控制器，由操作员移槽"));
  profileBox_ = new QComboBox(this);
  profileBox_->setObjectName(QStringLiteral("ProfileBox"));
  bathProfileBox_ = new QComboBox(this);
  bathProfileBox_->setObjectName(QStringLiteral("BathProfileBox"));
  profilesButton_ = new QPushButton(tr("仪器配置…"), this);
  profilesButton_->setObjectName(QStringLiteral("ProfilesButton"));
  bandBox_ = new QDoubleSpinBox(this);
  bandBox_->setObjectName(QStringLiteral("StabilityBandBox"));
  bandBox_->setRange(station::kMinBandMillikelvin, station::kMaxBandMillikelvin);
  bandBox_->setDecimals(3);
  bandBox_->setSuffix(QStringLiteral(" mK"));
  timeBox_ = new QDoubleSpinBox(this);
  timeBox_->setObjectName(QStringLiteral("StabilityTimeBox"));
  timeBox_->setRange(station::kMinWindowSeconds, station::kMaxWindowSeconds);
  timeBox_->setDecimals(1);
  timeBox_->setSuffix(QStringLiteral(" s"));
  settleTimeoutBox_ = new QSpinBox(this);
  settleTimeoutBox_->setObjectName(QStringLiteral("SettleTimeoutBox"));
  settleTimeoutBox_->setRange(station::kMinSettleTimeoutMinutes, station::kMaxSettleTimeoutMinutes);
  settleTimeoutBox_->setSuffix(tr(" 分钟"));
  retriesBox_ = new QSpinBox(this);
  retriesBox_->setObjectName(QStringLiteral("RetriesBox"));
  retriesBox_->setRange(station::kMinRetries, station::kMaxRetries);
  operatorEdit_ = new QLineEdit(this);
  operatorEdit_->setObjectName(QStringLiteral("OperatorEdit"));

  auto* profileRow = new QHBoxLayout;
  profileRow->addWidget(profileBox_, 1);
  profileRow->addWidget(profilesButton_);
  auto* stabilityRow = new QHBoxLayout;
  stabilityRow->addWidget(bandBox_);
  stabilityRow->addWidget(new QLabel(tr("在"), this));
  stabilityRow->addWidget(timeBox_);
  stabilityRow->addWidget(new QLabel(tr("内"), this));
  stabilityRow->addStretch();
  auto* settings = new QFormLayout;
  settings->addRow(tr("测量仪表地址"), instrumentEdit_);
  settings->addRow(tr("恒温槽控制器地址"), bathEdit_);
  settings->addRow(tr("仪器配置"), profileRow);
  settings->addRow(tr("恒温槽控制器配置"), bathProfileBox_);
  settings->addRow(tr("稳定判据"), stabilityRow);
  settings->addRow(tr("稳定等待上限"), settleTimeoutBox_);
  auto* plan = new QFormLayout;
  plan->addRow(tr("读数次数"), countBox_);
  plan->addRow(tr("第三点 t / °C"), tEdit_);
  plan->addRow(tr("标准器波动时重测次数"), retriesBox_);
  plan->addRow(tr("操作员"), operatorEdit_);
  auto* inputs = new QHBoxLayout;
  auto* stationBox = new QGroupBox(tr("仪器"), this);
  stationBox->setLayout(settings);
  auto* planBox = new QGroupBox(tr("检定"), this);
  planBox->setLayout(plan);
  inputs->addWidget(stationBox, 3);
  inputs->addWidget(planBox, 2);

  // ---- the session ----
  startButton_ = new QPushButton(tr("开始"), this);
  startButton_->setObjectName(QStringLiteral("StartButton"));
  pauseButton_ = new QPushButton(tr("暂停"), this);
  pauseButton_->setObjectName(QStringLiteral("PauseButton"));
  resumeButton_ = new QPushButton(tr("继续"), this);
  resumeButton_->setObjectName(QStringLiteral("ResumeButton"));
  acceptButton_ = new QPushButton(tr("接受超限读数"), this);
  acceptButton_->setObjectName(QStringLiteral("AcceptButton"));
  acceptButton_->setToolTip(tr("此后这支温度计超出窗口的读数照样采用，并在记录中注明已由操作员接受"));
  continueKeptButton_ = new QPushButton(tr("继续未完成的检定…"), this);
  continueKeptButton_->setObjectName(QStringLiteral("ContinueKeptButton"));
  keepButton_ = new QPushButton(tr("全部保存为记录"), this);
  keepButton_->setObjectName(QStringLiteral("KeepButton"));
  openButton_ = new QPushButton(tr("在主窗口中打开"), this);
  openButton_->setObjectName(QStringLiteral("OpenButton"));
  newButton_ = new QPushButton(tr("新的检定"), this);
  newButton_->setObjectName(QStringLiteral("NewButton"));
  connect(startButton_, &QPushButton::clicked, this, &StationWindow::start);
  connect(pauseButton_, &QPushButton::clicked, this, &StationWindow::pause);
  connect(resumeButton_, &QPushButton::clicked, this, &StationWindow::resume);
  connect(acceptButton_, &QPushButton::clicked, this, &StationWindow::acceptOutliers);
  connect(continueKeptButton_, &QPushButton::clicked, this, &StationWindow::continueKept);
  connect(keepButton_, &QPushButton::clicked, this, &StationWindow::keepRecords);
  connect(openButton_, &QPushButton::clicked, this, &StationWindow::openSelected);
  connect(newButton_, &QPushButton::clicked, this, &StationWindow::newSession);
  connect(profilesButton_, &QPushButton::clicked, this, &StationWindow::manageProfiles);
  // Whether a result can be opened depends on the current row, so the buttons are worked out again
  // when it changes.
  connect(table_, &QTableWidget::currentCellChanged, this, &StationWindow::updateButtons);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {startButton_, pauseButton_, resumeButton_, acceptButton_, continueKeptButton_}) buttons->addWidget(b);
  buttons->addStretch();
  for (QPushButton* b : {keepButton_, openButton_, newButton_}) buttons->addWidget(b);

  stateLabel_ = new QLabel(this);
  stateLabel_->setObjectName(QStringLiteral("StateLabel"));
  stateLabel_->setWordWrap(true);
  stateLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  stateLabel_->setMinimumHeight(40);
  pointLabel_ = new QLabel(this);
  pointLabel_->setObjectName(QStringLiteral("PointLabel"));
  channelLabel_ = new QLabel(this);
  channelLabel_->setObjectName(QStringLiteral("ChannelLabel"));
  timeLeftLabel_ = new QLabel(this);
  timeLeftLabel_->setObjectName(QStringLiteral("TimeLeftLabel"));
  progressBar_ = new QProgressBar(this);
  progressBar_->setObjectName(QStringLiteral("ProgressBar"));
  progressBar_->setFormat(tr("%v / %m 个读数"));
  chart_ = new TemperatureChart(this);
  chart_->setObjectName(QStringLiteral("TemperatureChart"));
  chart_->setMinimumSize(420, 300);

  auto* progress = new QGridLayout;
  progress->addWidget(new QLabel(tr("检定点"), this), 0, 0);
  progress->addWidget(pointLabel_, 0, 1);
  progress->addWidget(new QLabel(tr("通道"), this), 1, 0);
  progress->addWidget(channelLabel_, 1, 1);
  progress->addWidget(new QLabel(tr("剩余时间"), this), 2, 0);
  progress->addWidget(timeLeftLabel_, 2, 1);
  progress->addWidget(progressBar_, 3, 0, 1, 2);
  progress->setColumnStretch(1, 1);
  // Above: the settings and the progress beside the chart; below: the table of channels.
  auto* left = new QVBoxLayout;
  left->addLayout(inputs);
  left->addLayout(progress);
  left->addStretch();
  auto* top = new QHBoxLayout;
  top->addLayout(left, 3);
  top->addWidget(chart_, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 2);
  layout->addWidget(table_, 3);
  layout->addWidget(stateLabel_);
  layout->addLayout(buttons);
  resize(1280, 820);

  fillStandards();
  loadSettings();
  // Gives the chart a band and a time before there is a session; adopt() replaces them with the
  // session's own rule. The 0 leaves the sampling period to be derived from the time.
  chart_->setRule(station::StabilityRule{bandBox_->value(), timeBox_->value(), 0});
  setEditing(true);
  stateLabel_->setText(tr("填好通道表和仪器地址后按“开始”。"));
  worker_.setObjectName(QStringLiteral("StationSession"));
  // The thread runs an event loop from here until the destructor. Sessions are moved to it one
  // after another, and without one it is idle.
  worker_.start();
}

// The order is stop, quit, wait, delete. quit() takes effect only when the session's call has
// returned to the event loop, and the session may be deleted from this thread only after its own
// thread has ended. Destroying the window in the middle of a step therefore waits here until that
// step is done.
StationWindow::~StationWindow() {
  // A working session pauses at its next step; the worker ends once it has.
  if (session_) session_->stop();
  worker_.quit();
  worker_.wait();
  delete session_;
}

// Without a session the lists are read again from the new database, and the present choices are
// kept where their names still exist.
void StationWindow::setDatabase(std::shared_ptr<db::Database> database) {
  database_ = std::move(database);
  if (session_) return;  // the session shown keeps its plan
  fillStandards();
  fillProfiles(profileBox_->currentText());
  updateButtons();
}

// ---- the table of channels ----------------------------------------------------------------------

void StationWindow::buildTable() {
  // Row 0 is the standard, rows 1 to kMaxThermometers are the thermometers.
  table_ = new QTableWidget(station::kMaxThermometers + 1, kColumnCount, this);
  table_->setObjectName(QStringLiteral("ChannelTable"));
  table_->setHorizontalHeaderLabels({tr("通道"), tr("出厂编号"), tr("分度号"), tr("等级"), tr("接线"),
                                     tr("表5结论\n0℃"), tr("表5结论\n100℃"), tr("表1△ti\n0℃"), tr("表1结论\n0℃"),
                                     tr("表1△ti\n100℃"), tr("表1结论\n100℃"), tr("表1△ti\nt℃"), tr("表1结论\nt℃"),
                                     tr("α"), tr("α结论"), tr("总结论"), tr("记录号"), tr("说明")});
  QStringList rows{tr("标准器")};
  for (int i = 1; i <= station::kMaxThermometers; ++i) rows << QString::number(i);
  table_->setVerticalHeaderLabels(rows);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  for (int row = 0; row < table_->rowCount(); ++row) {
    for (int column = 0; column < kColumnCount; ++column) {
      auto* item = new QTableWidgetItem;
      // Only the channel and serial cells can be typed in; setEditing() later switches these two
      // and the choice boxes.
      if (column != kChannel && column != kSerial) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      // Every cell gets an item, since the rest of the class uses item(row, column) without
      // testing for null.
      table_->setItem(row, column, item);
    }
    if (row == 0) {
      standardBox_ = new QComboBox(table_);
      standardBox_->setObjectName(QStringLiteral("StandardBox"));
      // In row 0 the serial column carries a box of known standards in place of free text;
      // setEditing() reaches it as the widget of that cell.
      table_->setCellWidget(0, kSerial, standardBox_);
      for (int column : {kSensor, kClass, kWiring}) table_->item(0, column)->setText(QStringLiteral("—"));
      continue;
    }
    table_->setCellWidget(row, kSensor, Choice(SensorNames(), table_));
    table_->setCellWidget(row, kClass, Choice(ClassNames(), table_));
    table_->setCellWidget(row, kWiring, WiringChoice(table_));
  }
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  const std::pair<int, int> widths[] = {{kChannel, 48}, {kSerial, 104}, {kSensor, 72}, {kClass, 50}, {kWiring, 68},
                                        {kAlpha, 104}, {kOverall, 54}, {kRecord, 54}};
  // A common width first and the exceptions after it: some of the columns listed above lie within
  // this span and would otherwise be set back to 62.
  for (int column = kTable5At0; column < kNote; ++column) table_->setColumnWidth(column, 62);
  for (const auto& [column, width] : widths) table_->setColumnWidth(column, width);
  // Never narrower than the column's heading or its choice (longer words in English).
  for (int column = 0; column < kColumnCount; ++column) {
    int width = std::max(table_->columnWidth(column), table_->horizontalHeader()->sectionSizeHint(column));
    // Row 1 stands for all thermometer rows, which hold the same choices; row 0 has only the
    // standard's box.
    if (const QWidget* choice = table_->cellWidget(1, column)) width = std::max(width, choice->sizeHint().width());
    table_->setColumnWidth(column, width);
  }
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->verticalHeader()->setDefaultSectionSize(26);
}

// Index 0 is row 1, just below the standard's row.
int StationWindow::thermometerRow(int index) const { return index + 1; }

// Fills standards_ and the box in the same order, so that the box's index is the index into
// standards_ that readInputs() uses.
void StationWindow::fillStandards() {
  const QString selected = standardBox_->currentText();
  // The built-in list is put in place first: if reading the database throws, the assignment below
  // does not happen and these remain.
  standards_ = verification::BuiltInStandards();
  // The station's engine reads numbers with ".": the captions are written so too.
  if (database_) platform::TryShowingFailure([&] { standards_ = db::StandardEntries(*database_, "."); }, messageBox_);
  const QSignalBlocker block(standardBox_);
  standardBox_->clear();
  for (const verification::StandardEntry& s : standards_) standardBox_->addItem(QString::fromStdString(s.serial));
  // A serial that is no longer listed leaves the box at its first entry, which QComboBox makes
  // current when it is filled.
  const int index = standardBox_->findText(selected);
  if (index >= 0) standardBox_->setCurrentIndex(index);
}

// Refills both profile boxes, the built-in names first and then the laboratory's. The argument is
// the name wanted for the meter; the bath controller's choice is carried over from its own box.
void StationWindow::fillProfiles(const QString& select) {
  QStringList names;
  for (const instruments::Profile& p : instruments::BuiltInProfiles()) names << p.name;
  if (database_)
    platform::TryShowingFailure(
        [&] {
          for (const db::InstrumentProfileRow& row : db::ReadInstrumentProfiles(*database_)) names << row.name;
        },
        messageBox_);
  const QSignalBlocker block(profileBox_);
  profileBox_->clear();
  profileBox_->addItems(names);
  const int index = profileBox_->findText(select);
  // A name that is no longer listed falls back to the first profile.
  profileBox_->setCurrentIndex(index >= 0 ? index : 0);
  // The bath controller's: the meter's unless it is another device of its own dialect.
  const QString bath = bathProfileBox_->currentIndex() > 0 ? bathProfileBox_->currentText() : QString();
  const QSignalBlocker blockBath(bathProfileBox_);
  bathProfileBox_->clear();
  bathProfileBox_->addItem(tr("与测量仪表相同"));
  bathProfileBox_->addItems(names);
  const int bathIndex = bath.isEmpty() ? -1 : bathProfileBox_->findText(bath);
  bathProfileBox_->setCurrentIndex(bathIndex > 0 ? bathIndex : 0);
}

// ---- the station's settings ---------------------------------------------------------------------

void StationWindow::loadSettings() {
  QSettings s;
  s.beginGroup(QStringLiteral("station"));
  instrumentEdit_->setText(s.value(QStringLiteral("instrument")).toString());
  bathEdit_->setText(s.value(QStringLiteral("bath")).toString());
  // Fills both profile boxes, and so has to come before the search for the bath controller's
  // profile.
  fillProfiles(s.value(QStringLiteral("profile"), kDefaultProfile).toString());
  const int bathProfile = bathProfileBox_->findText(s.value(QStringLiteral("bath_profile")).toString());
  bathProfileBox_->setCurrentIndex(bathProfile > 0 ? bathProfile : 0);
  const int standard = standardBox_->findText(s.value(QStringLiteral("standard")).toString());
  if (standard >= 0) standardBox_->setCurrentIndex(standard);
  table_->item(0, kChannel)->setText(s.value(QStringLiteral("standard_channel"), QStringLiteral("0")).toString());
  countBox_->setValue(s.value(QStringLiteral("count"), 4).toInt());
  tEdit_->setText(LocalNumber(s.value(QStringLiteral("t"), Text(verification::kDefaultT)).toString()));
  bandBox_->setValue(s.value(QStringLiteral("stability_mk"), 10.0).toDouble());
  timeBox_->setValue(s.value(QStringLiteral("stability_seconds"), 600.0).toDouble());
  settleTimeoutBox_->setValue(s.value(QStringLiteral("settle_timeout_min"), station::kDefaultSettleTimeoutMinutes).toInt());
  retriesBox_->setValue(s.value(QStringLiteral("retries"), station::kDefaultRetries).toInt());
  // The fallback uses a fresh QSettings because s is inside the "station" group and would look for
  // the key there.
  operatorEdit_->setText(s.value(QStringLiteral("operator"), QSettings().value(QStringLiteral("records/operator"))).toString());
  const int rows = s.beginReadArray(QStringLiteral("thermometers"));
  // Rows beyond those saved get channel i + 1 and the default type and class, so a first start
  // shows channels 1, 2, 3 and so on beside the standard's 0. Their serial numbers stay empty,
  // which keeps them out of the plan.
  for (int i = 0; i < station::kMaxThermometers; ++i) {
    const int row = thermometerRow(i);
    if (i < rows) {
      s.setArrayIndex(i);
      table_->item(row, kChannel)->setText(s.value(QStringLiteral("channel")).toString());
      table_->item(row, kSerial)->setText(s.value(QStringLiteral("serial")).toString());
      static_cast<QComboBox*>(table_->cellWidget(row, kSensor))->setCurrentText(s.value(QStringLiteral("sensor"), Text(verification::kDefaultSensor)).toString());
      static_cast<QComboBox*>(table_->cellWidget(row, kClass))->setCurrentText(s.value(QStringLiteral("class"), Text(verification::kDefaultClass)).toString());
      auto* wiring = static_cast<QComboBox*>(table_->cellWidget(row, kWiring));
      // findData() gives -1 for a word it does not hold; max() turns that into the first entry.
      wiring->setCurrentIndex(std::max(0, wiring->findData(s.value(QStringLiteral("wiring")).toString())));
    } else {
      table_->item(row, kChannel)->setText(QString::number(i + 1));
      static_cast<QComboBox*>(table_->cellWidget(row, kSensor))->setCurrentText(Text(verification::kDefaultSensor));
      static_cast<QComboBox*>(table_->cellWidget(row, kClass))->setCurrentText(Text(verification::kDefaultClass));
    }
  }
  s.endArray();
  s.endGroup();
}

// Called by start() once a session has taken the inputs. loadSettings() reads the same keys back,
// so a key or a default changed in one has to be matched in the other.
void StationWindow::saveSettings() const {
  QSettings s;
  s.beginGroup(QStringLiteral("station"));
  s.setValue(QStringLiteral("instrument"), instrumentEdit_->text().trimmed());
  s.setValue(QStringLiteral("bath"), bathEdit_->text().trimmed());
  s.setValue(QStringLiteral("profile"), profileBox_->currentText());
  // Index 0 is saved as an empty name, because its caption is translated and would not be found
  // again in another language.
  s.setValue(QStringLiteral("bath_profile"), bathProfileBox_->currentIndex() > 0 ? bathProfileBox_->currentText() : QString());
  s.setValue(QStringLiteral("standard"), standardBox_->currentText());
  s.setValue(QStringLiteral("standard_channel"), table_->item(0, kChannel)->text().trimmed());
  s.setValue(QStringLiteral("count"), countBox_->value());
  s.setValue(QStringLiteral("t"), PlainNumber(tEdit_->text()));
  s.setValue(QStringLiteral("stability_mk"), bandBox_->value());
  s.setValue(QStringLiteral("stability_seconds"), timeBox_->value());
  s.setValue(QStringLiteral("settle_timeout_min"), settleTimeoutBox_->value());
  s.setValue(QStringLiteral("retries"), retriesBox_->value());
  s.setValue(QStringLiteral("operator"), operatorEdit_->text().trimmed());
  // Unused rows are written too, so each thermometer comes back in the row it was in.
  s.beginWriteArray(QStringLiteral("thermometers"), station::kMaxThermometers);
  for (int i = 0; i < station::kMaxThermometers; ++i) {
    const int row = thermometerRow(i);
    s.setArrayIndex(i);
    s.setValue(QStringLiteral("channel"), table_->item(row, kChannel)->text().trimmed());
    s.setValue(QStringLiteral("serial"), table_->item(row, kSerial)->text().trimmed());
    s.setValue(QStringLiteral("sensor"), static_cast<QComboBox*>(table_->cellWidget(row, kSensor))->currentText());
    s.setValue(QStringLiteral("class"), static_cast<QComboBox*>(table_->cellWidget(row, kClass))->currentText());
    s.setValue(QStringLiteral("wiring"), static_cast<QComboBox*>(table_->cellWidget(row, kWiring))->currentData());
  }
  s.endArray();
  s.endGroup();
}

// ---- starting and continuing ----------------------------------------------------------------------

bool StationWindow::readAddresses(station::Station& where) {
  // When false is returned the operator has been told why. The station may then be half filled;
  // the callers drop their local copy of it.
  try {
    where.meter = instruments::ParseAddress(instrumentEdit_->text().trimmed());
    // An empty address means there is no bath controller. The reset matters to resume(), where the
    // station starts as a copy of the session's and may still hold one.
    const QString bath = bathEdit_->text().trimmed();
    if (bath.isEmpty())
      where.bath.reset();
    else
      where.bath = instruments::ParseAddress(bath);
  } catch (const instruments::AddressError& e) {
    messageBox_(tr("仪器地址有误：%1").arg(Utf8(e.what())));
    return false;
  }
  return true;
}

// Gathers plan, station and options from the widgets and stops with a message at the first input
// that cannot be used. It judges only what it has to look up or parse; the plan as a whole is
// judged by the Session constructor in start().
bool StationWindow::readInputs(station::Plan& plan, station::Station& where, station::Session::Options& options) {
  if (operatorEdit_->text().trimmed().isEmpty()) {
    messageBox_(tr("请填写操作员。"));
    return false;
  }
  const int standard = standardBox_->currentIndex();
  // The box can hold entries beyond standards_, since showPlan() adds the standard of a kept
  // session when it is not listed. Such an entry has no data behind it here and is refused.
  if (standard < 0 || standard >= static_cast<int>(standards_.size())) {
    messageBox_(tr("请选择标准器。"));
    return false;
  }
  plan.standard = standards_[static_cast<std::size_t>(standard)];
  plan.standardChannel = table_->item(0, kChannel)->text().trimmed();
  plan.count = countBox_->value();
  plan.t = PlainNumber(tEdit_->text());
  plan.thermometers.clear();
  // Grows in step with plan.thermometers: serial numbers in rows 1 and 3 give {1, 3}, so the
  // second outcome later goes to row 3.
  planRows_.clear();
  for (int i = 0; i < station::kMaxThermometers; ++i) {
    const int row = thermometerRow(i);
    const QString serial = table_->item(row, kSerial)->text().trimmed();
    // The serial number decides whether a row is in use. The channel does not, as loadSettings()
    // gives one to unused rows too.
    if (serial.isEmpty()) continue;
    station::Thermometer th;
    th.channel = table_->item(row, kChannel)->text().trimmed();
    th.serial = serial;
    th.sensor = static_cast<QComboBox*>(table_->cellWidget(row, kSensor))->currentText();
    th.accuracyClass = static_cast<QComboBox*>(table_->cellWidget(row, kClass))->currentText();
    // Whatever is not the three-wire word counts as four-wire.
    th.wiring = static_cast<QComboBox*>(table_->cellWidget(row, kWiring))->currentData() == kThreeWireWord
                    ? station::Wiring::ThreeWire
                    : station::Wiring::FourWire;
    plan.thermometers << th;
    planRows_ << row;
  }
  if (!readAddresses(where)) return false;
  try {
    where.profile = station::FindProfile(profileBox_->currentText(), database_.get());
    // For "same as the meter" the bath controller's profile is left unset.
    if (bathProfileBox_->currentIndex() > 0)
      where.bathProfile = station::FindProfile(bathProfileBox_->currentText(), database_.get());
  } catch (const instruments::ProfileError& e) {
    messageBox_(tr("仪器配置不能使用：%1").arg(Utf8(e.what())));
    return false;
  } catch (const db::DatabaseError& e) {
    messageBox_(Utf8(e.what()));
    return false;
  }
  options.stability.withinMillikelvin = bandBox_->value();
  options.stability.overSeconds = timeBox_->value();
  // With 0, samplePeriod() derives the period from the time: 600 s gives one sample a second.
  options.stability.sampleSeconds = 0;
  options.settleTimeoutMinutes = settleTimeoutBox_->value();
  options.retries = retriesBox_->value();
  // The laboratory's bath-deviation limit and outlier factor: from its database, as the window and
  // the batch read them; the defaults without one.
  options.bathDeviationLimit = station::DefaultBathDeviationLimit();
  options.outlierFactor = station::kDefaultOutlierFactor;
  if (database_) {
    try {
      station::TakeLaboratorySettings(db::ReadLaboratorySettings(*database_), options);
    } catch (const laboratory::SettingError& e) {
      messageBox_(tr("实验室的设置有误：%1").arg(Utf8(e.what())));
      return false;
    } catch (const db::DatabaseError& e) {
      messageBox_(Utf8(e.what()));
      return false;
    }
  }
  return true;
}

// Builds a session from the window's inputs and sets it going. It does nothing while there is one:
// newSession() has to let that go first.
void StationWindow::start() {
  if (session_) return;
  station::Plan plan;
  station::Station where;
  station::Session::Options options;
  if (!readInputs(plan, where, options)) return;
  options.operatorName = operatorEdit_->text().trimmed();
  // Kept in the laboratory's database as it goes, so that it can be continued after a restart.
  if (database_) options.database = database_->location();
  std::unique_ptr<station::Session> session;
  // The constructor throws on a plan it refuses. The saved settings and the form have not been
  // touched by then, so the operator can correct the input and press again.
  try {
    session = std::make_unique<station::Session>(plan, where, options);
  } catch (const station::PlanError& e) {
    messageBox_(tr("检定计划有误：%1").arg(Utf8(e.what())));
    return;
  } catch (const std::runtime_error& e) {
    messageBox_(Utf8(e.what()));
    return;
  }
  // Done after the constructor, so that only inputs a session has accepted are remembered.
  saveSettings();
  adopt(std::move(session));
  run();
}

// Picks up a session kept in the database. Its plan, profiles and options come from there; the
// instrument addresses are the window's, and they are read before the session is loaded.
void StationWindow::continueKept() {
  if (session_) return;
  if (!database_) {
    messageBox_(tr("数据库不可用，没有可继续的检定。"));
    return;
  }
  QList<db::StationSessionRow> open;
  if (!platform::TryShowingFailure([&] { open = db::ReadOpenStationSessions(*database_); }, messageBox_)) return;
  if (open.isEmpty()) {
    messageBox_(tr("数据库中没有未完成的检定。"));
    return;
  }
  const qint64 id = chooseSession_(open);
  if (id == 0) return;
  station::Station where;
  if (!readAddresses(where)) return;
  std::unique_ptr<station::Session> session;
  if (!platform::TryShowingFailure(
          [&] { session = station::Session::Continue(database_->location(), id, where.meter, where.bath); },
          [&](const QString& message) { messageBox_(tr("检定 %1 无法继续：%2").arg(id).arg(message)); }))
    return;
  // The window shows the kept session's plan and settings; the addresses are the window's.
  showPlan(session->plan());
  // These boxes only show the session's values and are locked by adopt(). The session works from
  // its own plan and options, even where a box shows a number rounded to its decimals.
  countBox_->setValue(session->plan().count);
  tEdit_->setText(LocalNumber(session->plan().t));
  bandBox_->setValue(session->options().stability.withinMillikelvin);
  timeBox_->setValue(session->options().stability.overSeconds);
  settleTimeoutBox_->setValue(session->options().settleTimeoutMinutes);
  retriesBox_->setValue(session->options().retries);
  operatorEdit_->setText(session->options().operatorName);
  {
    const QSignalBlocker block(profileBox_);
    // The profile kept with the session may not be in the list any more, so its name is added to
    // have something to show.
    if (profileBox_->findText(session->station().profile.name) < 0) profileBox_->addItem(session->station().profile.name);
    profileBox_->setCurrentText(session->station().profile.name);
    const QSignalBlocker blockBath(bathProfileBox_);
    const std::optional<instruments::Profile>& bath = session->station().bathProfile;
    // Below 1 counts as not found, because index 0 is the "same as the meter" entry.
    if (bath && bathProfileBox_->findText(bath->name) < 1) bathProfileBox_->addItem(bath->name);
    bathProfileBox_->setCurrentIndex(bath ? bathProfileBox_->findText(bath->name) : 0);
  }
  adopt(std::move(session));
  run();
}

// The plan of a kept session into the table: the standard, then its thermometers from row 1 on.
void StationWindow::showPlan(const station::Plan& plan) {
  table_->item(0, kChannel)->setText(plan.standardChannel);
  const QString standard = QString::fromStdString(plan.standard.serial);
  {
    const QSignalBlocker block(standardBox_);
    if (standardBox_->findText(standard) < 0) standardBox_->addItem(standard);
    standardBox_->setCurrentText(standard);
  }
  // Rows are filled without gaps here: a session started from rows 1 and 3 comes back in rows 1
  // and 2. planRows_ is rebuilt to match, since showResults(), keepRecords() and openSelected() go
  // by it.
  planRows_.clear();
  for (int i = 0; i < station::kMaxThermometers; ++i) {
    const int row = thermometerRow(i);
    const bool used = i < plan.thermometers.size();
    const station::Thermometer th = used ? plan.thermometers[i] : station::Thermometer{};
    // Unused rows lose their channel too, so the table shows no channel the session does not use.
    table_->item(row, kChannel)->setText(used ? th.channel : QString());
    table_->item(row, kSerial)->setText(th.serial);
    if (used) {
      static_cast<QComboBox*>(table_->cellWidget(row, kSensor))->setCurrentText(th.sensor);
      static_cast<QComboBox*>(table_->cellWidget(row, kClass))->setCurrentText(th.accuracyClass);
      auto* wiring = static_cast<QComboBox*>(table_->cellWidget(row, kWiring));
      wiring->setCurrentIndex(wiring->findData(th.wiring == station::Wiring::ThreeWire ? kThreeWireWord : kFourWireWord));
      planRows_ << row;
    }
  }
}

// The window follows a session of its own from here: its signals come from the worker thread, and
// each handler first makes sure they are still this session's.
void StationWindow::adopt(std::unique_ptr<station::Session> session) {
  // An earlier session is disconnected and let go before its pointer is overwritten.
  dropSession();
  // From here on the window owns the session through this raw pointer; dropSession() or the
  // destructor deletes it.
  session_ = session.release();
  station::Session* s = session_;
  // Qt moves only an object without a parent, and only from the thread it lives in. With the
  // session on the worker and the window as receiver, the connections below are queued and the
  // handlers run on the window's thread.
  s->moveToThread(&worker_);
  lastState_ = State::Ready;
  // No point has this number, so the first progress report starts a section in the chart.
  shownPoint_ = -1;
  connect(s, &station::Session::stateChanged, this, [this, s](State state) {
    if (s == session_) showState(state);
  });
  connect(s, &station::Session::progressed, this, [this, s](const station::Progress& p) {
    if (s == session_) showProgress(p);
  });
  connect(s, &station::Session::standardTemperature, this, [this, s](const QDateTime& time, double celsius) {
    if (s == session_) chart_->add(time, celsius);
  });
  connect(s, &station::Session::awaitingLoad, this, [this, s](int point, const QString& message) {
    if (s == session_) showAwaitingLoad(point, message);
  });
  connect(s, &station::Session::paused, this, [this, s](station::Session::Pause why, const QString& message) {
    if (s == session_) showPause(why, message);
  });
  connect(s, &station::Session::finished, this, [this, s] {
    if (s == session_) showResults();
  });
  clearResults();
  chart_->setRule(s->options().stability);
  chart_->clear();
  progressBar_->setRange(0, static_cast<int>(station::StepCount(s->plan())));
  // A continued session begins with readings already taken. The count is read before run() is
  // queued, when the worker has not yet begun on this session.
  progressBar_->setValue(static_cast<int>(s->progress().readingsDone));
  setEditing(false);
}

// Starts the session's work or lets it go on. The callers make sure that there is a session and
// that it is not working.
void StationWindow::run() {
  // Set here and not on the first signal, so the buttons are off before the worker begins and a
  // second press cannot queue another run.
  working_ = true;
  pauseAsked_ = false;
  stateLabel_->setStyleSheet(QString());
  stateLabel_->setText(tr("正在连接仪器…"));
  updateButtons();
  // Queued, so that the session's run() executes on the worker thread, where the session lives;
  // called directly it would hold up the window.
  QMetaObject::invokeMethod(session_, &station::Session::run, Qt::QueuedConnection);
}

// Only asks for the pause. working_ stays true until showPause(), showAwaitingLoad() or
// showResults() reports that the session has stopped.
void StationWindow::pause() {
  if (!session_ || !working_) return;
  // Until then this keeps the pause button off and makes showStateText() hold on to the pausing
  // notice.
  pauseAsked_ = true;
  // Called directly from the window's thread, since a queued call would wait in the worker's event
  // loop behind the very run() it is meant to end.
  session_->stop();
  stateLabel_->setText(tr("正在暂停：当前这一步完成后停下…"));
  updateButtons();
}

// Goes on after a pause, or once the operator has loaded the bath. The same session is used again
// with its plan and profiles; only the addresses are taken anew.
void StationWindow::resume() {
  if (!session_ || working_) return;
  if (lastState_ != State::Paused && lastState_ != State::AwaitingLoad) return;
  // The addresses the window holds now: a serial line that came back under another name.
  station::Station where = session_->station();
  // Works on a copy: if an address cannot be read, the session keeps its old station and stays
  // where it was.
  if (!readAddresses(where)) return;
  try {
    session_->setStation(where);
  } catch (const std::runtime_error& e) {
    messageBox_(Utf8(e.what()));
    return;
  }
  run();
}

// Works only in a pause for which the session names a thermometer; outlierThermometer() is
// negative otherwise. The acceptance is given before resume(), so it is in place when the work
// goes on.
void StationWindow::acceptOutliers() {
  if (!session_ || working_ || lastState_ != State::Paused || session_->outlierThermometer() < 0) return;
  session_->acceptOutliers(session_->outlierThermometer());
  resume();
}

void StationWindow::newSession() {
  if (!session_ || working_) return;
  // Asks only when finished results have not been kept as records and there is a database to keep
  // them in. A paused session is let go without a question.
  if (lastState_ == State::Finished && session_->keptRecords().isEmpty() && database_ &&
      !questionBox_(tr("本次检定的结果还没有保存为记录。仍要开始新的检定吗？（检定保存在数据库中，以后可以继续）")))
    return;
  // Comes before setEditing(), which works out the buttons from session_. The plan and the
  // addresses stay in the form for the next session; only the results are cleared.
  dropSession();
  clearResults();
  chart_->clear();
  setEditing(true);
  progressBar_->reset();
  pointLabel_->clear();
  channelLabel_->clear();
  timeLeftLabel_->clear();
  stateLabel_->setStyleSheet(QString());
  stateLabel_->setText(tr("填好通道表和仪器地址后按“开始”。"));
  updateButtons();
}

// Lets the session go without waiting for it: deleteLater() leaves the deletion to the worker's
// event loop. A handler call that was already queued finds another session_, or none, and does
// nothing.
void StationWindow::dropSession() {
  if (!session_) return;
  disconnect(session_, nullptr, this, nullptr);
  session_->deleteLater();  // on the worker thread, where it lives
  session_ = nullptr;
  working_ = false;
}

// ---- following the session -----------------------------------------------------------------------

void StationWindow::showState(State state) {
  // Stored first, as both calls below read it.
  lastState_ = state;
  showStateText();
  updateButtons();
}

// Called for a new state and for new progress, because the text joins the two: the state chooses
// the sentence, and lastProgress_ gives the point and the channel.
void StationWindow::showStateText() {
  const QString point = lastProgress_.pointText;
  switch (lastState_) {
    case State::Ready:
      break;
    case State::SettingBath:
      stateLabel_->setText(tr("正在把恒温槽设定到 %1 °C…").arg(point));
      break;
    case State::Settling: {
      const station::StabilityRule& rule = session_->options().stability;
      stateLabel_->setText(tr("等待 %1 °C 稳定：标准器温度在 %2 s 内的变化不超过 %3 mK 时开始读数。")
                               .arg(point)
                               .arg(rule.overSeconds)
                               .arg(rule.withinMillikelvin));
      break;
    }
    case State::Reading:
      stateLabel_->setText(tr("正在读数：%1 °C，通道 %2。").arg(point, lastProgress_.channel));
      break;
    case State::AwaitingLoad:
    case State::Paused:
    case State::Finished:
      break;  // said by their own signals
  }
  // Progress may still come in between the request and the pause itself; without this line it
  // would overwrite the notice.
  if (pauseAsked_ && working_) stateLabel_->setText(tr("正在暂停：当前这一步完成后停下…"));
}

void StationWindow::showProgress(const station::Progress& p) {
  lastProgress_ = p;
  // One chart section for each point: further reports of the same point start none, and neither
  // does a report with all readings done.
  if (p.point != shownPoint_ && lastState_ != State::Finished && p.readingsDone < p.readingsTotal) {
    shownPoint_ = p.point;
    chart_->startPoint(p.pointText);
  }
  progressBar_->setRange(0, static_cast<int>(p.readingsTotal));
  progressBar_->setValue(static_cast<int>(p.readingsDone));
  // Points count from 0 in the session and from 1 on the screen.
  pointLabel_->setText(tr("%1 °C（第 %2 点，共 %3 点）").arg(p.pointText).arg(p.point + 1).arg(station::kPointCount));
  // The word "bath" may stand in place of a channel and gets a translated caption; other values
  // are shown as they are.
  channelLabel_->setText(p.channel == QLatin1String("bath") ? tr("恒温槽") : p.channel);
  timeLeftLabel_->setText(TimeLeft(p.secondsLeft));
  showStateText();
}

void StationWindow::showAwaitingLoad(int point, const QString& message) {
  // The session waits now, and resume() is what sets it going again.
  working_ = false;
  lastState_ = State::AwaitingLoad;
  const QString text = station::PointText(session_->plan(), point);
  // The same test as in showProgress(), so whichever signal of a new point comes first starts the
  // chart section and the other one does not.
  if (point != shownPoint_) {
    shownPoint_ = point;
    chart_->startPoint(text);
  }
  pointLabel_->setText(tr("%1 °C（第 %2 点，共 %3 点）").arg(text).arg(point + 1).arg(station::kPointCount));
  stateLabel_->setStyleSheet(QStringLiteral("color: #1F4E9A; font-weight: bold;"));
  stateLabel_->setText(tr("请把标准器和被检温度计移入 %1 °C 的恒温槽，放好后按“继续”。").arg(text));
  updateButtons();
  // The label above has its own wording; the session's message goes only to those connected to
  // this signal.
  emit loadAwaited(message);
}

void StationWindow::showPause(station::Session::Pause why, const QString& message) {
  working_ = false;
  pauseAsked_ = false;
  lastState_ = State::Paused;
  QString text;
  switch (why) {
    case station::Session::Pause::Instrument:
      text = tr("仪器故障，检定已暂停：%1\n排除故障后按“继续”，从出错的那一步接着检定。").arg(message);
      break;
    case station::Session::Pause::Refused:
      // The hint at accepting appears under the same condition as the accept button: the session
      // has to name a thermometer as the outlier.
      text = session_->outlierThermometer() >= 0
                 ? tr("读数不可信，检定已暂停：%1\n按“继续”重测这一行；温度计确已漂移时按“接受超限读数”。").arg(message)
                 : tr("读数不可信，检定已暂停：%1\n按“继续”重测这一行。").arg(message);
      break;
    case station::Session::Pause::Unsettled:
      text = tr("恒温槽未能稳定，检定已暂停：%1\n检查恒温槽后按“继续”，重新等待稳定。").arg(message);
      break;
    case station::Session::Pause::Database:
      text = tr("数据库写入失败，检定已暂停：%1\n按“继续”重试。").arg(message);
      break;
    case station::Session::Pause::Calculation:
      text = tr("计算出错，检定已暂停：%1").arg(message);
      break;
    case station::Session::Pause::Stopped:
    case station::Session::Pause::None:
      text = tr("检定已暂停。按“继续”接着检定。");
      break;
  }
  // A pause the operator asked for keeps the normal colour, while faults are shown in red.
  stateLabel_->setStyleSheet(why == station::Session::Pause::Stopped ? QString() : QStringLiteral("color: #B00000;"));
  stateLabel_->setText(text);
  updateButtons();
  emit sessionPaused(message);
}

void StationWindow::showResults() {
  working_ = false;
  lastState_ = State::Finished;
  // The outcomes are matched by position with the plan's thermometers, and planRows_ gives the row
  // of each. The loop ends with the shorter of the two lists.
  const std::vector<station::Outcome>& outcomes = session_->outcomes();
  for (int i = 0; i < planRows_.size() && i < static_cast<int>(outcomes.size()); ++i) {
    const station::Outcome& outcome = outcomes[static_cast<std::size_t>(i)];
    const int row = planRows_[i];
    for (const ResultColumn& c : kResultColumns) {
      // The engine's word is kept for the test below and only its display form is shown, so the
      // colour does not depend on the language.
      const QString word = QString::fromStdString(outcome.sheet.text(c.field));
      QTableWidgetItem* item = table_->item(row, c.column);
      item->setText(language::DisplayText(word));
      item->setForeground(verification::HoldsVerdict(c.field) && record::Failed(word) ? QBrush(kFailText) : QBrush());
    }
    QTableWidgetItem* overall = table_->item(row, kOverall);
    // An outcome without a record gets an empty verdict.
    const QString verdict = outcome.record ? outcome.record->overallVerdict : QString();
    overall->setText(language::DisplayText(verdict));
    overall->setForeground(record::Failed(verdict) ? QBrush(kFailText) : QBrush());
    QString note = QString::fromStdString(outcome.error);
    // An error comes first; only without one are the outcome's reports shown. The red below marks
    // errors alone.
    if (note.isEmpty()) note = QString::fromStdString(outcome.reports);
    table_->item(row, kNote)->setText(note);
    table_->item(row, kNote)->setForeground(outcome.error.empty() ? QBrush() : QBrush(kFailText));
  }
  pointLabel_->setText(tr("全部完成"));
  channelLabel_->clear();
  timeLeftLabel_->clear();
  stateLabel_->setStyleSheet(QString());
  stateLabel_->setText(database_ ? tr("检定完成：全部读数已取得，结果见表。按“全部保存为记录”保存。")
                                 : tr("检定完成：全部读数已取得，结果见表。（数据库不可用，不能保存记录。）"));
  // Makes a thermometer's row current, so that its result can be opened without choosing a row
  // first.
  if (!planRows_.isEmpty()) table_->selectRow(planRows_.first());
  updateButtons();
  emit sessionFinished();
}

// Clears from kTable5At0 to the last column and so relies on the input columns coming before it.
// The colour is reset with the text, so no red stays behind.
void StationWindow::clearResults() {
  for (int row = 0; row < table_->rowCount(); ++row)
    for (int column = kTable5At0; column < kColumnCount; ++column) {
      table_->item(row, column)->setText(QString());
      table_->item(row, column)->setForeground(QBrush());
    }
}

QString StationWindow::stateText() const { return stateLabel_->text(); }

// ---- the results ----------------------------------------------------------------------------------

void StationWindow::keepRecords() {
  if (!session_ || working_ || lastState_ != State::Finished) return;
  if (!database_) {
    messageBox_(tr("数据库不可用，无法保存记录。"));
    return;
  }
  QList<qint64> ids;
  if (!platform::TryShowingFailure([&] { ids = session_->keepRecords(); },
                                   [this](const QString& message) { messageBox_(tr("记录没有保存：%1").arg(message)); }))
    return;
  // The numbers go to the thermometers that have a record, in the plan's order.
  const std::vector<station::Outcome>& outcomes = session_->outcomes();
  // Moves on only for an outcome that has a record. With record, error, record and the ids 41 and
  // 42, the first thermometer gets 41, the second nothing and the third 42.
  int next = 0;
  for (int i = 0; i < planRows_.size() && i < static_cast<int>(outcomes.size()); ++i)
    if (outcomes[static_cast<std::size_t>(i)].record && next < ids.size())
      table_->item(planRows_[i], kRecord)->setText(QString::number(ids[next++]));
  // Once the session has kept records the keep button goes off, so they are not stored a second
  // time.
  updateButtons();
  messageBox_(ids.isEmpty() ? tr("没有可保存的记录。")
                            : tr("已保存 %1 条记录（记录号 %2 – %3），每条记录带有原始读数。")
                                  .arg(ids.size())
                                  .arg(ids.first())
                                  .arg(ids.last()));
  emit recordsKept(ids);
}

void StationWindow::openSelected() {
  if (!session_ || lastState_ != State::Finished) return;
  // indexOf() gives -1 for the standard's row and for unused rows; the check below turns that into
  // a request to choose a thermometer.
  const int index = static_cast<int>(planRows_.indexOf(table_->currentRow()));
  const std::vector<station::Outcome>& outcomes = session_->outcomes();
  if (index < 0 || index >= static_cast<int>(outcomes.size())) {
    messageBox_(tr("请在表中选择一支被检温度计。"));
    return;
  }
  const station::Outcome& outcome = outcomes[static_cast<std::size_t>(index)];
  if (!outcome.record) {
    messageBox_(tr("%1 没有可打开的结果：%2").arg(outcome.thermometer.serial, QString::fromStdString(outcome.error)));
    return;
  }
  // Once kept, the kept record (so that printing and issuing in the main window work on it).
  const QList<qint64>& kept = session_->keptRecords();
  if (!kept.isEmpty()) {
    // The kept ids cover only outcomes with a record, so the position is the number of such
    // outcomes before this one: with record, error, record, index 2 gives k = 1.
    int k = 0;
    for (int i = 0; i < index; ++i)
      if (outcomes[static_cast<std::size_t>(i)].record) ++k;
    std::optional<record::VerificationRecord> record;
    if (!platform::TryShowingFailure([&] { record = db::ReadRecord(*database_, kept.value(k)); }, messageBox_)) return;
    // When the read succeeds but finds no such record, the session's own copy is opened instead.
    if (record) {
      emit openRecordRequested(*record);
      return;
    }
  }
  emit openRecordRequested(*outcome.record);
}

// The dialog is given this window's message and question boxes, so both report in the same way,
// and it opens on the meter's profile.
void StationWindow::manageProfiles() {
  ProfilesDialog dialog(database_.get(), this);
  dialog.setMessageBox(messageBox_);
  dialog.setQuestionBox(questionBox_);
  dialog.select(profileBox_->currentText());
  connect(&dialog, &ProfilesDialog::profilesChanged, this, [this] {
    // While a session is shown, the boxes keep the profile names it runs with; otherwise they are
    // refilled around the present choices.
    if (!session_) fillProfiles(profileBox_->currentText());
  });
  dialog.exec();
}

// ---- the window's look ------------------------------------------------------------------------------

void StationWindow::setEditing(bool editing) {
  // The table's inputs and the plan's fields open and close together. The two address fields are
  // not among them: updateButtons() leaves them open while a session is paused, so that resume()
  // can take a changed address.
  for (int row = 0; row < table_->rowCount(); ++row) {
    for (int column : {kChannel, kSerial}) {
      QTableWidgetItem* item = table_->item(row, column);
      item->setFlags(editing ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
    }
    // kSerial is here for the standard's box in row 0. The other rows have no widget in that
    // column, hence the null test.
    for (int column : {kSerial, kSensor, kClass, kWiring})
      if (QWidget* w = table_->cellWidget(row, column)) w->setEnabled(editing);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{countBox_, tEdit_, profileBox_, bathProfileBox_, bandBox_, timeBox_,
                                                    settleTimeoutBox_, retriesBox_, operatorEdit_})
    w->setEnabled(editing);
  updateButtons();
}

// Derives every button's state from session_, working_, pauseAsked_, lastState_, database_ and the
// current row. Code that changes one of these calls this afterwards, or the buttons would show the
// state before.
void StationWindow::updateButtons() {
  const bool finished = session_ && lastState_ == State::Finished;
  const bool waiting = session_ && !working_ && (lastState_ == State::Paused || lastState_ == State::AwaitingLoad);
  startButton_->setEnabled(!session_);
  continueKeptButton_->setEnabled(!session_ && database_ != nullptr);
  pauseButton_->setEnabled(session_ && working_ && !pauseAsked_);
  resumeButton_->setEnabled(waiting);
  // The session is asked for its outlier only while it waits, not while the worker is busy with
  // it.
  acceptButton_->setEnabled(waiting && lastState_ == State::Paused && session_->outlierThermometer() >= 0);
  newButton_->setEnabled(session_ && !working_);
  profilesButton_->setEnabled(!working_);
  instrumentEdit_->setEnabled(!working_);
  bathEdit_->setEnabled(!working_);
  bool anyRecord = false;
  // With no record in any outcome there is nothing to keep, and the keep button stays off.
  if (finished)
    for (const station::Outcome& o : session_->outcomes()) anyRecord |= o.record.has_value();
  keepButton_->setEnabled(finished && database_ && anyRecord && session_->keptRecords().isEmpty());
  // The standard's row and unused rows are not in planRows_ and have no result to open.
  openButton_->setEnabled(finished && planRows_.contains(table_->currentRow()));
}

// Closing while the session works needs the operator's consent; a refusal leaves the window and
// the session as they are.
void StationWindow::closeEvent(QCloseEvent* event) {
  if (working_) {
    const QString question = database_ ? tr("检定正在进行。暂停检定并关闭窗口吗？（已取得的读数保存在数据库中，以后可以继续）")
                                       : tr("检定正在进行。暂停检定并关闭窗口吗？");
    if (!questionBox_(question)) {
      event->ignore();
      return;
    }
    // Only asks for the pause and returns, so the window closes without waiting for the step in
    // hand. pause() tests working_ again, as the session may have stopped while the question was
    // open.
    pause();
  }
  event->accept();
}

}  // namespace stationui
