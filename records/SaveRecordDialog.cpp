#include "records/SaveRecordDialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "laboratory/Settings.h"
#include "platform/Platform.h"
#include "record/Words.h"

namespace records {
namespace {

const QString kOperatorKey = QStringLiteral("records/operator");
const QString kPlaceKey = QStringLiteral("records/place");
const QString kCheckerKey = QStringLiteral("records/checker");
const QString kEquipmentKey = QStringLiteral("records/equipment");

constexpr int kIdRole = Qt::UserRole;
const QColor kExpired(0xC0, 0x00, 0x00);

QLineEdit* MakeEdit(const QString& objectName, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(objectName);
  return edit;
}

// A box of the record's words of a choice, each shown by its name and holding the kept word; first
// an entry for nothing recorded when `none` names one.
QComboBox* MakeBox(const QString& objectName, QWidget* parent, record::Choice choice, const QString& none = {}) {
  auto* box = new QComboBox(parent);
  box->setObjectName(objectName);
  if (!none.isEmpty()) box->addItem(none, QString());
  for (const record::Word* word : record::WordsOf(choice))
    box->addItem(record::ShownName(*word), QString::fromUtf8(word->kept));
  return box;
}

QString Word(const QComboBox* box) { return box->currentData().toString(); }
void SetWord(QComboBox* box, const QString& word) {
  const int index = box->findData(word);
  box->setCurrentIndex(index >= 0 ? index : 0);
}

// The laboratory's settings as the station's settings file holds them.
template <typename Read>
auto FromLaboratory(Read read) {
  const QSettings settings;
  const laboratory::SettingsFileSource source(settings);
  return read(laboratory::Reader(source));
}

}  // namespace

QString SaveRecordDialog::RememberedOperator() { return QSettings().value(kOperatorKey).toString(); }

QString SaveRecordDialog::InsulationLimit() {
  return FromLaboratory([](const laboratory::Reader& read) { return read.text(laboratory::Setting::InsulationLimit); });
}

double SaveRecordDialog::BathDeviationLimit() {
  return FromLaboratory(
      [](const laboratory::Reader& read) { return read.number(laboratory::Setting::BathDeviationLimit); });
}

void SaveRecordDialog::setLaboratory(const laboratory::Reader& read) {
  try {
    const QString insulation = read.text(laboratory::Setting::InsulationLimit);
    const double bath = read.number(laboratory::Setting::BathDeviationLimit);
    uncertainty::Laboratory uncertaintySettings = record::UncertaintySettings(read);
    insulationLimit_ = insulation;
    bathDeviationLimit_ = bath;
    uncertaintySettings_ = std::move(uncertaintySettings);
    limitsRefused_.clear();
  } catch (const laboratory::SettingError& e) {
    limitsRefused_ = tr("实验室的设置有误，记录无法保存：%1").arg(QString::fromUtf8(e.what()));
  }
  refusalLabel_->setText(limitsRefused_);
  updateInsulationVerdict();
}

SaveRecordDialog::SaveRecordDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SaveRecordDialog"));
  setWindowTitle(tr("保存检定记录"));
  const record::Details defaults;
  insulationLimit_ = defaults.insulationLimit;
  bathDeviationLimit_ = defaults.bathDeviationLimit;
  try {
    insulationLimit_ = InsulationLimit();
    bathDeviationLimit_ = BathDeviationLimit();
  } catch (const laboratory::SettingError& e) {
    limitsRefused_ = tr("实验室的设置有误，记录无法保存：%1").arg(QString::fromUtf8(e.what()));
  }
  confirmBox_ = [this](const QString& question) { return platform::AskDialogQuestion(this, windowTitle(), question); };

