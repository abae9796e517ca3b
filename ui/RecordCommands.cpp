// The main window's commands on kept records: saving the run shown as a record (and asking
// before a second save of the same run), reopening one into the first page, exporting and printing
// the record in view, the records list's export, issuing a certificate or notice from a record and
// the register of issued documents. The window's look and its run stay in TForm1; this class works
// on its fields and its database.
#include "ui/RecordCommands.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>

#include "certificates/IssueDialog.h"
#include "certificates/RegisterDialog.h"
#include "platform/TryShowingFailure.h"
#include "record/Words.h"
#include "records/RecordsPage.h"
#include "records/SaveRecordDialog.h"
#include "report/Report.h"
#include "translations/Language.h"
#include "ui/Unit1.h"

using verification::Field;
namespace named = verification::named;

namespace {

// The result fields whose text in the sheet differs from the record's, each named by its captions
// and with its texts as the window shows them, in its language: "100℃ Rt': 138.4997 → 138.4998".
QStringList DifferingResults(const verification::Sheet& sheet, const record::VerificationRecord& record) {
  QStringList differences;
  for (Field field : verification::kResultFields) {
    const QString now = QString::fromStdString(sheet.text(field));
    const QString stored = record.fields.value(FieldObjectName(field));
    if (now != stored)
      differences << QStringLiteral("%1: %2 → %3")
                         .arg(FieldCaptionText(field), language::DisplayText(stored), language::DisplayText(now));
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

RecordCommands::RecordCommands(TForm1& window) : w_(window) {}

// Runs a database action; a failing database shows its message and the calculator goes on.
bool RecordCommands::attempt(const std::function<void()>& action) {
  return platform::TryShowingFailure(action, w_.messageBox_);
}

void RecordCommands::forgetRun() { runSavedAs_ = 0; }

void RecordCommands::forgetRecords() {
  lastRecordId_ = 0;
  recordInView_ = 0;
  runSavedAs_ = 0;
}

void RecordCommands::save() {
  if (!w_.database_) {
    w_.messageBox_(TForm1::tr("数据库不可用，无法保存记录。"));
    return;
  }
  if (w_.readingsStale_) {
    w_.messageBox_(TForm1::tr("填入后读数表或读数个数又改动过，输入值已不是表中读数的平均值："
                   "请重新填入并运算后再保存。"));
    return;
  }
  if (!w_.completeRun_) {
    w_.messageBox_(TForm1::tr("请先运算：只有完整运算且其后未改动输入的结果才能保存。"));
    return;
  }
  if (runSavedAs_ != 0 &&
      !w_.questionBox_(TForm1::tr("本次运算已保存为记录 %1，仍要再保存一份吗？").arg(runSavedAs_)))
    return;
  QList<db::EquipmentItem> equipment;
  if (!attempt([&] { equipment = w_.database_->equipment(); })) return;
  const int loaded = w_.engine_.loadedStandard();
  const verification::StandardEntry* standard =
      loaded >= 0 ? &w_.engine_.standards()[static_cast<std::size_t>(loaded)] : nullptr;
  const calc::StandardCertificate used = w_.engine_.currentCertificate();
  records::SaveRecordDialog dialog(&w_);
  dialog.setDecimalSeparator(w_.decimalSeparator());
  dialog.setWiring(w_.readings_ == record::Readings::FourWire    ? QString::fromLatin1(record::kFourWire)
                   : w_.readings_ == record::Readings::ThreeWire ? QString::fromLatin1(record::kThreeWire)
                                                              : QString());
  dialog.setEquipmentChoices(equipment);
  // The dialog asks the operator about what the record would keep as warnings before it closes.
  dialog.setWarningsOf([&](const record::Details& details) {
    return record::WarningsOf(*w_.sheet_, standard, used, details);
  });
  if (saveDetails) {
    if (!saveDetails(dialog)) return;
  } else if (dialog.exec() != QDialog::Accepted) {
    return;
  }
  record::VerificationRecord record;
  if (!attempt([&] { record = record::FromRun(*w_.sheet_, standard, used, w_.readings_, dialog.details()); })) return;
  qint64 id = 0;
  if (!attempt([&] { id = w_.database_->saveRecord(record); })) return;
  lastRecordId_ = id;
  recordInView_ = id;
  runSavedAs_ = id;
  if (w_.recordsPage_) w_.recordsPage_->refresh();
  // Said in the notice panel for a few seconds; the laboratory's panel stays.
  w_.showNotice(TForm1::tr("记录 %1 已保存").arg(id), TForm1::Notice::News);
  QTimer::singleShot(5000, &w_, &TForm1::showStandardNotice);
}

void RecordCommands::openById(qint64 id) {
  if (!w_.database_) return;
  std::optional<record::VerificationRecord> record;
  if (!attempt([&] { record = w_.database_->record(id); })) return;
  if (!record) {
    w_.messageBox_(TForm1::tr("找不到记录 %1。").arg(id));
    return;
  }
  open(*record);
}

// The record's inputs go back into the first page, its sensor type, class and standard are
// selected, and the verification runs again. Where a result comes out differently (a certificate
// changed since, another program version) the window says which; the record stays as it was.
void RecordCommands::open(const record::VerificationRecord& record) {
  w_.PageControl1->setCurrentWidget(w_.TabSheet1);
  lastRecordId_ = record.id;
  recordInView_ = record.id;
  auto stored = [&](Field field) { return record.fields.value(FieldObjectName(field)); };
  // Inputs and the reading grids: every edit field that is not a result.
  const auto& results = verification::kResultFields;
  for (std::size_t i = 0; i < verification::kFieldCount; ++i) {
    const auto field = static_cast<Field>(i);
    if (std::find(results.begin(), results.end(), field) != results.end()) continue;
    if (auto* edit = qobject_cast<QLineEdit*>(w_.sheet_->widget(field)))
      if (record.fields.contains(edit->objectName())) edit->setText(stored(field));
  }
  // The record keeps the readings of the grid whose fill produced its inputs, and none when they
  // were typed: its inputs belong to that grid again.
  const auto holds = [&](const verification::Grid& grid) {
    return record.fields.contains(FieldObjectName(grid[0][0]));
  };
  w_.readings_ = holds(verification::kFourWireGrid)     ? record::Readings::FourWire
              : holds(verification::kThreeWireGridA) ? record::Readings::ThreeWire
                                                     : record::Readings::Typed;
  w_.readingsStale_ = false;
  w_.ComboBox1->setCurrentIndex(w_.ComboBox1->findText(record.sensor, Qt::MatchExactly));
  w_.ComboBox2->setCurrentIndex(w_.ComboBox2->findText(record.accuracyClass, Qt::MatchExactly));
  w_.CheckBox1->setChecked(stored(named::use_measured_rtp) == QLatin1String("1"));
  const int standard = w_.ComboBox3->findText(record.standardSerial, Qt::MatchExactly);
  if (standard < 0) {
    w_.ComboBox3->setCurrentIndex(-1);
    w_.ComboBox3->setEditText(record.standardSerial);
    w_.messageBox_(TForm1::tr("记录所用的标准器 %1 已不在列表中，无法重新运算。").arg(record.standardSerial));
    return;
  }
  w_.ComboBox3->setCurrentIndex(standard);
  w_.runHandler(&TForm1::ComboBox3Change);
  w_.runHandler(&TForm1::Button1Click);
  const QStringList differences = DifferingResults(*w_.sheet_, record);
  if (!differences.isEmpty()) {
    w_.messageBox_(TForm1::tr("重新运算的结果与记录不同（记录保持原样）：\n%1").arg(differences.join(QLatin1Char('\n'))));
    return;
  }
  // The record's run again, with the same results, is the run the record keeps: saving it again
  // asks first.
  if (w_.completeRun_) runSavedAs_ = record.id;
}

// The record the print and export commands work on: the one the operator looks at (saved, opened
// or selected on the records page last). A void record is given only when the operator says so
// (voidQuestion: %1 its number, %2 its serial); its page says it is void.
std::optional<record::VerificationRecord> RecordCommands::recordForReport(const QString& voidQuestion) {
  if (!w_.database_) {
    w_.messageBox_(TForm1::tr("数据库不可用。"));
    return std::nullopt;
  }
  const qint64 id = recordInView_;
  if (!id) {
    w_.messageBox_(TForm1::tr("请先保存记录，或在“检定记录”页选择一条记录。"));
    return std::nullopt;
  }
  std::optional<record::VerificationRecord> record;
  if (!attempt([&] { record = w_.database_->record(id); })) return std::nullopt;
  if (!record) {
    w_.messageBox_(TForm1::tr("找不到记录 %1。").arg(id));
    return std::nullopt;
  }
  if (record->voided && !voidQuestion.isEmpty() &&
      !w_.questionBox_(voidQuestion.arg(QString::number(record->id), record->serial)))
    return std::nullopt;
  return record;
}

report::ReportOptions RecordCommands::reportOptions() const {
  report::ReportOptions options;
  options.laboratoryName = w_.laboratoryName();
  return options;
}

// The file an export writes: asked in the save dialog, starting in the documents folder with a
// suggested name; empty when the operator cancels.
QString RecordCommands::askExportPath(const QString& title, const QString& fileName, const QString& filter) {
  const QString suggested =
      QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(fileName);
  return askFileName ? askFileName(suggested)
                      : QFileDialog::getSaveFileName(&w_, title, suggested, filter);
}

void RecordCommands::exportPdf() {
  const std::optional<record::VerificationRecord> record =
      recordForReport(TForm1::tr("记录 %1（%2）已作废。仍要导出为 PDF 吗？"));
  if (!record) return;
  const QString name =
      TForm1::tr("检定记录%1-%2.pdf").arg(QString::number(record->id), FileNamePart(record->serial));
  const QString path = askExportPath(TForm1::tr("导出PDF"), name, TForm1::tr("PDF (*.pdf)"));
  if (path.isEmpty()) return;
  attempt([&] { report::WritePdf(path, *record, reportOptions()); });
}

void RecordCommands::print() {
  const std::optional<record::VerificationRecord> record =
      recordForReport(TForm1::tr("记录 %1（%2）已作废。仍要打印吗？"));
  if (!record) return;
  attempt([&] { report::PrintRecord(&w_, *record, reportOptions(), choosePrinter); });
}

// The records list's one export, the records page's: its file dialog (CSV or Excel workbook), the
// page's filter and order, its progress and Cancel.
void RecordCommands::exportRecordsCsv() {
  if (!w_.database_) {
    w_.messageBox_(TForm1::tr("数据库不可用。"));
    return;
  }
  w_.recordsPage()->exportRecords();
}

void RecordCommands::issueCertificate() {
  const std::optional<record::VerificationRecord> record = recordForReport();
  if (!record) return;
  issueFrom(*record);
}

void RecordCommands::issueById(qint64 id) {
  std::optional<record::VerificationRecord> record;
  if (!attempt([&] { record = w_.database_->record(id); })) return;
  if (!record) {
    w_.messageBox_(TForm1::tr("找不到记录 %1。").arg(id));
    return;
  }
  issueFrom(*record);
}

void RecordCommands::issueFrom(const record::VerificationRecord& record) {
  if (record.voided) {
    w_.messageBox_(TForm1::tr("记录 %1 已作废，不能签发证书。").arg(record.id));
    return;
  }
  certificates::WindowIssuing with;
  with.fillDialog = issueDetails ? issueDetails : [](certificates::IssueDialog& dialog) {
    return dialog.exec() == QDialog::Accepted;
  };
  with.pdfPath = [this](const QString& suggested) {
    return askExportPath(TForm1::tr("导出证书PDF"), suggested, TForm1::tr("PDF (*.pdf)"));
  };
  with.message = w_.messageBox_;
  const std::optional<db::Document> issued =
      certificates::IssueInWindow(*w_.database_, record, nullptr, with);
  if (!issued) return;
  w_.notice_->setText(TForm1::tr("%1 已签发").arg(issued->number));
  w_.notice_->show();
  QTimer::singleShot(5000, &w_, &TForm1::showStandardNotice);
}

void RecordCommands::showCertificateRegister() {
  if (!w_.database_) {
    w_.messageBox_(TForm1::tr("数据库不可用。"));
    return;
  }
  certificates::RegisterDialog dialog(*w_.database_, &w_);
  dialog.setMessageBox(w_.messageBox_);
  if (askFileName)
    dialog.setFileChooser([this](const QString& suggested, const QString&) { return askFileName(suggested); });
  if (issueDetails) dialog.setCorrectionDialog(issueDetails);
  if (registerRunner) registerRunner(dialog);
  else dialog.exec();
}
