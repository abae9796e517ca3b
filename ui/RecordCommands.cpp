// The main window's commands on kept records: saving the run shown as a record (and asking
// before a second save of the same run), reopening one into the first page, exporting and printing
// the record in view, the records list's export, issuing a certificate or notice from a record and
// the register of issued documents. The window's look and its run stay in TForm1; this class asks
// the window for what it needs through RecordCommands::Window.
#include "ui/RecordCommands.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

#include "certificates/IssueDialog.h"
#include "certificates/RegisterDialog.h"
#include "db/Database.h"
#include "db/Equipment.h"
#include "db/Laboratory.h"
#include "db/Records.h"
#include "platform/TryShowingFailure.h"
#include "record/Words.h"
#include "records/RecordsPage.h"
#include "records/SaveRecordDialog.h"
#include "report/Report.h"
#include "translations/Language.h"
#include "ui/SheetBinding.h"

using verification::Field;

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

}  // namespace

RecordCommands::RecordCommands(Window& window) : window_(window) {}

// Runs a database action; a failing database shows its message and the calculator goes on.
bool RecordCommands::attempt(const std::function<void()>& action) {
  return platform::TryShowingFailure(action, [this](const QString& message) { window_.showMessage(message); });
}

void RecordCommands::forgetRun() { runSavedAs_ = 0; }

void RecordCommands::forgetRecords() {
  lastRecordId_ = 0;
  recordInView_ = 0;
  runSavedAs_ = 0;
  reopened_.reset();
}

void RecordCommands::save() {
  if (!window_.database()) {
    window_.showMessage(tr("数据库不可用，无法保存记录。"));
    return;
  }
  if (window_.readingsStale()) {
    window_.showMessage(tr("填入后读数表或读数个数又改动过，输入值已不是表中读数的平均值："
                           "请重新填入并运算后再保存。"));
    return;
  }
  if (!window_.hasCompleteRun()) {
    window_.showMessage(tr("请先运算：只有完整运算且其后未改动输入的结果才能保存。"));
    return;
  }
  if (runSavedAs_ != 0 && !window_.ask(tr("本次运算已保存为记录 %1，仍要再保存一份吗？").arg(runSavedAs_)))
    return;
  QList<db::EquipmentItem> equipment;
  if (!attempt([&] { equipment = db::ReadEquipment(*window_.database()); })) return;
  const verification::StandardEntry* standard = window_.loadedStandard();
  const calc::StandardCertificate used = window_.currentCertificate();
  const record::Readings readings = window_.readings();
  const verification::Sheet& sheet = window_.sheet();
  // The laboratory's limits as its database holds them now (another station may have changed them).
  laboratory::Values laboratorySettings;
  if (!attempt([&] { laboratorySettings = db::ReadLaboratorySettings(*window_.database()); })) return;
  records::SaveRecordDialog dialog(window_.widget());
  dialog.setLaboratory(laboratory::Reader(laboratorySettings));
  dialog.setDecimalSeparator(window_.decimalSeparator());
  dialog.setWiring(readings == record::Readings::FourWire    ? QString::fromLatin1(record::kFourWire)
                   : readings == record::Readings::ThreeWire ? QString::fromLatin1(record::kThreeWire)
                                                             : QString());
  dialog.setEquipmentChoices(equipment);
  // After a reopened record the same thermometer is most likely verified again: its words are
  // proposed.
  if (reopened_) {
    dialog.setSerial(reopened_->serial);
    dialog.setClient(reopened_->client);
    dialog.setMaker(reopened_->maker);
    dialog.setModel(reopened_->model);
  }
  // The dialog asks the operator about what the record would keep as warnings before it closes.
  dialog.setWarningsOf([&](const record::Details& details) {
    return record::WarningsOf(sheet, standard, used, details, readings);
  });
  if (saveDetails) {
    if (!saveDetails(dialog)) return;
  } else if (dialog.exec() != QDialog::Accepted) {
    return;
  }
  record::VerificationRecord record;
  if (!attempt([&] { record = record::FromRun(sheet, standard, used, readings, dialog.details()); })) return;
  qint64 id = 0;
  if (!attempt([&] { id = db::SaveRecord(*window_.database(), record); })) return;
  lastRecordId_ = id;
  recordInView_ = id;
  runSavedAs_ = id;
  reopened_.reset();
  window_.recordsChanged();
  window_.showNews(tr("记录 %1 已保存").arg(id));
}

// A kept record read from the database; none after a message when it cannot be read or is not
// there, and none without a word when there is no database.
std::optional<record::VerificationRecord> RecordCommands::keptRecord(qint64 id) {
  db::Database* const database = window_.database();
  if (!database) return std::nullopt;
  std::optional<record::VerificationRecord> record;
  if (!attempt([&] { record = db::ReadRecord(*database, id); })) return std::nullopt;
  if (!record) window_.showMessage(tr("找不到记录 %1。").arg(id));
  return record;
}

void RecordCommands::openById(qint64 id) {
  if (const std::optional<record::VerificationRecord> record = keptRecord(id)) open(*record);
}

