/*
 * Edits the laboratory's settings, its roster of signatories and its sets of standards on three
 * tabs of one dialog. reload() reads everything from the database and rebuilds the tables and both
 * combo boxes; the buttons' methods then translate a row back through shown_, roster_ or sets_.
 * Roster and set changes go through change(), which writes and then reloads, while saveSettings()
 * first works out which values differ and also emits settingsChanged(). Errors from the database
 * or the settings rules reach the operator through errorBox_, and the method then returns false.
 */
#include "standards/LaboratoryDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <iterator>

#include "db/Standards.h"
#include "platform/Platform.h"

namespace standards {
namespace {

using laboratory::Setting;

// The name a setting has in the dialog.
QString Label(Setting setting) {
  // There is no default case, so a compiler that checks switches over enums can point out a new
  // setting that lacks a label.
  switch (setting) {
    case Setting::LaboratoryName:
      return LaboratoryDialog::tr("实验室名称");
    case Setting::Address:
      return LaboratoryDialog::tr("地址");
    case Setting::PostCode:
      return LaboratoryDialog::tr("邮政编码");
    case Setting::Telephone:
      return LaboratoryDialog::tr("电话");
    case Setting::Email:
      return LaboratoryDialog::tr("电子邮件");
    case Setting::Authorisation:
      return LaboratoryDialog::tr("授权证书号");
    case Setting::InsulationLimit:
      return LaboratoryDialog::tr("绝缘电阻限值");
    case Setting::BathDeviationLimit:
      return LaboratoryDialog::tr("恒温槽偏差限值");
    case Setting::NumberPrefix:
      return LaboratoryDialog::tr("证书编号前缀");
    case Setting::NumberPattern:
      return LaboratoryDialog::tr("证书编号格式");
    case Setting::PeriodMonths:
      return LaboratoryDialog::tr("检定周期");
    case Setting::AmbientLow:
      return LaboratoryDialog::tr("环境温度下限");
    case Setting::AmbientHigh:
      return LaboratoryDialog::tr("环境温度上限");
    case Setting::HumidityLimit:
      return LaboratoryDialog::tr("相对湿度上限");
    case Setting::OutlierFactor:
      return LaboratoryDialog::tr("自动检定离群放宽倍数");
    case Setting::StandardStability:
      return LaboratoryDialog::tr("标准器年稳定性");
    case Setting::MinimumRows:
      return LaboratoryDialog::tr("重复性最少行数");
    case Setting::PooledDeviation0:
      return LaboratoryDialog::tr("合并样本标准差（0 ℃）");
    case Setting::PooledDeviation100:
      return LaboratoryDialog::tr("合并样本标准差（100 ℃）");
    case Setting::PooledDeviationT:
      return LaboratoryDialog::tr("合并样本标准差（第三点）");
    case Setting::SelfHeating:
      return LaboratoryDialog::tr("自热");
    case Setting::LeadMismatch:
      return LaboratoryDialog::tr("三线制引线电阻不平衡");
    case Setting::CertificateUncertainty:
      return LaboratoryDialog::tr("检定证书给出不确定度（1 是，0 否）");
    // These three get no label of their own and fall to the return below, which uses the key's own
    // name.
    case Setting::Verifier:
    case Setting::Checker:
    case Setting::Approver:
      break;
  }
  return QString::fromUtf8(laboratory::KeyOf(setting).name);
}

// Table items are editable by default, so the flag has to be removed. Of the cells made here only
// the settings' value column asks to keep it.
QTableWidgetItem* Cell(const QString& text, bool editable = false) {
  auto* item = new QTableWidgetItem(text);
  if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  return item;
}

// Starts with no rows, as reload() inserts them. Whole rows are selected one at a time because the
// retire actions work on the single current row.
QTableWidget* Table(const QString& name, const QStringList& header, QWidget* parent) {
  auto* table = new QTableWidget(0, static_cast<int>(header.size()), parent);
  table->setObjectName(name);
  table->setHorizontalHeaderLabels(header);
  table->verticalHeader()->hide();
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->horizontalHeader()->setStretchLastSection(true);
  return table;
}

QLineEdit* Edit(const QString& name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  return edit;
}

// The counterpart of TypedDay(): no date is shown as empty text, and empty text is read back as no
// date.
QString DayText(const QDate& day) { return day.isValid() ? day.toString(Qt::ISODate) : QString(); }

}  // namespace

// Builds the three pages and fills them at the end. errorBox_ is set first because the closing
// reload() may already have an error to show.
LaboratoryDialog::LaboratoryDialog(db::Database& database, QWidget* parent) : QDialog(parent), database_(database) {
  setObjectName(QStringLiteral("LaboratoryDialog"));
  setWindowTitle(tr("实验室设置"));
  errorBox_ = [this](const QString& message) { platform::ShowDialogErrorBox(this, windowTitle(), message); };
  auto* tabs = new QTabWidget(this);

  // 设置
  auto* settingsPage = new QWidget(tabs);
  // The order of these headings must match the column numbers in reload(). Column 1, the value, is
  // also the one saveSettings() reads.
  settingsTable_ = Table(QStringLiteral("LabSettingsTable"), {tr("设置项"), tr("值"), tr("单位"), tr("范围"), tr("默认值")},
                         settingsPage);
  auto* save = new QPushButton(tr("保存"), settingsPage);
  save->setObjectName(QStringLiteral("LabSettingsSave"));
  // Typing in the table changes nothing in the database; the values are compared and written when
  // this button is pressed.
  connect(save, &QPushButton::clicked, this, &LaboratoryDialog::saveSettings);
  auto* settingsLayout = new QVBoxLayout(settingsPage);
  settingsLayout->addWidget(settingsTable_);
  settingsLayout->addWidget(save, 0, Qt::AlignRight);
  tabs->addTab(settingsPage, tr("设置"));

  // 签字人员
  auto* rosterPage = new QWidget(tabs);
  // The headings follow the six columns that reload() fills, with the roles a person may sign for
  // joined in the second.
  rosterTable_ = Table(QStringLiteral("LabRosterTable"),
                       {tr("姓名"), tr("可签"), tr("检定员证号"), tr("有效起"), tr("有效至"), tr("状态")}, rosterPage);
  nameEdit_ = Edit(QStringLiteral("LabRosterName"), rosterPage);
  // The captions come from RoleWord(), as do the role names in the table, so both use the same
  // words.
  verifierBox_ = new QCheckBox(laboratory::RoleWord(laboratory::Role::Verifier), rosterPage);
  checkerBox_ = new QCheckBox(laboratory::RoleWord(laboratory::Role::Checker), rosterPage);
  approverBox_ = new QCheckBox(laboratory::RoleWord(laboratory::Role::Approver), rosterPage);
  verifierBox_->setObjectName(QStringLiteral("LabRosterVerifier"));
  checkerBox_->setObjectName(QStringLiteral("LabRosterChecker"));
  approverBox_->setObjectName(QStringLiteral("LabRosterApprover"));
  certificateEdit_ = Edit(QStringLiteral("LabRosterCertificate"), rosterPage);
  fromEdit_ = Edit(QStringLiteral("LabRosterFrom"), rosterPage);
  untilEdit_ = Edit(QStringLiteral("LabRosterUntil"), rosterPage);
  // This is the form TypedDay() accepts; the field may also stay empty.
  fromEdit_->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
  untilEdit_->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
  auto* roles = new QHBoxLayout;
  roles->addWidget(verifierBox_);
  roles->addWidget(checkerBox_);
  roles->addWidget(approverBox_);
  auto* rosterForm = new QFormLayout;
  rosterForm->addRow(tr("姓名"), nameEdit_);
  rosterForm->addRow(tr("可签"), roles);
  rosterForm->addRow(tr("检定员证号"), certificateEdit_);
  rosterForm->addRow(tr("有效起"), fromEdit_);
  rosterForm->addRow(tr("有效至"), untilEdit_);
  auto* enter = new QPushButton(tr("登记"), rosterPage);
  enter->setObjectName(QStringLiteral("LabRosterEnter"));
  auto* retire = new QPushButton(tr("停用"), rosterPage);
  retire->setObjectName(QStringLiteral("LabRosterRetire"));
  connect(enter, &QPushButton::clicked, this, &LaboratoryDialog::enterSignatory);
  connect(retire, &QPushButton::clicked, this, &LaboratoryDialog::retireSignatory);
  auto* rosterButtons = new QHBoxLayout;
  rosterButtons->addStretch();
  rosterButtons->addWidget(enter);
  rosterButtons->addWidget(retire);
  auto* rosterLayout = new QVBoxLayout(rosterPage);
  rosterLayout->addWidget(rosterTable_);
  rosterLayout->addLayout(rosterForm);
  rosterLayout->addLayout(rosterButtons);
  tabs->addTab(rosterPage, tr("签字人员"));

  // 计量标准
  auto* setsPage = new QWidget(tabs);
  // The seventh column lists the standards assigned to the set. It has no entry field below,
  // because membership is changed with the two combo boxes and the assign button.
  setsTable_ = Table(QStringLiteral("LabSetsTable"),
                     {tr("名称"), tr("考核证书号"), tr("有效起"), tr("有效至"), tr("测量范围"), tr("不确定度或准确度等级"),
                      tr("标准器")},
                     setsPage);
  setNameEdit_ = Edit(QStringLiteral("LabSetName"), setsPage);
  setCertificateEdit_ = Edit(QStringLiteral("LabSetCertificate"), setsPage);
  setFromEdit_ = Edit(QStringLiteral("LabSetFrom"), setsPage);
  setUntilEdit_ = Edit(QStringLiteral("LabSetUntil"), setsPage);
  setFromEdit_->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
  setUntilEdit_->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
  rangeEdit_ = Edit(QStringLiteral("LabSetRange"), setsPage);
  uncertaintyEdit_ = Edit(QStringLiteral("LabSetUncertainty"), setsPage);
  auto* setsForm = new QFormLayout;
  setsForm->addRow(tr("名称"), setNameEdit_);
  setsForm->addRow(tr("考核证书号"), setCertificateEdit_);
  setsForm->addRow(tr("有效起"), setFromEdit_);
  setsForm->addRow(tr("有效至"), setUntilEdit_);
  setsForm->addRow(tr("测量范围"), rangeEdit_);
  setsForm->addRow(tr("不确定度或准确度等级"), uncertaintyEdit_);
  auto* enterSet = new QPushButton(tr("登记"), setsPage);
  enterSet->setObjectName(QStringLiteral("LabSetEnter"));
  auto* retireSet = new QPushButton(tr("停用"), setsPage);
  retireSet->setObjectName(QStringLiteral("LabSetRetire"));
  connect(enterSet, &QPushButton::clicked, this, &LaboratoryDialog::enterSet);
  connect(retireSet, &QPushButton::clicked, this, &LaboratoryDialog::retireSet);
  // Holds the serials of the standards. Together with setBox_ it forms the pair that
  // assignStandard() writes.
  standardBox_ = new QComboBox(setsPage);
  standardBox_->setObjectName(QStringLiteral("LabSetStandard"));
  setBox_ = new QComboBox(setsPage);
  setBox_->setObjectName(QStringLiteral("LabSetOfStandard"));
  auto* assign = new QPushButton(tr("归入"), setsPage);
  assign->setObjectName(QStringLiteral("LabSetAssign"));
  connect(assign, &QPushButton::clicked, this, &LaboratoryDialog::assignStandard);
  auto* setsButtons = new QHBoxLayout;
  setsButtons->addWidget(standardBox_);
  setsButtons->addWidget(setBox_);
  setsButtons->addWidget(assign);
  setsButtons->addStretch();
  setsButtons->addWidget(enterSet);
  setsButtons->addWidget(retireSet);
  auto* setsLayout = new QVBoxLayout(setsPage);
  setsLayout->addWidget(setsTable_);
  setsLayout->addLayout(setsForm);
  setsLayout->addLayout(setsButtons);
  tabs->addTab(setsPage, tr("计量标准"));

  auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
  close->button(QDialogButtonBox::Close)->setText(tr("关闭"));
  // A Close button has the reject role, so a click arrives as rejected() and there is no
  // accepted() to connect.
  connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs);
  layout->addWidget(close);
  resize(760, 520);
  // Needs all tables and combo boxes to exist, so it stays after the pages are built.
  reload();
}

