// The other equipment of a verification (baths, the ice point, bridges and meters) with the
// calibration certificate each holds: the list (retired items on request), each row in pale red
// when its certificate is past its due date and in pale amber when it is due within 30 days, and
// the changes: a new item, a change of an item (a new certificate, a corrected name), retiring an
// item. Items are never deleted; every record keeps a copy of what it used.
//
// Every change goes straight to the database and is followed by equipmentChanged(). A database
// error is shown with its message and nothing else happens. The main window opens it modally:
//   standards::EquipmentDialog dialog(database, this);
//   dialog.exec();
#pragma once

#include <QDialog>
#include <QList>
#include <functional>

#include "db/Equipment.h"
#include "standards/internal/EquipmentForm.h"

class QCheckBox;
class QPushButton;
class QTableWidget;

namespace standards {

class EquipmentDialog : public QDialog {
  Q_OBJECT

 public:
  explicit EquipmentDialog(db::Database& database, QWidget* parent = nullptr);
  ~EquipmentDialog() override;

  // The boxes that wait for the operator; tests put recorders or scripted answers in their place.
  using ErrorBox = std::function<void(const QString& message)>;
  using ConfirmBox = std::function<bool(const QString& question)>;  // true: go ahead
  using FormRunner = std::function<int(EquipmentForm& form)>;       // QDialog::DialogCode
  void setErrorBox(ErrorBox box) { errorBox_ = std::move(box); }
  void setConfirmBox(ConfirmBox box) { confirmBox_ = std::move(box); }
  void setFormRunner(FormRunner runner) { formRunner_ = std::move(runner); }

  // Reads the list again, keeping the selection where it can.
  void reload();
  qint64 selectedId() const;
  bool select(qint64 id);

  // The buttons' actions.
  void addItem();
  void editItem();
  void retireItem();

 signals:
  void equipmentChanged();

 private:
  const db::EquipmentItem* selected() const;
  void load(qint64 id);
  void updateActions();
  QStringList serialsBut(qint64 id) const;
  bool attempt(const std::function<void()>& action);

  db::Database& database_;
  QList<db::EquipmentItem> items_;
  ErrorBox errorBox_;
  ConfirmBox confirmBox_;
  FormRunner formRunner_;

  QCheckBox* showRetiredCheck_ = nullptr;
  QTableWidget* table_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QPushButton* editButton_ = nullptr;
  QPushButton* retireButton_ = nullptr;
  QPushButton* closeButton_ = nullptr;
};

}  // namespace standards
