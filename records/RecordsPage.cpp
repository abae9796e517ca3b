#include "records/RecordsPage.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <exception>
#include <memory>

#include "db/Chain.h"
#include "db/Records.h"
#include "platform/SpreadsheetFiles.h"
#include "platform/Platform.h"
#include "platform/TryShowingFailure.h"
#include "records/RecordListModel.h"
#include "records/RecordsCsv.h"
#include "records/internal/VoidRecordDialog.h"

namespace records {
namespace {

constexpr int kSerialTypingPauseMs = 300;  // the list follows the serial text after a pause in typing

}  // namespace

RecordsPage::RecordsPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("RecordsPage"));
  if (parent && !parent->layout()) {
    auto* holder = new QVBoxLayout(parent);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(this);
  }

  errorBox_ = [this](const QString& message) { platform::ShowDialogErrorBox(this, tr("检定记录"), message); };
  voidRunner_ = [](VoidRecordDialog& dialog) { return dialog.exec(); };
  // The filter picks the format: the dialog puts the filter's suffix on the name (in place of the
  // other one, or on a name typed without one), and the name says which file is written.
  fileChooser_ = [this] {
    const QString csvFilter = platform::SpreadsheetFileFilters().value(0);
    const QString workbookFilter = platform::SpreadsheetFileFilters().value(1);
    const QDir documents(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QFileDialog dialog(this, tr("导出检定记录"), documents.filePath(tr("检定记录.csv")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({csvFilter, workbookFilter});
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, workbookFilter](const QString& filter) {
      dialog.setDefaultSuffix(filter == workbookFilter ? QStringLiteral("xlsx") : QStringLiteral("csv"));
    });
    if (dialog.exec() != QDialog::Accepted) return QString();
    return dialog.selectedFiles().value(0);
  };

  unavailableNote_ = new QLabel(tr("数据库不可用"), this);
  unavailableNote_->setObjectName(QStringLiteral("RecordsUnavailableNote"));
  unavailableNote_->setTextFormat(Qt::PlainText);

  // Outside the content, so that it keeps its colour whatever the content's state.
  chainWarning_ = new QLabel(this);
  chainWarning_->setObjectName(QStringLiteral("RecordChainWarning"));
  chainWarning_->setTextFormat(Qt::PlainText);
  chainWarning_->setWordWrap(true);
  chainWarning_->setStyleSheet(QStringLiteral("color: #B00000; font-weight: bold;"));
  chainWarning_->hide();

  content_ = new QWidget(this);
  content_->setObjectName(QStringLiteral("RecordsContent"));

  serialFilter_ = new QLineEdit(content_);
  serialFilter_->setObjectName(QStringLiteral("RecordSerialFilter"));
  serialFilter_->setPlaceholderText(tr("被检编号包含…"));
  serialFilter_->setClearButtonEnabled(true);
  dates_ = platform::MakeDateRange(content_, QStringLiteral("Record"), tr("从"), tr("到"), [this] { refresh(); });

  const auto makeButton = [this](const QString& objectName, const QString& text) {
    auto* button = new QPushButton(text, content_);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    return button;
  };
  refreshButton_ = makeButton(QStringLiteral("RecordRefreshButton"), tr("刷新"));
  openButton_ = makeButton(QStringLiteral("RecordOpenButton"), tr("打开"));
  voidButton_ = makeButton(QStringLiteral("RecordVoidButton"), tr("作废…"));
  issueButton_ = makeButton(QStringLiteral("RecordIssueButton"), tr("签发证书…"));
  exportButton_ = makeButton(QStringLiteral("RecordExportButton"), tr("导出 CSV/Excel…"));
  exportButton_->setToolTip(platform::SpreadsheetFilesNote());
  statusLabel_ = new QLabel(content_);
  statusLabel_->setObjectName(QStringLiteral("RecordStatusLabel"));
  statusLabel_->setTextFormat(Qt::PlainText);

  table_ = new QTableView(content_);
  table_->setObjectName(QStringLiteral("RecordsTable"));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setAlternatingRowColors(true);
  table_->setWordWrap(false);
  table_->setSortingEnabled(false);  // the database sorts: a click on a header reads the list again
  table_->verticalHeader()->setVisible(false);
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 8);
  setModel();
  QHeaderView* header = table_->horizontalHeader();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  header->setSortIndicator(kDateColumn, Qt::DescendingOrder);
  header->setStretchLastSection(true);
  header->setHighlightSections(false);

  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(new QLabel(tr("被检编号："), content_));
  filterRow->addWidget(serialFilter_, 1);
  filterRow->addSpacing(12);
  filterRow->addWidget(dates_.fromCheck);
  filterRow->addWidget(dates_.fromDate);
  filterRow->addWidget(dates_.toCheck);
  filterRow->addWidget(dates_.toDate);
  filterRow->addSpacing(12);
  filterRow->addWidget(refreshButton_);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addWidget(openButton_);
  buttonRow->addWidget(voidButton_);
  buttonRow->addWidget(issueButton_);
  buttonRow->addWidget(exportButton_);
  buttonRow->addSpacing(12);
  buttonRow->addWidget(statusLabel_, 1);
  auto* contentLayout = new QVBoxLayout(content_);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  contentLayout->addLayout(filterRow);
  contentLayout->addWidget(table_, 1);
  contentLayout->addLayout(buttonRow);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(unavailableNote_);
  layout->addWidget(chainWarning_);
  layout->addWidget(content_, 1);

  auto* typingPause = new QTimer(this);
  typingPause->setSingleShot(true);
  typingPause->setInterval(kSerialTypingPauseMs);
  connect(typingPause, &QTimer::timeout, this, [this] { refresh(); });
  connect(serialFilter_, &QLineEdit::textEdited, typingPause, qOverload<>(&QTimer::start));
  connect(serialFilter_, &QLineEdit::returnPressed, this, [this, typingPause] {
    typingPause->stop();
    refresh();
  });
  connect(refreshButton_, &QPushButton::clicked, this, [this] {
    refresh();
    checkChain();
  });
  connect(header, &QHeaderView::sortIndicatorChanged, this, [this] { refresh(); });
  // A click on the row already selected chooses it again.
  connect(table_, &QTableView::clicked, this, [this](const QModelIndex& index) {
    const qint64 id = model_->recordId(index.row());
    if (id != 0) emit recordSelected(id);
  });
  connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    const qint64 id = model_->recordId(index.row());
    if (id != 0) emit openRequested(id);
  });
  connect(openButton_, &QPushButton::clicked, this, [this] { openSelected(); });
  connect(voidButton_, &QPushButton::clicked, this, [this] { voidSelected(); });
  connect(issueButton_, &QPushButton::clicked, this, [this] {
    const QModelIndexList selected = table_->selectionModel()->selectedIndexes();
    if (selected.isEmpty() || model_->isVoid(selected.first().row())) return;
    const qint64 id = model_->recordId(selected.first().row());
    if (id != 0) emit issueRequested(id);
  });
  connect(exportButton_, &QPushButton::clicked, this, [this] { exportRecords(); });

  setDatabase(nullptr);
}

