// Saving a verification record: what a complete original record holds beside the run. The
// thermometer under test (serial number, required; maker, model, element type), the client and
// its address, the verification date (today unless changed), place and kind (first or subsequent),
// the wiring (the fill's, unless changed), the appearance with a remark, the insulation resistance
// judged against the laboratory's limit, the operator and the checker, the other equipment used,
// the conditions (ambient temperature in °C and humidity in %RH, kept as typed) and a note. OK
// stays disabled while the serial number is blank.
//
// OK refuses, saying why in the dialog, a checker who is the operator and an insulation resistance
// that is no number. When the record would keep warnings (a certificate past its due date on the
// verification date, values unlike a working standard, a bath deviation beyond the limit) the
// operator is asked before the dialog closes, and may go on.
//
// Remembered on this station (QSettings, the application's settings), written when the dialog is
// accepted: the operator ("records/operator"), the place ("records/place"), the checker
// ("records/checker") and the equipment chosen ("records/equipment", their serial numbers). Read
// through the laboratory's reader (laboratory/Settings.h): the insulation limit in MΩ
// ("limits/insulation_mohm", default 100) and the largest bath deviation in °C
// ("limits/bath_deviation_c", default 0.5), written with a full stop. A limit that is no positive
// number is refused: the dialog says so and OK keeps nothing until the setting is put right.
#pragma once

#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>
#include <functional>
#include <vector>

#include "db/Equipment.h"
#include "laboratory/Settings.h"
#include "record/Build.h"

class QComboBox;
class QDateEdit;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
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
  QString client() const;
  QString clientAddress() const;
  QDate verificationDate() const;
  QString place() const;
  QString checker() const;
  QString appearanceRemark() const;
  QString insulation() const;
  // The kept words (record/Words.h), empty when not chosen: kind, element type, wiring; and the
  // appearance as "合格", "不合格" or empty.
  QString verificationKind() const;
  QString elementType() const;
  QString wiring() const;
  QString appearance() const;

  void setSerial(const QString& text);
  void setMaker(const QString& text);
  void setModel(const QString& text);
  void setOperatorName(const QString& text);
  void setAmbient(const QString& text);
  void setHumidity(const QString& text);
  void setNote(const QString& text);
  void setClient(const QString& text);
  void setClientAddress(const QString& text);
  void setVerificationDate(const QDate& date);
  void setPlace(const QString& text);
  void setChecker(const QString& text);
  void setAppearanceRemark(const QString& text);
  void setInsulation(const QString& text);
  void setVerificationKind(const QString& word);
  void setElementType(const QString& word);
  void setWiring(const QString& word);
  void setAppearance(const QString& verdict);

  // The decimal symbol of the numbers typed (the window's).
  void setDecimalSeparator(const QString& sep);
  // The equipment to choose from (those not retired); the ones remembered on this station, or
  // chosen before, are checked.
  void setEquipmentChoices(const QList<db::EquipmentItem>& items);
  QList<qint64> chosenEquipment() const;
  void setChosenEquipment(const QList<qint64>& ids);

  // Everything the dialog holds, with the station's limits, as the record builder takes it.
  record::Details details() const;

  // What the record would keep as warnings for the details (the window asks the record builder);
  // none when not set.
  using WarningsOf = std::function<std::vector<record::Warning>(const record::Details&)>;
  void setWarningsOf(WarningsOf warningsOf) { warningsOf_ = std::move(warningsOf); }
  // The question about the warnings (true: save all the same). The default is a modal question
  // box; tests put a scripted answer in its place.
  using ConfirmBox = std::function<bool(const QString& question)>;
  void setConfirmBox(ConfirmBox box) { confirmBox_ = std::move(box); }

  // Why OK was refused last; empty once accepted.
  QString refusalText() const;

  // Accepts only with the laboratory's limits read, a serial number, a checker other than the
  // operator, an insulation resistance that is a number (or none), and the operator's yes to any
  // warnings; remembers the station's choices.
  void accept() override;

  // The laboratory's limits as its database holds them, in place of the station's settings file
  // read when the dialog was made (the file serves a station without its database).
  void setLaboratory(const laboratory::Reader& read);

  // The operator remembered on this station (empty when none).
  static QString RememberedOperator();
  // The station's limits: the insulation limit text (MΩ) and the largest bath deviation (°C).
  // Throw laboratory::SettingError for a setting that is no positive number.
  static QString InsulationLimit();
  static double BathDeviationLimit();

 private:
  void updateOk();
  void updateInsulationVerdict();
  void updateEquipmentMarks();
  void refuse(const QString& reason, QWidget* field);

  QString sep_ = QStringLiteral(".");
  QString insulationLimit_;
  double bathDeviationLimit_ = 0;
  // The laboratory's settings the record's uncertainty budget takes.
  uncertainty::Laboratory uncertaintySettings_;
  QString limitsRefused_;  // why the laboratory's limits could not be read; empty when they were
  QList<db::EquipmentItem> equipmentChoices_;
  WarningsOf warningsOf_;
  ConfirmBox confirmBox_;

  QLineEdit* serialEdit_ = nullptr;
  QLineEdit* makerEdit_ = nullptr;
  QLineEdit* modelEdit_ = nullptr;
  QComboBox* elementBox_ = nullptr;
  QLineEdit* clientEdit_ = nullptr;
  QLineEdit* clientAddressEdit_ = nullptr;
  QDateEdit* dateEdit_ = nullptr;
  QLineEdit* placeEdit_ = nullptr;
  QComboBox* kindBox_ = nullptr;
  QComboBox* wiringBox_ = nullptr;
  QComboBox* appearanceBox_ = nullptr;
  QLineEdit* appearanceRemarkEdit_ = nullptr;
  QLineEdit* insulationEdit_ = nullptr;
  QLabel* insulationVerdictLabel_ = nullptr;
  QLineEdit* operatorEdit_ = nullptr;
  QLineEdit* checkerEdit_ = nullptr;
  QListWidget* equipmentList_ = nullptr;
  QLineEdit* ambientEdit_ = nullptr;
  QLineEdit* humidityEdit_ = nullptr;
  QPlainTextEdit* noteEdit_ = nullptr;
  QLabel* refusalLabel_ = nullptr;
  QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace records
