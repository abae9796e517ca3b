// Issuing from a record in the window: the dialog that shows which document the record gets and
// asks who signs it (检定员, 核验员, 批准人; the names of the last issue on this station filled in),
// and for a correction the reason; then the document is issued and its PDF written where the
// operator says.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

#include "certificates/Issuing.h"
#include "db/Documents.h"
#include "record/VerificationRecord.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace certificates {

class IssueDialog : public QDialog {
  Q_OBJECT

 public:
  // replacing: the document a correction replaces, nullptr when the record gets its first one.
  IssueDialog(const record::VerificationRecord& record, const db::Document* replacing,
              const Signatures& names, QWidget* parent = nullptr);

  // trimmed; the verifier and the checker are the record's (shown, not typed), the checker typed
  // only for a record kept without one
  Signatures signatures() const;
  bool checkerTyped() const;
  QString reason() const;         // trimmed; empty when nothing is replaced
  // The record a correction is issued from: the record shown unless the operator names another
  // (a corrected one saved after voiding the wrong one, as --replaces does); 0 when what is typed
  // is no record number. The record shown for a first document.
  qint64 recordId() const;
  void setRecordId(qint64 id);
  void setSignatures(const Signatures& names);
  void setReason(const QString& reason);
  // What the dialog says is missing or wrong; empty when it may be accepted.
  QString problem() const;

  // Accepts only with three names, a checker other than the verifier, and a reason and a record
  // number for a correction.
  void accept() override;

 private:
  void update();

  bool replacing_ = false;
  QString recordVerifier_;
  QString recordChecker_;
  qint64 shownRecord_ = 0;
  QLineEdit* recordEdit_ = nullptr;
  QLineEdit* verifierEdit_ = nullptr;
  QLineEdit* checkerEdit_ = nullptr;
  QLineEdit* approverEdit_ = nullptr;
  QLineEdit* reasonEdit_ = nullptr;
  QLabel* problemLabel_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
};

// What the window needs around the dialog; the defaults wait for a person, tests put answers in
// their place.
struct WindowIssuing {
  std::function<bool(IssueDialog&)> fillDialog;          // true: issue
  std::function<QString(const QString& suggested)> pdfPath;  // empty: no PDF now
  std::function<void(const QString& message)> message;
  // A question answered yes (true) or no: whether a record whose document is in force gets a
  // correction that replaces it. None: such a record is refused with a message.
  std::function<bool(const QString& question)> ask;
};

// Issues the record's document (or a correction of replacing) as the operator fills the dialog. A
// correction whose record differs from the replaced one in serial, client, sensor or class is
// issued only when the operator confirms the items listed old → new (with.ask). A
// record that has a document in force is said so before any name is typed, and offered the
// correction that replaces it (asked with with.ask; answered no, nothing is issued). A correction
// is issued from the record the operator names in the dialog (the one shown unless another is
// named). Then:
// remembers the names on this station, then writes the PDF to the path the operator chooses. A
// refusal, a failing database or a PDF that cannot be written is said in a message; a number once
// given stays with its document even when the PDF fails (the register writes it again). Returns the
// issued document, none when nothing was issued.
std::optional<db::Document> IssueInWindow(db::Database& database,
                                          const record::VerificationRecord& record,
                                          const db::Document* replacing, const WindowIssuing& with);

}  // namespace certificates
