// The tamper-evident chain: the link of an entry to the one before, the lock under which entries are
// added, the kept rows of a version 1 database given their places, and the audit of the whole chain.
#include "db/Chain.h"

#include <QSqlError>
#include <algorithm>
#include <tuple>
#include <vector>

#include "db/internal/Chaining.h"
#include "db/internal/Connection.h"
#include "db/internal/StoredRows.h"

namespace db {
namespace {

// The chain's transaction lock on PostgreSQL ("VSCHAIN"): one writer at a time adds entries.
constexpr qint64 kChainLockKey = 0x56534348414E;

}  // namespace

QByteArray ChainStart() { return QByteArray(64, '0'); }

QByteArray ChainHash(const QByteArray& previous, const char* kind, qint64 id, qint64 chainNo,
                     const QByteArray& digest) {
  QByteArray link;
  link.reserve(200);
  link += previous;
  link += '\n';
  link += kind;
  link += '\n';
  link += QByteArray::number(id);
  link += '\n';
  link += QByteArray::number(chainNo);
  link += '\n';
  link += digest;
  return Sha256Hex(link);
}

ChainHead LockChain(const Session& session, const QString& doing) {
  if (session.backend == Backend::PostgreSQL)
    session.Run(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {kChainLockKey}, doing);
  ChainHead head{0, ChainStart()};
  for (const ChainedTable& chained : ChainedTables()) {
    QSqlQuery q = session.Run(QStringLiteral("SELECT chain_no, chain_hash FROM %1 "
                                             "ORDER BY chain_no DESC LIMIT 1")
                                  .arg(QLatin1String(chained.table->name)),
                              {}, doing);
    if (q.next() && q.value(0).toLongLong() > head.number) {
      head.number = q.value(0).toLongLong();
      head.hash = q.value(1).toString().toLatin1();
    }
  }
  return head;
}

qint64 NextId(const Session& session, const Table& table, const QString& doing) {
  QSqlQuery q = session.Run(QStringLiteral("SELECT MAX(%1) FROM %2")
                                .arg(table.key(), QLatin1String(table.name)),
                            {}, doing);
  return q.next() ? q.value(0).toLongLong() + 1 : 1;
}

// ---- version 1 to 2 ---------------------------------------------------------------------------------

void ChainExistingRows(const Session& session) {
  const QString doing = QStringLiteral("give the kept records their place in the chain");
  struct Entry {
    QString time;
    int order;  // a record before a void of the same moment
    qint64 id;
    const ChainedTable* chained;
    QByteArray digest;
  };
  std::vector<Entry> entries;
  const ChainedTable* records = &ChainedTables()[0];
  const ChainedTable* voids = &ChainedTables()[1];
  {
    // Every column the records have at this version: those added later read as empty.
    QSqlQuery q = session.Run(QStringLiteral("SELECT * FROM records ORDER BY id"), {}, doing);
    const Columns c(q);
    while (q.next()) {
      const VerificationRecord r = RecordFrom(c, session, doing);
      entries.push_back({UtcText(r.savedAt), 0, r.id, records, Digest(RecordsTable(), RecordCells(r))});
    }
    if (q.lastError().isValid()) session.Fail(doing, q.lastError());
  }
  {
    QSqlQuery q = session.Run(
        QStringLiteral("SELECT record_id, reason, voided_by, voided_at FROM voids ORDER BY record_id"),
        {}, doing);
    while (q.next()) {
      const QDateTime at = FromUtcText(q.value(3));
      entries.push_back({UtcText(at), 1, q.value(0).toLongLong(), voids,
                         Digest(VoidsTable(), VoidCells(q.value(1).toString(),
                                                        q.value(2).toString(), at))});
    }
    if (q.lastError().isValid()) session.Fail(doing, q.lastError());
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.time != b.time) return a.time < b.time;
    if (a.order != b.order) return a.order < b.order;
    return a.id < b.id;
  });
  QByteArray previous = ChainStart();
  qint64 number = 0;
  for (const Entry& e : entries) {
    ++number;
    previous = ChainHash(previous, e.chained->kind, e.id, number, e.digest);
    session.Run(QStringLiteral("UPDATE %1 SET chain_no = ?, chain_hash = ? WHERE %2 = ?")
                    .arg(QLatin1String(e.chained->table->name), e.chained->table->key()),
                {number, QString::fromLatin1(previous), e.id}, doing);
  }
}

// ---- the audit --------------------------------------------------------------------------------------