  serialEdit_ = MakeEdit(QStringLiteral("SaveSerialEdit"), this);
  makerEdit_ = MakeEdit(QStringLiteral("SaveMakerEdit"), this);
  modelEdit_ = MakeEdit(QStringLiteral("SaveModelEdit"), this);
  elementBox_ = MakeBox(QStringLiteral("SaveElementBox"), this, record::Choice::ElementType);
  clientEdit_ = MakeEdit(QStringLiteral("SaveClientEdit"), this);
  clientAddressEdit_ = MakeEdit(QStringLiteral("SaveClientAddressEdit"), this);
  dateEdit_ = new QDateEdit(QDate::currentDate(), this);
  dateEdit_->setObjectName(QStringLiteral("SaveDateEdit"));
  dateEdit_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  dateEdit_->setCalendarPopup(true);
  placeEdit_ = MakeEdit(QStringLiteral("SavePlaceEdit"), this);
  placeEdit_->setText(QSettings().value(kPlaceKey).toString());
  kindBox_ = MakeBox(QStringLiteral("SaveKindBox"), this, record::Choice::VerificationKind, tr("（未填）"));
  wiringBox_ = MakeBox(QStringLiteral("SaveWiringBox"), this, record::Choice::Wiring, tr("（未填）"));
  appearanceBox_ = MakeBox(QStringLiteral("SaveAppearanceBox"), this, record::Choice::Appearance, tr("（未检查）"));
  appearanceRemarkEdit_ = MakeEdit(QStringLiteral("SaveAppearanceRemarkEdit"), this);
  appearanceRemarkEdit_->setPlaceholderText(tr("说明（可不填）"));
  insulationEdit_ = MakeEdit(QStringLiteral("SaveInsulationEdit"), this);
  insulationEdit_->setPlaceholderText(tr("未测可不填"));
  insulationVerdictLabel_ = new QLabel(this);
  insulationVerdictLabel_->setObjectName(QStringLiteral("SaveInsulationVerdict"));
  insulationVerdictLabel_->setTextFormat(Qt::PlainText);
  operatorEdit_ = MakeEdit(QStringLiteral("SaveOperatorEdit"), this);
  operatorEdit_->setText(RememberedOperator());
  checkerEdit_ = MakeEdit(QStringLiteral("SaveCheckerEdit"), this);
  checkerEdit_->setText(QSettings().value(kCheckerKey).toString());
  equipmentList_ = new QListWidget(this);
  equipmentList_->setObjectName(QStringLiteral("SaveEquipmentList"));
  equipmentList_->setFixedHeight(equipmentList_->fontMetrics().lineSpacing() * 5 + 12);
  ambientEdit_ = MakeEdit(QStringLiteral("SaveAmbientEdit"), this);
  humidityEdit_ = MakeEdit(QStringLiteral("SaveHumidityEdit"), this);
  noteEdit_ = new QPlainTextEdit(this);
  noteEdit_->setObjectName(QStringLiteral("SaveNoteEdit"));
  noteEdit_->setTabChangesFocus(true);
  noteEdit_->setFixedHeight(noteEdit_->fontMetrics().lineSpacing() * 4 + 12);

  refusalLabel_ = new QLabel(this);
  refusalLabel_->setObjectName(QStringLiteral("SaveRefusalLabel"));
  refusalLabel_->setTextFormat(Qt::PlainText);
  refusalLabel_->setWordWrap(true);
  refusalLabel_->setStyleSheet(QStringLiteral("color: #c00000;"));
  refusalLabel_->setText(limitsRefused_);

  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons_->setObjectName(QStringLiteral("SaveRecordButtons"));
  buttons_->button(QDialogButtonBox::Ok)->setText(tr("保存"));
  buttons_->button(QDialogButtonBox::Cancel)->setText(tr("取消"));

