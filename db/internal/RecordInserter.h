// Stores rows of the records table through the database's own interface, SQLite's C API or libpq,
// on the connection Qt opened. Qt's binding costs some two thousand instructions a value, more
// than keeping the record itself; here the INSERT is prepared once per connection, each value is
// bound as it is stored (UTF-8 texts as they are, doubles as IEEE doubles on SQLite and as the
// shortest exact text on PostgreSQL), and PostgreSQL gets the rows of a transaction in a pipeline
// instead of one round trip each. Those interfaces bind by place: a row's values go in the order of
// the table's description, the order in which CellsByName put the values given by column name.
// Everything else stays with Qt SQL.
#pragma once

#include <QByteArray>
#include <memory>
#include <vector>

#include "db/RowCodec.h"
#include "db/internal/Session.h"

namespace db {

class RecordInserter {
 public:
  // A row: its id, its values (RecordCells), its place and hash in the chain.
  struct Row {
    qint64 id;
    const Cells* cells;
    qint64 chainNo;
    QByteArray chainHash;
  };

  explicit RecordInserter(const Session& session);
  ~RecordInserter();
  RecordInserter(const RecordInserter&) = delete;
  RecordInserter& operator=(const RecordInserter&) = delete;

  // Inside the caller's transaction. A failure throws as Session::Fail does (a BusyError when
  // SQLite met another writer's lock), after which the transaction is rolled back.
  void Insert(const std::vector<Row>& rows, const QString& doing);

 private:
  struct Impl;
  const Session& session_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace db
