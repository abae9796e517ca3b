// The command line and the laboratory's database: the verified rows kept as verification records,
// built by the one record builder on the verifying threads and stored in transactions of many rows
// on the calling thread.
#pragma once

#include <QString>
#include <cstddef>
#include <memory>
#include <vector>

#include "cli/Batch.h"
#include "db/Database.h"

namespace cli {

// Builds the record of a verified row (no error) on the worker thread that verified it, ready to
// store (RowResult::prepared); rows with an error get none. For BatchOptions::prepare.
BatchOptions::Prepare RecordPreparer(QString operatorName);

// Keeps the prepared records it is given, in transactions of kRowsPerTransaction rows.
class RecordSaver {
 public:
  static constexpr std::size_t kRowsPerTransaction = 2000;

  explicit RecordSaver(db::Database& database);
  // A row without a prepared record is not kept. Throws db::DatabaseError when a transaction
  // fails (what was stored before stays kept).
  void add(RowResult& result);
  // Stores what is still waiting.
  void finish();
  // The records kept so far and the range of their numbers.
  std::size_t saved() const { return saved_; }
  qint64 firstId() const { return firstId_; }
  qint64 lastId() const { return lastId_; }
  // "3 records were kept in <place> (numbers 17–19)", or that none were.
  std::string keptText() const;

 private:
  void store();

  db::Database& database_;
  std::vector<db::PreparedRecord> waiting_;
  std::size_t saved_ = 0;
  qint64 firstId_ = 0;
  qint64 lastId_ = 0;
};

}  // namespace cli
