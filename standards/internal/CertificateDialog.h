// The form for one calibration certificate: a new standard with its first certificate, another
// certificate for a standard, or the change of a certificate no saved record uses yet.
//
// OK checks what was typed (CertificateCheck.h; a new certificate needs its number and due date).
// A refusal is shown in the form, the value it is about gets the focus, and nothing is stored.
// Coefficients unlike a standard platinum resistance thermometer's (record/Plausibility.h) are
// named in a question first; the operator may go on or go back to the form. An accepted
// certificate goes to the store the caller gives; when the store cannot keep it (it has already
// told the operator why) the form stays open with everything as typed.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

#include "standards/internal/CertificateCheck.h"
#include "db/Standards.h"

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace standards {

class CertificateDialog : public QDialog {
  Q_OBJECT

 public:
  enum class Mode { NewStandard, NewCertificate, Edit };

  // Keeps the accepted certificate: serial is the new standard's (empty in the other modes); for a
  // change the certificate carries the id and standard id of the one being changed. Returns false
  // when it could not, after telling the operator why.
  using Store = std::function<bool(const QString& serial, const db::Certificate& certificate)>;

  // sep: the window's decimal symbol, for reading and writing the four numbers.
  CertificateDialog(Mode mode, const QString& sep, QWidget* parent = nullptr);

  Mode mode() const { return mode_; }
  // The serials already used, retired standards included (a new standard only).
  void setExistingSerials(const QStringList& serials) { existingSerials_ = serials; }
  // The standard the certificate belongs to (a new certificate or a change), shown at the top.
  void setStandard(qint64 standardId, const QString& serial);
  // The certificate to change (or to start from): every value written into the form, the numbers so
  // that they read back exactly.
  void setCertificate(const db::Certificate& certificate);
  // A new certificate starting from the coefficients of another (the one in force), so that a
  // certificate kept without a number and dates can be completed with the same values.
  void setCoefficients(const db::Certificate& from);
  void setStore(Store store) { store_ = std::move(store); }
  // The question about implausible coefficients (true: keep them all the same). The default is a
  // modal question box.
  using ConfirmBox = std::function<bool(const QString& question)>;
  void setConfirmBox(ConfirmBox box) { confirmBox_ = std::move(box); }

  // What the form holds now.
  CertificateInput input() const;
  // The reason of the last refusal; empty once a certificate was accepted.
  QString refusalText() const;
  // The certificate last accepted and stored.
  const db::Certificate& certificate() const { return certificate_; }

  // OK: check, store, close.
  void submit();

 private:
  QWidget* fieldWidget(Field field) const;

  Mode mode_;
  QString sep_;
  QStringList existingSerials_;
  Store store_;
  ConfirmBox confirmBox_;
  db::Certificate certificate_;

  QLabel* standardLabel_ = nullptr;
  QLineEdit* serialEdit_ = nullptr;
  QLineEdit* gradeEdit_ = nullptr;
  QLineEdit* numberEdit_ = nullptr;
  QLineEdit* calibratedEdit_ = nullptr;
  QLineEdit* dueEdit_ = nullptr;
  QLineEdit* a8Edit_ = nullptr;
  QLineEdit* b8Edit_ = nullptr;
  QLineEdit* rtpEdit_ = nullptr;
  QLineEdit* w100Edit_ = nullptr;
  QPlainTextEdit* noteEdit_ = nullptr;
  QLabel* refusalLabel_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace standards
