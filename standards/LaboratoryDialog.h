// 标准器 → 实验室设置…: the laboratory's settings, its roster of signatories and its measurement
// standard sets (计量标准), as the database keeps them for every station, in three tabs.
//
// 设置: every laboratory key with its value in force, unit, bounds and default; 保存 keeps the
// changed values all at once, after each was checked against its bounds (a value outside them is
// refused with a message naming the key and the bound, and nothing is kept).
// 签字人员: the roster (name, roles, the verifier's certificate number, validity); 登记 enters a
// person (or replaces a name's entry), 停用 retires the selected one.
// 计量标准: the sets with their 考核证书, and which standard thermometer belongs to which.
//
// Every change is a new row of the database; a database error (a station's role on PostgreSQL,
// which may not change them) is shown with its message and nothing else happens.
#pragma once

#include <QDialog>
#include <QList>
#include <functional>

#include "db/Laboratory.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableWidget;

namespace standards {

class LaboratoryDialog : public QDialog {
  Q_OBJECT

 public:
  explicit LaboratoryDialog(db::Database& database, QWidget* parent = nullptr);

  // The message box; tests put a recorder in its place.
  using ErrorBox = std::function<void(const QString& message)>;
  void setErrorBox(ErrorBox box) { errorBox_ = std::move(box); }

  // Reads everything again from the database.
  void reload();

  // The buttons' actions. Each returns whether the change was kept.
  bool saveSettings();
  bool enterSignatory();
  bool retireSignatory();
  bool enterSet();
  bool retireSet();
  bool assignStandard();

 signals:
  void settingsChanged();

 private:
  bool attempt(const std::function<void()>& action);
  // A change of the database, then everything read again; false after its message.
  bool change(const std::function<void()>& action);
  QString by() const;

  db::Database& database_;
  ErrorBox errorBox_;
  QList<laboratory::Setting> shown_;  // the settings in the rows of settingsTable_
  QList<laboratory::Signatory> roster_;
  QList<db::StandardSet> sets_;

  QTableWidget* settingsTable_ = nullptr;
  QTableWidget* rosterTable_ = nullptr;
  QLineEdit* nameEdit_ = nullptr;
  QCheckBox* verifierBox_ = nullptr;
  QCheckBox* checkerBox_ = nullptr;
  QCheckBox* approverBox_ = nullptr;
  QLineEdit* certificateEdit_ = nullptr;
  QLineEdit* fromEdit_ = nullptr;
  QLineEdit* untilEdit_ = nullptr;
  QTableWidget* setsTable_ = nullptr;
  QLineEdit* setNameEdit_ = nullptr;
  QLineEdit* setCertificateEdit_ = nullptr;
  QLineEdit* setFromEdit_ = nullptr;
  QLineEdit* setUntilEdit_ = nullptr;
  QLineEdit* rangeEdit_ = nullptr;
  QLineEdit* uncertaintyEdit_ = nullptr;
  QComboBox* standardBox_ = nullptr;
  QComboBox* setBox_ = nullptr;
};

}  // namespace standards
