// The rows of the chained tables as stored (records, voids, issued documents, supersessions), and
// their place in the tamper-evident chain.
//
// Every record, void, document and supersession is an entry of one chain, in the order they were
// kept: entry n carries chain_no n and chain_hash = SHA-256 over the hash of entry n − 1, its kind,
// its id, n and the digest of everything else it stores (a canonical form of its values, written
// here once for storing and for checking). A changed value changes the digest; a removed or
// inserted entry breaks the numbering or the link to the entry before.
#pragma once

#include <QByteArray>
#include <QSqlQuery>
#include <QString>
#include <atomic>
#include <vector>

#include "db/Database.h"
#include "db/internal/Session.h"
#include "db/internal/Tables.h"

namespace db {

// One stored value.
struct Cell {
  enum class Kind { Text, Real, Integer };
  Kind kind = Kind::Text;
  bool null = false;  // a NULL of the kind
  QByteArray utf8;    // a text, in UTF-8 as it is stored and digested
  double real = 0;
  qint64 integer = 0;

  static Cell OfText(const QString& text);  // a null text is stored as an empty one
  static Cell OfUtf8(QByteArray utf8);
  static Cell OfReal(double value);
  static Cell OfInteger(qint64 value);
  static Cell OfReference(qint64 id);     // NULL for 0
  static Cell OfDate(const QDate& date);  // NULL when the date is null
};
using Cells = std::vector<Cell>;

// The values of a record's row in the order of the records table's description, without the id
// and the chain's columns. The saved time must be set.
Cells RecordCells(const VerificationRecord& record);
// The record of a row read with ColumnList(RecordsTable(), alias) (the void's fields stay empty).
VerificationRecord RecordFrom(const Columns& columns, const Session& session, const QString& doing);
// The values of a chained row given by column name, put in the order of the table's description
// (without its key and the chain's columns); every one of those columns must be named once.
Cells CellsByName(const Table& table, const std::vector<std::pair<const char*, Cell>>& named);
// The values of a row as stored, read by name with ColumnList(table, alias), without its key and
// the chain's columns: texts and times as their texts, dates as days, references as ids (0 for
// NULL). The rows of documents and supersessions are made and checked in this form.
Cells StoredCells(const Table& table, const Columns& columns);
// The columns of a record's void that a SELECT of ColumnList(RecordsTable(), "r") adds, from
// "records r LEFT JOIN voids v ON v.record_id = r.id".
QString VoidColumnList();
// The record of a row read with both lists, with its void's fields.
VerificationRecord RecordWithVoidFrom(const Columns& columns, const Session& session, const QString& doing);
// A void's values without its key and the chain's columns.
Cells VoidCells(const QString& reason, const QString& voidedBy, const QDateTime& voidedAt);

// Whether a cell holds its column's default: NULL, an empty text, 0.
bool AtDefault(const Cell& cell);
// The digest (hex SHA-256) of a row's canonical form: each value with its column's name (a column
// added after the chain began only when it holds something).
QByteArray Digest(const Table& table, const Cells& cells);
// Binds key, the cells, the chain number and hash, in the order of InsertStatement(table).
void BindRow(QSqlQuery& query, const Session& session, qint64 key, const Cells& cells,
             qint64 chainNo, const QByteArray& chainHash);

// The "previous hash" of the first entry: 64 zeros.
QByteArray ChainStart();
// An entry's chain hash (hex): over the previous entry's hash, its kind ("record", "void",
// "document", "supersession"), its id, its chain number and its digest.
QByteArray ChainHash(const QByteArray& previous, const char* kind, qint64 id, qint64 chainNo,
                     const QByteArray& digest);

// The fields of a record as stored: a JSON object of the field texts, keys in order, in UTF-8.
QByteArray FieldsJson(const QMap<QString, QString>& fields);
// The field texts read back from such a JSON object (the form FieldsJson writes read directly, any
// other JSON object by Qt's reader, a value that is no text read as empty) into fields; false,
// with the reader's problem, when json is no JSON object.
bool FieldsFrom(const QString& json, QMap<QString, QString>& fields, QString& problem);

// The last entry of the chain.
struct ChainHead {
  qint64 number = 0;
  QByteArray hash;
};
// Inside a write transaction: waits until no other connection adds to the chain (PostgreSQL: a
// transaction lock; SQLite: its write lock is held already), then reads the last entry.
ChainHead LockChain(const Session& session, const QString& doing);
// The next id of a table whose ids the program gives (records), inside the chain's lock.
qint64 NextId(const Session& session, const Table& table, const QString& doing);

// Gives every record and void of a version 1 database its place in the chain, in the order they
// were kept (their times; a record before a void of the same moment).
void ChainExistingRows(const Session& session);

// Walks the whole chain, or up to the entry at which stop became true.
AuditResult AuditChain(const Session& session, const std::atomic<bool>* stop = nullptr);

}  // namespace db