// The record's inputs go back into the first page and the verification runs again. Where a result
// comes out differently (a certificate changed since, another program version) the window says
// which; the record stays as it was.
void RecordCommands::open(const record::VerificationRecord& record) {
  lastRecordId_ = record.id;
  recordInView_ = record.id;
  reopened_ = Thermometer{record.serial, record.client, record.maker, record.model};
  if (!window_.runRecordAgain(record)) return;
  const QStringList differences = DifferingResults(window_.sheet(), record);
  if (!differences.isEmpty()) {
    window_.showMessage(tr("重新运算的结果与记录不同（记录保持原样）：\n%1").arg(differences.join(QLatin1Char('\n'))));
    return;
  }
  // The record's run again, with the same results, is the run the record keeps: saving it again
  // asks first.
  if (window_.hasCompleteRun()) runSavedAs_ = record.id;
}

// The record the print and export commands work on: the one the operator looks at (saved, opened
// or selected on the records page last). A void record is given only when the operator says so
// (voidQuestion: %1 its number, %2 its serial); its page says it is void.
std::optional<record::VerificationRecord> RecordCommands::recordForReport(const QString& voidQuestion) {
  if (!window_.database()) {
    window_.showMessage(tr("数据库不可用。"));
    return std::nullopt;
  }
  if (!recordInView_) {
    window_.showMessage(tr("请先保存记录，或在“检定记录”页选择一条记录。"));
    return std::nullopt;
  }
  std::optional<record::VerificationRecord> record = keptRecord(recordInView_);
  if (!record) return std::nullopt;
  if (record->voided && !voidQuestion.isEmpty() &&
      !window_.ask(voidQuestion.arg(QString::number(record->id), record->serial)))
    return std::nullopt;
  return record;
}

report::ReportOptions RecordCommands::reportOptions() const {
  report::ReportOptions options;
  options.laboratoryName = window_.laboratoryName();
  return options;
}

// The file an export writes: asked in the save dialog, starting in the documents folder with a
// suggested name; empty when the operator cancels.
QString RecordCommands::askExportPath(const QString& title, const QString& fileName, const QString& filter) {
  const QString suggested =
      QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(fileName);
  return askFileName ? askFileName(suggested)
                      : QFileDialog::getSaveFileName(window_.widget(), title, suggested, filter);
}

void RecordCommands::exportPdf() {
  const std::optional<record::VerificationRecord> record =
      recordForReport(tr("记录 %1（%2）已作废。仍要导出为 PDF 吗？"));
  if (!record) return;
  const QString name =
      tr("检定记录%1-%2.pdf").arg(QString::number(record->id), report::FileNamePart(record->serial));
  const QString path = askExportPath(tr("导出PDF"), name, tr("PDF (*.pdf)"));
  if (path.isEmpty()) return;
  attempt([&] { report::WritePdf(path, *record, reportOptions()); });
}

void RecordCommands::print() {
  const std::optional<record::VerificationRecord> record =
      recordForReport(tr("记录 %1（%2）已作废。仍要打印吗？"));
  if (!record) return;
  attempt([&] { report::PrintRecord(window_.widget(), *record, reportOptions(), choosePrinter); });
}

// The records list's one export, the records page's: its file dialog (CSV or Excel workbook), the
// page's filter and order, its progress and Cancel.
void RecordCommands::exportRecordsCsv() {
  if (!window_.database()) {
    window_.showMessage(tr("数据库不可用。"));
    return;
  }
  window_.recordsPage()->exportRecords();
}

void RecordCommands::issueCertificate() {
  const std::optional<record::VerificationRecord> record = recordForReport();
  if (!record) return;
  issueFrom(*record);
}

void RecordCommands::issueById(qint64 id) {
  if (const std::optional<record::VerificationRecord> record = keptRecord(id)) issueFrom(*record);
}

void RecordCommands::issueFrom(const record::VerificationRecord& record) {
  if (record.voided) {
    window_.showMessage(tr("记录 %1 已作废，不能签发证书。").arg(record.id));
    return;
  }
  certificates::WindowIssuing with;
  with.fillDialog = issueDetails ? issueDetails : [](certificates::IssueDialog& dialog) {
    return dialog.exec() == QDialog::Accepted;
  };
  with.pdfPath = [this](const QString& suggested) {
    return askExportPath(tr("导出证书PDF"), suggested, tr("PDF (*.pdf)"));
  };
  with.message = [this](const QString& message) { window_.showMessage(message); };
  with.ask = [this](const QString& question) { return window_.ask(question); };
  const std::optional<db::Document> issued =
      certificates::IssueInWindow(*window_.database(), record, nullptr, with);
  if (!issued) return;
  window_.showNews(tr("%1 已签发").arg(issued->number));
}

void RecordCommands::showCertificateRegister() {
  db::Database* const database = window_.database();
  if (!database) {
    window_.showMessage(tr("数据库不可用。"));
    return;
  }
  certificates::RegisterDialog dialog(*database, window_.widget());
  dialog.setMessageBox([this](const QString& message) { window_.showMessage(message); });
  dialog.setQuestionBox([this](const QString& question) { return window_.ask(question); });
  if (askFileName)
    dialog.setFileChooser([this](const QString& suggested, const QString&) { return askFileName(suggested); });
  if (issueDetails) dialog.setCorrectionDialog(issueDetails);
  if (registerRunner) registerRunner(dialog);
  else dialog.exec();
}
