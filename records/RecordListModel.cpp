#include "records/RecordListModel.h"

#include "translations/Language.h"

#include <QColor>
#include <QDateTime>

namespace records {

RecordListModel::RecordListModel(QObject* parent) : QSqlQueryModel(parent) {}

QString RecordListModel::LocalTimeText(const QVariant& storedUtc) {
  if (storedUtc.isNull()) return {};
  const QString text = storedUtc.toString();
  QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!time.isValid()) return text;  // not a time of ours: shown as stored
  return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      if (column == kDateColumn) return LocalTimeText(QSqlQueryModel::data(index, role));
      if (column == kVoidColumn) return isVoid(index.row()) ? tr("作废") : QString();
      // The verdict is stored as data; it is shown in the window's language.
      if (column == kVerdictColumn)
        return language::DisplayText(QSqlQueryModel::data(index, role).toString());
      return QSqlQueryModel::data(index, role);
    case Qt::ToolTipRole:
      if (column == kDateColumn) {
        const QDateTime time =
            QDateTime::fromString(QSqlQueryModel::data(index, Qt::DisplayRole).toString(), Qt::ISODateWithMs);
        if (time.isValid())
          return tr("本地时间 %1（UTC %2）")
              .arg(time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                   time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
      }
      return {};
    case Qt::ForegroundRole:
      if (isVoid(index.row())) return QColor(Qt::gray);
      if (column == kVerdictColumn &&
          QSqlQueryModel::data(index, Qt::DisplayRole).toString() == QStringLiteral("不合格"))
        return QColor(Qt::red);
      return {};
    case Qt::TextAlignmentRole:
      if (column == kVoidColumn || column == kClassColumn || column == kVerdictColumn)
        return int(Qt::AlignCenter);
      return {};
    default:
      return QSqlQueryModel::data(index, role);
  }
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return QSqlQueryModel::headerData(section, orientation, role);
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
    default:
      return QSqlQueryModel::headerData(section, orientation, role);
  }
}

qint64 RecordListModel::recordId(int row) const {
  if (row < 0 || row >= rowCount()) return 0;
  return QSqlQueryModel::data(index(row, kIdColumn), Qt::DisplayRole).toLongLong();
}

bool RecordListModel::isVoid(int row) const {
  if (row < 0 || row >= rowCount()) return false;
  return QSqlQueryModel::data(index(row, kVoidColumn), Qt::DisplayRole).toInt() != 0;
}

int RecordListModel::rowOf(qint64 id) const {
  if (id == 0) return -1;
  const int rows = rowCount();  // the rows read so far
  for (int row = 0; row < rows; ++row)
    if (recordId(row) == id) return row;
  return -1;
}

}  // namespace records
