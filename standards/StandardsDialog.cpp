/*
 * Fills a table of standards and a table of the selected standard's certificates, and runs the
 * operator's changes to them. load() reads the standards into standards_; picking a row there
 * leads to showCertificates(), which fills the second table and ends in updateActions(), where the
 * buttons are switched. Row numbers in the tables index directly into standards_ and its
 * certificate lists, so the tables and standards_ have to be refilled together. A change goes
 * through attempt() to the database, and only after it succeeded do load() and standardsChanged()
 * follow.
 */
#include "standards/StandardsDialog.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>

#include "numbertext/NumberText.h"
#include "platform/Platform.h"
#include "platform/TryShowingFailure.h"
#include "standards/internal/DueState.h"

namespace standards {
namespace {

// The columns of the certificates.
enum CertificateColumn {
  // The order has to match the header texts given to MakeTable and the texts array in
  // showCertificates(), since both are filled by position.
  kNumber,
  kCalibrated,
  kDue,
  kA8,
  kB8,
  kRtp,
  kW100,
  kNote,
  kInForce,
  kUsed,
  // Not a column but the count, 10 here; it sizes the texts array, so a new column goes above it.
  kCertificateColumns
};

enum StandardColumn { kSerial, kStatus, kGrade, kCertificateState, kStandardColumns };

// Each cell carries the database id of its row under this role; selectCertificate() finds a
// certificate by it.
constexpr int kIdRole = Qt::UserRole;
constexpr int kWidestColumn = 320;  // pixels; long serials and notes are cut in the view only

// The column count comes from the headers. Cells are read-only and one whole row is selected at a
// time, because the dialog works with the current row and changes values only through its forms.
QTableWidget* MakeTable(const QString& objectName, const QStringList& headers, QWidget* parent) {
  auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
  table->setObjectName(objectName);
  table->setHorizontalHeaderLabels(headers);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setWordWrap(false);
  table->verticalHeader()->setVisible(false);
  table->horizontalHeader()->setStretchLastSection(true);
  return table;
}

// The item has no owner until setItem() hands it to a table, which then deletes it.
QTableWidgetItem* Cell(const QString& text, qint64 id) {
  auto* item = new QTableWidgetItem(text);
  item->setData(kIdRole, id);
  return item;
}

// Fits the columns to their contents first and then caps them: a column that came out at 500
// pixels is set back to 320, one at 90 stays at 90.
void FitColumns(QTableWidget* table) {
  table->resizeColumnsToContents();
  for (int column = 0; column < table->columnCount(); ++column)
    if (table->columnWidth(column) > kWidestColumn) table->setColumnWidth(column, kWidestColumn);
}

// A missing date becomes an empty text, which load() relies on to tell a certificate without a due
// date from one with it.
QString DateText(const QDate& date) { return date.isValid() ? date.toString(Qt::ISODate) : QString(); }

}  // namespace

// An empty separator falls back to a point, here and in setDecimalSeparator(), so numbers are
// never written without a decimal symbol.
StandardsDialog::StandardsDialog(db::Database& database, const QString& sep, QWidget* parent)
    : QDialog(parent), database_(database), sep_(sep.isEmpty() ? QStringLiteral(".") : sep) {
  setObjectName(QStringLiteral("StandardsDialog"));
  setWindowTitle(tr("标准器与校准证书"));

  // The default boxes are set before load() runs at the end of the constructor, because a failed
  // first reading is already reported through errorBox_.
  errorBox_ = [this](const QString& message) { platform::ShowDialogErrorBox(this, windowTitle(), message); };
  confirmBox_ = [this](const QString& question) { return platform::AskDialogQuestion(this, windowTitle(), question); };
  formRunner_ = [](CertificateDialog& form) { return form.exec(); };
  gradeAsker_ = [this](const QString& serial, const QString& grade) -> std::optional<QString> {
    bool ok = false;
    const QString text = QInputDialog::getText(this, windowTitle(), tr("标准器“%1”的等级：").arg(serial),
                                               QLineEdit::Normal, grade, &ok);
    // Cancelling gives no value, while confirming an empty field gives an empty text; setGrade()
    // treats the first as no change and can store the second as a cleared grade.
    if (!ok) return std::nullopt;
    return text.trimmed();
  };

  auto* standardsLabel = new QLabel(tr("标准器"), this);
  showRetiredCheck_ = new QCheckBox(tr("显示已停用"), this);
  showRetiredCheck_->setObjectName(QStringLiteral("showRetiredCheck"));
  standardsTable_ =
      MakeTable(QStringLiteral("standardsTable"), {tr("序列号"), tr("状态"), tr("等级"), tr("现行证书")}, this);
  standardsTable_->setMinimumWidth(260);

  auto* certificatesLabel = new QLabel(tr("校准证书（最后一张为现行证书）"), this);
  certificatesTable_ = MakeTable(QStringLiteral("certificatesTable"),
                                 {tr("证书编号"), tr("校准日期"), tr("有效期至"), QStringLiteral("a8"),
                                  QStringLiteral("b8"), QStringLiteral("Rtp"), QStringLiteral("W100"),
                                  tr("备注"), tr("现行"), tr("已用于记录")},
                                 this);
  certificatesTable_->setMinimumWidth(560);
  editBlockedLabel_ = new QLabel(this);
  editBlockedLabel_->setObjectName(QStringLiteral("editBlockedLabel"));
  editBlockedLabel_->setTextFormat(Qt::PlainText);
  editBlockedLabel_->setWordWrap(true);

  const auto makeButton = [this](const QString& objectName, const QString& text) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(objectName);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // one of them.
    button->setAutoDefault(false);
    return button;
  };
  addStandardButton_ = makeButton(QStringLiteral("addStandardButton"), tr("新增标准器…"));
  addCertificateButton_ = makeButton(QStringLiteral("addCertificateButton"), tr("新增证书…"));
  editCertificateButton_ = makeButton(QStringLiteral("editCertificateButton"), tr("修改证书…"));
  retireStandardButton_ = makeButton(QStringLiteral("retireStandardButton"), tr("停用标准器…"));
  gradeButton_ = makeButton(QStringLiteral("gradeButton"), tr("设置等级…"));
  closeButton_ = makeButton(QStringLiteral("closeButton"), tr("关闭"));

