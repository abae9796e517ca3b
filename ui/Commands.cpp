// The window's commands beyond the verification itself: the menu bar, keeping a verification as a
// record, reopening one, printing and exporting it, managing the standards, and the look of the
// results (a failing verdict in red, results out of date in grey).
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTimer>

#include "ui/Platform.h"
#include "record/Build.h"
#include "record/Words.h"
#include "records/RecordsPage.h"
#include "report/Report.h"
#include "records/SaveRecordDialog.h"
#include "standards/EquipmentDialog.h"
#include "standards/StandardsDialog.h"
#include "calc/Tolerances.h"
#include "ui/Unit1.h"
#include "vestrel/Version.h"

using verification::Field;

namespace {

// The result fields whose text in the sheet differs from the record's: "Edit12: 138.4997 → 138.4998".
QStringList DifferingResults(const verification::Sheet& sheet, const record::VerificationRecord& record) {
  QStringList differences;
  for (Field field : verification::kResultFields) {
    const QString now = QString::fromStdString(sheet.text(field));
    const QString stored = record.fields.value(FieldObjectName(field));
    if (now != stored)
      differences << QStringLiteral("%1: %2 → %3").arg(FieldObjectName(field), stored, now);
  }
  return differences;
}

// A serial as part of a file name: the characters that file systems refuse or that name folders
// become "_".
QString FileNamePart(const QString& text) {
  QString part = text.trimmed();
  for (QChar& c : part)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral("/\\:*?\"<>|").contains(c))
      c = QLatin1Char('_');
  return part;
}

}  // namespace

// ---- the menu bar ---------------------------------------------------------------------------------

void TForm1::createMenus() {
  auto action = [this](QMenu* menu, const char* name, const QString& text, const QKeySequence& keys,
                       void (TForm1::*command)()) {
    auto* item = new QAction(text, this);
    item->setObjectName(QString::fromLatin1(name));
    if (!keys.isEmpty()) item->setShortcut(keys);
    connect(item, &QAction::triggered, this, command);
    if (menu) menu->addAction(item);
    else addAction(item);
    return item;
  };
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MenuBar"));
  QMenu* file = bar->addMenu(tr("文件"));
  file->setObjectName(QStringLiteral("FileMenu"));
  action(file, "SaveRecordAction", tr("保存记录"), QKeySequence::Save, &TForm1::saveRecord);
  action(file, "ExportPdfAction", tr("导出PDF…"), {}, &TForm1::exportPdf);
  action(file, "PrintAction", tr("打印…"), QKeySequence::Print, &TForm1::printRecord);
  action(file, "ExportCsvAction", tr("导出记录CSV…"), {}, &TForm1::exportRecordsCsv);
  file->addSeparator();
  action(file, "QuitAction", tr("退出"), QKeySequence(Qt::CTRL | Qt::Key_Q), &TForm1::Button2Click);
  QMenu* standards = bar->addMenu(tr("标准器"));
  standards->setObjectName(QStringLiteral("StandardsMenu"));
  action(standards, "ManageStandardsAction", tr("管理标准器…"), {}, &TForm1::manageStandards);
  action(standards, "ManageEquipmentAction", tr("管理配套设备…"), {}, &TForm1::manageEquipment);
  QMenu* help = bar->addMenu(tr("帮助"));
  help->setObjectName(QStringLiteral("HelpMenu"));
  action(help, "AboutAction", tr("关于"), {}, &TForm1::about);
  // F5 runs the verification, as the compute button does.
  action(nullptr, "RunAction", tr("运算"), QKeySequence(Qt::Key_F5), &TForm1::runFromKey);
  // The controls keep their designed places: the window grows by the menu bar's height.
  resize(width(), height() + bar->sizeHint().height());
}

void TForm1::runFromKey() {
  PageControl1->setCurrentWidget(TabSheet1);
  Button1->click();
}

void TForm1::about() {
  messageBox_(tr("Vestrel %1\n工业铂电阻温度计检定计算\n\n许可：MIT\nQt %2")
                  .arg(QStringLiteral(VESTREL_VERSION), QString::fromLatin1(qVersion())));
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
    else if (sheet_->text(field) == calc::kFail) colour = kFailText;  // the data word, in any language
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

// ---- records -------------------------------------------------------------------------------------

// The records page is made when it is first needed (its tab shown, or a command that reads its
// selection or filter), so that start-up does not wait for the list.
void TForm1::createRecordsPage() {
  PageControl1->setTabText(PageControl1->indexOf(TabSheet3), tr("检定记录"));
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
    if (PageControl1->widget(index) == TabSheet3) recordsPage();
  });
}

