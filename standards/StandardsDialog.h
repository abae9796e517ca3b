// The laboratory's standard thermometers and their calibration certificates: the list of standards
// (retired ones on request) with their grade and the due date of the certificate in force (the row
// in pale red when it is past, in pale amber when it is due within 30 days), the certificates of
// the selected one with the one in force and those a saved record used marked, and the changes: a
// new standard with its grade and first certificate, a new certificate (starting from the
// coefficients in force; number and due date required), the change of a certificate no saved
// record used, the grade, and retiring a standard. Coefficients unlike a standard platinum
// resistance thermometer's are named in a question before they are stored.
//
// Every change goes straight to the database and is followed by standardsChanged(). A database
// error is shown with its message and nothing else happens.
//
// The main window opens it modally on its database and decimal symbol:
//   standards::StandardsDialog dialog(database, decimalSeparator(), this);
//   connect(&dialog, &standards::StandardsDialog::standardsChanged, this, <reload the standards>);
//   dialog.exec();
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "standards/internal/CertificateDialog.h"
#include "db/Standards.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace standards {

class StandardsDialog : public QDialog {
  Q_OBJECT

 public:
  // sep: the window's decimal symbol, for every number shown or typed.
  StandardsDialog(db::Database& database, const QString& sep, QWidget* parent = nullptr);
  ~StandardsDialog() override;

  // The boxes that wait for the operator. The defaults are modal message boxes; tests put
  // recorders or scripted answers in their place so that nothing ever waits for a click.
  using ErrorBox = std::function<void(const QString& message)>;
  using ConfirmBox = std::function<bool(const QString& question)>;  // true: go ahead
  using FormRunner = std::function<int(CertificateDialog& form)>;   // QDialog::DialogCode
  void setErrorBox(ErrorBox box) { errorBox_ = std::move(box); }
  void setConfirmBox(ConfirmBox box) { confirmBox_ = std::move(box); }
  void setFormRunner(FormRunner runner) { formRunner_ = std::move(runner); }
  // Asks the grade of a standard (serial, the grade now); none: cancelled.
  using GradeAsker = std::function<std::optional<QString>(const QString& serial, const QString& grade)>;
  void setGradeAsker(GradeAsker asker) { gradeAsker_ = std::move(asker); }

  // The decimal symbol changed (the regional settings did): the numbers are written again.
  void setDecimalSeparator(const QString& sep);

  // Reads the standards again, keeping the selection where it can.
  void reload();

  // The selection: 0 when nothing is selected.
  qint64 selectedStandardId() const;
  qint64 selectedCertificateId() const;
  // Selects a standard (and its certificate in force); false when it is not listed.
  bool selectStandard(qint64 standardId);
  // Selects a certificate of the selected standard; false when it has no such certificate.
  bool selectCertificate(qint64 certificateId);

  // The buttons' actions.
  void addStandard();
  void addCertificate();
  void editCertificate();
  void retireStandard();
  void setGrade();

 signals:
  // A standard or a certificate was added, changed or retired.
  void standardsChanged();

 private:
  const db::StandardThermometer* selectedStandard() const;
  const db::Certificate* selectedCertificate() const;
  void load(qint64 standardId, qint64 certificateId);
  void showCertificates();
  void updateActions();
  // Runs a database action; a DatabaseError is shown and false returned.
  bool attempt(const std::function<void()>& action);

  db::Database& database_;
  QString sep_;
  QList<db::StandardThermometer> standards_;
  ErrorBox errorBox_;
  ConfirmBox confirmBox_;
  FormRunner formRunner_;
  GradeAsker gradeAsker_;

  QCheckBox* showRetiredCheck_ = nullptr;
  QTableWidget* standardsTable_ = nullptr;
  QTableWidget* certificatesTable_ = nullptr;
  QLabel* editBlockedLabel_ = nullptr;
  QPushButton* addStandardButton_ = nullptr;
  QPushButton* addCertificateButton_ = nullptr;
  QPushButton* editCertificateButton_ = nullptr;
  QPushButton* retireStandardButton_ = nullptr;
  QPushButton* gradeButton_ = nullptr;
  QPushButton* closeButton_ = nullptr;
};

}  // namespace standards
