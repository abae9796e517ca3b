// The records page of the main window: the kept verification records, newest first, with a filter
// (serial number text, a range of local dates), sorting by any column, opening a record, voiding
// one, asking to issue a certificate or notice from one, and exporting the filtered list as CSV or
// as an Excel workbook.
//
// The list reads the database a page at a time (db::ReadListPage): the first page when it
// is shown, the next as the view scrolls to the end, so a database of a million records opens as
// fast as one of ten. It shows the record number of each record.
//
// The window puts it on its tab and gives it the database (or nullptr when there is none):
//   auto* page = new records::RecordsPage(TabSheet3);   // fills TabSheet3 when it has no layout
//   page->setDatabase(database);
//   connect(page, &records::RecordsPage::openRequested, this, <show the record>);
// Before the database is closed the page must let it go: page->setDatabase(nullptr).
//
// Whenever the page gets a database, and after each press of 刷新, the chain of records and voids is
// checked in the background, on a read-only connection of its own in a worker thread, while the page
// stays usable; a broken chain shows as a red warning above the list, naming the first entry that
// does not match.
#pragma once

#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

#include "db/RecordList.h"
#include "platform/DateRange.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QThread;

namespace records {

class RecordListModel;
class VoidRecordDialog;

class RecordsPage : public QWidget {
  Q_OBJECT

 public:
  // A parent without a layout gets one holding only this page.
  explicit RecordsPage(QWidget* parent = nullptr);
  ~RecordsPage() override;

  // The database to list (not owned); nullptr disables the page with the note "数据库不可用".
  void setDatabase(db::Database* database);
  db::Database* database() const { return database_; }

  // Reads the list again with the filter and order shown, keeping the selected record selected when
  // it is among the first rows read.
  void refresh();

  // The selected record; 0 when none.
  qint64 selectedRecordId() const;
  // Selects a record when it is among the rows read so far; false otherwise. A change of the
  // selection counts as the operator's choice (recordSelected).
  bool selectRecord(qint64 id);

  // The warning of a broken chain as the page shows it; empty when none is shown.
  QString chainWarning() const;
  // Whether a check of the chain is running in the background.
  bool checkingChain() const { return auditThread_ != nullptr; }

  // The filter as the controls show it.
  db::RecordFilter filter() const;
  // The column of the list query the list is ordered by, and the direction.
  int orderColumn() const;
  Qt::SortOrder order() const;

  // The boxes that wait for the operator. The defaults are modal boxes; tests put recorders or
  // scripted answers in their place so that nothing ever waits for a click.
  using ErrorBox = std::function<void(const QString& message)>;
  using VoidRunner = std::function<int(VoidRecordDialog& dialog)>;  // QDialog::DialogCode
  using FileChooser = std::function<QString()>;                     // empty: cancelled
  void setErrorBox(ErrorBox box) { errorBox_ = std::move(box); }
  void setVoidRunner(VoidRunner runner) { voidRunner_ = std::move(runner); }
  void setExportFileChooser(FileChooser chooser) { fileChooser_ = std::move(chooser); }

  // The buttons' actions.
  void openSelected();
  void voidSelected();
  // The filtered list, in the order shown, to the file the chooser gives: a workbook for a name
  // ending in .xlsx, else CSV; with a progress dialog (RecordExportProgress) whose Cancel stops it
  // and leaves the file as it was. The window's menu command 导出记录CSV… is this export too.
  void exportRecords();

  RecordListModel* model() const { return model_; }

 signals:
  // The operator asked to see a record (double-click or 打开).
  void openRequested(qint64 id);
  // The operator asked to issue a certificate or notice from a record that is not void (签发证书…).
  void issueRequested(qint64 id);
  // A record was voided.
  void recordVoided(qint64 id);
  // The operator selected a record in the list (a click, the keys, selectRecord); not sent when a
  // refresh keeps the same record selected.
  void recordSelected(qint64 id);
  // A background check of the chain ended and its outcome is shown (intact: no warning).
  void chainChecked(bool intact);

 private:
  // Puts the list's model in the table.
  void setModel();
  void updateActions();
  void setColumnWidths();
  // Runs a database action; a DatabaseError is shown and false returned.
  bool attempt(const std::function<void()>& action);
  // Starts the check of the chain of the database shown (after the running one, if any).
  void checkChain();
  void selectionChanged();

  // The check of the chain: one worker at a time; a check asked for while one runs starts when it
  // ends. An outcome for a database the page no longer shows is dropped.
  QThread* auditThread_ = nullptr;
  std::shared_ptr<std::atomic<bool>> auditStop_;  // set: the running check ends at its next entry
  bool auditAgain_ = false;
  quint64 databaseGeneration_ = 0;
  bool restoringSelection_ = false;  // refresh() selects the record that was selected before

  db::Database* database_ = nullptr;
  RecordListModel* model_ = nullptr;
  bool widthsSet_ = false;  // the column widths are given at the first list
  ErrorBox errorBox_;
  VoidRunner voidRunner_;
  FileChooser fileChooser_;

  QWidget* content_ = nullptr;
  QLabel* unavailableNote_ = nullptr;
  QLineEdit* serialFilter_ = nullptr;
  platform::DateRange dates_;
  QPushButton* refreshButton_ = nullptr;
  QTableView* table_ = nullptr;
  QPushButton* openButton_ = nullptr;
  QPushButton* voidButton_ = nullptr;
  QPushButton* issueButton_ = nullptr;
  QPushButton* exportButton_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  QLabel* chainWarning_ = nullptr;
};

}  // namespace records