records::RecordsPage* TForm1::recordsPage() {
  if (recordsPage_) return recordsPage_;
  recordsPage_ = new records::RecordsPage(TabSheet3);
  recordsPage_->setObjectName(QStringLiteral("RecordsPage"));
  recordsPage_->setErrorBox([this](const QString& message) { messageBox_(message); });
  connect(recordsPage_, &records::RecordsPage::openRequested, this, &TForm1::openRecordById);
  connect(recordsPage_, &records::RecordsPage::recordSelected, this,
          [this](qint64 id) { recordInView_ = id; });
  recordsPage_->setDatabase(database_.get());
  recordsPage_->show();
  return recordsPage_;
}

// Runs a database action; a failing database shows its message and the calculator goes on.
bool TForm1::attempt(const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (const db::DatabaseError& error) {
    messageBox_(QString::fromUtf8(error.what()));
  } catch (const std::exception& error) {
    messageBox_(QString::fromUtf8(error.what()));
  }
  return false;
}

void TForm1::saveRecord() {
  if (!database_) {
    messageBox_(tr("数据库不可用，无法保存记录。"));
    return;
  }
  if (readingsStale_) {
    messageBox_(tr("填入后读数表或读数个数又改动过，输入值已不是表中读数的平均值："
                   "请重新填入并运算后再保存。"));
    return;
  }
  if (!completeRun_) {
    messageBox_(tr("请先运算：只有完整运算且其后未改动输入的结果才能保存。"));
    return;
  }
  if (runSavedAs_ != 0 &&
      !questionBox_(tr("本次运算已保存为记录 %1，仍要再保存一份吗？").arg(runSavedAs_)))
    return;
  QList<db::EquipmentItem> equipment;
  if (!attempt([&] { equipment = database_->equipment(); })) return;
  const int loaded = engine_.loadedStandard();
  const verification::StandardEntry* standard =
      loaded >= 0 ? &engine_.standards()[static_cast<std::size_t>(loaded)] : nullptr;
  const calc::StandardCertificate used = engine_.currentCertificate();
  records::SaveRecordDialog dialog(this);
  dialog.setDecimalSeparator(decimalSeparator());
  dialog.setWiring(readings_ == record::Readings::FourWire    ? QString::fromLatin1(record::kFourWire)
                   : readings_ == record::Readings::ThreeWire ? QString::fromLatin1(record::kThreeWire)
                                                              : QString());
  dialog.setEquipmentChoices(equipment);
  // The dialog asks the operator about what the record would keep as warnings before it closes.
  dialog.setWarningsOf([&](const record::Details& details) {
    return record::WarningsOf(*sheet_, standard, used, details);
  });
  if (saveDetails_) {
    if (!saveDetails_(dialog)) return;
  } else if (dialog.exec() != QDialog::Accepted) {
    return;
  }
  record::VerificationRecord record;
  if (!attempt([&] { record = record::FromRun(*sheet_, standard, used, readings_, dialog.details()); })) return;
  qint64 id = 0;
  if (!attempt([&] { id = database_->saveRecord(record); })) return;
  lastRecordId_ = id;
  recordInView_ = id;
  runSavedAs_ = id;
  if (recordsPage_) recordsPage_->refresh();
  // Said in the notice panel for a few seconds; the laboratory's panel stays.
  notice_->setText(tr("记录 %1 已保存").arg(id));
  notice_->show();
  QTimer::singleShot(5000, this, &TForm1::showStandardNotice);
}

void TForm1::openRecordById(qint64 id) {
  if (!database_) return;
  std::optional<record::VerificationRecord> record;
  if (!attempt([&] { record = database_->record(id); })) return;
  if (!record) {
    messageBox_(tr("找不到记录 %1。").arg(id));
    return;
  }
  openRecord(*record);
}