AuditResult AuditChain(const Session& session, const std::atomic<bool>* stop) {
  const QString doing = QStringLiteral("check the chain of records");
  constexpr int kPage = 2000;
  AuditResult result;
  QByteArray previous = ChainStart();
  qint64 expected = 1;
  // Each chained table read in chain order, a page at a time, merged into one walk.
  struct Stream {
    const ChainedTable* chained;
    std::vector<std::tuple<qint64, qint64, QByteArray, QByteArray>> page;  // no, id, hash, digest
    std::size_t at = 0;
    qint64 after = -1;
    bool done = false;
  };
  std::vector<Stream> streams;
  for (const ChainedTable& chained : ChainedTables()) streams.push_back({&chained, {}, 0, -1, false});

  const auto fill = [&](Stream& s) {
    if (s.done || s.at < s.page.size()) return;
    s.page.clear();
    s.at = 0;
    const Table& table = *s.chained->table;
    QSqlQuery q = session.Run(
        QStringLiteral("SELECT %1 FROM %2 t WHERE t.chain_no > ? ORDER BY t.chain_no LIMIT %3")
            .arg(ColumnList(table, QStringLiteral("t")), QLatin1String(table.name))
            .arg(kPage),
        {s.after}, doing);
    const Columns c(q);
    while (q.next()) {
      const qint64 number = c["chain_no"].toLongLong();
      const qint64 id = c[table.keyColumn().name].toLongLong();
      QByteArray digest;
      if (&table == &RecordsTable()) {
        digest = Digest(table, RecordCells(RecordFrom(c, session, doing)));
      } else if (&table == &VoidsTable()) {
        digest = Digest(table, VoidCells(c["reason"].toString(), c["voided_by"].toString(),
                                         FromUtcText(c["voided_at"])));
      } else {
        digest = Digest(table, StoredCells(table, c));
      }
      s.page.emplace_back(number, id, c["chain_hash"].toString().toLatin1(), digest);
      s.after = number;
    }
    if (q.lastError().isValid()) session.Fail(doing, q.lastError());
    if (s.page.empty()) s.done = true;
  };

  // Entries kept outside the program (chain number 0) are named first.
  for (const ChainedTable& chained : ChainedTables()) {
    QSqlQuery q = session.Run(QStringLiteral("SELECT %1 FROM %2 WHERE chain_no <= 0 ORDER BY %1 LIMIT 1")
                                  .arg(chained.table->key(), QLatin1String(chained.table->name)),
                              {}, doing);
    if (q.next()) {
      result.intact = false;
      result.kind = QLatin1String(chained.kind);
      result.id = q.value(0).toLongLong();
      result.problem = QStringLiteral("%1 %2 has no place in the chain: it was not kept by Vestrel")
                           .arg(result.kind)
                           .arg(result.id);
      return result;
    }
  }

  for (;;) {
    if (stop && stop->load(std::memory_order_relaxed)) {
      result.stopped = true;
      return result;
    }
    Stream* next = nullptr;
    for (Stream& s : streams) {
      fill(s);
      if (s.done) continue;
      if (!next || std::get<0>(s.page[s.at]) < std::get<0>(next->page[next->at])) next = &s;
    }
    if (!next) break;
    const auto& [number, id, hash, digest] = next->page[next->at++];
    const QString what = QStringLiteral("%1 %2").arg(QLatin1String(next->chained->kind)).arg(id);
    if (number != expected) {
      result.intact = false;
      result.kind = QLatin1String(next->chained->kind);
      result.id = id;
      result.problem =
          number > expected
              ? QStringLiteral("the chain is broken before %1: entry %2 is missing").arg(what).arg(expected)
              : QStringLiteral("%1 repeats the chain's entry %2").arg(what).arg(number);
      return result;
    }
    const QByteArray computed = ChainHash(previous, next->chained->kind, id, number, digest);
    if (computed != hash) {
      result.intact = false;
      result.kind = QLatin1String(next->chained->kind);
      result.id = id;
      result.problem = QStringLiteral("%1 (entry %2 of the chain) does not match its hash: it was "
                                      "changed after it was kept")
                           .arg(what)
                           .arg(number);
      return result;
    }
    previous = hash;
    ++expected;
    ++result.entries;
  }
  return result;
}

AuditResult Audit(const Database& database, const std::atomic<bool>* stop) {
  const Action action(database);
  return AuditChain(action.session(), stop);
}

}  // namespace db