  // Left: the thermometer and its client; right: the verification.
  auto* left = new QFormLayout;
  left->addRow(tr("被检编号（必填）："), serialEdit_);
  left->addRow(tr("制造厂："), makerEdit_);
  left->addRow(tr("型号："), modelEdit_);
  left->addRow(tr("元件类型："), elementBox_);
  left->addRow(tr("送检单位："), clientEdit_);
  left->addRow(tr("单位地址："), clientAddressEdit_);
  left->addRow(tr("环境温度（°C）："), ambientEdit_);
  left->addRow(tr("相对湿度（%RH）："), humidityEdit_);
  left->addRow(tr("备注："), noteEdit_);
  auto* right = new QFormLayout;
  right->addRow(tr("检定日期："), dateEdit_);
  right->addRow(tr("检定地点："), placeEdit_);
  right->addRow(tr("检定类别："), kindBox_);
  right->addRow(tr("接线方式："), wiringBox_);
  auto* appearanceRow = new QHBoxLayout;
  appearanceRow->addWidget(appearanceBox_);
  appearanceRow->addWidget(appearanceRemarkEdit_, 1);
  right->addRow(tr("外观："), appearanceRow);
  auto* insulationRow = new QHBoxLayout;
  insulationRow->addWidget(insulationEdit_, 1);
  insulationRow->addWidget(insulationVerdictLabel_);
  right->addRow(tr("绝缘电阻（MΩ）："), insulationRow);
  right->addRow(tr("检定员："), operatorEdit_);
  right->addRow(tr("核验员："), checkerEdit_);
  right->addRow(tr("配套设备："), equipmentList_);
  auto* columns = new QHBoxLayout;
  columns->addLayout(left, 1);
  columns->addSpacing(12);
  columns->addLayout(right, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns);
  layout->addWidget(refusalLabel_);
  layout->addWidget(buttons_);
  setMinimumWidth(760);

