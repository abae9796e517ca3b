// The register (台账) of issued documents in the window: number, day of issue, client, serial,
// kind and whether it was superseded, filtered as one types by number, client and serial, and by
// kind, in force only and days of issue; a document's PDF written again or printed (a superseded
// one with its mark), a correction issued in place of one, and the filtered register exported as
// CSV or as an Excel workbook (which keeps serials such as 00123 as typed).
#pragma once

#include <QDialog>
#include <QList>
#include <functional>
#include <optional>

#include "certificates/IssueDialog.h"
#include "db/Documents.h"
#include "platform/DateRange.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace certificates {

class RegisterDialog : public QDialog {
  Q_OBJECT

 public:
  RegisterDialog(db::Database& database, QWidget* parent = nullptr);

  // The boxes that wait for a person; tests put answers in their place.
  // The file to write (empty: cancelled), given a suggested name and the dialog's file filter.
  using FileChooser = std::function<QString(const QString& suggested, const QString& filter)>;
  void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
  void setMessageBox(std::function<void(const QString&)> box) { message_ = std::move(box); }
  // The question a correction of another thermometer asks (the items it changes, old → new).
  void setQuestionBox(std::function<bool(const QString&)> box) { question_ = std::move(box); }
  // The dialog of a correction.
  void setCorrectionDialog(std::function<bool(IssueDialog&)> fill) { fillCorrection_ = std::move(fill); }

  // Reads the register again with the filter shown.
  void refresh();
  db::DocumentFilter filter() const;
  const QList<db::RegisterEntry>& entries() const { return entries_; }
  // The selected document; none when no row is selected.
  std::optional<db::RegisterEntry> selected() const;
  bool selectNumber(const QString& number);

  // The buttons' actions, on the selected document (the export on the whole filtered list: an
  // Excel workbook for a file name ending in .xlsx, else CSV for a spreadsheet program).
  void exportPdf();
  void printSelected();
  void correctSelected();
  void exportList();

 signals:
  // A correction was issued.
  void issued(const db::Document& document);

 private:
  void updateButtons();
  std::optional<record::VerificationRecord> recordOf(const db::Document& document);

  db::Database& database_;
  QList<db::RegisterEntry> entries_;
  FileChooser chooser_;
  std::function<void(const QString&)> message_;
  std::function<bool(const QString&)> question_;
  std::function<bool(IssueDialog&)> fillCorrection_;

  QLineEdit* numberFilter_ = nullptr;
  QLineEdit* clientFilter_ = nullptr;
  QLineEdit* serialFilter_ = nullptr;
  QComboBox* kindFilter_ = nullptr;
  QCheckBox* inForceFilter_ = nullptr;
  platform::DateRange dates_;
  QTableWidget* table_ = nullptr;
  QPushButton* pdfButton_ = nullptr;
  QPushButton* printButton_ = nullptr;
  QPushButton* correctButton_ = nullptr;
  QPushButton* exportButton_ = nullptr;
  QLabel* statusLabel_ = nullptr;
};

}  // namespace certificates
