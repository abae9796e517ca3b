// The main window: the operator's readings go in, the verification results come out.
#pragma once

#include <QMainWindow>
#include <QLabel>
#include <functional>
#include <memory>
#include <optional>

#include "db/Database.h"
#include "report/Report.h"
#include "verification/Engine.h"
#include "record/Build.h"
#include "ui/RecordCommands.h"
#include "ui/SheetBinding.h"
#include "calc/Standard.h"
#include "ui_Unit1.h"

namespace stationui {
class StationWindow;
}  // namespace stationui

// The window answers the commands on kept records (RecordCommands::Window) for its run, its database,
// its boxes and its status bar.
class TForm1 : public QMainWindow, private Ui::TForm1, private RecordCommands::Window {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Shows the message of an error that ended a handler. The default is the modal error box;
  // tests put a recorder in its place so that nothing ever waits for a click.
  using ErrorBox = std::function<void(const QString& message)>;
  void setErrorBox(ErrorBox box) { errorBox_ = std::move(box); }

  // Message boxes that are not errors of a handler (the database's state, refusals). The default
  // is a modal information box; tests put a recorder in its place.
  using MessageBox = std::function<void(const QString& message)>;
  void setMessageBox(MessageBox box) { messageBox_ = std::move(box); }

  // Questions the operator answers before the window goes on (printing a void record, saving a
  // run a second time): true to go on. The default is a modal Yes/No box; tests answer in its place.
  using QuestionBox = std::function<bool(const QString& question)>;
  void setQuestionBox(QuestionBox box) { questionBox_ = std::move(box); }

  // The laboratory's database: its standards make the list of ComboBox3 (in the order they were
  // added) and the first is selected as at start. Without a database the two built-in standards.
  void useDatabase(std::shared_ptr<db::Database> database);
  // The database could not be opened: the window stays the calculator with the built-in standards,
  // the status bar says so and a message gives the reason (which names the file or server).
  void reportDatabaseUnavailable(const QString& reason);
  db::Database* database() const override { return database_.get(); }

  // Reloads the list of standards from the database, keeping the selected one by its serial.
  // A database that fails shows its message; the list stays as it was.
  void reloadStandards();
  // The laboratory's settings from the database (moved in from the station's file once).
  void useLaboratorySettings();

  // True while the window shows the results of a run that ended without an error and no input of
  // that run has changed since.
  bool hasCompleteRun() const override { return completeRun_; }

  // Reopens a kept record: its inputs into the first page, its sensor type, class and standard
  // selected, the verification run again; differing results are named in a message.
  void openRecord(const record::VerificationRecord& record);

  // The commands of the menu bar; those on kept records are RecordCommands'.
  void saveRecord();
  void exportPdf();
  void printRecord();
  void exportRecordsCsv();
  // Issues a certificate or a result notice from the record the print commands work on (the one
  // selected on the records page, else the one saved or opened last), and opens the register of
  // issued documents.
  void issueCertificate();
  void showCertificateRegister();
  void manageStandards();
  void manageEquipment();
  void manageLaboratory();
  // The verification station's window (检定 → 自动检定…), a window of its own: made when first
  // asked for, shown and raised. The menu is there when the station's settings name an instrument
  // (station/instrument, kept when a session starts) or once the window was opened (the program's
  // --station); otherwise the window is as it always was.
  void openStation();
  void about();

  // Stand-ins for the dialogs that wait for a person, for tests: the save dialog (fill it and
  // return true to save) and the file name asked for an export (empty: cancelled).
  void setSaveDetails(std::function<bool(records::SaveRecordDialog&)> fill);
  void setFileNameAsker(std::function<QString(const QString& suggested)> ask);
  // In place of the print dialog: sets up the printer and returns false to cancel.
  void setPrinterChooser(report::PrinterChooser choose);
  // The issue dialog (fill it and return true to issue) and the register dialog (run it in place of
  // its exec()).
  void setIssueDetails(std::function<bool(certificates::IssueDialog&)> fill);
  void setRegisterRunner(std::function<void(certificates::RegisterDialog&)> run);

