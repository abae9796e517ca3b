/*
 * Keeps a table of equipment in step with the database and runs the add, edit and retire actions
 * on it. load() fills items_ and the table together, so table row n stands for items_[n], and
 * selected() turns the current row into an item that way. Database calls run inside attempt(),
 * which turns a failure into a message and a false result. After a successful change the list is
 * loaded again with the item's id before equipmentChanged() goes out, so listeners find the dialog
 * already up to date.
 */
#include "standards/EquipmentDialog.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>

#include "platform/Platform.h"
#include "platform/TryShowingFailure.h"
#include "record/Words.h"
#include "standards/internal/DueState.h"

namespace standards {
namespace {

// The order must match the header labels and the texts array in load(). kColumns comes last and so
// equals the number of columns, 7.
enum Column { kKind, kName, kModel, kSerial, kNumber, kDue, kStatus, kColumns };
constexpr int kIdRole = Qt::UserRole;

}  // namespace

EquipmentDialog::EquipmentDialog(db::Database& database, QWidget* parent)
    : QDialog(parent), database_(database) {
  setObjectName(QStringLiteral("EquipmentDialog"));
  setWindowTitle(tr("配套设备"));
  errorBox_ = [this](const QString& message) { platform::ShowDialogErrorBox(this, windowTitle(), message); };
  confirmBox_ = [this](const QString& question) { return platform::AskDialogQuestion(this, windowTitle(), question); };
  // exec() blocks until the form closes, so addItem() and editItem() can let the form's store
  // callback refer to their local variables.
  formRunner_ = [](EquipmentForm& form) { return form.exec(); };

  showRetiredCheck_ = new QCheckBox(tr("显示已停用"), this);
  showRetiredCheck_->setObjectName(QStringLiteral("showRetiredCheck"));
  table_ = new QTableWidget(0, kColumns, this);
  table_->setObjectName(QStringLiteral("equipmentTable"));
  table_->setHorizontalHeaderLabels(
      {tr("类别"), tr("名称"), tr("型号"), tr("编号"), tr("证书编号"), tr("有效期至"), tr("状态")});
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setWordWrap(false);
  table_->verticalHeader()->setVisible(false);
  table_->horizontalHeader()->setStretchLastSection(true);

  const auto makeButton = [this](const QString& objectName, const QString& text) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(objectName);
    // Push buttons in a QDialog are auto-default, so without this Enter could trigger one of them,
    // such as retiring.
    button->setAutoDefault(false);
    return button;
  };
  addButton_ = makeButton(QStringLiteral("addButton"), tr("新增设备…"));
  editButton_ = makeButton(QStringLiteral("editButton"), tr("修改（新证书）…"));
  retireButton_ = makeButton(QStringLiteral("retireButton"), tr("停用设备…"));
  closeButton_ = makeButton(QStringLiteral("closeButton"), tr("关闭"));

  auto* top = new QHBoxLayout;
  top->addStretch(1);
  top->addWidget(showRetiredCheck_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(addButton_);
  buttons->addWidget(editButton_);
  buttons->addWidget(retireButton_);
  buttons->addStretch(1);
  buttons->addWidget(closeButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(table_, 1);
  layout->addLayout(buttons);
  resize(820, 360);

  connect(showRetiredCheck_, &QCheckBox::toggled, this, [this] { reload(); });
  connect(table_, &QTableWidget::currentCellChanged, this, [this] { updateActions(); });
  // Double-clicking follows the edit button's state, so a retired row does not open the form.
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this] {
    if (editButton_->isEnabled()) editItem();
  });
  connect(addButton_, &QPushButton::clicked, this, [this] { addItem(); });
  connect(editButton_, &QPushButton::clicked, this, [this] { editItem(); });
  connect(retireButton_, &QPushButton::clicked, this, [this] { retireItem(); });
  connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);

  // Must come last: loading uses the table, the check box, the buttons and errorBox_. The id 0
  // stands for no item, which selects the first row.
  load(0);
}

EquipmentDialog::~EquipmentDialog() = default;

// errorBox_ is read at each call, so a box set later with setErrorBox() takes effect at once.
bool EquipmentDialog::attempt(const std::function<void()>& action) {
  return platform::TryShowingFailure(action, errorBox_);
}

// The selected id is taken before the rows are rebuilt. If that item is no longer listed, for
// example a retired one after the check box is cleared, load() falls back to the first row.
void EquipmentDialog::reload() { load(selectedId()); }