  auto* left = new QVBoxLayout;
  auto* leftTop = new QHBoxLayout;
  leftTop->addWidget(standardsLabel);
  leftTop->addStretch(1);
  leftTop->addWidget(showRetiredCheck_);
  left->addLayout(leftTop);
  left->addWidget(standardsTable_);
  auto* right = new QVBoxLayout;
  right->addWidget(certificatesLabel);
  right->addWidget(certificatesTable_);
  right->addWidget(editBlockedLabel_);
  auto* lists = new QHBoxLayout;
  lists->addLayout(left, 1);
  lists->addLayout(right, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(addStandardButton_);
  buttons->addWidget(addCertificateButton_);
  buttons->addWidget(editCertificateButton_);
  buttons->addWidget(gradeButton_);
  buttons->addWidget(retireStandardButton_);
  buttons->addStretch(1);
  buttons->addWidget(closeButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(lists, 1);
  layout->addLayout(buttons);
  resize(980, 420);

  connect(showRetiredCheck_, &QCheckBox::toggled, this, [this] { reload(); });
  // Moving between cells of one row must not refill the certificates, since that would put the
  // selection back on the one in force.
  connect(standardsTable_, &QTableWidget::currentCellChanged, this, [this](int row, int, int previousRow) {
    if (row != previousRow) showCertificates();
  });
  connect(certificatesTable_, &QTableWidget::currentCellChanged, this, [this] { updateActions(); });
  // A double click bypasses the button, so it asks the button's state, which updateActions() keeps
  // in step with the selected certificate.
  connect(certificatesTable_, &QTableWidget::cellDoubleClicked, this, [this] {
    if (editCertificateButton_->isEnabled()) editCertificate();
  });
  connect(addStandardButton_, &QPushButton::clicked, this, [this] { addStandard(); });
  connect(addCertificateButton_, &QPushButton::clicked, this, [this] { addCertificate(); });
  connect(editCertificateButton_, &QPushButton::clicked, this, [this] { editCertificate(); });
  connect(retireStandardButton_, &QPushButton::clicked, this, [this] { retireStandard(); });
  connect(gradeButton_, &QPushButton::clicked, this, [this] { setGrade(); });
  connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);

  load(0, 0);
}

StandardsDialog::~StandardsDialog() = default;

// errorBox_ is looked up at each call, so a box set later through setErrorBox() takes effect from
// the next action on.
bool StandardsDialog::attempt(const std::function<void()>& action) {
  return platform::TryShowingFailure(action, errorBox_);
}

void StandardsDialog::setDecimalSeparator(const QString& sep) {
  sep_ = sep.isEmpty() ? QStringLiteral(".") : sep;
  // The id is taken before the refill, because showCertificates() moves the selection to the last
  // certificate.
  const qint64 certificateId = selectedCertificateId();
  showCertificates();
  if (certificateId != 0) selectCertificate(certificateId);
}

// Both ids are read from the old selection before load() starts replacing the lists.
void StandardsDialog::reload() { load(selectedStandardId(), selectedCertificateId()); }

// Reads the list and selects the standard and certificate asked for: the first standard when none
// is asked for, the certificate in force when the one asked for is not there.
void StandardsDialog::load(qint64 standardId, qint64 certificateId) {
  // Reading into a local list keeps standards_ and the table as they were when the database fails;
  // only the buttons are brought up to date.
  QList<db::StandardThermometer> list;
  if (!attempt([&] { list = db::ReadStandards(database_, showRetiredCheck_->isChecked()); })) {
    updateActions();
    return;
  }
  // From here on, pointers obtained earlier from selectedStandard() or selectedCertificate() are
  // no longer valid.
  standards_ = list;
  {
    // While the table is being refilled its rows may not match standards_, so the current-cell
    // signal must not reach showCertificates() yet.
    const QSignalBlocker block(standardsTable_);
    standardsTable_->clearContents();
    standardsTable_->setRowCount(static_cast<int>(standards_.size()));
    // Taken once, so that all rows are judged against the same day even around midnight.
    const QDate today = QDate::currentDate();
    for (int row = 0; row < standards_.size(); ++row) {
      const db::StandardThermometer& standard = standards_[row];
      standardsTable_->setItem(row, kSerial, Cell(standard.serial, standard.id));
      standardsTable_->setItem(row, kStatus,
                               Cell(standard.retired ? tr("已停用") : tr("在用"), standard.id));
      standardsTable_->setItem(row, kGrade, Cell(standard.grade, standard.id));
      // The certificate in force: past its due date, or due within 30 days, marks the whole row.
      const db::Certificate* inForce = standard.inForce();
      // A standard without a certificate is judged with an invalid date, just as a certificate
      // without a due date is. The text below tests Expired and Soon first; for what remains, an
      // empty due text leaves the cell blank instead of showing a validity without a date.
      const DueState state = DueStateOf(inForce ? inForce->due : QDate(), today);
      const QString due = inForce ? DateText(inForce->due) : QString();
      const QString stateText = state == DueState::Expired ? tr("已过期（有效期至 %1）").arg(due)
                                : state == DueState::Soon  ? tr("30 天内到期（有效期至 %1）").arg(due)
                                : due.isEmpty()            ? QString()
                                                           : tr("有效期至 %1").arg(due);
      standardsTable_->setItem(row, kCertificateState, Cell(stateText, standard.id));
      // Runs after the four cells of the row were set, since item() returns null for a cell that
      // has none.
      if (state != DueState::Fine)
        for (int column = 0; column < kStandardColumns; ++column)
          standardsTable_->item(row, column)->setBackground(DueBackground(state));
    }
    FitColumns(standardsTable_);
    // Clears the current cell while signals are still blocked. Otherwise a standard that stays in
    // row 2 would be selected again without a row change, no signal would come, and its
    // certificates would not be refilled.
    standardsTable_->setCurrentCell(-1, -1);
  }
  if (standardId == 0 && !standards_.isEmpty()) standardId = standards_.front().id;
  // selectStandard() fills the certificates through the table's signal and leaves the one in force
  // selected; only then can a particular certificate be picked. With an empty list, or a standard
  // no longer listed, nothing is selected and showCertificates() empties the second table.
  if (standardId != 0 && selectStandard(standardId)) {
    if (certificateId != 0) selectCertificate(certificateId);
  } else {
    showCertificates();
  }
}

bool StandardsDialog::selectStandard(qint64 standardId) {
  for (int row = 0; row < standards_.size(); ++row) {
    if (standards_[row].id == standardId) {
      standardsTable_->setCurrentCell(row, kSerial);  // shows its certificates
      return true;
    }
  }
  return false;
}

// Searches only the certificates now in the table, so the standard has to be selected first. When
// the id is not found the selection stays as it was.
bool StandardsDialog::selectCertificate(qint64 certificateId) {
  for (int row = 0; row < certificatesTable_->rowCount(); ++row) {
    if (certificatesTable_->item(row, kNumber)->data(kIdRole).toLongLong() == certificateId) {
      certificatesTable_->setCurrentCell(row, kNumber);
      return true;
    }
  }
  return false;
}

// Returns a pointer into standards_, valid until the next load(). The row is used as the index, so
// the table must keep the order of standards_ and must not be sorted.
const db::StandardThermometer* StandardsDialog::selectedStandard() const {
  const int row = standardsTable_->currentRow();
  return row >= 0 && row < standards_.size() ? &standards_[row] : nullptr;
}

// Needs both selections: the certificate row counts within the selected standard's own list. Null
// when either is absent.
const db::Certificate* StandardsDialog::selectedCertificate() const {
  const db::StandardThermometer* standard = selectedStandard();
  const int row = certificatesTable_->currentRow();
  return standard && row >= 0 && row < standard->certificates.size() ? &standard->certificates[row]
                                                                      : nullptr;
}

// 0 stands for no selection, and load() reads it the same way.
qint64 StandardsDialog::selectedStandardId() const {
  const db::StandardThermometer* standard = selectedStandard();
  return standard ? standard->id : 0;
}

qint64 StandardsDialog::selectedCertificateId() const {
  const db::Certificate* certificate = selectedCertificate();
  return certificate ? certificate->id : 0;
}

// The certificates of the selected standard, oldest first, the one in force selected.
void StandardsDialog::showCertificates() {
  const db::StandardThermometer* standard = selectedStandard();
  // Without a selected standard the list is empty, and the same code below then clears the table.
  const QList<db::Certificate> certificates = standard ? standard->certificates : QList<db::Certificate>();
  const std::string sep = sep_.toStdString();
  const auto number = [&sep](double value) { return QString::fromStdString(numtext::RealToText(value, sep)); };
  {
    // Keeps updateActions() from running on a half-filled table; it is called once at the end
    // instead.
    const QSignalBlocker block(certificatesTable_);
    certificatesTable_->clearContents();
    certificatesTable_->setRowCount(static_cast<int>(certificates.size()));
    for (int row = 0; row < certificates.size(); ++row) {
      const db::Certificate& c = certificates[row];
      // The last certificate counts as the one in force, so this depends on the list's order: of
      // three certificates in rows 0 to 2, row 2 is marked.
      const bool inForce = row == certificates.size() - 1;
      const QString texts[kCertificateColumns] = {
          c.number,           DateText(c.calibrated), DateText(c.due),
          number(c.a8),       number(c.b8),           number(c.rtp),
          number(c.w100),     c.note,                 inForce ? tr("现行") : QString(),
          c.usedByRecord ? tr("已使用") : QString()};
      for (int column = 0; column < kCertificateColumns; ++column)
        certificatesTable_->setItem(row, column, Cell(texts[column], c.id));
      // The note column may be too narrow for a long note, so the full text is available as a
      // tooltip.
      certificatesTable_->item(row, kNote)->setToolTip(c.note);
    }
    FitColumns(certificatesTable_);
    // With three certificates this selects row 2; with none the row is -1, which leaves no current
    // cell.
    certificatesTable_->setCurrentCell(static_cast<int>(certificates.size()) - 1, kNumber);
  }
  updateActions();
}

// Adding certificates and retiring need a standard still in use, while the grade can also be set
// on a retired one. Editing depends only on the certificate: once a saved record used it, the
// button is off and the label says why.
void StandardsDialog::updateActions() {
  const db::StandardThermometer* standard = selectedStandard();
  const db::Certificate* certificate = selectedCertificate();
  const bool active = standard && !standard->retired;
  addCertificateButton_->setEnabled(active);
  retireStandardButton_->setEnabled(active);
  gradeButton_->setEnabled(standard != nullptr);
  editCertificateButton_->setEnabled(certificate && !certificate->usedByRecord);
  if (certificate && certificate->usedByRecord) {
    editBlockedLabel_->setText(
        tr("这张证书已被保存的检定记录使用，不能修改；证书有变化时请新增一张证书。"));
  } else {
    editBlockedLabel_->clear();
  }
}

void StandardsDialog::addStandard() {
  // Retired standards are read too, whatever the check box shows, so the form is given their
  // serials as well.
  QStringList serials;
  if (!attempt([&] {
        for (const db::StandardThermometer& standard : db::ReadStandards(database_, true)) serials << standard.serial;
      }))
    return;
  CertificateDialog form(CertificateDialog::Mode::NewStandard, sep_, this);
  form.setExistingSerials(serials);
  form.setConfirmBox(confirmBox_);
  // Stays 0 until AddStandard() has returned an id, which is how the code after the form knows
  // that something was stored.
  qint64 standardId = 0;
  // The store callback runs while the form is open and returns false after a database error was
  // shown. It captures locals by reference, so it must not outlive this function. The grade is
  // read from the form because the callback's parameters do not include it.
  form.setStore([&](const QString& serial, const db::Certificate& certificate) {
    return attempt([&] { standardId = db::AddStandard(database_, serial, certificate, form.input().grade); });
  });
  // Acceptance alone is not enough: a runner put in by setFormRunner() can return Accepted without
  // having stored anything.
  if (formRunner_(form) != QDialog::Accepted || standardId == 0) return;
  load(standardId, 0);
  emit standardsChanged();
}

void StandardsDialog::addCertificate() {
  const db::StandardThermometer* standard = selectedStandard();
  // The conditions of the button are checked again, because this method is public and can be
  // called without it.
  if (!standard || standard->retired) return;
  // Copied because load() replaces standards_, after which the pointer must not be used.
  const qint64 standardId = standard->id;
  CertificateDialog form(CertificateDialog::Mode::NewCertificate, sep_, this);
  // The coefficients of the certificate in force to start from: a certificate kept without a
  // number and dates (the two built-in ones) is completed by a new one with the same values.
  if (const db::Certificate* inForce = standard->inForce()) form.setCoefficients(*inForce);
  form.setStandard(standardId, standard->serial);
  form.setConfirmBox(confirmBox_);
  qint64 certificateId = 0;
  form.setStore([&](const QString&, const db::Certificate& certificate) {
    return attempt([&] { certificateId = db::AddCertificate(database_, standardId, certificate); });
  });
  if (formRunner_(form) != QDialog::Accepted || certificateId == 0) return;
  // Selects the new certificate by its id, wherever it stands in the list read back.
  load(standardId, certificateId);
  emit standardsChanged();
}

void StandardsDialog::editCertificate() {
  const db::StandardThermometer* standard = selectedStandard();
  const db::Certificate* certificate = selectedCertificate();
  if (!standard || !certificate || certificate->usedByRecord) return;
  const qint64 standardId = standard->id;
  const qint64 certificateId = certificate->id;
  CertificateDialog form(CertificateDialog::Mode::Edit, sep_, this);
  form.setCertificate(*certificate);
  form.setStandard(standardId, standard->serial);
  form.setConfirmBox(confirmBox_);
  bool stored = false;
  form.setStore([&](const QString&, const db::Certificate& changed) {
    // Keeps the result of the latest try, so a failed store followed by a successful one ends as
    // stored. UpdateCertificate() gets no separate id; the changed certificate has to carry its
    // own.
    return stored = attempt([&] { db::UpdateCertificate(database_, changed); });
  });
  if (formRunner_(form) != QDialog::Accepted || !stored) return;
  load(standardId, certificateId);
  emit standardsChanged();
}

void StandardsDialog::setGrade() {
  const db::StandardThermometer* standard = selectedStandard();
  if (!standard) return;
  const qint64 standardId = standard->id;
  const std::optional<QString> grade = gradeAsker_(standard->serial, standard->grade);
  // A cancelled question or an unchanged grade writes nothing and emits nothing. With the default
  // box, typing " 1 " over the grade "1" counts as unchanged, since the answer is trimmed.
  if (!grade || *grade == standard->grade) return;
  if (!attempt([&] { db::SetStandardGrade(database_, standardId, *grade); })) return;
  // The selected certificate's id is read before load() refills the tables, so the selection
  // survives the change of grade.
  load(standardId, selectedCertificateId());
  emit standardsChanged();
}

void StandardsDialog::retireStandard() {
  const db::StandardThermometer* standard = selectedStandard();
  if (!standard || standard->retired) return;
  const qint64 standardId = standard->id;
  // Asked before anything is written; a refusal leaves the database and the selection untouched.
  if (!confirmBox_(tr("停用标准器“%1”？\n停用后它不再出现在可选的标准器中；已保存的检定记录不受影响。")
                       .arg(standard->serial)))
    return;
  if (!attempt([&] { db::RetireStandard(database_, standardId); })) return;
  // If the reading no longer lists the retired standard, nothing stays selected and the
  // certificates are cleared; if it does, the row stays selected with adding and retiring switched
  // off.
  load(standardId, 0);
  emit standardsChanged();
}

}  // namespace standards
