// The command line and the laboratory's database: the standards of the list, and the verified rows
// kept as verification records.
#pragma once

#include <QList>
#include <QString>
#include <cstddef>
#include <vector>

#include "cli/Batch.h"
#include "db/Database.h"
#include "verification/Standards.h"

namespace cli {

// The standards of the database with the certificate in force of each (retired ones and those
// without a certificate are left out), captions written with ".".
std::vector<verification::StandardEntry> DatabaseStandards(const db::Database& database);

// The record of a verified row (no error): the inputs and every result text of the sheet, the
// standard and the certificate the run used, the overall verdict.
record::VerificationRecord MakeRecord(const InputRow& row, const RowResult& result,
                                  const verification::StandardEntry& standard, const QString& operatorName);

// Keeps the verified rows it is given, in transactions of kRowsPerTransaction rows.
class RecordSaver {
 public:
  static constexpr int kRowsPerTransaction = 1000;

  RecordSaver(db::Database& database, std::vector<verification::StandardEntry> standards, QString operatorName);
  // A row with an error is not kept. Throws db::DatabaseError when a transaction fails.
  void add(const InputRow& row, const RowResult& result);
  // Stores what is still waiting.
  void finish();
  std::size_t saved() const { return saved_; }

 private:
  void store();

  db::Database& database_;
  std::vector<verification::StandardEntry> standards_;
  QString operatorName_;
  QList<record::VerificationRecord> waiting_;
  std::size_t saved_ = 0;
};

}  // namespace cli