// A check still running is stopped and waited for: its connection must be closed in its own
// thread, and nothing of it may outlive the page. (A chain of a million records takes minutes to
// check; stopped, it ends at the next entry.)
RecordsPage::~RecordsPage() {
  if (!auditThread_) return;
  *auditStop_ = true;
  auditThread_->wait();
  delete auditThread_;
}

void RecordsPage::setModel() {
  model_ = new RecordListModel(this);
  table_->setModel(model_);
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &RecordsPage::selectionChanged);
  // Read while the view lays itself out or paints: the message waits until that is over.
  connect(model_, &RecordListModel::readFailed, this, [this](const QString& message) { errorBox_(message); },
          Qt::QueuedConnection);
}

// Column widths for the texts they usually hold and never narrower than the header's text with its
// sort mark (in either language), once the model has its columns; the operator may widen them.
void RecordsPage::setColumnWidths() {
  if (widthsSet_) return;
  widthsSet_ = true;
  const QFontMetrics metrics = table_->fontMetrics();
  const int pad = 2 * metrics.averageCharWidth() + 8;
  const QHeaderView* header = table_->horizontalHeader();
  for (int column = 0; column < kRecordColumns; ++column) {
    int content = header->defaultSectionSize();
    if (column == kIdColumn) content = metrics.horizontalAdvance(QStringLiteral("00000000")) + pad;
    if (column == kDateColumn) content = metrics.horizontalAdvance(QStringLiteral("0000-00-00")) + pad;
    if (column == kDocumentColumn) content = metrics.horizontalAdvance(QStringLiteral("JD2000-00000")) + pad;
    if (column == kSerialColumn) content = metrics.horizontalAdvance(QStringLiteral("M")) * 12 + pad;
    table_->setColumnWidth(column, std::max(content, header->sectionSizeHint(column)));
  }
}

