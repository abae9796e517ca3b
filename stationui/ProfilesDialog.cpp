/*
 * Lets an operator look through instrument profiles, edit a copy and keep it in the database or in
 * a file. reload() fills entries_ from the built-in profiles and the database, and the list shows
 * them in the same order, so a list row is also an index into entries_. Picking a row runs
 * selectionChanged(), which puts the profile into the form through showProfile(); edited() goes
 * the other way and is what copying, checking, exporting and storing start from. loadedName_
 * remembers which laboratory profile the form came from and so decides whether storing asks before
 * replacing.
 */
#include "stationui/ProfilesDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QVBoxLayout>

#include "db/Station.h"
#include "instruments/Errors.h"
#include "station/Profiles.h"
#include "platform/Platform.h"

namespace stationui {

namespace {

QLineEdit* TemplateEdit(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  return edit;
}

QPlainTextEdit* LinesEdit(const char* name, QWidget* parent) {
  auto* edit = new QPlainTextEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setFixedHeight(56);
  return edit;
}

QSpinBox* NumberBox(const char* name, int low, int high, const QString& suffix, QWidget* parent) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  // The range holds for setValue() as well as for typing, so a number outside it is shown, and
  // read back by edited(), as the nearest end.
  box->setRange(low, high);
  box->setSuffix(suffix);
  return box;
}

QComboBox* LineEndBox(const char* name, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  // The enum value travels as item data: showProfile() finds the entry by it and edited() casts it
  // back, so neither depends on the shown names or their order.
  for (const instruments::LineEnding e : {instruments::LineEnding::Lf, instruments::LineEnding::CrLf, instruments::LineEnding::Cr})
    box->addItem(instruments::LineEndingName(e), static_cast<int>(e));
  return box;
}

// The lines of a text box that are not blank.
QStringList Lines(const QPlainTextEdit* edit) {
  // Blank lines are dropped, but the lines kept are not trimmed: "A", "" and " B" become "A" and "
  // B".
  QStringList lines;
  for (const QString& line : edit->toPlainText().split(QLatin1Char('\n')))
    if (!line.trimmed().isEmpty()) lines << line;
  return lines;
}

}  // namespace

