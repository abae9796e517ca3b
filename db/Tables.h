// The tables of the laboratory's database, each described once: its columns with their kinds, its
// indexes, and whether its rows are kept for ever. Everything else is made from these descriptions:
// the CREATE statements of a new database on either backend, the triggers that keep rows unchanged,
// the INSERT statements and the column lists the SELECT statements read by name.
//
// A description is the table's shape at the schema version the program writes
// (kDescribedVersion). A database at an older version is brought to it by the migrations of
// Schema.cpp, which change tables and rows only; indexes, triggers and functions are derived
// objects, dropped before the migrations and made again from these descriptions after them.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "db/Database.h"

namespace db {

// The schema version the descriptions below have.
constexpr int kDescribedVersion = 16;

enum class ColumnKind {
  Key,           // the row's id: INTEGER PRIMARY KEY / BIGINT identity
  KeyReference,  // a key that is another table's id (voids.record_id)
  Reference,     // another table's id
  Text,          // text, never NULL ("" for none)
  NonEmptyText,  // text that is never empty
  UniqueText,    // non-empty text unique in its table (a hash constraint on PostgreSQL: any length)
  Real,          // an IEEE double, stored bit for bit
  Flag,          // 0 or 1
  Integer,       // a whole number
  Date,          // a calendar day, ISO text on SQLite, DATE on PostgreSQL; may be NULL
  Time,          // a UTC moment, fixed-width ISO text with milliseconds
  ChainNumber,   // the row's place in the tamper-evident chain (0: not chained yet)
  Digest,        // a SHA-256 in hexadecimal
};

struct Column {
  const char* name;
  ColumnKind kind;
  const char* references = nullptr;  // Reference, KeyReference: the table whose id it is
  bool nullable = false;             // Reference only (Date is always nullable)
  const char* defaultValue = nullptr;
  // Added to a chained table after its rows were first chained: the column enters a row's digest
  // only when it holds something other than its default, so that the digests of rows kept before
  // it existed stay what they were.
  bool digestWhenSet = false;
  // Where a row stands rather than what it is (a station session's state, message and update
  // time): never in a row's digest, so that its changes are no entries of the chain.
  bool progress = false;
};

struct Index {
  const char* name;
  const char* columns;
  bool unique = false;
  bool hashOnPostgres = false;  // texts of any length: a hash index on PostgreSQL
  // Serves the search for a text contained in the column (one column, texts of any length, three
  // characters or more): on SQLite an FTS5 table of the trigram tokenizer over the column (its
  // content read from the table, its entries added by a trigger on each insert: the rows of a kept
  // table are never changed or deleted), queried with MATCH; on PostgreSQL a GIN index of pg_trgm's
  // trigrams, which LIKE and ILIKE use, made only where the extension pg_trgm can be had.
  bool substringSearch = false;
  // The columns on PostgreSQL where they differ from columns (an expression written in each
  // backend's functions); null: the same.
  const char* postgresColumns = nullptr;
};

struct Table {
  const char* name;
  std::vector<Column> columns;
  std::vector<Index> indexes;
  // Rows are never changed, deleted, replaced or truncated, whoever writes to the database.
  bool kept = false;
  // The rows carry a place in the tamper-evident chain (chain_no, chain_hash).
  bool chained = false;
  // Every row, and every change of one, is an entry of the chain as a row version (row_versions:
  // the table's name, the row's id and the digest of its values then). A column added to such a
  // table later must be digestWhenSet, so that the versions kept before stay what they were.
  bool versioned = false;

