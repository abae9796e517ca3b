#include "records/internal/VoidRecordDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "records/SaveRecordDialog.h"

namespace records {

VoidRecordDialog::VoidRecordDialog(qint64 recordId, const QString& serial, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("VoidRecordDialog"));
  setWindowTitle(tr("作废检定记录"));

  auto* text = new QLabel(
      tr("作废记录 %1（被检编号 %2）。\n记录本身保留不变，只标记为作废。").arg(recordId).arg(serial), this);
  text->setObjectName(QStringLiteral("VoidRecordText"));
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);

  reasonEdit_ = new QLineEdit(this);
  reasonEdit_->setObjectName(QStringLiteral("VoidReasonEdit"));
  operatorEdit_ = new QLineEdit(this);
  operatorEdit_->setObjectName(QStringLiteral("VoidOperatorEdit"));
  operatorEdit_->setText(SaveRecordDialog::RememberedOperator());

  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons_->setObjectName(QStringLiteral("VoidRecordButtons"));
  buttons_->button(QDialogButtonBox::Ok)->setText(tr("作废"));
  buttons_->button(QDialogButtonBox::Cancel)->setText(tr("取消"));

  auto* form = new QFormLayout;
  form->addRow(tr("作废原因："), reasonEdit_);
  form->addRow(tr("操作人："), operatorEdit_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addLayout(form);
  layout->addWidget(buttons_);
  setMinimumWidth(380);

  connect(reasonEdit_, &QLineEdit::textChanged, this, [this] { updateOk(); });
  connect(operatorEdit_, &QLineEdit::textChanged, this, [this] { updateOk(); });
  connect(buttons_, &QDialogButtonBox::accepted, this, &VoidRecordDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  updateOk();
  reasonEdit_->setFocus();
}

QString VoidRecordDialog::reason() const { return reasonEdit_->text().trimmed(); }
QString VoidRecordDialog::operatorName() const { return operatorEdit_->text().trimmed(); }
void VoidRecordDialog::setReason(const QString& reason) { reasonEdit_->setText(reason); }
void VoidRecordDialog::setOperatorName(const QString& name) { operatorEdit_->setText(name); }

void VoidRecordDialog::updateOk() {
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(!reason().isEmpty() && !operatorName().isEmpty());
}

void VoidRecordDialog::accept() {
  if (reason().isEmpty() || operatorName().isEmpty()) return;
  QDialog::accept();
}

}  // namespace records
