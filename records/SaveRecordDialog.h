// Saving a verification record: the thermometer under test (serial number, required; maker,
// model), the operator, the conditions (ambient temperature in °C and humidity in %RH, optional,
// kept as typed) and a note. OK stays disabled while the serial number is blank.
//
// The operator is pre-filled with the one remembered on this station (QSettings key
// "records/operator", in the application's settings) and written back when the dialog is accepted.
#pragma once

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QLineEdit;
class QPlainTextEdit;

namespace records {

class SaveRecordDialog : public QDialog {
  Q_OBJECT

 public:
  explicit SaveRecordDialog(QWidget* parent = nullptr);

  // Trimmed texts; the note keeps its inner line breaks.
  QString serial() const;
  QString maker() const;
  QString model() const;
  QString operatorName() const;
  QString ambient() const;
  QString humidity() const;
  QString note() const;

  void setSerial(const QString& text);
  void setMaker(const QString& text);
  void setModel(const QString& text);
  void setOperatorName(const QString& text);
  void setAmbient(const QString& text);
  void setHumidity(const QString& text);
  void setNote(const QString& text);

  // Accepts only with a serial number; remembers the operator.
  void accept() override;

  // The operator remembered on this station (empty when none).
  static QString RememberedOperator();

 private:
  void updateOk();

  QLineEdit* serialEdit_ = nullptr;
  QLineEdit* makerEdit_ = nullptr;
  QLineEdit* modelEdit_ = nullptr;
  QLineEdit* operatorEdit_ = nullptr;
  QLineEdit* ambientEdit_ = nullptr;
  QLineEdit* humidityEdit_ = nullptr;
  QPlainTextEdit* noteEdit_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace records