void EquipmentDialog::load(qint64 id) {
  QList<db::EquipmentItem> list;
  // The list is read into a local first, so a failed read leaves items_ and the table as they were
  // and still matching each other.
  if (!attempt([&] { list = db::ReadEquipment(database_, showRetiredCheck_->isChecked()); })) {
    updateActions();
    return;
  }
  items_ = list;
  const QDate today = QDate::currentDate();
  {
    // Holds back currentCellChanged while the rows are rebuilt; updateActions() runs once at the
    // end instead.
    const QSignalBlocker block(table_);
    table_->clearContents();
    table_->setRowCount(static_cast<int>(items_.size()));
    for (int row = 0; row < items_.size(); ++row) {
      const db::EquipmentItem& item = items_[row];
      // A retired item counts as Fine whatever its date: one that expired last year shows the
      // retired status and no colour.
      const DueState state = item.retired ? DueState::Fine : DueStateOf(item.due, today);
      const QString status = item.retired               ? tr("已停用")
                             : state == DueState::Expired ? tr("证书已过期")
                             : state == DueState::Soon    ? tr("证书 30 天内到期")
                                                          : tr("在用");
      const QString texts[kColumns] = {record::WordName(item.kind),
                                       item.name,
                                       item.model,
                                       item.serial,
                                       item.certificateNumber,
                                       item.due.isValid() ? item.due.toString(Qt::ISODate) : QString(),
                                       status};
      for (int column = 0; column < kColumns; ++column) {
        auto* cell = new QTableWidgetItem(texts[column]);
        cell->setData(kIdRole, item.id);
        if (state != DueState::Fine) cell->setBackground(DueBackground(state));
        table_->setItem(row, column, cell);
      }
    }
    table_->resizeColumnsToContents();
    // Clears the current cell, so the choice below starts from no selection, and an empty list
    // ends with none.
    table_->setCurrentCell(-1, -1);
  }
  // With id 0, or an id not in the list, the first row is chosen; with a listed id, select() has
  // already moved to its row.
  if (!(id != 0 && select(id)) && !items_.isEmpty()) table_->setCurrentCell(0, 0);
  // Called directly because an empty list changes no cell after the blocker ends, so no signal
  // would disable the buttons.
  updateActions();
}

// Returns false and leaves the selection alone when the id is not in the list now shown.
bool EquipmentDialog::select(qint64 id) {
  for (int row = 0; row < items_.size(); ++row) {
    if (items_[row].id == id) {
      table_->setCurrentCell(row, 0);
      return true;
    }
  }
  return false;
}

// The pointer leads into items_ and holds only until the next load(). currentRow() is -1 when
// nothing is current, which gives null.
const db::EquipmentItem* EquipmentDialog::selected() const {
  const int row = table_->currentRow();
  return row >= 0 && row < items_.size() ? &items_[row] : nullptr;
}

qint64 EquipmentDialog::selectedId() const {
  const db::EquipmentItem* item = selected();
  return item ? item->id : 0;
}

void EquipmentDialog::updateActions() {
  const db::EquipmentItem* item = selected();
  editButton_->setEnabled(item && !item->retired);
  retireButton_->setEnabled(item && !item->retired);
}

// Every serial in the database but the item's own, retired items included.
QStringList EquipmentDialog::serialsBut(qint64 id) const {
  QStringList serials;
  // A database error here is thrown to the caller, so calls to this method belong inside
  // attempt().
  for (const db::EquipmentItem& item : db::ReadEquipment(database_, true))
    if (item.id != id) serials << item.serial;
  return serials;
}

void EquipmentDialog::addItem() {
  QStringList serials;
  // No item is excluded with id 0, so a new serial is compared with all of them.
  if (!attempt([&] { serials = serialsBut(0); })) return;
  EquipmentForm form(EquipmentForm::Mode::New, this);
  form.setOtherSerials(serials);
  qint64 id = 0;
  // The form calls this from its submit(). If the insert fails, the message appears and false
  // keeps the form open with the typed data.
  form.setStore([&](const db::EquipmentItem& item) { return attempt([&] { id = db::AddEquipment(database_, item); }); });
  // The id stays 0 unless the insert ran, so a form runner that reports acceptance without storing
  // changes nothing here.
  if (formRunner_(form) != QDialog::Accepted || id == 0) return;
  load(id);
  emit equipmentChanged();
}

void EquipmentDialog::editItem() {
  const db::EquipmentItem* item = selected();
  // The method is public and can be called while the button is disabled, so it repeats the
  // button's condition.
  if (!item || item->retired) return;
  const qint64 id = item->id;
  QStringList serials;
  // The item's own serial is left out, or saving it unchanged would be refused as a duplicate.
  if (!attempt([&] { serials = serialsBut(id); })) return;
  EquipmentForm form(EquipmentForm::Mode::Edit, this);
  form.setItem(*item);
  form.setOtherSerials(serials);
  bool stored = false;
  form.setStore([&](const db::EquipmentItem& changed) {
    // The assignment is intended: the outcome goes to the form and is also kept for the test after
    // it closes.
    return stored = attempt([&] { db::UpdateEquipment(database_, changed); });
  });
  if (formRunner_(form) != QDialog::Accepted || !stored) return;
  load(id);
  emit equipmentChanged();
}

void EquipmentDialog::retireItem() {
  const db::EquipmentItem* item = selected();
  if (!item || item->retired) return;
  const qint64 id = item->id;
  if (!confirmBox_(tr("停用设备“%1”（编号 %2）？\n停用后保存记录时不再提供它；已保存的检定记录不受影响。")
                       .arg(item->name, item->serial)))
    return;
  if (!attempt([&] { db::RetireEquipment(database_, id); })) return;
  // The retired item stays selected if retired ones are shown; otherwise it has left the list and
  // the first row is selected.
  load(id);
  emit equipmentChanged();
}

}  // namespace standards
