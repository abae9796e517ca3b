// Voiding a kept record: why, and who voids it. Both are needed; OK stays disabled while either is
// blank. The name is pre-filled with the operator remembered on this station (QSettings key
// "records/operator"), which SaveRecordDialog keeps.
#pragma once

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QLineEdit;

namespace records {

class VoidRecordDialog : public QDialog {
  Q_OBJECT

 public:
  // recordId and serial name the record in the dialog's text.
  VoidRecordDialog(qint64 recordId, const QString& serial, QWidget* parent = nullptr);

  // Trimmed.
  QString reason() const;
  QString operatorName() const;

  void setReason(const QString& reason);
  void setOperatorName(const QString& name);

  // Accepts only when both are given.
  void accept() override;

 private:
  void updateOk();

  QLineEdit* reasonEdit_ = nullptr;
  QLineEdit* operatorEdit_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace records