// The record's inputs go back into the first page, its sensor type, class and standard are
// selected, and the verification runs again. Where a result comes out differently (a certificate
// changed since, another program version) the window says which; the record stays as it was.
void TForm1::openRecord(const record::VerificationRecord& record) {
  PageControl1->setCurrentWidget(TabSheet1);
  lastRecordId_ = record.id;
  recordInView_ = record.id;
  auto stored = [&](Field field) { return record.fields.value(FieldObjectName(field)); };
  // Inputs and the reading grids: every edit field that is not a result.
  const auto& results = verification::kResultFields;
  for (std::size_t i = 0; i < verification::kFieldCount; ++i) {
    const auto field = static_cast<Field>(i);
    if (std::find(results.begin(), results.end(), field) != results.end()) continue;
    if (auto* edit = qobject_cast<QLineEdit*>(sheet_->widget(field)))
      if (record.fields.contains(edit->objectName())) edit->setText(stored(field));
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
  CheckBox1->setChecked(stored(Field::CheckBox1) == QLatin1String("1"));
  const int standard = ComboBox3->findText(record.standardSerial, Qt::MatchExactly);
  if (standard < 0) {
    ComboBox3->setCurrentIndex(-1);
    ComboBox3->setEditText(record.standardSerial);
    messageBox_(tr("记录所用的标准器 %1 已不在列表中，无法重新运算。").arg(record.standardSerial));
    return;
  }
  ComboBox3->setCurrentIndex(standard);
  runHandler(&TForm1::ComboBox3Change);
  runHandler(&TForm1::Button1Click);
  const QStringList differences = DifferingResults(*sheet_, record);
  if (!differences.isEmpty()) {
    messageBox_(tr("重新运算的结果与记录不同（记录保持原样）：\n%1").arg(differences.join(QLatin1Char('\n'))));
    return;
  }
  // The record's run again, with the same results, is the run the record keeps: saving it again
  // asks first.
  if (completeRun_) runSavedAs_ = record.id;
}

// The record the print and export commands work on: the one the operator looks at (saved, opened
// or selected on the records page last). A void record is given only when the operator says so
// (voidQuestion: %1 its number, %2 its serial); its page says it is void.
std::optional<record::VerificationRecord> TForm1::recordForReport(const QString& voidQuestion) {
  if (!database_) {
    messageBox_(tr("数据库不可用。"));
    return std::nullopt;
  }
  const qint64 id = recordInView_;
  if (!id) {
    messageBox_(tr("请先保存记录，或在“检定记录”页选择一条记录。"));
    return std::nullopt;
  }
  std::optional<record::VerificationRecord> record;
  if (!attempt([&] { record = database_->record(id); })) return std::nullopt;
  if (!record) {
    messageBox_(tr("找不到记录 %1。").arg(id));
    return std::nullopt;
  }
  if (record->voided && !questionBox_(voidQuestion.arg(QString::number(record->id), record->serial)))
    return std::nullopt;
  return record;
}

report::ReportOptions TForm1::reportOptions() const {
  report::ReportOptions options;
  options.laboratoryName = laboratoryName();
  return options;
}

// The file an export writes: asked in the save dialog, starting in the documents folder with a
// suggested name; empty when the operator cancels.
QString TForm1::askExportPath(const QString& title, const QString& fileName, const QString& filter) {
  const QString suggested =
      QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(fileName);
  return askFileName_ ? askFileName_(suggested)
                      : QFileDialog::getSaveFileName(this, title, suggested, filter);
}

void TForm1::exportPdf() {
  const std::optional<record::VerificationRecord> record =
      recordForReport(tr("记录 %1（%2）已作废。仍要导出为 PDF 吗？"));
  if (!record) return;
  const QString name =
      tr("检定记录%1-%2.pdf").arg(QString::number(record->id), FileNamePart(record->serial));
  const QString path = askExportPath(tr("导出PDF"), name, tr("PDF (*.pdf)"));
  if (path.isEmpty()) return;
  attempt([&] { report::WritePdf(path, *record, reportOptions()); });
}

void TForm1::printRecord() {
  const std::optional<record::VerificationRecord> record =
      recordForReport(tr("记录 %1（%2）已作废。仍要打印吗？"));
  if (!record) return;
  attempt([&] { report::PrintRecord(this, *record, reportOptions(), choosePrinter_); });
}

// The records list's one export, the records page's: its file dialog (CSV or Excel workbook), the
// page's filter and order, its progress and Cancel.
void TForm1::exportRecordsCsv() {
  if (!database_) {
    messageBox_(tr("数据库不可用。"));
    return;
  }
  recordsPage()->exportRecords();
}

void TForm1::manageEquipment() {
  if (!database_) {
    messageBox_(tr("数据库不可用，无法管理配套设备。"));
    return;
  }
  standards::EquipmentDialog dialog(*database_, this);
  dialog.exec();
}

void TForm1::manageStandards() {
  if (!database_) {
    messageBox_(tr("数据库不可用，标准器只有内置的两支。"));
    return;
  }
  standards::StandardsDialog dialog(*database_, decimalSeparator(), this);
  connect(&dialog, &standards::StandardsDialog::standardsChanged, this, &TForm1::reloadStandards);
  dialog.exec();
}

QString TForm1::laboratoryName() const {
  return findChild<QLabel*>(QStringLiteral("StatusPanel"))->text();
}