ProfilesDialog::ProfilesDialog(db::Database* database, QWidget* parent) : QDialog(parent), database_(database) {
  setWindowTitle(tr("仪器配置"));
  setObjectName(QStringLiteral("ProfilesDialog"));
  // Has to be set before the reload() at the end of the constructor, which may already report a
  // database error through it; calling an empty std::function would throw.
  messageBox_ = [this](const QString& message) { platform::ShowMessageBox(this, message); };
  questionBox_ = [this](const QString& question) { return platform::AskQuestion(this, question); };

  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("ProfileList"));
  list_->setMinimumWidth(220);

  name_ = TemplateEdit("NameEdit", this);
  identify_ = TemplateEdit("IdentifyEdit", this);
  selectChannel_ = TemplateEdit("SelectChannelEdit", this);
  readResistance_ = TemplateEdit("ReadResistanceEdit", this);
  readErrors_ = TemplateEdit("ReadErrorsEdit", this);
  noError_ = LinesEdit("NoErrorEdit", this);
  setPoint_ = TemplateEdit("SetPointEdit", this);
  readSetPoint_ = TemplateEdit("ReadSetPointEdit", this);
  readTemperature_ = TemplateEdit("ReadTemperatureEdit", this);
  init_ = LinesEdit("InitEdit", this);
  commandEnd_ = LineEndBox("CommandEndBox", this);
  replyEnd_ = LineEndBox("ReplyEndBox", this);
  replyPattern_ = TemplateEdit("ReplyPatternEdit", this);
  overload_ = LinesEdit("OverloadEdit", this);
  channelPattern_ = TemplateEdit("ChannelPatternEdit", this);
  switchDelay_ = NumberBox("SwitchDelayBox", 0, 600000, QStringLiteral(" ms"), this);
  discard_ = NumberBox("DiscardBox", 0, 10, QString(), this);
  timeout_ = NumberBox("TimeoutBox", 10, 600000, QStringLiteral(" ms"), this);
  retries_ = NumberBox("CommandRetriesBox", 0, 10, QString(), this);
  settle_ = NumberBox("SettleBox", 1, 60000, QStringLiteral(" ms"), this);
  maxReply_ = NumberBox("MaxReplyBox", 16, 1048576, tr(" 字节"), this);

  auto* form = new QFormLayout;
  form->addRow(tr("名称"), name_);
  form->addRow(tr("识别 (identify)"), identify_);
  form->addRow(tr("选通道 (select_channel)"), selectChannel_);
  form->addRow(tr("读电阻 (read_resistance)"), readResistance_);
  form->addRow(tr("读错误队列 (read_errors)"), readErrors_);
  form->addRow(tr("无错误应答 (no_error，每行一个)"), noError_);
  form->addRow(tr("设定槽温 (set_point)"), setPoint_);
  form->addRow(tr("读设定值 (read_set_point)"), readSetPoint_);
  form->addRow(tr("读槽温 (read_temperature)"), readTemperature_);
  auto* line = new QFormLayout;
  line->addRow(tr("开始时发送的命令 (init，每行一个)"), init_);
  line->addRow(tr("命令结束符 (command_end)"), commandEnd_);
  line->addRow(tr("应答结束符 (reply_end)"), replyEnd_);
  line->addRow(tr("应答格式 (reply_pattern，一个捕获组)"), replyPattern_);
  line->addRow(tr("过载值 (overload，每行一个)"), overload_);
  line->addRow(tr("通道格式 (channel_pattern)"), channelPattern_);
  line->addRow(tr("换通道后等待 (switch_delay_ms)"), switchDelay_);
  line->addRow(tr("换通道后舍弃的读数 (discard)"), discard_);
  line->addRow(tr("应答超时 (timeout_ms)"), timeout_);
  line->addRow(tr("超时重发次数 (retries)"), retries_);
  line->addRow(tr("超时后静默时间 (settle_ms)"), settle_);
  line->addRow(tr("最长应答 (max_reply)"), maxReply_);

  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("ProfileNote"));
  note_->setWordWrap(true);
  auto* hint = new QLabel(tr("模板中 {channel} 代表通道，{value} 代表温度值。内置配置不能修改：先复制（或导入），再修改、检查并保存。"), this);
  hint->setWordWrap(true);

  importButton_ = new QPushButton(tr("导入…"), this);
  importButton_->setObjectName(QStringLiteral("ImportButton"));
  exportButton_ = new QPushButton(tr("导出…"), this);
  exportButton_->setObjectName(QStringLiteral("ExportButton"));
  copyButton_ = new QPushButton(tr("复制"), this);
  copyButton_->setObjectName(QStringLiteral("CopyButton"));
  checkButton_ = new QPushButton(tr("检查"), this);
  checkButton_->setObjectName(QStringLiteral("CheckButton"));
  storeButton_ = new QPushButton(tr("保存到数据库"), this);
  storeButton_->setObjectName(QStringLiteral("StoreButton"));
  auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(importButton_, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, tr("导入仪器配置"), QString(), tr("仪器配置 (*.json)"));
    if (!path.isEmpty()) importFrom(path);
  });
  connect(exportButton_, &QPushButton::clicked, this, [this] {
    // The suggested file name comes from the form, so it follows a name that was typed but not
    // stored.
    const QString path =
        QFileDialog::getSaveFileName(this, tr("导出仪器配置"), edited().name + QStringLiteral(".json"), tr("仪器配置 (*.json)"));
    if (!path.isEmpty()) exportTo(path);
  });
  connect(copyButton_, &QPushButton::clicked, this, &ProfilesDialog::copySelected);
  connect(checkButton_, &QPushButton::clicked, this, [this] { checkEdited(); });
  connect(storeButton_, &QPushButton::clicked, this, [this] { storeEdited(); });
  connect(list_, &QListWidget::currentRowChanged, this, &ProfilesDialog::selectionChanged);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(importButton_);
  buttons->addWidget(exportButton_);
  buttons->addWidget(copyButton_);
  buttons->addWidget(checkButton_);
  buttons->addWidget(storeButton_);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* right = new QVBoxLayout;
  auto* forms = new QHBoxLayout;
  forms->addLayout(form, 1);
  forms->addLayout(line, 1);
  right->addLayout(forms);
  right->addWidget(note_);
  right->addWidget(hint);
  right->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(list_);
  top->addLayout(right, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
  resize(1180, 520);

  // Comes last, since it fills the list and the form and needs the widgets made above.
  reload();
}

