#include "certificates/RegisterDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>

#include "certificates/DocumentPages.h"
#include "platform/Platform.h"
#include "certificates/Register.h"
#include "db/Records.h"
#include "platform/SpreadsheetFiles.h"
#include "platform/TryShowingFailure.h"
#include "xlsx/SheetWriter.h"

namespace certificates {
namespace {

QLineEdit* MakeFilter(const QString& objectName, const QString& placeholder, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(objectName);
  edit->setPlaceholderText(placeholder);
  edit->setClearButtonEnabled(true);
  return edit;
}

}  // namespace

RegisterDialog::RegisterDialog(db::Database& database, QWidget* parent)
    : QDialog(parent), database_(database) {
  setObjectName(QStringLiteral("RegisterDialog"));
  setWindowTitle(tr("证书台账"));
  chooser_ = [this](const QString& suggested, const QString& fileFilter) {
    const QString start =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(suggested);
    return QFileDialog::getSaveFileName(this, windowTitle(), start, fileFilter);
  };
  message_ = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
  question_ = [this](const QString& text) { return platform::AskQuestion(this, text); };
  fillCorrection_ = [](IssueDialog& dialog) { return dialog.exec() == QDialog::Accepted; };

  numberFilter_ = MakeFilter(QStringLiteral("RegisterNumberFilter"), tr("编号包含…"), this);
  clientFilter_ = MakeFilter(QStringLiteral("RegisterClientFilter"), tr("送检单位包含…"), this);
  serialFilter_ = MakeFilter(QStringLiteral("RegisterSerialFilter"), tr("出厂编号包含…"), this);
  dates_ = platform::MakeDateRange(this, QStringLiteral("Register"), tr("从"), tr("到"), [this] { refresh(); });
  kindFilter_ = new QComboBox(this);
  kindFilter_->setObjectName(QStringLiteral("RegisterKindFilter"));
  kindFilter_->addItem(tr("全部类别"), QString());
  kindFilter_->addItem(tr("检定证书"), QString::fromLatin1(db::kCertificateKind));
  kindFilter_->addItem(tr("检定结果通知书"), QString::fromLatin1(db::kNoticeKind));
  inForceFilter_ = new QCheckBox(tr("仅有效"), this);
  inForceFilter_->setObjectName(QStringLiteral("RegisterInForceFilter"));
  inForceFilter_->setToolTip(tr("只列出未被替代的证书和通知书"));

  table_ = new QTableWidget(this);
  table_->setObjectName(QStringLiteral("RegisterTable"));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setAlternatingRowColors(true);
  table_->setWordWrap(false);
  table_->verticalHeader()->setVisible(false);
  QStringList captions;
  for (const RegisterColumn& column : RegisterColumns())
    captions << QCoreApplication::translate("certificates::Register", column.caption);
  table_->setColumnCount(static_cast<int>(captions.size()));
  table_->setHorizontalHeaderLabels(captions);
  table_->horizontalHeader()->setStretchLastSection(true);

  const auto makeButton = [this](const QString& objectName, const QString& text) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    return button;
  };
  auto* refreshButton = makeButton(QStringLiteral("RegisterRefreshButton"), tr("刷新"));
  pdfButton_ = makeButton(QStringLiteral("RegisterPdfButton"), tr("导出PDF…"));
  printButton_ = makeButton(QStringLiteral("RegisterPrintButton"), tr("打印…"));
  correctButton_ = makeButton(QStringLiteral("RegisterCorrectButton"), tr("更正…"));
  exportButton_ = makeButton(QStringLiteral("RegisterExportButton"), tr("导出 CSV/Excel…"));
  exportButton_->setToolTip(platform::SpreadsheetFilesNote());
  statusLabel_ = new QLabel(this);
  statusLabel_->setObjectName(QStringLiteral("RegisterStatusLabel"));
  statusLabel_->setTextFormat(Qt::PlainText);
  auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
  close->button(QDialogButtonBox::Close)->setText(tr("关闭"));

  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(numberFilter_, 1);
  filterRow->addWidget(clientFilter_, 2);
  filterRow->addWidget(serialFilter_, 1);
  filterRow->addWidget(kindFilter_);
  filterRow->addWidget(inForceFilter_);
  filterRow->addWidget(dates_.fromCheck);
  filterRow->addWidget(dates_.fromDate);
  filterRow->addWidget(dates_.toCheck);
  filterRow->addWidget(dates_.toDate);
  filterRow->addWidget(refreshButton);
  auto* buttonRow = new QHBoxLayout;
  for (QPushButton* button : {pdfButton_, printButton_, correctButton_, exportButton_})
    buttonRow->addWidget(button);
  buttonRow->addWidget(statusLabel_, 1);
  buttonRow->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(filterRow);
  layout->addWidget(table_, 1);
  layout->addLayout(buttonRow);
  resize(980, 520);

