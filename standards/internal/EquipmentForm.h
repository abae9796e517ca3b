// The form for one item of the other equipment: its kind (a bath, the ice point, a bridge, a meter
// or a word of the laboratory's own), name, model, serial number, and the calibration certificate
// it holds (number and due date, both required: a certificate the laboratory records is one it can
// trace). OK checks what was typed; a refusal is shown in the form and nothing is stored. An
// accepted item goes to the store the caller gives; when the store cannot keep it (it has already
// told the operator why) the form stays open.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "db/Equipment.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace standards {

// The texts of the form, as typed; kind is the kept word (record/Words.h) or the laboratory's own.
struct EquipmentInput {
  QString kind, name, model, serial, certificateNumber, due;
};

// The item when every rule holds (name, serial, certificate number not blank; the serial not taken
// by another item, retired ones included, spaces around and letter case aside; the due date a real
// yyyy-MM-dd day), else why not. Texts are kept as typed, spaces around them dropped.
struct EquipmentCheck {
  db::EquipmentItem item;
  QString refusal;  // empty: accepted
};
EquipmentCheck CheckEquipment(const EquipmentInput& input, const QStringList& otherSerials);

class EquipmentForm : public QDialog {
  Q_OBJECT

 public:
  enum class Mode { New, Edit };
  using Store = std::function<bool(const db::EquipmentItem& item)>;

  EquipmentForm(Mode mode, QWidget* parent = nullptr);

  Mode mode() const { return mode_; }
  // The serials of the other items (retired ones included).
  void setOtherSerials(const QStringList& serials) { otherSerials_ = serials; }
  // The item to change: every value written into the form.
  void setItem(const db::EquipmentItem& item);
  void setStore(Store store) { store_ = std::move(store); }

  EquipmentInput input() const;
  QString refusalText() const;

  // OK: check, store, close.
  void submit();

 private:
  Mode mode_;
  QStringList otherSerials_;
  Store store_;
  db::EquipmentItem item_;

  QComboBox* kindBox_ = nullptr;
  QLineEdit* nameEdit_ = nullptr;
  QLineEdit* modelEdit_ = nullptr;
  QLineEdit* serialEdit_ = nullptr;
  QLineEdit* numberEdit_ = nullptr;
  QLineEdit* dueEdit_ = nullptr;
  QLabel* refusalLabel_ = nullptr;
};

}  // namespace standards