ProfilesDialog::~ProfilesDialog() = default;

void ProfilesDialog::reload() {
  // Taken before entries_ is cleared, as selectedName() looks the row up there. It is empty while
  // the list has no current row, as on the first call.
  const QString keep = selectedName();
  entries_.clear();
  for (const instruments::Profile& p : instruments::BuiltInProfiles()) entries_.append({p.name, true, p, {}});
  if (database_) {
    // A database failure is reported and leaves the built-in profiles, added above, in the list.
    try {
      for (const db::InstrumentProfileRow& row : db::ReadInstrumentProfiles(*database_)) {
        Entry entry{row.name, false, std::nullopt, {}};
        // Caught row by row: a text that cannot be parsed stays listed with its problem and does
        // not hide the profiles after it.
        try {
          entry.profile = instruments::ParseProfile(row.text);
        } catch (const instruments::ProfileError& e) {
          entry.problem = QString::fromUtf8(e.what());
        }
        entries_.append(entry);
      }
    } catch (const db::DatabaseError& e) {
      messageBox_(QString::fromUtf8(e.what()));
    }
  }
  // Without this, clearing and filling the list would fire currentRowChanged while the rows are
  // still being put in. select() and the fallback to the first row call selectionChanged()
  // themselves instead.
  const QSignalBlocker block(list_);
  list_->clear();
  for (const Entry& e : entries_)
    list_->addItem(e.builtIn ? tr("%1（内置）").arg(e.name) : e.name);
  if (!select(keep) && !entries_.isEmpty()) {
    list_->setCurrentRow(0);
    selectionChanged();
  }
}

// Searches in list order, so the first entry of that name wins. selectionChanged() is called
// outright because setCurrentRow() signals nothing while reload() blocks the list or when the row
// is current already; in the latter case the form is loaded again and edits not stored are
// dropped.
bool ProfilesDialog::select(const QString& name) {
  for (int i = 0; i < entries_.size(); ++i) {
    if (entries_[i].name != name) continue;
    list_->setCurrentRow(i);
    selectionChanged();
    return true;
  }
  return false;
}

QString ProfilesDialog::selectedName() const {
  const int row = list_ ? list_->currentRow() : -1;
  return row >= 0 && row < entries_.size() ? entries_[row].name : QString();
}

QStringList ProfilesDialog::names() const {
  QStringList all;
  for (const Entry& e : entries_) all << e.name;
  return all;
}

void ProfilesDialog::selectionChanged() {
  const int row = list_->currentRow();
  // With no current row the form keeps what it shows.
  if (row < 0 || row >= entries_.size()) return;
  const Entry& entry = entries_[row];
  // Only a laboratory profile counts as the source of the form. An unreadable one does too, so
  // storing a new text under its name asks no question.
  loadedName_ = entry.builtIn ? QString() : entry.name;
  if (!entry.profile) {
    // An unreadable text gives a form of default values under the stored name, open for editing,
    // so that the profile can be written anew.
    instruments::Profile blank;
    blank.name = entry.name;
    showProfile(blank, true);
    note_->setText(tr("数据库中的此配置无法读取：%1").arg(entry.problem));
    return;
  }
  showProfile(*entry.profile, !entry.builtIn);
  note_->setText(entry.builtIn ? tr("内置配置") : tr("实验室配置（保存在数据库中）"));
}