  const Column* column(const QString& name) const;
  // The key column's name ("id", "record_id").
  QString key() const;
  // The key column itself.
  const Column& keyColumn() const;
};

const Table& SchemaVersionTable();
const Table& StandardsTable();
const Table& CertificatesTable();
const Table& EquipmentTable();
const Table& RecordsTable();
const Table& VoidsTable();
const Table& DocumentsTable();
const Table& SupersessionsTable();
// The verification station's: instrument profiles, sessions and their readings.
const Table& InstrumentProfilesTable();
const Table& StationSessionsTable();
const Table& StationReadingsTable();
// The chain's head: one row (id 1) with the last entry's number and hash (db/Chain.h).
const Table& ChainHeadTable();
// The laboratory's: its settings, the roster of signatories, its measurement standard sets and
// which standard belongs to which (all kept: a change is a new row).
const Table& LaboratorySettingsTable();
const Table& SignatoriesTable();
const Table& StandardSetsTable();
const Table& StandardSetMembersTable();
// Each successful PDF or print of an issued document (kept, chained).
const Table& DocumentPrintsTable();
// The versions of the rows of the versioned tables (schema version 16): chained, one entry per row
// added or changed (db/Chain.h).
const Table& RowVersionsTable();
// The tables whose rows enter the chain as row versions, in the order their existing rows were
// given versions.
std::vector<const Table*> VersionedTables();
// Every table, in the order they are created (a table after those it references).
const std::vector<const Table*>& Tables();
// The chained tables with the kind name each gives its rows in the chain and in messages.
struct ChainedTable {
  const Table* table;
  const char* kind;  // "record", "void", "document", "supersession", "print", "version"
  int since = 2;     // the schema version that made the table (its rows entries of the chain)
};
const std::vector<ChainedTable>& ChainedTables();

// CREATE TABLE for a table as described.
QString CreateTableStatement(const Table& table, Backend backend);
// ALTER TABLE … ADD COLUMN for the named columns of a table as described (one statement a column on
// SQLite, one for all on PostgreSQL); a name not described throws std::logic_error.
QStringList AddColumnStatements(const Table& table, const QStringList& columns, Backend backend);
// The derived objects: functions (PostgreSQL), indexes and triggers of every table, each statement
// safe to run on a database that has some of them already (IF NOT EXISTS / OR REPLACE).
// trigramOperatorClass: on PostgreSQL, pg_trgm's operator class for GIN named with its schema
// ("public.gin_trgm_ops"), or empty where the extension is not installed: then the substring
// search indexes are left out (the search reads every row).
QStringList DerivedStatements(Backend backend, const QString& trigramOperatorClass = QString());
// The substring search indexes alone (see Index::substringSearch), as DerivedStatements makes them.
QStringList SubstringSearchStatements(Backend backend, const QString& trigramOperatorClass);
// SQLite: the FTS5 table of a substring search index (IF NOT EXISTS), and the statement that fills
// it from the rows its table holds.
QString SqliteSearchTableStatement(const Table& table, const Index& index);
QString SqliteSearchRebuildStatement(const Index& index);
// The records table's index that serves the serial filter.
const Index& RecordsSerialSearch();
// The day a record is listed under: its verification date, else (a record kept before the
// verification date was asked) the day of its saved time in UTC; a date on PostgreSQL, ISO text
// on SQLite. Over the records' own columns, unqualified; the records list orders by it, and an
// index of the records serves it.
QString RecordDayExpression(Backend backend);

// "INSERT INTO t (c1, c2, …) VALUES (:c1, :c2, …)" over every column in the described order, each
// value bound to its column's name; without the key column when the database gives the id.
QString InsertStatement(const Table& table, bool withKey = true);
// The INSERT of rows in one statement (every column, the key included) for SQLite's and libpq's
// own interfaces, which bind by place: "?" for each value, the rows' values one row after another,
// each row's in the described order.
QString InsertRowsStatement(const Table& table, int rows);
// Where each of columns stands among names (the names a caller gave its values by), in the order
// of columns. Every one of the columns must be named once and nothing else named (a program's
// fault otherwise: std::logic_error naming the table and the column).
std::vector<std::size_t> PlacesByName(const Table& table, const std::vector<const Column*>& columns,
                                      const std::vector<const char*>& names);
// "a.c1, a.c2, …": every column, for a SELECT that reads them by name.
QString ColumnList(const Table& table, const QString& alias);

}  // namespace db
