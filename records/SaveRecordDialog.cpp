#include "records/SaveRecordDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace records {
namespace {

const QString kOperatorKey = QStringLiteral("records/operator");

QLineEdit* MakeEdit(const QString& objectName, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(objectName);
  return edit;
}

}  // namespace

QString SaveRecordDialog::RememberedOperator() { return QSettings().value(kOperatorKey).toString(); }

SaveRecordDialog::SaveRecordDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SaveRecordDialog"));
  setWindowTitle(tr("保存检定记录"));

  serialEdit_ = MakeEdit(QStringLiteral("SaveSerialEdit"), this);
  makerEdit_ = MakeEdit(QStringLiteral("SaveMakerEdit"), this);
  modelEdit_ = MakeEdit(QStringLiteral("SaveModelEdit"), this);
  operatorEdit_ = MakeEdit(QStringLiteral("SaveOperatorEdit"), this);
  operatorEdit_->setText(RememberedOperator());
  ambientEdit_ = MakeEdit(QStringLiteral("SaveAmbientEdit"), this);
  humidityEdit_ = MakeEdit(QStringLiteral("SaveHumidityEdit"), this);
  noteEdit_ = new QPlainTextEdit(this);
  noteEdit_->setObjectName(QStringLiteral("SaveNoteEdit"));
  noteEdit_->setTabChangesFocus(true);
  noteEdit_->setFixedHeight(noteEdit_->fontMetrics().lineSpacing() * 4 + 12);

  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons_->setObjectName(QStringLiteral("SaveRecordButtons"));
  buttons_->button(QDialogButtonBox::Ok)->setText(tr("保存"));
  buttons_->button(QDialogButtonBox::Cancel)->setText(tr("取消"));

  auto* form = new QFormLayout;
  form->addRow(tr("被检编号（必填）："), serialEdit_);
  form->addRow(tr("制造厂："), makerEdit_);
  form->addRow(tr("型号："), modelEdit_);
  form->addRow(tr("检定员："), operatorEdit_);
  form->addRow(tr("环境温度（°C）："), ambientEdit_);
  form->addRow(tr("相对湿度（%RH）："), humidityEdit_);
  form->addRow(tr("备注："), noteEdit_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons_);
  setMinimumWidth(400);

  connect(serialEdit_, &QLineEdit::textChanged, this, [this] { updateOk(); });
  connect(buttons_, &QDialogButtonBox::accepted, this, &SaveRecordDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  updateOk();
  serialEdit_->setFocus();
}

QString SaveRecordDialog::serial() const { return serialEdit_->text().trimmed(); }
QString SaveRecordDialog::maker() const { return makerEdit_->text().trimmed(); }
QString SaveRecordDialog::model() const { return modelEdit_->text().trimmed(); }
QString SaveRecordDialog::operatorName() const { return operatorEdit_->text().trimmed(); }
QString SaveRecordDialog::ambient() const { return ambientEdit_->text().trimmed(); }
QString SaveRecordDialog::humidity() const { return humidityEdit_->text().trimmed(); }
QString SaveRecordDialog::note() const { return noteEdit_->toPlainText().trimmed(); }

void SaveRecordDialog::setSerial(const QString& text) { serialEdit_->setText(text); }
void SaveRecordDialog::setMaker(const QString& text) { makerEdit_->setText(text); }
void SaveRecordDialog::setModel(const QString& text) { modelEdit_->setText(text); }
void SaveRecordDialog::setOperatorName(const QString& text) { operatorEdit_->setText(text); }
void SaveRecordDialog::setAmbient(const QString& text) { ambientEdit_->setText(text); }
void SaveRecordDialog::setHumidity(const QString& text) { humidityEdit_->setText(text); }
void SaveRecordDialog::setNote(const QString& text) { noteEdit_->setPlainText(text); }

void SaveRecordDialog::updateOk() { buttons_->button(QDialogButtonBox::Ok)->setEnabled(!serial().isEmpty()); }

void SaveRecordDialog::accept() {
  if (serial().isEmpty()) return;
  // An empty name is remembered too: the next operator starts from a blank field, not a stale name.
  QSettings().setValue(kOperatorKey, operatorName());
  QDialog::accept();
}

}  // namespace records