// Runs the action and reports success. The two expected kinds of error become a message and false;
// any other exception passes through to the caller.
bool LaboratoryDialog::attempt(const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (const db::DatabaseError& e) {
    errorBox_(QString::fromUtf8(e.what()));
  } catch (const laboratory::SettingError& e) {
    errorBox_(QString::fromUtf8(e.what()));
  }
  return false;
}

// Reloads only after a successful write, so a refused entry leaves the tables and the typed fields
// as they are. The result speaks for the action alone, as reload() shows its own error if reading
// fails.
bool LaboratoryDialog::change(const std::function<void()>& action) {
  if (!attempt(action)) return false;
  reload();
  return true;
}

// The name of this machine, handed to each database write in this dialog as its last argument.
QString LaboratoryDialog::by() const { return QSysInfo::machineHostName(); }

void LaboratoryDialog::reload() {
  laboratory::Values values;
  QList<db::StandardThermometer> standards;
  // All four reads share one attempt, so a failure gives a single message and returns before any
  // table or combo box is touched.
  if (!attempt([&] {
        values = db::ReadLaboratorySettings(database_);
        roster_ = db::ReadRoster(database_, true);
        sets_ = db::ReadStandardSets(database_, true);
        standards = db::ReadStandards(database_);
      }))
    return;
  const laboratory::Reader read(values);
  shown_.clear();
  settingsTable_->setRowCount(0);
  // The index is cast straight to a Setting, so the enum's values must start at 0 and run in the
  // same order as kKeys.
  for (std::size_t i = 0; i < std::size(laboratory::kKeys); ++i) {
    const auto setting = static_cast<Setting>(i);
    const laboratory::Key& key = laboratory::KeyOf(setting);
    // Keys marked station are not shown, so a row number is not a setting's index. If only index 3
    // were skipped, setting 4 would sit in row 3.
    if (key.station) continue;
    const int row = settingsTable_->rowCount();
    settingsTable_->insertRow(row);
    // Appended once for each inserted row, which is what lets saveSettings() find the setting of a
    // row with shown_.at(row).
    shown_ << setting;
    QString value;
    try {
      // A setting without a given value shows an empty cell; its fallback stands in the last
      // column.
      value = read.given(setting).value_or(QString());
    } catch (const laboratory::SettingError&) {
      // A stored text that the reader refuses is shown as it stands, so one bad value neither
      // hides itself nor stops the rest of the table from filling.
      value = values.value(QString::fromUtf8(key.name)).value_or(QString());
    }
    settingsTable_->setItem(row, 0, Cell(Label(setting)));
    settingsTable_->setItem(row, 1, Cell(value, true));
    settingsTable_->setItem(row, 2, Cell(QString::fromUtf8(key.unit)));
    settingsTable_->setItem(row, 3, Cell(laboratory::BoundsText(setting)));
    settingsTable_->setItem(row, 4, Cell(QString::fromUtf8(key.fallback)));
  }
  settingsTable_->resizeColumnsToContents();

  // Removing all rows also drops the current row, so after a reload a person must be selected
  // again before retiring.
  rosterTable_->setRowCount(0);
  for (const laboratory::Signatory& e : roster_) {
    const int row = rosterTable_->rowCount();
    rosterTable_->insertRow(row);
    QStringList roles;
    // Roles are listed in this fixed order whatever order they were given in. A person who may
    // verify and approve gets those two words joined by "、".
    for (const laboratory::Role role : {laboratory::Role::Verifier, laboratory::Role::Checker, laboratory::Role::Approver})
      if (e.may(role)) roles << laboratory::RoleWord(role);
    rosterTable_->setItem(row, 0, Cell(e.name));
    rosterTable_->setItem(row, 1, Cell(roles.join(QStringLiteral("、"))));
    rosterTable_->setItem(row, 2, Cell(e.verifierCertificate));
    rosterTable_->setItem(row, 3, Cell(DayText(e.validFrom)));
    rosterTable_->setItem(row, 4, Cell(DayText(e.validUntil)));
    rosterTable_->setItem(row, 5, Cell(e.retired ? tr("已停用") : tr("在用")));
  }

  setsTable_->setRowCount(0);
  setBox_->clear();
  // The first entry stands for belonging to no set. It carries a null string as data, so
  // assignStandard() can treat it like the others.
  setBox_->addItem(tr("（不属任何计量标准）"), QString());
  for (const db::StandardSet& set : sets_) {
    const int row = setsTable_->rowCount();
    setsTable_->insertRow(row);
    // The retired mark is added to the displayed text only. Code that needs the name must take it
    // from sets_ and not from this cell.
    setsTable_->setItem(row, 0, Cell(set.retired ? tr("%1（已停用）").arg(set.name) : set.name));
    setsTable_->setItem(row, 1, Cell(set.certificateNumber));
    setsTable_->setItem(row, 2, Cell(DayText(set.validFrom)));
    setsTable_->setItem(row, 3, Cell(DayText(set.validUntil)));
    setsTable_->setItem(row, 4, Cell(set.measuringRange));
    setsTable_->setItem(row, 5, Cell(set.uncertainty));
    setsTable_->setItem(row, 6, Cell(set.standards.join(QStringLiteral(", "))));
    // Retired sets stay visible in the table but are not offered for assigning. The name is stored
    // as data too, because the first entry's caption is not a set name.
    if (!set.retired) setBox_->addItem(set.name, set.name);
  }
  standardBox_->clear();
  for (const db::StandardThermometer& standard : standards) standardBox_->addItem(standard.serial);
}