  // The list follows the filter as it is typed or chosen.
  for (QLineEdit* edit : {numberFilter_, clientFilter_, serialFilter_})
    connect(edit, &QLineEdit::textChanged, this, [this] { refresh(); });
  connect(kindFilter_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
  connect(inForceFilter_, &QCheckBox::toggled, this, [this] { refresh(); });
  connect(refreshButton, &QPushButton::clicked, this, [this] { refresh(); });
  connect(table_, &QTableWidget::itemSelectionChanged, this, [this] { updateButtons(); });
  connect(pdfButton_, &QPushButton::clicked, this, [this] { exportPdf(); });
  connect(printButton_, &QPushButton::clicked, this, [this] { printSelected(); });
  connect(correctButton_, &QPushButton::clicked, this, [this] { correctSelected(); });
  connect(exportButton_, &QPushButton::clicked, this, [this] { exportList(); });
  connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
  refresh();
}

db::DocumentFilter RegisterDialog::filter() const {
  db::DocumentFilter filter;
  filter.numberContains = numberFilter_->text().trimmed();
  filter.clientContains = clientFilter_->text().trimmed();
  filter.serialContains = serialFilter_->text().trimmed();
  filter.from = dates_.from();
  filter.to = dates_.to();
  filter.kind = kindFilter_->currentData().toString();
  filter.inForceOnly = inForceFilter_->isChecked();
  return filter;
}

void RegisterDialog::refresh() {
  const std::optional<db::RegisterEntry> before = selected();
  if (!platform::TryShowingFailure([&] { entries_ = db::ReadRegister(database_, filter()); }, message_)) return;
  table_->clearContents();
  table_->setRowCount(static_cast<int>(entries_.size()));
  for (int row = 0; row < entries_.size(); ++row) {
    const QStringList values = RegisterValues(entries_[row], Audience::Person);
    for (int column = 0; column < values.size(); ++column)
      table_->setItem(row, column, new QTableWidgetItem(values[column]));
  }
  table_->resizeColumnsToContents();
  statusLabel_->setText(tr("共 %1 份").arg(entries_.size()));
  if (before) selectNumber(before->document.number);
  updateButtons();
}

std::optional<db::RegisterEntry> RegisterDialog::selected() const {
  const QList<QTableWidgetItem*> items = table_->selectedItems();
  if (items.isEmpty()) return std::nullopt;
  const int row = items.first()->row();
  if (row < 0 || row >= entries_.size()) return std::nullopt;
  return entries_[row];
}

bool RegisterDialog::selectNumber(const QString& number) {
  for (int row = 0; row < entries_.size(); ++row) {
    if (entries_[row].document.number != number) continue;
    table_->selectRow(row);
    return true;
  }
  return false;
}

void RegisterDialog::updateButtons() {
  const std::optional<db::RegisterEntry> entry = selected();
  pdfButton_->setEnabled(entry.has_value());
  printButton_->setEnabled(entry.has_value());
  correctButton_->setEnabled(entry && !entry->document.superseded);
}

std::optional<record::VerificationRecord> RegisterDialog::recordOf(const db::Document& document) {
  std::optional<record::VerificationRecord> record;
  if (!platform::TryShowingFailure([&] { record = db::ReadRecord(database_, document.recordId); }, message_)) return std::nullopt;
  if (!record) message_(tr("找不到记录 %1。").arg(document.recordId));
  return record;
}

void RegisterDialog::exportPdf() {
  const std::optional<db::RegisterEntry> entry = selected();
  if (!entry) return;
  const std::optional<record::VerificationRecord> record = recordOf(entry->document);
  if (!record) return;
  const QString path = chooser_(PdfFileName(entry->document), tr("PDF (*.pdf)"));
  if (path.isEmpty()) return;
  db::DocumentPrint kept;
  if (platform::TryShowingFailure([&] { kept = WriteKeptPdf(database_, path, entry->document, *record); }, message_))
    statusLabel_->setText(kept.copyNumber > 0 ? tr("已导出 %1（副本 %2）")
                                                    .arg(QDir::toNativeSeparators(path))
                                                    .arg(kept.copyNumber)
                                              : tr("已导出 %1").arg(QDir::toNativeSeparators(path)));
}

void RegisterDialog::printSelected() {
  const std::optional<db::RegisterEntry> entry = selected();
  if (!entry) return;
  const std::optional<record::VerificationRecord> record = recordOf(entry->document);
  if (!record) return;
  platform::TryShowingFailure([&] { PrintKeptWithDialog(this, database_, entry->document, *record); }, message_);
}

void RegisterDialog::correctSelected() {
  const std::optional<db::RegisterEntry> entry = selected();
  if (!entry || entry->document.superseded) return;
  const std::optional<record::VerificationRecord> record = recordOf(entry->document);
  if (!record) return;
  const std::optional<db::Document> correction = IssueInWindow(
      database_, *record, &entry->document,
      {fillCorrection_, [this](const QString& suggested) { return chooser_(suggested, tr("PDF (*.pdf)")); },
       message_, question_});
  if (!correction) return;
  refresh();
  selectNumber(correction->number);
  emit issued(*correction);
}

void RegisterDialog::exportList() {
  const QString path = chooser_(tr("证书台账.csv"), platform::SpreadsheetFileFilters().join(QStringLiteral(";;")));
  if (path.isEmpty()) return;
  if (platform::IsWorkbookName(path)) {
    try {
      WriteRegisterWorkbook(path, entries_, Audience::Person);
    } catch (const xlsx::WriteError& e) {
      message_(tr("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(path), QString::fromUtf8(e.what())));
      return;
    }
  } else {
    const std::string bytes = RegisterCsv(entries_, Audience::Person);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.commit()) {
      message_(tr("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
      return;
    }
  }
  statusLabel_->setText(tr("已导出 %1 份到 %2").arg(entries_.size()).arg(QDir::toNativeSeparators(path)));
}

}  // namespace certificates
