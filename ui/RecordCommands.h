// The main window's commands on kept records (see RecordCommands.cpp), and what they need of the
// window they work in.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "calc/Standard.h"
#include "record/Build.h"
#include "record/VerificationRecord.h"
#include "report/Report.h"
#include "verification/Sheet.h"
#include "verification/Standards.h"

class QWidget;
namespace db {
class Database;
}  // namespace db
namespace records {
class RecordsPage;
class SaveRecordDialog;
}  // namespace records
namespace certificates {
class IssueDialog;
class RegisterDialog;
}  // namespace certificates

class RecordCommands : public QObject {
  Q_OBJECT

 public:
  // What the commands need of the window: the run it shows, its database, its boxes and its status
  // bar. The window answers; the commands never reach past these into its controls.
  class Window {
   public:
    // The window itself, the parent of the dialogs the commands open.
    virtual QWidget* widget() = 0;
    // The laboratory's database; none while it is unavailable.
    virtual db::Database* database() const = 0;

    // The run shown: the sheet of its field texts; whether it ended without an error box and no
    // input changed since; the grid whose fill gave its inputs (Typed for none) and whether its
    // inputs are no longer that grid's means.
    virtual const verification::Sheet& sheet() const = 0;
    virtual bool hasCompleteRun() const = 0;
    virtual record::Readings readings() const = 0;
    virtual bool readingsStale() const = 0;
    // The standard the run loaded (none when the operator typed one that is not listed) and the
    // certificate it computed with.
    virtual const verification::StandardEntry* loadedStandard() const = 0;
    virtual const calc::StandardCertificate& currentCertificate() const = 0;
    // The decimal symbol of every number text, and the laboratory's name as the page prints it.
    virtual QString decimalSeparator() const = 0;
    virtual QString laboratoryName() const = 0;

    // A kept record's inputs back into the first page, its sensor type, class and standard
    // selected, and the verification run again. False when its standard is no longer listed: the
    // operator is told and nothing is run.
    virtual bool runRecordAgain(const record::VerificationRecord& record) = 0;

    // The operator's boxes: a message, and a question answered yes (true) or no.
    virtual void showMessage(const QString& message) = 0;
    virtual bool ask(const QString& question) = 0;
    // News in the status bar for a few seconds (a record kept, a document issued); then the
    // window's own notice again.
    virtual void showNews(const QString& news) = 0;
    // The records page, made when first asked for; and the news that the kept records changed.
    virtual records::RecordsPage* recordsPage() = 0;
    virtual void recordsChanged() = 0;

   protected:
    ~Window() = default;
  };

  explicit RecordCommands(Window& window);

  // Reopens a kept record: its inputs into the first page, its sensor type, class and standard
  // selected, the verification run again; differing results are named in a message.
  void open(const record::VerificationRecord& record);

  // The run shown changed (a new run, an input edited): it is no longer the run a record keeps.
  void forgetRun();
  // Another database: no record is in view or saved.
  void forgetRecords();

  qint64 lastRecordId() const { return lastRecordId_; }
  qint64 recordInView() const { return recordInView_; }

  // Stand-ins for the dialogs that wait for a person, for tests (see TForm1).
  std::function<bool(records::SaveRecordDialog&)> saveDetails;
  std::function<QString(const QString& suggested)> askFileName;
  report::PrinterChooser choosePrinter;
  std::function<bool(certificates::IssueDialog&)> issueDetails;
  std::function<void(certificates::RegisterDialog&)> registerRunner;

 public slots:
  // The menu's commands. Keeps the complete run shown as a record, after the save dialog; a run
  // kept already asks first.
  void save();
  // The record in view as a PDF file, on the printer; the records list as CSV or a workbook.
  void exportPdf();
  void print();
  void exportRecordsCsv();
  // A certificate or result notice from the record in view; the register of issued documents.
  void issueCertificate();
  void showCertificateRegister();

  // The records page's requests: a record to reopen, to issue from, the one selected (the record
  // the print and export commands work on).
  void openById(qint64 id);
  void issueById(qint64 id);
  void setRecordInView(qint64 id) { recordInView_ = id; }

 private:
  std::optional<record::VerificationRecord> keptRecord(qint64 id);
  // A certificate or result notice from a record that is not void.
  void issueFrom(const record::VerificationRecord& record);
  bool attempt(const std::function<void()>& action);
  // The record in view; a void one only after voidQuestion (%1 its number, %2 its serial) is
  // answered yes, or always when no question is given.
  std::optional<record::VerificationRecord> recordForReport(const QString& voidQuestion = QString());
  report::ReportOptions reportOptions() const;
  QString askExportPath(const QString& title, const QString& fileName, const QString& filter);

  Window& window_;
  qint64 lastRecordId_ = 0;
  qint64 recordInView_ = 0;
  // The record the complete run shown was saved as, 0 while it is not saved.
  qint64 runSavedAs_ = 0;
  // The thermometer of the record reopened last, proposed by the next save: its serial, client,
  // maker and model.
  struct Thermometer {
    QString serial, client, maker, model;
  };
  std::optional<Thermometer> reopened_;
};