// Writes only the settings whose text differs from the stored one. Returns true when there was
// nothing to write as well as after a successful write.
bool LaboratoryDialog::saveSettings() {
  const laboratory::Values values = [&] {
    laboratory::Values read;
    attempt([&] { read = db::ReadLaboratorySettings(database_); });
    return read;
  }();
  const laboratory::Reader read(values);
  QList<std::pair<Setting, QString>> changed;
  for (int row = 0; row < settingsTable_->rowCount(); ++row) {
    // Relies on the rows being those of the last reload(), which filled shown_ and the cells of
    // column 1 together.
    const Setting setting = shown_.at(row);
    const QString typed = settingsTable_->item(row, 1)->text().trimmed();
    std::optional<QString> before;
    try {
      before = read.given(setting);
    } catch (const laboratory::SettingError&) {
      before = QString();
    }
    // An unset value and an empty cell count as equal. With "12" stored, typing " 12 " changes
    // nothing after trimming, while "12.5" adds one pair to the list.
    if (typed != before.value_or(QString())) changed.append({setting, typed});
  }
  if (changed.isEmpty()) return true;
  // All changes go in one call. If it is refused, no reload follows, so the typed values stay in
  // the table for correction.
  if (!attempt([&] { db::SetLaboratorySettings(database_, changed, by()); })) return false;
  reload();
  // Sent only when something was written, and after the reload, so a listener that looks at the
  // dialog sees the new values.
  emit settingsChanged();
  return true;
}