  connect(serialEdit_, &QLineEdit::textChanged, this, [this] { updateOk(); });
  connect(insulationEdit_, &QLineEdit::textChanged, this, [this] { updateInsulationVerdict(); });
  connect(dateEdit_, &QDateEdit::dateChanged, this, [this] { updateEquipmentMarks(); });
  connect(buttons_, &QDialogButtonBox::accepted, this, &SaveRecordDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  updateOk();
  updateInsulationVerdict();
  serialEdit_->setFocus();
}

QString SaveRecordDialog::serial() const { return serialEdit_->text().trimmed(); }
QString SaveRecordDialog::maker() const { return makerEdit_->text().trimmed(); }
QString SaveRecordDialog::model() const { return modelEdit_->text().trimmed(); }
QString SaveRecordDialog::operatorName() const { return operatorEdit_->text().trimmed(); }
QString SaveRecordDialog::ambient() const { return ambientEdit_->text().trimmed(); }
QString SaveRecordDialog::humidity() const { return humidityEdit_->text().trimmed(); }
QString SaveRecordDialog::note() const { return noteEdit_->toPlainText().trimmed(); }
QString SaveRecordDialog::client() const { return clientEdit_->text().trimmed(); }
QString SaveRecordDialog::clientAddress() const { return clientAddressEdit_->text().trimmed(); }
QDate SaveRecordDialog::verificationDate() const { return dateEdit_->date(); }
QString SaveRecordDialog::place() const { return placeEdit_->text().trimmed(); }
QString SaveRecordDialog::checker() const { return checkerEdit_->text().trimmed(); }
QString SaveRecordDialog::appearanceRemark() const { return appearanceRemarkEdit_->text().trimmed(); }
QString SaveRecordDialog::insulation() const { return insulationEdit_->text().trimmed(); }
QString SaveRecordDialog::verificationKind() const { return Word(kindBox_); }
QString SaveRecordDialog::elementType() const { return Word(elementBox_); }
QString SaveRecordDialog::wiring() const { return Word(wiringBox_); }
QString SaveRecordDialog::appearance() const { return Word(appearanceBox_); }

void SaveRecordDialog::setSerial(const QString& text) { serialEdit_->setText(text); }
void SaveRecordDialog::setMaker(const QString& text) { makerEdit_->setText(text); }
void SaveRecordDialog::setModel(const QString& text) { modelEdit_->setText(text); }
void SaveRecordDialog::setOperatorName(const QString& text) { operatorEdit_->setText(text); }
void SaveRecordDialog::setAmbient(const QString& text) { ambientEdit_->setText(text); }
void SaveRecordDialog::setHumidity(const QString& text) { humidityEdit_->setText(text); }
void SaveRecordDialog::setNote(const QString& text) { noteEdit_->setPlainText(text); }
void SaveRecordDialog::setClient(const QString& text) { clientEdit_->setText(text); }
void SaveRecordDialog::setClientAddress(const QString& text) { clientAddressEdit_->setText(text); }
void SaveRecordDialog::setVerificationDate(const QDate& date) { dateEdit_->setDate(date); }
void SaveRecordDialog::setPlace(const QString& text) { placeEdit_->setText(text); }
void SaveRecordDialog::setChecker(const QString& text) { checkerEdit_->setText(text); }
void SaveRecordDialog::setAppearanceRemark(const QString& text) { appearanceRemarkEdit_->setText(text); }
void SaveRecordDialog::setInsulation(const QString& text) { insulationEdit_->setText(text); }
void SaveRecordDialog::setVerificationKind(const QString& word) { SetWord(kindBox_, word); }
void SaveRecordDialog::setElementType(const QString& word) { SetWord(elementBox_, word); }
void SaveRecordDialog::setWiring(const QString& word) { SetWord(wiringBox_, word); }
void SaveRecordDialog::setAppearance(const QString& verdict) { SetWord(appearanceBox_, verdict); }

void SaveRecordDialog::setDecimalSeparator(const QString& sep) {
  sep_ = sep.isEmpty() ? QStringLiteral(".") : sep;
  updateInsulationVerdict();
}

void SaveRecordDialog::setEquipmentChoices(const QList<db::EquipmentItem>& items) {
  const QList<qint64> chosenBefore = chosenEquipment();
  const QStringList remembered = QSettings().value(kEquipmentKey).toStringList();
  equipmentChoices_ = items;
  equipmentList_->clear();
  for (const db::EquipmentItem& item : items) {
    auto* row = new QListWidgetItem(equipmentList_);
    row->setData(kIdRole, item.id);
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    const bool chosen = chosenBefore.contains(item.id) || remembered.contains(item.serial);
    row->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
  }
  updateEquipmentMarks();
}

QList<qint64> SaveRecordDialog::chosenEquipment() const {
  QList<qint64> ids;
  for (int i = 0; i < equipmentList_->count(); ++i)
    if (equipmentList_->item(i)->checkState() == Qt::Checked)
      ids << equipmentList_->item(i)->data(kIdRole).toLongLong();
  return ids;
}

void SaveRecordDialog::setChosenEquipment(const QList<qint64>& ids) {
  for (int i = 0; i < equipmentList_->count(); ++i) {
    QListWidgetItem* row = equipmentList_->item(i);
    row->setCheckState(ids.contains(row->data(kIdRole).toLongLong()) ? Qt::Checked : Qt::Unchecked);
  }
}

// Each item names its kind, name, model, serial number and certificate; one whose certificate is
// past its due date on the verification date is marked in red.
void SaveRecordDialog::updateEquipmentMarks() {
  const QDate day = verificationDate();
  for (int i = 0; i < equipmentList_->count() && i < equipmentChoices_.size(); ++i) {
    const db::EquipmentItem& item = equipmentChoices_[i];
    QListWidgetItem* row = equipmentList_->item(i);
    QString text = tr("%1 %2 %3（编号 %4，证书 %5，有效期至 %6）")
                       .arg(record::WordName(item.kind), item.name, item.model, item.serial,
                            item.certificateNumber.isEmpty() ? tr("无") : item.certificateNumber,
                            item.due.isValid() ? item.due.toString(Qt::ISODate) : tr("未填"));
    const bool expired = record::Expired(item.due, day);
    if (expired) text += tr("（证书已过期）");
    row->setText(text);
    row->setForeground(expired ? QBrush(kExpired) : QBrush());
  }
}

void SaveRecordDialog::updateInsulationVerdict() {
  QString shown = tr("限值 ≥ %1 MΩ").arg(insulationLimit_);
  try {
    const QString verdict = record::InsulationVerdict(insulation(), insulationLimit_, sep_);
    if (!verdict.isEmpty()) shown += QStringLiteral("：") + (record::Passed(verdict) ? tr("合格") : tr("不合格"));
  } catch (const record::DetailsError&) {
    shown += QStringLiteral("：") + tr("不是数值");
  }
  insulationVerdictLabel_->setText(shown);
}

record::Details SaveRecordDialog::details() const {
  record::Details d;
  d.serial = serial();
  d.maker = maker();
  d.model = model();
  d.operatorName = operatorName();
  d.ambient = ambient();
  d.humidity = humidity();
  d.note = note();
  d.client = client();
  d.clientAddress = clientAddress();
  d.verificationDate = verificationDate();
  d.place = place();
  d.verificationKind = verificationKind();
  d.elementType = elementType();
  d.wiring = wiring();
  d.appearance = appearance();
  d.appearanceRemark = appearanceRemark();
  d.insulation = insulation();
  d.checker = checker();
  const QList<qint64> chosen = chosenEquipment();
  for (const db::EquipmentItem& item : equipmentChoices_) {
    if (!chosen.contains(item.id)) continue;
    db::UseEquipment(d, item);
  }
  d.insulationLimit = insulationLimit_;
  d.bathDeviationLimit = bathDeviationLimit_;
  d.uncertaintySettings = uncertaintySettings_;
  d.decimalSeparator = sep_;
  return d;
}

QString SaveRecordDialog::refusalText() const { return refusalLabel_->text(); }

void SaveRecordDialog::refuse(const QString& reason, QWidget* field) {
  refusalLabel_->setText(reason);
  if (field) field->setFocus(Qt::OtherFocusReason);
}

void SaveRecordDialog::updateOk() { buttons_->button(QDialogButtonBox::Ok)->setEnabled(!serial().isEmpty()); }

void SaveRecordDialog::accept() {
  if (!limitsRefused_.isEmpty()) return refuse(limitsRefused_, nullptr);
  if (serial().isEmpty()) return;
  if (record::CheckerIsVerifier(checker(), operatorName()))
    return refuse(tr("核验员不能与检定员是同一人。"), checkerEdit_);
  if (!insulation().isEmpty() && !record::IsNumber(insulation(), sep_))
    return refuse(tr("绝缘电阻“%1”不是有效的数值。").arg(insulation()), insulationEdit_);
  refusalLabel_->clear();
  if (warningsOf_) {
    const std::vector<record::Warning> warnings = warningsOf_(details());
    if (!warnings.empty() &&
        !confirmBox_(tr("请确认以下提示：\n\n%1\n\n仍要保存这条记录吗？记录会注明这些提示已被确认。")
                         .arg(record::Lines(warnings, true))))
      return;
  }
  // An empty name is remembered too: the next operator starts from a blank field, not a stale name.
  QSettings settings;
  settings.setValue(kOperatorKey, operatorName());
  settings.setValue(kPlaceKey, place());
  settings.setValue(kCheckerKey, checker());
  QStringList serials;
  const QList<qint64> chosen = chosenEquipment();
  for (const db::EquipmentItem& item : equipmentChoices_)
    if (chosen.contains(item.id)) serials << item.serial;
  // Only when the list was offered: a station without equipment keeps what it chose before.
  if (!equipmentChoices_.isEmpty()) settings.setValue(kEquipmentKey, serials);
  QDialog::accept();
}

}  // namespace records
