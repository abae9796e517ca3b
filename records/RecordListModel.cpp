/*
 * Feeds a table view with record rows held in memory, growing the list as the view asks for more.
 * setList stores the query (database, filter, order) and reads the first page; fetchMore repeats
 * that query from the position where the last page ended, so the rows stay one unbroken run. The
 * view reaches the rows through data and headerData, while recordId, isVoid, the document getters
 * and rowOf let a caller go between row numbers and records. All of them see only the rows fetched
 * so far.
 */
#include "records/RecordListModel.h"

#include "translations/Language.h"
#include "record/Words.h"
#include "db/Documents.h"

#include <QColor>
#include <QDateTime>
#include <exception>

namespace records {

RecordListModel::RecordListModel(QObject* parent) : QAbstractTableModel(parent) {}

void RecordListModel::setList(db::Database* database, const db::RecordFilter& filter,
                              const db::RecordOrder& order) {
  beginResetModel();
  database_ = database;
  filter_ = filter;
  order_ = order;
  // Rows, position and more_ are emptied before the read, so if it throws, the model is already a
  // consistent empty list and canFetchMore answers false.
  rows_.clear();
  next_ = {};
  more_ = false;
  try {
    if (database_) {
      // The default position stands for the start of the list; later pages start from next_.
      db::RecordListPage page = db::ReadListPage(*database_, filter_, order_, {}, kPageRows);
      rows_ = std::move(page.rows);
      next_ = page.next;
      more_ = page.more;
    }
  } catch (...) {
    // A begun reset must be ended even on failure, or attached views would stay waiting in the
    // middle of it.
    endResetModel();
    throw;
  }
  endResetModel();
}

int RecordListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int RecordListModel::columnCount(const QModelIndex& parent) const {
  // kRecordColumns comes after the last column in the enum, so its value, 12, is the number of
  // columns; a new column belongs before it.
  return parent.isValid() ? 0 : kRecordColumns;
}

bool RecordListModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && database_ && more_;
}

void RecordListModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  db::RecordListPage page;
  try {
    // The page is read before any insertion is announced, so a failed read leaves the rows and the
    // views as they were.
    page = db::ReadListPage(*database_, filter_, order_, next_, kPageRows);
  } catch (const std::exception& error) {
    // Cleared before the signal, so a view that asks again while the message is handled does not
    // repeat the failing read.
    more_ = false;
    emit readFailed(QString::fromUtf8(error.what()));
    return;
  }
  // Both are updated before the insertion signals, so a slot that asks for more during them
  // continues from the new position.
  more_ = page.more;
  next_ = page.next;
  // An empty page would give beginInsertRows a last row before the first, which it does not allow.
  if (page.rows.isEmpty()) return;
  const int first = int(rows_.size());
  // The last row is inclusive: with 200 rows held and 200 read, rows 200 to 399 are announced.
  beginInsertRows(QModelIndex(), first, first + int(page.rows.size()) - 1);
  rows_ += page.rows;
  endInsertRows();
}

QString RecordListModel::DocumentKindName(const QString& kind) {
  if (kind == QLatin1String(db::kCertificateKind)) return tr("检定证书");
  if (kind == QLatin1String(db::kNoticeKind)) return tr("检定结果通知书");
  return kind;
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const db::RecordListRow& row = rows_[index.row()];
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      switch (column) {
        case kIdColumn:
          return row.id;
        case kDateColumn:
          return row.shownDay().toString(Qt::ISODate);
        case kSerialColumn:
          return row.serial;
        case kSensorColumn:
          return row.sensor;
        case kClassColumn:
          return row.accuracyClass;
        case kStandardColumn:
          return row.standardSerial;
        case kVerdictColumn:
          // The verdict is stored as data; it is shown in the window's language.
          return language::DisplayText(row.verdict);
        case kOperatorColumn:
          return row.operatorName;
        case kVoidColumn:
          return row.voided ? tr("作废") : QString();
        case kClientColumn:
          return row.client;
        case kDocumentColumn:
          return row.documentNumber;
        case kDocumentKindColumn:
          return DocumentKindName(row.documentKind);
        default:
          return {};
      }
    case Qt::ToolTipRole:
      if (column == kDateColumn) {
        const QDateTime time = QDateTime::fromString(row.savedAt, Qt::ISODateWithMs);
        if (time.isValid())
          return tr("保存于本地时间 %1（UTC %2）")
              .arg(time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                   time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
      }
      return {};
    case Qt::ForegroundRole:
      // Tested before the verdict, so a void record that failed is grey in the verdict column too.
      if (row.voided) return QColor(Qt::gray);
      // Compares the verdict as stored, not the translated text, so the colour does not depend on
      // the window's language.
      if (column == kVerdictColumn && record::Failed(row.verdict)) return QColor(Qt::red);
      return {};
    case Qt::TextAlignmentRole:
      if (column == kIdColumn) return int(Qt::AlignRight | Qt::AlignVCenter);
      if (column == kVoidColumn || column == kClassColumn || column == kVerdictColumn)
        return int(Qt::AlignCenter);
      return {};
    default:
      return {};
  }
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Row headers and other roles keep Qt's defaults, which number the rows from 1.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return QAbstractTableModel::headerData(section, orientation, role);
  switch (section) {
    case kIdColumn:
      return tr("记录号");
    case kDateColumn:
      return tr("日期");
    case kSerialColumn:
      return tr("被检编号");
    case kSensorColumn:
      return tr("型号规格/传感器");
    case kClassColumn:
      return tr("等级");
    case kStandardColumn:
      return tr("标准器");
    case kVerdictColumn:
      return tr("结论");
    case kOperatorColumn:
      return tr("检定员");
    case kVoidColumn:
      return tr("作废");
    case kClientColumn:
      return tr("委托单位");
    case kDocumentColumn:
      return tr("证书/通知书编号");
    case kDocumentKindColumn:
      return tr("文件类别");
    default:
      return QAbstractTableModel::headerData(section, orientation, role);
  }
}

qint64 RecordListModel::recordId(int row) const {
  return row >= 0 && row < rows_.size() ? rows_[row].id : 0;
}

bool RecordListModel::isVoid(int row) const {
  return row >= 0 && row < rows_.size() && rows_[row].voided;
}

QString RecordListModel::documentNumber(int row) const {
  return row >= 0 && row < rows_.size() ? rows_[row].documentNumber : QString();
}

QString RecordListModel::documentKind(int row) const {
  return row >= 0 && row < rows_.size() ? rows_[row].documentKind : QString();
}

int RecordListModel::rowOf(qint64 id) const {
  // 0 is what recordId returns for a missing row, so it matches none here.
  if (id == 0) return -1;
  for (int row = 0; row < rows_.size(); ++row)
    if (rows_[row].id == id) return row;
  return -1;
}

}  // namespace records