// A day typed as YYYY-MM-DD, or none when empty; false after a message for another text.
static bool TypedDay(const QLineEdit* edit, QDate& day, const LaboratoryDialog::ErrorBox& error) {
  const QString text = edit->text().trimmed();
  // Resets the caller's day first, so an empty field clearly gives an invalid date, which means
  // none.
  day = QDate();
  if (text.isEmpty()) return true;
  day = QDate::fromString(text, Qt::ISODate);
  // The length test is needed because Qt's ISO parsing can accept text that continues after the
  // day, such as 2026-03-31T08:00. On a false result the day must not be used.
  if (day.isValid() && text.size() == 10) return true;
  error(LaboratoryDialog::tr("“%1”不是日期，请按 YYYY-MM-DD 填写。").arg(text));
  return false;
}

// Collects the form into one entry and writes it. Both days are parsed before the write, so a
// mistyped day stores nothing.
bool LaboratoryDialog::enterSignatory() {
  laboratory::Signatory entry;
  entry.name = nameEdit_->text().trimmed();
  entry.verifier = verifierBox_->isChecked();
  entry.checker = checkerBox_->isChecked();
  entry.approver = approverBox_->isChecked();
  entry.verifierCertificate = certificateEdit_->text().trimmed();
  // The second day is not parsed when the first one fails, so the operator gets one message at a
  // time.
  if (!TypedDay(fromEdit_, entry.validFrom, errorBox_) || !TypedDay(untilEdit_, entry.validUntil, errorBox_)) return false;
  return change([&] { db::EnterSignatory(database_, entry, by()); });
}

