// The kept rows as Qt SQL gives them back and takes them: a record read back from its row (with its
// void), a chained row's values as stored, in the codec's cells, and a chained row bound to its
// INSERT.
#pragma once

#include <QSqlQuery>
#include <QString>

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

// Binds key, the cells, the chain number and hash, in the order of InsertStatement(table).
void BindRow(QSqlQuery& query, const Session& session, qint64 key, const Cells& cells,
             qint64 chainNo, const QByteArray& chainHash);

}  // namespace db
