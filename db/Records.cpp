// Keeping verification records and voids as entries of the tamper-evident chain, and reading them
// back.
#include "db/Records.h"

#include <QSqlError>
#include <QSet>
#include <cmath>
#include <cstring>

#include "db/internal/Chaining.h"
#include "db/internal/Connection.h"
#include "db/internal/RecordSaving.h"
#include "db/internal/StoredRows.h"

namespace db {

// A record is turned into its table cells and their digest once, when it is prepared, before any
// transaction opens. Saving then links those digests to the chain's head inside one transaction,
// inserts the rows in bulk and writes the advanced head back; the overloads for one record, a list
// and prepared records all end in SaveRecordsThen. Voiding adds an entry to the same chain and
// leaves the record's row untouched. Both writers lock the chain before they take a number from
// it, and advance it before they commit.
struct PreparedRecord::Data {
  VerificationRecord record;
  Cells cells;
  QByteArray digest;
};

PreparedRecord::PreparedRecord(VerificationRecord record) : data_(std::make_unique<Data>()) {
  // The saved time is filled in before the cells and digest are made, because both are derived
  // from the record: set later, it would be missing from what is stored and hashed. A retried save
  // keeps this time.
  if (!record.savedAt.isValid()) record.savedAt = QDateTime::currentDateTimeUtc();
  data_->record = std::move(record);
  data_->cells = RecordCells(data_->record);
  data_->digest = Digest(RecordsTable(), data_->cells);
}
PreparedRecord::~PreparedRecord() = default;
// A move hands over the pointer, so the cells keep their address, but the object moved from holds
// no data and its accessors must not be called.
PreparedRecord::PreparedRecord(PreparedRecord&&) noexcept = default;
PreparedRecord& PreparedRecord::operator=(PreparedRecord&&) noexcept = default;
const VerificationRecord& PreparedRecord::record() const { return data_->record; }
const Cells& PreparedRecord::cells() const { return data_->cells; }
const QByteArray& PreparedRecord::digest() const { return data_->digest; }

namespace {

// Compares the stored bytes and not the numbers: 0.0 and -0.0 count as different, and no tolerance
// is applied.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void CheckFinite(const Session& s, const QString& doing, const VerificationRecord& r) {
  const std::pair<const char*, double> values[] = {
      {"A8", r.a8}, {"B8", r.b8}, {"Rtp", r.rtp}, {"W100", r.w100}};
  for (const auto& [name, value] : values)
    if (!std::isfinite(value))
      s.Fail(doing, QStringLiteral("%1 is not a finite number").arg(QLatin1String(name)));
}

// The certificates the records name must still hold the values the records keep: a certificate
// changed after the run loaded it would put other coefficients on paper than the ones computed
// with. Read inside the saving transaction (on PostgreSQL sharing the rows' lock until the
// commit), so no change can come between the check and the records.
void CheckCertificates(const Session& s, const QString& doing,
                       const std::vector<PreparedRecord>& records) {
  // Each certificate is queried once however many records name it. With certificate ids 5, 5, 9
  // the outer loop runs two queries, and the inner loop holds the first two records against the
  // row of 5.
  QSet<qint64> checked;
  for (const PreparedRecord& prepared : records) {
    const VerificationRecord& r = prepared.record();
    // Id 0 means that the record names no certificate, so there is nothing to compare.
    if (r.certificateId == 0 || checked.contains(r.certificateId)) continue;
    checked.insert(r.certificateId);
    QSqlQuery q = s.Run(
        s.backend == Backend::PostgreSQL
            ? QStringLiteral("SELECT a8, b8, rtp, w100, number, due FROM certificates "
                             "WHERE id = ? FOR SHARE")
            : QStringLiteral("SELECT a8, b8, rtp, w100, number, due FROM certificates WHERE id = ?"),
        {r.certificateId}, doing);
    const Columns c(q);
    if (!q.next())
      s.Fail(doing, QStringLiteral("the certificate of standard %1 that the run used no longer "
                                   "exists")
                        .arg(Quoted(r.standardSerial)));
    for (const PreparedRecord& other : records) {
      const VerificationRecord& o = other.record();
      if (o.certificateId != r.certificateId) continue;
      // Rtp is left out when the record used a measured one, since its value then need not be the
      // certificate's.
      const bool same = SameBits(c["a8"].toDouble(), o.a8) && SameBits(c["b8"].toDouble(), o.b8) &&
                        SameBits(c["w100"].toDouble(), o.w100) &&
                        (o.measuredRtpUsed || SameBits(c["rtp"].toDouble(), o.rtp)) &&
                        c["number"].toString() == o.certificateNumber &&
                        DateFrom(c["due"]) == o.certificateDue;
      if (!same)
        s.Fail(doing, QStringLiteral("the certificate of standard %1 was changed after the run "
                                     "loaded it; pick the standard again and run again before "
                                     "saving")
                          .arg(Quoted(o.standardSerial)));
    }
  }
}

}  // namespace

qint64 SaveRecord(Database& database, const VerificationRecord& record) {
  return SaveRecords(database, QList<VerificationRecord>{record}).front();
}

QList<qint64> SaveRecords(Database& database, const QList<VerificationRecord>& records) {
  std::vector<PreparedRecord> prepared;
  prepared.reserve(static_cast<std::size_t>(records.size()));
  for (const VerificationRecord& r : records) prepared.emplace_back(r);
  return SaveRecords(database, prepared);
}