bool LaboratoryDialog::retireSignatory() {
  const int row = rosterTable_->currentRow();
  // currentRow() is -1 when nothing is selected; the method then returns false without a message.
  if (row < 0 || row >= roster_.size()) return false;
  // Copied out because the reload inside change() replaces roster_.
  const QString name = roster_.at(row).name;
  return change([&] { db::RetireSignatory(database_, name, by()); });
}

bool LaboratoryDialog::enterSet() {
  // The set's list of standards is not filled here; thermometers are put into a set through
  // assignStandard().
  db::StandardSet set;
  set.name = setNameEdit_->text().trimmed();
  set.certificateNumber = setCertificateEdit_->text().trimmed();
  set.measuringRange = rangeEdit_->text().trimmed();
  set.uncertainty = uncertaintyEdit_->text().trimmed();
  if (!TypedDay(setFromEdit_, set.validFrom, errorBox_) || !TypedDay(setUntilEdit_, set.validUntil, errorBox_)) return false;
  return change([&] { db::EnterStandardSet(database_, set, by()); });
}

bool LaboratoryDialog::retireSet() {
  const int row = setsTable_->currentRow();
  if (row < 0 || row >= sets_.size()) return false;
  // Taken from sets_, since the table cell of a retired set has a suffix that is not part of its
  // name.
  const QString name = sets_.at(row).name;
  return change([&] { db::RetireStandardSet(database_, name, by()); });
}

bool LaboratoryDialog::assignStandard() {
  // With no standards in the database the combo box is empty and its index is -1, so there is
  // nothing to assign.
  if (standardBox_->currentIndex() < 0) return false;
  const QString standard = standardBox_->currentText();
  // Reads the data and not the caption, so choosing the first entry passes on its null string
  // instead of the words shown for it.
  const QString set = setBox_->currentData().toString();
  return change([&] { db::AssignStandardToSet(database_, standard, set, by()); });
}

}  // namespace standards
