// The verification records: keeping them as entries of the tamper-evident chain, voiding one (the
// record stays as it was; the void is an entry of its own), and reading one back. A record, once
// kept, is never changed or deleted.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "db/Database.h"
#include "db/RowCodec.h"
#include "record/VerificationRecord.h"

namespace db {

using record::VerificationRecord;

// A record made ready to keep on any thread: its stored values and their digest. Making them is
// the expensive part of keeping a record; the batch program does it beside the verification.
class PreparedRecord {
 public:
  // The record's saved time is set to the present moment when it has none.
  explicit PreparedRecord(VerificationRecord record);
  ~PreparedRecord();
  PreparedRecord(PreparedRecord&&) noexcept;
  PreparedRecord& operator=(PreparedRecord&&) noexcept;
  const VerificationRecord& record() const;
  // The values of its row (RecordCells) and their digest.
  const Cells& cells() const;
  const QByteArray& digest() const;

 private:
  struct Data;
  std::unique_ptr<Data> data_;
};

// Stores a record as it is (its id and void fields are ignored; a null savedAt is stored as the
// present moment) as the next entry of the chain; returns the new id. Refused: a coefficient that
// is not a finite number, a text with a NUL byte, and a record whose certificate no longer holds
// the values the record keeps (changed after the run loaded it).
qint64 SaveRecord(Database& database, const VerificationRecord& record);
// Stores many records in one transaction; returns their ids in order.
QList<qint64> SaveRecords(Database& database, const QList<VerificationRecord>& records);
QList<qint64> SaveRecords(Database& database, const std::vector<PreparedRecord>& records);
// Marks a record void with a reason and who voided it; the record itself stays unchanged. A
// record with an issued document in force is refused (its correction replaces the document first).
void VoidRecord(Database& database, qint64 id, const QString& reason, const QString& voidedBy);
// The record with its void's fields; none when there is no such record.
std::optional<VerificationRecord> ReadRecord(const Database& database, qint64 id);

}  // namespace db