void ProfilesDialog::showProfile(const instruments::Profile& profile, bool canEdit) {
  name_->setText(profile.name);
  identify_->setText(profile.identify);
  selectChannel_->setText(profile.selectChannel);
  readResistance_->setText(profile.readResistance);
  readErrors_->setText(profile.readErrors);
  noError_->setPlainText(profile.noError.join(QLatin1Char('\n')));
  setPoint_->setText(profile.setPoint);
  readSetPoint_->setText(profile.readSetPoint);
  readTemperature_->setText(profile.readTemperature);
  init_->setPlainText(profile.init.join(QLatin1Char('\n')));
  commandEnd_->setCurrentIndex(commandEnd_->findData(static_cast<int>(profile.commandEnd)));
  replyEnd_->setCurrentIndex(replyEnd_->findData(static_cast<int>(profile.replyEnd)));
  replyPattern_->setText(profile.replyPattern);
  overload_->setPlainText(profile.overload.join(QLatin1Char('\n')));
  channelPattern_->setText(profile.channelPattern);
  switchDelay_->setValue(profile.switchDelayMs);
  discard_->setValue(profile.discard);
  timeout_->setValue(profile.timeoutMs);
  retries_->setValue(profile.retries);
  settle_->setValue(profile.settleMs);
  maxReply_->setValue(profile.maxReply);
  setEditable(canEdit);
}

// Text and number boxes become read-only, so their content can still be selected and copied;
// QComboBox has no read-only state and is disabled instead. Storing also needs a database, while
// copying, checking and exporting stay open for a built-in profile.
void ProfilesDialog::setEditable(bool canEdit) {
  editable_ = canEdit;
  for (QLineEdit* edit : {name_, identify_, selectChannel_, readResistance_, readErrors_, setPoint_, readSetPoint_, readTemperature_,
                          replyPattern_, channelPattern_})
    edit->setReadOnly(!canEdit);
  for (QPlainTextEdit* edit : {noError_, init_, overload_}) edit->setReadOnly(!canEdit);
  for (QSpinBox* box : {switchDelay_, discard_, timeout_, retries_, settle_, maxReply_}) box->setReadOnly(!canEdit);
  for (QComboBox* box : {commandEnd_, replyEnd_}) box->setEnabled(canEdit);
  storeButton_->setEnabled(canEdit && database_ != nullptr);
}

bool ProfilesDialog::editable() const { return editable_; }

// Reads the widgets back into a new profile without judging it; exporting, checking and storing
// run CheckProfile on the result. Of the single-line texts only the name is trimmed, so spaces at
// the ends of templates and patterns are passed on.
instruments::Profile ProfilesDialog::edited() const {
  instruments::Profile p;
  p.name = name_->text().trimmed();
  p.identify = identify_->text();
  p.selectChannel = selectChannel_->text();
  p.readResistance = readResistance_->text();
  p.readErrors = readErrors_->text();
  p.noError = Lines(noError_);
  p.setPoint = setPoint_->text();
  p.readSetPoint = readSetPoint_->text();
  p.readTemperature = readTemperature_->text();
  p.init = Lines(init_);
  p.commandEnd = static_cast<instruments::LineEnding>(commandEnd_->currentData().toInt());
  p.replyEnd = static_cast<instruments::LineEnding>(replyEnd_->currentData().toInt());
  p.replyPattern = replyPattern_->text();
  p.overload = Lines(overload_);
  p.channelPattern = channelPattern_->text();
  p.switchDelayMs = switchDelay_->value();
  p.discard = discard_->value();
  p.timeoutMs = timeout_->value();
  p.retries = retries_->value();
  p.settleMs = settle_->value();
  p.maxReply = maxReply_->value();
  return p;
}

// Copies what the form shows, edits not yet stored included, and not the entry in entries_.
void ProfilesDialog::copySelected() {
  const instruments::Profile from = edited();
  // The first copy gets the bare suffix; if that name is listed, a number from 2 upwards is added
  // until one is free.
  QString name = tr("%1-副本").arg(from.name);
  // A name no profile listed has yet.
  for (int n = 2; names().contains(name); ++n) name = tr("%1-副本%2").arg(from.name).arg(n);
  instruments::Profile copy = from;
  copy.name = name;
  // With no source profile noted, storing under a laboratory name that is already listed asks
  // first.
  loadedName_.clear();
  {
    // No row stands for the copy. A current row of -1 also makes the next click on the old row
    // count as a change, so that its profile is loaded again.
    const QSignalBlocker block(list_);
    list_->clearSelection();
    list_->setCurrentRow(-1);
  }
  showProfile(copy, true);
  note_->setText(tr("副本：修改后检查并保存到数据库"));
  name_->setFocus();
  name_->selectAll();
}

