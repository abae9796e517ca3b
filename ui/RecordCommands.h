// The main window's commands on kept records (see RecordCommands.cpp).
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "record/VerificationRecord.h"
#include "report/Report.h"

class TForm1;
namespace records {
class SaveRecordDialog;
}  // namespace records
namespace certificates {
class IssueDialog;
class RegisterDialog;
}  // namespace certificates

class RecordCommands {
 public:
  explicit RecordCommands(TForm1& window);

  // Keeps the complete run shown as a record, after the save dialog; a run kept already asks first.
  void save();
  // Reopens a kept record: its inputs into the first page, its sensor type, class and standard
  // selected, the verification run again; differing results are named in a message.
  void open(const record::VerificationRecord& record);
  void openById(qint64 id);
  // The record in view as a PDF file, on the printer; the records list as CSV or a workbook.
  void exportPdf();
  void print();
  void exportRecordsCsv();
  // A certificate or result notice from the record in view, or from a given record; the register.
  void issueCertificate();
  void issueFrom(const record::VerificationRecord& record);
  void issueById(qint64 id);
  void showCertificateRegister();

  // The run shown changed (a new run, an input edited): it is no longer the run a record keeps.
  void forgetRun();
  // Another database: no record is in view or saved.
  void forgetRecords();
  // Selected on the records page: the record the print and export commands work on.
  void setRecordInView(qint64 id) { recordInView_ = id; }

  qint64 lastRecordId() const { return lastRecordId_; }
  qint64 recordInView() const { return recordInView_; }

  // Stand-ins for the dialogs that wait for a person, for tests (see TForm1).
  std::function<bool(records::SaveRecordDialog&)> saveDetails;
  std::function<QString(const QString& suggested)> askFileName;
  report::PrinterChooser choosePrinter;
  std::function<bool(certificates::IssueDialog&)> issueDetails;
  std::function<void(certificates::RegisterDialog&)> registerRunner;

 private:
  bool attempt(const std::function<void()>& action);
  // The record in view; a void one only after voidQuestion (%1 its number, %2 its serial) is
  // answered yes, or always when no question is given.
  std::optional<record::VerificationRecord> recordForReport(const QString& voidQuestion = QString());
  report::ReportOptions reportOptions() const;
  QString askExportPath(const QString& title, const QString& fileName, const QString& filter);

  TForm1& w_;
  qint64 lastRecordId_ = 0;
  qint64 recordInView_ = 0;
  // The record the complete run shown was saved as, 0 while it is not saved.
  qint64 runSavedAs_ = 0;
};
