/*
 * Lets the operator enter or change one piece of equipment and refuses incomplete data. submit()
 * takes the raw texts from input() and passes them with otherSerials_ to CheckEquipment(), a free
 * function that needs no open form. An item that passes gets back the id and retired flag kept in
 * item_, then goes to store_, and the form closes only if the store agrees. setItem() must
 * therefore come before an edit is submitted.
 */
#include "standards/internal/EquipmentForm.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "record/Words.h"

namespace standards {
namespace {

QLineEdit* MakeEdit(const QString& objectName, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(objectName);
  return edit;
}

}  // namespace

// Trims the texts first, then tests them one after another and stops at the first refusal, so one
// reason is reported at a time. An empty refusal means the item is accepted. Kind and model are
// not tested and may be empty.
EquipmentCheck CheckEquipment(const EquipmentInput& input, const QStringList& otherSerials) {
  EquipmentCheck check;
  db::EquipmentItem& item = check.item;
  item.kind = input.kind.trimmed();
  item.name = input.name.trimmed();
  item.model = input.model.trimmed();
  item.serial = input.serial.trimmed();
  item.certificateNumber = input.certificateNumber.trimmed();
  if (item.name.isEmpty()) {
    // Calling tr through EquipmentForm puts these texts in the form's translation context although
    // this is a free function.
    check.refusal = EquipmentForm::tr("名称不能为空");
    return check;
  }
  if (item.serial.isEmpty()) {
    check.refusal = EquipmentForm::tr("编号不能为空");
    return check;
  }
  for (const QString& other : otherSerials) {
    // Spaces at the ends and letter case do not make a serial different: " ab-12 " clashes with
    // "AB-12". The list must not contain the item's own serial, or an unchanged item would be
    // refused.
    if (other.trimmed().compare(item.serial, Qt::CaseInsensitive) == 0) {
      check.refusal = EquipmentForm::tr("编号“%1”已被另一台设备“%2”使用（包括已停用的设备）").arg(item.serial, other);
      return check;
    }
  }
  if (item.certificateNumber.isEmpty()) {
    check.refusal = EquipmentForm::tr("证书编号不能为空");
    return check;
  }
  // Requires the full digits, so 2026-3-31 does not match. The expression is static and is built
  // once, on first use.
  static const QRegularExpression iso(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
  const QRegularExpressionMatch match = iso.match(input.due.trimmed());
  if (match.hasMatch())
    item.due = QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
  // Catches both a text that did not match and a well-formed one that is no real day: 2026-02-30
  // matches the pattern but gives an invalid QDate.
  if (!item.due.isValid()) {
    item.due = QDate();
    // An empty field and an unusable date get different messages; the second quotes the text as
    // typed.
    check.refusal = input.due.trimmed().isEmpty()
                        ? EquipmentForm::tr("有效期至不能为空")
                        : EquipmentForm::tr("有效期至不是有效的日期（应为 yyyy-MM-dd，例如 2026-03-31）：“%1”").arg(input.due);
  }
  return check;
}

EquipmentForm::EquipmentForm(Mode mode, QWidget* parent) : QDialog(parent), mode_(mode) {
  setObjectName(QStringLiteral("EquipmentForm"));
  setWindowTitle(mode_ == Mode::New ? tr("新增配套设备") : tr("修改配套设备"));

  kindBox_ = new QComboBox(this);
  kindBox_->setObjectName(QStringLiteral("kindBox"));
  // Editable so that setItem() can also show a kind that is not among the listed words.
  kindBox_->setEditable(true);
  // Each entry shows the word's name and carries its kept form as data. setItem() searches by that
  // data, and input() returns it for a listed choice.
  for (const record::Word* word : record::WordsOf(record::Choice::EquipmentKind))
    kindBox_->addItem(QString::fromUtf8(word->name), QString::fromLatin1(word->kept));
  nameEdit_ = MakeEdit(QStringLiteral("nameEdit"), this);
  modelEdit_ = MakeEdit(QStringLiteral("modelEdit"), this);
  serialEdit_ = MakeEdit(QStringLiteral("serialEdit"), this);
  numberEdit_ = MakeEdit(QStringLiteral("numberEdit"), this);
  dueEdit_ = MakeEdit(QStringLiteral("dueEdit"), this);
  dueEdit_->setPlaceholderText(tr("yyyy-MM-dd（必填）"));

  auto* form = new QFormLayout;
  form->addRow(tr("类别："), kindBox_);
  form->addRow(tr("名称："), nameEdit_);
  form->addRow(tr("型号："), modelEdit_);
  form->addRow(tr("编号："), serialEdit_);
  form->addRow(tr("证书编号："), numberEdit_);
  form->addRow(tr("有效期至："), dueEdit_);

  refusalLabel_ = new QLabel(this);
  refusalLabel_->setObjectName(QStringLiteral("refusalLabel"));
  // The refusal can quote what was typed, so it must be shown literally and not be interpreted as
  // markup.
  refusalLabel_->setTextFormat(Qt::PlainText);
  refusalLabel_->setWordWrap(true);
  refusalLabel_->setStyleSheet(QStringLiteral("color: #c00000;"));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setText(tr("确定"));
  buttons->button(QDialogButtonBox::Cancel)->setText(tr("取消"));
  connect(buttons, &QDialogButtonBox::accepted, this, &EquipmentForm::submit);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(refusalLabel_);
  layout->addWidget(buttons);
  setMinimumWidth(380);
}

// Keeps the whole item besides filling the fields, since id and retired have no field and submit()
// takes them from here.
void EquipmentForm::setItem(const db::EquipmentItem& item) {
  item_ = item;
  // findData() gives -1 for a kind outside the list; its text is then placed in the edit line
  // unchanged.
  const int known = kindBox_->findData(item.kind);
  if (known >= 0)
    kindBox_->setCurrentIndex(known);
  else
    kindBox_->setEditText(item.kind);
  nameEdit_->setText(item.name);
  modelEdit_->setText(item.model);
  serialEdit_->setText(item.serial);
  numberEdit_->setText(item.certificateNumber);
  dueEdit_->setText(item.due.isValid() ? item.due.toString(Qt::ISODate) : QString());
}

// Returns the texts untrimmed; CheckEquipment() does the trimming.
EquipmentInput EquipmentForm::input() const {
  EquipmentInput input;
  // A kind chosen from the list is kept as its word; one typed is kept as typed.
  const int index = kindBox_->currentIndex();
  input.kind = index >= 0 && kindBox_->currentText() == kindBox_->itemText(index)
                   ? kindBox_->itemData(index).toString()
                   : kindBox_->currentText();
  input.name = nameEdit_->text();
  input.model = modelEdit_->text();
  input.serial = serialEdit_->text();
  input.certificateNumber = numberEdit_->text();
  input.due = dueEdit_->text();
  return input;
}

QString EquipmentForm::refusalText() const { return refusalLabel_->text(); }

void EquipmentForm::submit() {
  EquipmentCheck check = CheckEquipment(input(), otherSerials_);
  // Also clears the reason of an earlier attempt, since an accepted item has an empty refusal.
  refusalLabel_->setText(check.refusal);
  if (!check.refusal.isEmpty()) return;
  // The checked item is built from text alone, so without these two lines an edit would lose its
  // id and its retired state. For a new item, item_ still holds its defaults.
  check.item.id = item_.id;
  check.item.retired = item_.retired;
  // False from the store leaves the form open and item_ unchanged, so the operator can try again.
  if (store_ && !store_(check.item)) return;
  item_ = check.item;
  accept();
}

}  // namespace standards