bool ProfilesDialog::importFrom(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    messageBox_(tr("无法读取 %1：%2").arg(path, file.errorString()));
    return false;
  }
  const QByteArray text = file.readAll();
  // Parsed into a local first, so a refused file leaves the form and the selection as they were.
  instruments::Profile profile;
  try {
    profile = instruments::ParseProfile(text);
  } catch (const instruments::ProfileError& e) {
    messageBox_(tr("%1 不是可用的仪器配置：%2").arg(path, QString::fromUtf8(e.what())));
    return false;
  }
  loadedName_.clear();
  {
    const QSignalBlocker block(list_);
    list_->clearSelection();
    list_->setCurrentRow(-1);
  }
  showProfile(profile, true);
  note_->setText(tr("导入自 %1：检查后保存到数据库").arg(path));
  return true;
}

bool ProfilesDialog::exportTo(const QString& path) {
  const instruments::Profile profile = edited();
  try {
    // Checked before the file is opened, so a faulty profile does not touch the target.
    instruments::CheckProfile(profile);
  } catch (const instruments::ProfileError& e) {
    messageBox_(tr("配置有误：%1").arg(QString::fromUtf8(e.what())));
    return false;
  }
  QSaveFile file(path);
  const QByteArray text = instruments::ProfileToText(profile);
  // Evaluated from left to right: after a failed open or a short write commit() is not reached,
  // and a file already at that path stays as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
    messageBox_(tr("无法写入 %1：%2").arg(path, file.errorString()));
    return false;
  }
  note_->setText(tr("已导出到 %1").arg(path));
  return true;
}

bool ProfilesDialog::checkEdited() {
  try {
    instruments::CheckProfile(edited());
  } catch (const instruments::ProfileError& e) {
    messageBox_(tr("配置有误：%1").arg(QString::fromUtf8(e.what())));
    return false;
  }
  messageBox_(tr("配置 %1 检查无误。").arg(edited().name));
  return true;
}

bool ProfilesDialog::storeEdited() {
  // The store button is disabled without a database, but this method can also be called directly.
  if (!database_) {
    messageBox_(tr("数据库不可用，无法保存仪器配置。"));
    return false;
  }
  const instruments::Profile profile = edited();
  try {
    instruments::CheckProfile(profile);
  } catch (const instruments::ProfileError& e) {
    messageBox_(tr("配置有误：%1").arg(QString::fromUtf8(e.what())));
    return false;
  }
  // Another laboratory profile of that name is replaced only when the operator says so.
  if (profile.name != loadedName_) {
    // Storing back under the name the form was loaded from asks nothing. With a profile loaded as
    // "A" and renamed to "B", the question comes only if a laboratory "B" is listed; a built-in
    // name is left for KeepProfile to judge.
    for (const Entry& e : entries_)
      if (!e.builtIn && e.name == profile.name &&
          !questionBox_(tr("实验室配置 %1 已存在。要用现在的内容替换它吗？").arg(profile.name)))
        return false;
  }
  try {
    station::KeepProfile(*database_, profile);
  } catch (const instruments::ProfileError& e) {
    messageBox_(tr("配置有误：%1").arg(QString::fromUtf8(e.what())));
    return false;
  } catch (const db::DatabaseError& e) {
    messageBox_(QString::fromUtf8(e.what()));
    return false;
  }
  // reload() returns to the row selected before, if any; select() then moves to the stored profile
  // and sets loadedName_, so storing it again asks nothing. The signal goes out last, when the
  // dialog already shows the new state.
  reload();
  select(profile.name);
  emit profilesChanged();
  return true;
}

}  // namespace stationui