void RecordsPage::setDatabase(db::Database* database) {
  if (!database) model_->setList(nullptr, {}, {});
  // The check of another database's chain is of no use any more: stopped, so that this one's
  // starts soon.
  if (auditThread_ && database != database_) *auditStop_ = true;
  database_ = database;
  ++databaseGeneration_;
  unavailableNote_->setVisible(database_ == nullptr);
  content_->setEnabled(database_ != nullptr);
  statusLabel_->clear();
  if (database_ && !db::SerialSearchIndexed(*database_))
    statusLabel_->setText(tr("按被检编号筛选须逐条查找：数据库服务器没有 pg_trgm 扩展（见说明）。"));
  chainWarning_->clear();
  chainWarning_->hide();
  refresh();
  checkChain();
}

// The chain is read on a connection of the worker's own, opened read-only on the same database, so
// that a long check holds up neither the page nor the window's connection.
void RecordsPage::checkChain() {
  if (!database_) return;
  if (auditThread_) {
    auditAgain_ = true;
    return;
  }
  struct Outcome {
    db::AuditResult result;
    QString error;  // the check could not be made
  };
  const auto outcome = std::make_shared<Outcome>();
  const db::Location location = database_->location();
  const quint64 generation = databaseGeneration_;
  auditStop_ = std::make_shared<std::atomic<bool>>(false);
  auditThread_ = QThread::create([location, outcome, stop = auditStop_] {
    try {
      db::OpenOptions options;
      options.access = db::Access::ReadOnly;
      const std::unique_ptr<db::Database> reader = db::Database::open(location, options);
      outcome->result = db::Audit(*reader, stop.get());
    } catch (const std::exception& error) {
      outcome->error = QString::fromUtf8(error.what());
    }
  });
  auditThread_->setObjectName(QStringLiteral("RecordChainCheck"));
  connect(auditThread_, &QThread::finished, this, [this, outcome, generation] {
    auditThread_->wait();
    delete auditThread_;
    auditThread_ = nullptr;
    if (generation == databaseGeneration_ && !outcome->result.stopped) {
      QString warning;
      if (!outcome->error.isEmpty())
        warning = tr("无法检查检定记录链：%1").arg(outcome->error);
      else if (!outcome->result.intact)
        warning = tr("警告：检定记录链已断开，记录在保存后被改动过或不是本程序保存的：%1")
                      .arg(outcome->result.problem);
      chainWarning_->setText(warning);
      chainWarning_->setVisible(!warning.isEmpty());
      emit chainChecked(outcome->error.isEmpty() && outcome->result.intact);
    }
    if (auditAgain_) {
      auditAgain_ = false;
      checkChain();
    }
  });
  auditThread_->start();
}

QString RecordsPage::chainWarning() const {
  return chainWarning_->isHidden() ? QString() : chainWarning_->text();
}

bool RecordsPage::attempt(const std::function<void()>& action) {
  return platform::TryShowingFailure(action, errorBox_);
}

db::RecordFilter RecordsPage::filter() const {
  db::RecordFilter filter;
  filter.serialContains = serialFilter_->text().trimmed();
  filter.from = dates_.from();
  filter.to = dates_.to();
  return filter;
}

int RecordsPage::orderColumn() const { return table_->horizontalHeader()->sortIndicatorSection(); }

Qt::SortOrder RecordsPage::order() const { return table_->horizontalHeader()->sortIndicatorOrder(); }

void RecordsPage::refresh() {
  if (!database_) {
    updateActions();
    return;
  }
  const qint64 selected = selectedRecordId();
  // The first page now, the rest as the view scrolls.
  attempt([&] { model_->setList(database_, filter(), {orderColumn(), order()}); });
  setColumnWidths();
  if (selected != 0) {
    restoringSelection_ = true;
    selectRecord(selected);
    restoringSelection_ = false;
  }
  updateActions();
}