QList<qint64> SaveRecords(Database& database, const std::vector<PreparedRecord>& records) {
  const Action action(database);
  const QString doing = records.size() == 1
                            ? QStringLiteral("save the record")
                            : QStringLiteral("save %1 records").arg(records.size());
  return SaveRecordsThen(action, records, doing, {});
}

QList<qint64> SaveRecordsThen(const Action& action, const std::vector<PreparedRecord>& records,
                              const QString& doing,
                              const std::function<void(const QList<qint64>& ids)>& then) {
  const Session& s = action.session();
  auto& impl = action.impl();
  // Checked once outside the retried block, as the records do not change between attempts.
  for (const PreparedRecord& r : records) CheckFinite(s, doing, r.record());
  QList<qint64> ids;
  // The block may run more than once, so all it builds starts afresh: ids is cleared, and the head
  // and next id are read again within the new transaction.
  s.Retrying([&] {
    ids.clear();
    ids.reserve(static_cast<qsizetype>(records.size()));
    Transaction transaction(s, doing);
    ChainHead head = LockChain(s, doing);
    CheckCertificates(s, doing, records);
    qint64 id = NextId(s, RecordsTable(), doing);
    std::vector<RecordInserter::Row> rows;
    rows.reserve(records.size());
    for (const PreparedRecord& r : records) {
      // The number is raised first, and each hash takes in the one before it, so the order of the
      // records fixes the chain. With the head at 41 and the next id 7, two records become id 7
      // with number 42 and id 8 with number 43, the second hashed over the first's hash.
      ++head.number;
      head.hash = ChainHash(head.hash, "record", id, head.number, r.digest());
      // The row only points to the cells, so records must outlive the Insert below.
      rows.push_back({id, &r.cells(), head.number, head.hash});
      ids << id++;
    }
    // Made at the first save and kept with the connection's state, so that later saves reuse its
    // prepared statements.
    if (!impl.recordInserter) impl.recordInserter = std::make_unique<RecordInserter>(s);
    impl.recordInserter->Insert(rows, doing);
    AdvanceChain(s, head, doing);
    // Runs before the commit, so what it writes through this session is kept or lost together with
    // the records. It can be called again on a retry, with other ids, and should leave no effects
    // outside the database.
    if (then) then(ids);
    transaction.Commit();
  });
  return ids;
}

void VoidRecord(Database& database, qint64 id, const QString& reason, const QString& voidedBy) {
  const Action action(database);
  const Session& s = action.session();
  const QString doing = QStringLiteral("void record %1").arg(id);
  // Only the test trims: a reason of blanks is refused, while an accepted one is passed on as
  // typed.
  if (reason.trimmed().isEmpty()) s.Fail(doing, QStringLiteral("a reason is needed"));
  s.Retrying([&] {
    Transaction transaction(s, doing);
    ChainHead head = LockChain(s, doing);
    {
      // The left join tells two cases apart in one read: no row means no such record, and a row
      // whose second column is NULL means a record not yet void.
      QSqlQuery q = s.Run(QStringLiteral("SELECT r.id, v.record_id FROM records r "
                                         "LEFT JOIN voids v ON v.record_id = r.id WHERE r.id = ?"),
                          {id}, doing);
      if (!q.next()) s.Fail(doing, QStringLiteral("there is no such record"));
      if (!q.value(1).isNull()) s.Fail(doing, QStringLiteral("it is already void"));
    }
    {
      // A certificate or notice in force stands on the record: the client holds it. It is
      // replaced by a correction (issued from the right record) before the record is voided.
      QSqlQuery q = s.Run(QStringLiteral("SELECT d.number FROM documents d LEFT JOIN supersessions x "
                                         "ON x.document_id = d.id WHERE d.record_id = ? AND "
                                         "x.document_id IS NULL ORDER BY d.id LIMIT 1"),
                          {id}, doing);
      if (q.next())
        s.Fail(doing, QStringLiteral("the issued document %1 stands on it; issue a correction that "
                                     "replaces it first")
                          .arg(q.value(0).toString()));
    }
    // Made inside the retried block, so the void carries the time of the attempt that succeeds.
    const Cells cells = VoidCells(reason, voidedBy, QDateTime::currentDateTimeUtc());
    ++head.number;
    // A void is stored under its record's id, so record 7 and its void both hash with id 7; the
    // word "void" in place of "record" distinguishes the two entries.
    head.hash = ChainHash(head.hash, "void", id, head.number, Digest(VoidsTable(), cells));
    InsertChainedRow(s, VoidsTable(), id, cells, head.number, head.hash, doing);
    AdvanceChain(s, head, doing);
    transaction.Commit();
  });
}

std::optional<VerificationRecord> ReadRecord(const Database& database, qint64 id) {
  const Action action(database);
  const Session& s = action.session();
  const QString doing = QStringLiteral("read record %1").arg(id);
  QSqlQuery q = s.Run(QStringLiteral("SELECT %1, %2 FROM records r LEFT JOIN voids v ON v.record_id = r.id "
                                     "WHERE r.id = ?")
                          .arg(ColumnList(RecordsTable(), QStringLiteral("r")), VoidColumnList()),
                      {id}, doing);
  const Columns c(q);
  if (!q.next()) {
    // next() is also false when the read fails, so the error is looked at first: an empty result
    // means only that no record has this id.
    if (q.lastError().isValid()) s.Fail(doing, q.lastError());
    return std::nullopt;
  }
  return RecordWithVoidFrom(c, s, doing);
}

}  // namespace db
