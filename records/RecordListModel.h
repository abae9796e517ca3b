// The rows of the records list as the page shows them, read from db::ReadListPage a page at
// a time: the first page when the list is set, the next one each time the view scrolls to the end
// of the rows read (canFetchMore/fetchMore), so a database of a million records opens as fast as
// one of ten. The record number, the verification date (the local day it was saved for a record
// without one; the saved time in local time and UTC as its tip), the client, the void column as
// "作废" or nothing, the document in force by number and kind, void rows in grey and a failed
// verdict in red.
#pragma once

#include <QAbstractTableModel>
#include <QList>

#include "db/RecordList.h"

namespace records {

// The columns, in the order of the list's columns (db::RecordOrder's numbers).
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
  kClientColumn,
  kDocumentColumn,
  kDocumentKindColumn,
  kRecordColumns
};

class RecordListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // Rows read at a time: several screens of a tall window.
  static constexpr int kPageRows = 200;

  explicit RecordListModel(QObject* parent = nullptr);

  // Lists the records of the filter in the order from the database (not owned; it must outlive
  // the list or be replaced first), reading the first page now; nullptr empties the list. Throws
  // db::DatabaseError when the first page cannot be read: the list is then empty.
  void setList(db::Database* database, const db::RecordFilter& filter, const db::RecordOrder& order);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  // The view asks for the next page when it shows the last row read.
  bool canFetchMore(const QModelIndex& parent = QModelIndex()) const override;
  void fetchMore(const QModelIndex& parent = QModelIndex()) override;

  // The record of a row (0 when there is no such row among those read so far), and whether it is void.
  qint64 recordId(int row) const;
  bool isVoid(int row) const;
  // The document in force issued from the record of a row: its number and kind as kept (empty when
  // none is).
  QString documentNumber(int row) const;
  QString documentKind(int row) const;
  // The row of a record among the rows read so far; -1 when it is not among them (no more rows are
  // read to find it).
  int rowOf(qint64 id) const;

  // The name of a document's kind as the list shows it: 检定证书, 检定结果通知书; another text as it is.
  static QString DocumentKindName(const QString& kind);

 signals:
  // A further page could not be read (the message says why); no more rows are read until the list
  // is set again.
  void readFailed(const QString& message);

 private:
  db::Database* database_ = nullptr;
  db::RecordFilter filter_;
  db::RecordOrder order_;
  QList<db::RecordListRow> rows_;
  db::ListPosition next_;
  bool more_ = false;
};

}  // namespace records