void RecordsPage::selectionChanged() {
  updateActions();
  if (restoringSelection_) return;
  const qint64 id = selectedRecordId();
  if (id != 0) emit recordSelected(id);
}

qint64 RecordsPage::selectedRecordId() const {
  const QModelIndexList selected = table_->selectionModel()->selectedIndexes();
  return selected.isEmpty() ? 0 : model_->recordId(selected.first().row());
}

bool RecordsPage::selectRecord(qint64 id) {
  const int row = model_->rowOf(id);
  if (row < 0) return false;
  table_->selectRow(row);
  table_->scrollTo(model_->index(row, kSerialColumn));
  return true;
}

void RecordsPage::updateActions() {
  const QModelIndexList selected = table_->selectionModel()->selectedIndexes();
  const int row = selected.isEmpty() ? -1 : selected.first().row();
  openButton_->setEnabled(row >= 0);
  voidButton_->setEnabled(row >= 0 && !model_->isVoid(row));
  issueButton_->setEnabled(row >= 0 && !model_->isVoid(row));
  exportButton_->setEnabled(database_ != nullptr);
}

void RecordsPage::openSelected() {
  const qint64 id = selectedRecordId();
  if (id != 0) emit openRequested(id);
}

void RecordsPage::voidSelected() {
  const QModelIndexList selected = table_->selectionModel()->selectedIndexes();
  if (!database_ || selected.isEmpty()) return;
  const int row = selected.first().row();
  const qint64 id = model_->recordId(row);
  if (id == 0 || model_->isVoid(row)) return;
  // A certificate or notice in force stands on the record: the client holds it, so the record is
  // voided only after a correction replaced it (the database refuses it too).
  if (const QString number = model_->documentNumber(row); !number.isEmpty()) {
    errorBox_(tr("记录 %1 已签发%2 %3，仍然有效，不能作废。请先在 文件 → 证书台账… 中选中它，"
                 "用“更正…”签发替代它的证书或通知书，再作废记录。")
                  .arg(id)
                  .arg(RecordListModel::DocumentKindName(model_->documentKind(row)), number));
    return;
  }
  VoidRecordDialog dialog(id, model_->data(model_->index(row, kSerialColumn)).toString(), this);
  if (voidRunner_(dialog) != QDialog::Accepted) return;
  const QString reason = dialog.reason();
  const QString by = dialog.operatorName();
  if (reason.isEmpty() || by.isEmpty()) return;
  if (!attempt([&] { db::VoidRecord(*database_, id, reason, by); })) return;
  refresh();
  emit recordVoided(id);
}

void RecordsPage::exportRecords() {
  if (!database_) return;
  const QString path = fileChooser_();
  if (path.isEmpty()) return;
  // A long list takes seconds: its progress shows, and the operator may stop it (the file is then
  // left as it was). The dialog is modal at once, so nothing else reaches the page meanwhile.
  QProgressDialog progress(tr("正在导出检定记录…"), tr("取消"), 0, 0, this);
  progress.setObjectName(QStringLiteral("RecordExportProgress"));
  progress.setWindowTitle(tr("导出检定记录"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(0);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.setValue(0);
  const ExportProgress step = [&progress](qint64 written, qint64 total) {
    const qint64 most = std::max(total, written);
    if (progress.maximum() != int(std::min<qint64>(most, INT_MAX))) progress.setMaximum(int(std::min<qint64>(most, INT_MAX)));
    progress.setLabelText(tr("正在导出检定记录：%1 / %2").arg(written).arg(most));
    progress.setValue(int(std::min<qint64>(written, INT_MAX)));  // lets the window answer, and Cancel
    return !progress.wasCanceled();
  };
  qint64 written = 0;
  bool cancelled = false;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  const bool done = attempt([&] {
    try {
      written = ExportRecords(*database_, filter(), path, {orderColumn(), order()}, step);
    } catch (const ExportCancelled&) {
      cancelled = true;
    }
  });
  QGuiApplication::restoreOverrideCursor();
  progress.close();
  if (!done) return;
  if (cancelled) {
    statusLabel_->setText(tr("导出已取消，未写入 %1").arg(QDir::toNativeSeparators(path)));
    return;
  }
  statusLabel_->setText(tr("已导出 %1 条记录到 %2").arg(written).arg(QDir::toNativeSeparators(path)));
}

}  // namespace records