  // The record saved or opened last, 0 when none.
  qint64 lastRecordId() const;
  // The record the operator is looking at, which 导出PDF… and 打印… give: the one saved, opened or
  // selected on the records page last; 0 when none.
  qint64 recordInView() const;

  // The records page on the third tab, made when first asked for.
  records::RecordsPage* recordsPage() override;
  // The station's window once it was opened, else none.
  stationui::StationWindow* stationWindow() const { return stationWindow_; }

  // The laboratory's name, as the status bar shows it.
  QString laboratoryName() const override;

  // The text of the status bar's notice (the database's state, a certificate past its due date),
  // empty when there is none.
  QString statusNotice() const;

  // The certificate of the standard in use.
  const calc::StandardCertificate& currentCertificate() const override { return engine_.currentCertificate(); }
  // The decimal separator in use for every number text of the window.
  QString decimalSeparator() const override { return QString::fromStdString(engine_.decimalSeparator()); }

  // The handlers. Each runs to its end or throws the error that ends it; the window's buttons and
  // lists call them through runHandler, which turns such an error into the error box. All but the
  // close button are the verification engine's, on the window's controls.
  void Button2Click();
  void Button1Click();
  void Button3Click();
  void Button4Click();
  void ComboBox3Change();
  void FormCreate();

 protected:
  void changeEvent(QEvent* event) override;
  // With a session working in the station's window, that window is asked to close first (it asks
  // the operator whether to pause the session); the program stays open when the operator says no.
  void closeEvent(QCloseEvent* event) override;

 private:
  void runHandler(void (TForm1::*handler)());
  void standardTextEdited(const QString& text);
  void focusFailedField();
  void createMenus();
  void addStationMenu();
  void createRecordsPage();
  void runFromKey();
  void showResultLook();
  void fill(void (verification::Engine::*handler)(verification::Sheet&), record::Readings grid);
  void readingsChanged(record::Readings grid);
  void localiseDesignedNumbers();
  void fillStandardList();
  void showStandardNotice();
  // The notice panel of the status bar: a warning in red, a piece of news (a record saved) in the
  // bar's own colour; an empty text hides it.
  enum class Notice { Warning, News };
  void showNotice(const QString& text, Notice kind);
  void nameFailedField();
  void inputChanged();

  // What the commands on kept records ask of the window.
  QWidget* widget() override { return this; }
  const verification::Sheet& sheet() const override { return *sheet_; }
  record::Readings readings() const override { return readings_; }
  bool readingsStale() const override { return readingsStale_; }
  const verification::StandardEntry* loadedStandard() const override;
  bool runRecordAgain(const record::VerificationRecord& record) override;
  void showMessage(const QString& message) override { messageBox_(message); }
  bool ask(const QString& question) override { return questionBox_(question); }
  void showNews(const QString& news) override;
  void recordsChanged() override;


  verification::Engine engine_;
  std::unique_ptr<WidgetSheet> sheet_;
  ErrorBox errorBox_;
  MessageBox messageBox_;
  std::shared_ptr<db::Database> database_;
  QString databaseProblem_;
  QString fieldProblem_;  // the field the last error box was about, as the status bar names it
  QLabel* notice_ = nullptr;
  bool completeRun_ = false;
  // How the inputs of the 0 °C and 100 °C rows came about: the grid whose fill wrote them, or typed.
  record::Readings readings_ = record::Readings::Typed;
  // The inputs came from a fill, but they are no longer the means of the grid at the count shown:
  // a cell of that grid or the count changed since, or the fill was cut short after writing some
  // of them. A save asks for the fill and the run again.
  bool readingsStale_ = false;
  bool greyShown_ = false;  // the results are shown greyed
  records::RecordsPage* recordsPage_ = nullptr;
  stationui::StationWindow* stationWindow_ = nullptr;
  QuestionBox questionBox_;
  // Saving, reopening, exporting, printing and issuing kept records; the menu's actions and the
  // records page's requests go straight to it.
  std::unique_ptr<RecordCommands> records_;
};
