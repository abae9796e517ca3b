/*
 * Shows one dialog for three jobs, chosen by mode_: entering a new standard with its first
 * certificate, adding a certificate to a standard, or changing a certificate. The caller prepares
 * it with the setters, and Ok then leads to submit(), which reads the fields as text, checks them,
 * asks about doubtful coefficients and hands the result to store_. The dialog closes as accepted
 * only when all these steps pass; otherwise it stays open with what was typed. certificate_
 * carries the ids that have no field of their own, and sep_ is the decimal separator for showing,
 * checking and warning alike.
 */
#include "standards/internal/CertificateDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Platform.h"
#include "record/Plausibility.h"

namespace standards {
namespace {

QLineEdit* MakeEdit(const QString& objectName, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(objectName);
  return edit;
}

// An invalid QDate means no date and leaves the field empty; a valid one appears as, for example,
// 2026-03-31.
QString DateText(const QDate& date) { return date.isValid() ? date.toString(Qt::ISODate) : QString(); }

}  // namespace

// An empty separator falls back to a point, so the number texts, the checks and the separator
// label always have a symbol to work with.
CertificateDialog::CertificateDialog(Mode mode, const QString& sep, QWidget* parent)
    : QDialog(parent), mode_(mode), sep_(sep.isEmpty() ? QStringLiteral(".") : sep) {
  setObjectName(QStringLiteral("CertificateDialog"));
  switch (mode_) {
    case Mode::NewStandard: setWindowTitle(tr("新增标准器")); break;
    case Mode::NewCertificate: setWindowTitle(tr("新增校准证书")); break;
    case Mode::Edit: setWindowTitle(tr("修改校准证书")); break;
  }

  standardLabel_ = new QLabel(this);
  standardLabel_->setObjectName(QStringLiteral("standardLabel"));
  // The serial is shown literally; with automatic format detection, a serial that resembles markup
  // would be rendered as rich text.
  standardLabel_->setTextFormat(Qt::PlainText);
  standardLabel_->setVisible(mode_ != Mode::NewStandard);

  serialEdit_ = MakeEdit(QStringLiteral("serialEdit"), this);
  gradeEdit_ = MakeEdit(QStringLiteral("gradeEdit"), this);
  gradeEdit_->setPlaceholderText(tr("例如 二等标准铂电阻温度计"));
  numberEdit_ = MakeEdit(QStringLiteral("numberEdit"), this);
  calibratedEdit_ = MakeEdit(QStringLiteral("calibratedEdit"), this);
  dueEdit_ = MakeEdit(QStringLiteral("dueEdit"), this);
  a8Edit_ = MakeEdit(QStringLiteral("a8Edit"), this);
  b8Edit_ = MakeEdit(QStringLiteral("b8Edit"), this);
  rtpEdit_ = MakeEdit(QStringLiteral("rtpEdit"), this);
  w100Edit_ = MakeEdit(QStringLiteral("w100Edit"), this);
  noteEdit_ = new QPlainTextEdit(this);
  noteEdit_->setObjectName(QStringLiteral("noteEdit"));
  // Without this, Tab would insert a tab character into the note and the keyboard could not move
  // on to the buttons.
  noteEdit_->setTabChangesFocus(true);
  noteEdit_->setFixedHeight(72);

  const QString datePattern = tr("yyyy-MM-dd（可不填）");
  calibratedEdit_->setPlaceholderText(datePattern);
  // The placeholders are hints only. Whether a missing date or number is refused is decided by the
  // check that submit() picks for the mode.
  dueEdit_->setPlaceholderText(mode_ == Mode::Edit ? datePattern : tr("yyyy-MM-dd（必填）"));
  if (mode_ != Mode::Edit) numberEdit_->setPlaceholderText(tr("必填"));
  confirmBox_ = [this](const QString& question) { return platform::AskDialogQuestion(this, windowTitle(), question); };

  auto* form = new QFormLayout;
  if (mode_ == Mode::NewStandard) form->addRow(tr("序列号："), serialEdit_);
  // The serial and grade edits exist in every mode, so the code can use the pointers freely.
  // Outside NewStandard they are in no layout and must be hidden, or they would be drawn over the
  // dialog's top left corner.
  serialEdit_->setVisible(mode_ == Mode::NewStandard);
  if (mode_ == Mode::NewStandard) form->addRow(tr("等级："), gradeEdit_);
  gradeEdit_->setVisible(mode_ == Mode::NewStandard);
  form->addRow(tr("证书编号："), numberEdit_);
  form->addRow(tr("校准日期："), calibratedEdit_);
  form->addRow(tr("有效期至："), dueEdit_);
  form->addRow(QStringLiteral("a8："), a8Edit_);
  form->addRow(QStringLiteral("b8："), b8Edit_);
  form->addRow(QStringLiteral("Rtp："), rtpEdit_);
  form->addRow(QStringLiteral("W100："), w100Edit_);
  form->addRow(tr("备注："), noteEdit_);

  auto* separatorLabel = new QLabel(tr("数值的小数点符号：“%1”").arg(sep_), this);
  separatorLabel->setObjectName(QStringLiteral("separatorLabel"));

  refusalLabel_ = new QLabel(this);
  refusalLabel_->setObjectName(QStringLiteral("refusalLabel"));
  refusalLabel_->setTextFormat(Qt::PlainText);
  refusalLabel_->setWordWrap(true);
  refusalLabel_->setStyleSheet(QStringLiteral("color: #c00000;"));

  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons_->setObjectName(QStringLiteral("buttons"));
  QPushButton* ok = buttons_->button(QDialogButtonBox::Ok);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setText(tr("确定"));
  QPushButton* cancel = buttons_->button(QDialogButtonBox::Cancel);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  cancel->setText(tr("取消"));
  // Ok goes to submit() rather than accept(), so input that is refused cannot close the dialog.
  connect(buttons_, &QDialogButtonBox::accepted, this, &CertificateDialog::submit);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(standardLabel_);
  layout->addLayout(form);
  layout->addWidget(separatorLabel);
  layout->addWidget(refusalLabel_);
  layout->addWidget(buttons_);
  setMinimumWidth(420);
}

// Sets the owner that submit() copies into a new or changed certificate. setCertificate() replaces
// certificate_ as a whole, owner included, so the later of the two calls decides standardId.
void CertificateDialog::setStandard(qint64 standardId, const QString& serial) {
  certificate_.standardId = standardId;
  standardLabel_->setText(tr("标准器：%1").arg(serial));
}

// Keeps the whole certificate, because submit() needs its ids when it saves an edit.
void CertificateDialog::setCertificate(const db::Certificate& certificate) {
  certificate_ = certificate;
  numberEdit_->setText(certificate.number);
  calibratedEdit_->setText(DateText(certificate.calibrated));
  dueEdit_->setText(DateText(certificate.due));
  a8Edit_->setText(EditableNumberText(certificate.a8, sep_));
  b8Edit_->setText(EditableNumberText(certificate.b8, sep_));
  rtpEdit_->setText(EditableNumberText(certificate.rtp, sep_));
  w100Edit_->setText(EditableNumberText(certificate.w100, sep_));
  noteEdit_->setPlainText(certificate.note);
}

// Prefills the four coefficients from another certificate. certificate_, the number, the dates and
// the note stay untouched, so the source's identity does not pass to the one being entered.
void CertificateDialog::setCoefficients(const db::Certificate& from) {
  a8Edit_->setText(EditableNumberText(from.a8, sep_));
  b8Edit_->setText(EditableNumberText(from.b8, sep_));
  rtpEdit_->setText(EditableNumberText(from.rtp, sep_));
  w100Edit_->setText(EditableNumberText(from.w100, sep_));
}

// Gives the texts for the checks, unparsed. The serial and grade are blank outside NewStandard,
// where their edits are hidden. Of these texts only the grade is trimmed here.
CertificateInput CertificateDialog::input() const {
  CertificateInput input;
  input.serial = mode_ == Mode::NewStandard ? serialEdit_->text() : QString();
  input.grade = mode_ == Mode::NewStandard ? gradeEdit_->text().trimmed() : QString();
  input.a8 = a8Edit_->text();
  input.b8 = b8Edit_->text();
  input.rtp = rtpEdit_->text();
  input.w100 = w100Edit_->text();
  input.number = numberEdit_->text();
  input.calibrated = calibratedEdit_->text();
  input.due = dueEdit_->text();
  input.note = noteEdit_->toPlainText();
  return input;
}

QString CertificateDialog::refusalText() const { return refusalLabel_->text(); }

QWidget* CertificateDialog::fieldWidget(Field field) const {
  switch (field) {
    case Field::Serial: return serialEdit_;
    case Field::A8: return a8Edit_;
    case Field::B8: return b8Edit_;
    case Field::Rtp: return rtpEdit_;
    case Field::W100: return w100Edit_;
    case Field::Number: return numberEdit_;
    case Field::Calibrated: return calibratedEdit_;
    case Field::Due: return dueEdit_;
    case Field::Note: return noteEdit_;
  }
  // Reached only for a value that none of the cases handles; submit() then shows the reason
  // without moving the focus.
  return nullptr;
}

void CertificateDialog::submit() {
  const CertificateInput typed = input();
  // Only the check for a new standard receives existingSerials_, since the other modes enter no
  // serial.
  const CertificateCheck check = mode_ == Mode::NewStandard      ? CheckNewStandard(typed, sep_, existingSerials_)
                                 : mode_ == Mode::NewCertificate ? CheckNewCertificate(typed, sep_)
                                                                 : CheckCertificate(typed, sep_);
  if (!check.accepted()) {
    refusalLabel_->setText(check.refusal->reason);
    if (QWidget* widget = fieldWidget(check.refusal->field)) widget->setFocus(Qt::OtherFocusReason);
    return;
  }
  // Removes the reason left by an earlier attempt before the question below can appear.
  refusalLabel_->clear();

  db::Certificate certificate = check.certificate;
  const std::vector<record::Warning> warnings = record::CertificateWarnings(
      certificate.a8, certificate.b8, certificate.rtp, certificate.w100, sep_.toStdString());
  // Warnings do not refuse the certificate. Declining the question returns to the open dialog with
  // nothing stored, and agreeing goes on to the store.
  if (!warnings.empty() &&
      !confirmBox_(tr("这张证书的系数不像标准铂电阻温度计的：\n\n%1\n\n仍要保存吗？")
                       .arg(record::Lines(warnings, true))))
    return;
  // The check sees only typed text, so the ids are put back here. An edit keeps both its own id
  // and its standard's, a new certificate takes only the standard's, and a new standard has
  // neither yet.
  if (mode_ == Mode::Edit) {
    certificate.id = certificate_.id;
    certificate.standardId = certificate_.standardId;
  } else if (mode_ == Mode::NewCertificate) {
    certificate.standardId = certificate_.standardId;
  }
  // A store that returns false keeps the dialog open for another try. With no store set, the
  // dialog simply accepts.
  if (store_ && !store_(typed.serial, certificate)) return;
  // Updated only after the store has agreed, so a failed save leaves the ids for the next attempt
  // as they were.
  certificate_ = certificate;
  accept();
}

}  // namespace standards
