// The rows of the records list as the page shows them: the query of db::Database::recordListQuery
// read lazily (a block at a time, as the view scrolls), the saved time in local time, the void
// column as "作废" or nothing, void rows in grey and a failed verdict in red.
#pragma once

#include <QSqlQueryModel>

namespace records {

// The columns, in the order of the list query; the page hides the id.
enum RecordColumn {
  kIdColumn,
  kDateColumn,
  kSerialColumn,
  kSensorColumn,
  kClassColumn,
  kStandardColumn,
  kVerdictColumn,
  kOperatorColumn,
  kVoidColumn,
  kRecordColumns
};

class RecordListModel : public QSqlQueryModel {
  Q_OBJECT

 public:
  explicit RecordListModel(QObject* parent = nullptr);

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // The record of a row (0 when there is no such row among those read so far), and whether it is void.
  qint64 recordId(int row) const;
  bool isVoid(int row) const;
  // The row of a record among the rows read so far; -1 when it is not among them (no more rows are
  // read to find it).
  int rowOf(qint64 id) const;

  // How a saved time (UTC, ISO text as stored) is shown: local time, "yyyy-MM-dd HH:mm".
  static QString LocalTimeText(const QVariant& storedUtc);
};

}  // namespace records
