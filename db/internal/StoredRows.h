// The rows as Qt SQL gives them back and takes them: a record read back from its row (with its
// void), a chained row's values as stored in the codec's cells, and the INSERT of a row with each
// value bound to its column's name.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "db/RowCodec.h"
#include "db/internal/Session.h"

namespace db {

// The record of a row read with ColumnList(RecordsTable(), alias) (the void's fields stay empty).
VerificationRecord RecordFrom(const Columns& columns, const Session& session, const QString& doing);
// The columns of a record's void that a SELECT of ColumnList(RecordsTable(), "r") adds, from
// "records r LEFT JOIN voids v ON v.record_id = r.id".
QString VoidColumnList();
// The record of a row read with both lists, with its void's fields.
VerificationRecord RecordWithVoidFrom(const Columns& columns, const Session& session, const QString& doing);

// The values of a row as stored, read by name with ColumnList(table, alias), without its key and
// the chain's columns: texts and times as their texts, dates as days, references as ids (0 for
// NULL). The rows of documents and supersessions are made and checked in this form.
Cells StoredCells(const Table& table, const Columns& columns);

// Adds a row to a table whose ids the database gives (or that has no key), every column but the
// key given by name, once (a program's fault otherwise: std::logic_error); returns the new row's
// id (0 without a key).
qint64 InsertRow(const Session& session, const Table& table, const std::vector<NamedValue>& values,
                 const QString& doing);
// Adds a row of a chained table: its key, its values (ValueColumns' order, as CellsByName gives
// them), its place and hash in the chain, each bound to its column's name.
void InsertChainedRow(const Session& session, const Table& table, qint64 key, const Cells& cells,
                      qint64 chainNo, const QByteArray& chainHash, const QString& doing);

}  // namespace db
