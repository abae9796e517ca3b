// The tamper-evident chain: the link of an entry to the one before, the lock under which entries are
// added, the kept rows of a version 1 database given their places, and the audit of the whole chain.
#include "db/Chain.h"

#include <QSqlError>
#include <QStringList>
#include <algorithm>
#include <tuple>
#include <vector>

#include "db/internal/Chaining.h"
#include "db/internal/Connection.h"
#include "db/internal/StoredRows.h"
#include "db/internal/Watchdog.h"

namespace db {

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

QString AnchorText(const ChainHead& head, int hashDigits) {
  return QStringLiteral("%1:%2").arg(head.number).arg(QString::fromLatin1(head.hash.left(hashDigits)));
}

std::optional<Anchor> ParseAnchor(const QString& text) {
  const QString trimmed = text.trimmed();
  const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
  if (colon <= 0) return std::nullopt;
  bool ok = false;
  const QString numberText = trimmed.left(colon);
  for (const QChar c : numberText)
    if (!c.isDigit() || c.unicode() > 0x7f) return std::nullopt;
  const qint64 number = numberText.toLongLong(&ok);
  if (!ok) return std::nullopt;
  const QString hash = trimmed.mid(colon + 1).toLower();
  if (hash.size() < 16 || hash.size() > 64) return std::nullopt;
  for (const QChar c : hash)
    if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
      return std::nullopt;
  return Anchor{number, hash.toLatin1()};
}

namespace {

// The last entry as the chained tables hold it.
// A database being migrated has the chained tables of its version only.
ChainHead LastEntry(const Session& session, const QString& doing, int version = kDescribedVersion) {
  ChainHead head{0, ChainStart()};
  for (const ChainedTable& chained : ChainedTables()) {
    if (chained.since > version) continue;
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

// Who holds the head row's lock: the transaction in the row's xmax, and the connection it runs on
// as the server shows it (application, user and, where the server shows it, the address).
QString ChainLockHolder(const Session& session, const QString& doing) {
  QString who;
  try {
    QSqlQuery q = session.Run(
        QStringLiteral("SELECT a.application_name, a.usename, host(a.client_addr), a.pid FROM chain_head h "
                       "JOIN pg_locks l ON l.locktype = 'transactionid' AND l.transactionid = h.xmax "
                       "AND l.granted JOIN pg_stat_activity a ON a.pid = l.pid WHERE a.pid <> pg_backend_pid()"),
        {}, doing);
    if (!q.next()) return {};
    const QString application = q.value(0).toString();
    who = QStringLiteral("application \"%1\", user %2")
              .arg(application.isEmpty() ? QStringLiteral("(none given)") : application, q.value(1).toString());
    if (!q.value(2).isNull() && !q.value(2).toString().isEmpty())
      who += QStringLiteral(", from %1").arg(q.value(2).toString());
    who += QStringLiteral(", server process %1").arg(q.value(3).toLongLong());
  } catch (const DatabaseError&) {
    return {};  // the first failure is the one to report
  }
  return who;
}

// The head row of a query over chain_head: there is one.
ChainHead OneHead(const Session& session, QSqlQuery& q, const QString& doing) {
  if (!q.next()) session.Fail(doing, QStringLiteral("the chain's head row is missing"));
  const ChainHead head{q.value(0).toLongLong(), q.value(1).toString().toLatin1()};
  if (q.next()) session.Fail(doing, QStringLiteral("the chain's head is more than one row"));
  return head;
}

}  // namespace

ChainHead LockChain(const Session& session, const QString& doing) {
  const QString select = QStringLiteral("SELECT chain_no, chain_hash FROM chain_head");
  ChainHead head;
  if (session.backend == Backend::PostgreSQL) {
    // Given up a little before the statement's own time limit, so that the server answers with
    // its refusal and the holder can be named.
    qint64 limit = 15000;
    if (session.watchdog) limit = static_cast<qint64>(session.watchdog->limit().count());
    const qint64 wait = std::max<qint64>(limit - std::min<qint64>(1000, limit / 5), 100);
    session.Run(QStringLiteral("SELECT set_config('lock_timeout', ?, true)"),
                {QStringLiteral("%1ms").arg(wait)}, doing);
    try {
      QSqlQuery q = session.Run(select + QStringLiteral(" FOR UPDATE"), {}, doing);
      head = OneHead(session, q, doing);
      session.Run(QStringLiteral("SELECT set_config('lock_timeout', '0', true)"), {}, doing);
    } catch (const DatabaseError&) {
      // The transaction is rolled back; a connection the watchdog closed is not asked.
      if (!session.connection.isOpen() || !Watchdog::Alive(session.connection)) throw;
      const QString holder = ChainLockHolder(session, doing);
      if (holder.isEmpty()) throw;
      session.Fail(doing, QStringLiteral("another connection has held the chain's lock for more than %1 s "
                                         "(%2); nothing was written")
                              .arg(static_cast<double>(wait) / 1000.0)
                              .arg(holder));
    }
  } else {
    QSqlQuery q = session.Run(select, {}, doing);
    head = OneHead(session, q, doing);
  }
  const ChainHead last = LastEntry(session, doing);
  if (last.number != head.number || last.hash != head.hash)
    session.Fail(doing, QStringLiteral("the chain's head names entry %1, but the chain ends at entry %2: "
                                       "it was changed outside Vestrel (vestrel-cli audit tells more)")
                            .arg(head.number)
                            .arg(last.number));
  return head;
}

void AdvanceChain(const Session& session, const ChainHead& head, const QString& doing) {
  session.Run(QStringLiteral("UPDATE chain_head SET chain_no = ?, chain_hash = ?"),
              {head.number, QString::fromLatin1(head.hash)}, doing);
}

void FillChainHead(const Session& session) { FillChainHeadAt(session, kDescribedVersion); }

void FillChainHeadAt(const Session& session, int version) {
  const QString doing = QStringLiteral("keep the head of the chain");
  const ChainHead last = LastEntry(session, doing, version);
  InsertRow(session, ChainHeadTable(),
            {{"chain_no", last.number}, {"chain_hash", QString::fromLatin1(last.hash)}}, doing);
}

qint64 NextId(const Session& session, const Table& table, const QString& doing) {
  QSqlQuery q = session.Run(QStringLiteral("SELECT MAX(%1) FROM %2")
                                .arg(table.key(), QLatin1String(table.name)),
                            {}, doing);
  return q.next() ? q.value(0).toLongLong() + 1 : 1;
}

// ---- row versions ----------------------------------------------------------------------------------

namespace {

// The statement that reads one row of a table by its key, every column by name.
QString SelectRow(const Table& table) {
  return QStringLiteral("SELECT %1 FROM %2 t WHERE t.%3 = ?")
      .arg(ColumnList(table, QStringLiteral("t")), QLatin1String(table.name), table.key());
}

// Appends the version of a row (its digest as stored now) after head, and moves head on to it.
void AppendVersion(const Session& session, ChainHead& head, qint64& versionId, const Table& table,
                   qint64 rowId, const QByteArray& rowDigest, const QString& at, const QString& doing) {
  const Table& versions = RowVersionsTable();
  const Cells cells = CellsByName(versions, {{"table_name", Cell::OfUtf8(QByteArray(table.name))},
                                             {"row_id", Cell::OfInteger(rowId)},
                                             {"row_digest", Cell::OfUtf8(rowDigest)},
                                             {"entered_at", Cell::OfText(at)}});
  ++head.number;
  head.hash = ChainHash(head.hash, "version", versionId, head.number, Digest(versions, cells));
  InsertChainedRow(session, versions, versionId, cells, head.number, head.hash, doing);
  ++versionId;
}

}  // namespace

void KeepVersions(const Session& session, ChainHead& head, const Table& table,
                  const std::vector<qint64>& ids, const QString& doing) {
  if (ids.empty()) return;
  qint64 versionId = NextId(session, RowVersionsTable(), doing);
  const QString at = UtcText(QDateTime::currentDateTimeUtc());
  for (const qint64 id : ids) {
    QSqlQuery q = session.Run(SelectRow(table), {id}, doing);
    const Columns c(q);
    if (!q.next()) session.Fail(doing, QStringLiteral("the row %1 of %2 is not there").arg(id).arg(QLatin1String(table.name)));
    AppendVersion(session, head, versionId, table, id, Digest(table, StoredCells(table, c)), at, doing);
  }
  AdvanceChain(session, head, doing);
}

void VersionNewRows(const Session& session, ChainHead& head, const Table& table, const QString& doing) {
  VersionNewRows(session, head, {&table}, doing);
}

void VersionNewRows(const Session& session, ChainHead& head, const std::vector<const Table*>& tables,
                    const QString& doing) {
  qint64 versionId = NextId(session, RowVersionsTable(), doing);
  const QString at = UtcText(QDateTime::currentDateTimeUtc());
  for (const Table* table : tables) {
    std::vector<std::pair<qint64, QByteArray>> rows;
    {
      QSqlQuery q = session.Run(
          QStringLiteral("SELECT %1 FROM %2 t WHERE NOT EXISTS (SELECT 1 FROM row_versions v "
                         "WHERE v.table_name = ? AND v.row_id = t.%3) ORDER BY t.%3")
              .arg(ColumnList(*table, QStringLiteral("t")), QLatin1String(table->name), table->key()),
          {QString::fromLatin1(table->name)}, doing);
      const Columns c(q);
      while (q.next())
        rows.emplace_back(c[table->keyColumn().name].toLongLong(), Digest(*table, StoredCells(*table, c)));
      if (q.lastError().isValid()) session.Fail(doing, q.lastError());
    }
    for (const auto& [id, digest] : rows) AppendVersion(session, head, versionId, *table, id, digest, at, doing);
  }
  AdvanceChain(session, head, doing);
}

void VersionExistingRows(const Session& session) {
  const QString doing = QStringLiteral("give the laboratory's kept rows their place in the chain");
  ChainHead head = LockChain(session, doing);
  VersionNewRows(session, head, VersionedTables(), doing);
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

namespace {

// Whether a document's number holds its year (four digits) and, apart from it, its sequence number
// as a whole run of digits (zeros in front allowed), whatever prefix and pattern wrote it.
bool HoldsYearAndSequence(const QString& number, int year, qint64 sequence) {
  QString rest = number;
  const qsizetype at = rest.indexOf(QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')));
  if (at < 0) return false;
  rest.replace(at, 4, QLatin1Char(' '));
  qint64 run = -1;
  for (const QChar c : rest + QLatin1Char(' ')) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
      // A run too long for the sequence is no match; it is capped rather than overflowed.
      run = std::min<qint64>((run < 0 ? 0 : run) * 10 + (c.unicode() - '0'), qint64(1) << 53);
    } else {
      if (run == sequence) return true;
      run = -1;
    }
  }
  return false;
}

// The documents' numbers, per year: sequences 1, 2, 3 … in the order of the register, each number
// holding its year (four digits) and its sequence, the year that of the issue day.
void CheckDocumentNumbers(const Session& session, AuditResult& result) {
  const QString doing = QStringLiteral("check the numbers of the issued documents");
  QSqlQuery q = session.Run(QStringLiteral("SELECT id, number, year, sequence, issued_on FROM documents "
                                           "ORDER BY year, sequence"),
                            {}, doing);
  int year = 0;
  qint64 expected = 1;
  while (q.next()) {
    const qint64 id = q.value(0).toLongLong();
    const QString number = q.value(1).toString();
    const int documentYear = q.value(2).toInt();
    const qint64 sequence = q.value(3).toLongLong();
    if (documentYear != year) {
      year = documentYear;
      expected = 1;
    }
    QString problem;
    if (sequence != expected) {
      problem = sequence > expected
                    ? QStringLiteral("document %1 (number %2) is numbered %3 of %4, ahead of the "
                                     "register: %5 of %4 was never issued")
                          .arg(id)
                          .arg(number)
                          .arg(sequence)
                          .arg(year)
                          .arg(expected)
                    : QStringLiteral("document %1 (number %2) repeats the sequence number %3 of %4")
                          .arg(id)
                          .arg(number)
                          .arg(sequence)
                          .arg(year);
    } else if (!HoldsYearAndSequence(number, year, sequence)) {
      problem = QStringLiteral("document %1 (number %2) does not hold its year %3 and sequence number %4")
                    .arg(id)
                    .arg(number)
                    .arg(year)
                    .arg(sequence);
    } else if (DateFrom(q.value(4)).year() != year) {
      problem = QStringLiteral("document %1 (number %2) is numbered in %3 but was issued on %4")
                    .arg(id)
                    .arg(number)
                    .arg(year)
                    .arg(DateFrom(q.value(4)).toString(Qt::ISODate));
    }
    if (!problem.isEmpty()) {
      result.intact = false;
      result.kind = QStringLiteral("document");
      result.id = id;
      result.problem = problem;
      return;
    }
    ++expected;
  }
  if (q.lastError().isValid()) session.Fail(doing, q.lastError());
}

void Broken(AuditResult& result, const char* kind, qint64 id, const QString& problem) {
  result.intact = false;
  result.kind = QLatin1String(kind);
  result.id = id;
  result.problem = problem;
}

// The rows of the versioned tables against their newest versions: a row's values as stored now
// have the digest its newest version holds, every row has a version and every version's row is
// there. Of what does not match, the row of the earliest entry is named (a row with no entry at
// all first).
void CheckVersionedRows(const Session& session, AuditResult& result) {
  const QString doing = QStringLiteral("check the laboratory's kept rows against the chain");
  struct Finding {
    qint64 entry = -1;  // 0: a row with no entry
    QString table;
    qint64 id = 0;
    QString problem;
  };
  Finding first;
  const auto found = [&](qint64 entry, const Table& table, qint64 id, const QString& problem) {
    if (first.entry < 0 || entry < first.entry) first = {entry, QLatin1String(table.name), id, problem};
  };
  QStringList names;
  QList<QVariant> bound;
  for (const Table* table : VersionedTables()) {
    const QString name = QLatin1String(table->name);
    names << QStringLiteral("?");
    bound << name;
    {
      QSqlQuery q = session.Run(
          QStringLiteral("SELECT %1, v.chain_no AS version_entry, v.row_digest AS version_digest "
                         "FROM %2 t LEFT JOIN row_versions v ON v.id = (SELECT MAX(w.id) FROM row_versions w "
                         "WHERE w.table_name = ? AND w.row_id = t.%3) ORDER BY t.%3")
              .arg(ColumnList(*table, QStringLiteral("t")), name, table->key()),
          {name}, doing);
      const Columns c(q);
      while (q.next()) {
        const qint64 id = c[table->keyColumn().name].toLongLong();
        const QVariant entry = c["version_entry"];
        if (entry.isNull()) {
          found(0, *table, id, QStringLiteral("row %1 of %2 has no entry in the chain: it was added "
                                              "outside Vestrel")
                                   .arg(id)
                                   .arg(name));
          continue;
        }
        if (first.entry >= 0 && entry.toLongLong() >= first.entry) continue;
        if (Digest(*table, StoredCells(*table, c)) != c["version_digest"].toString().toLatin1())
          found(entry.toLongLong(), *table, id,
                QStringLiteral("row %1 of %2 does not match its entry %3 of the chain: it was changed "
                               "outside Vestrel after it was kept")
                    .arg(id)
                    .arg(name)
                    .arg(entry.toLongLong()));
      }
      if (q.lastError().isValid()) session.Fail(doing, q.lastError());
    }
    {
      QSqlQuery q = session.Run(QStringLiteral("SELECT v.chain_no, v.row_id FROM row_versions v WHERE "
                                               "v.table_name = ? AND NOT EXISTS (SELECT 1 FROM %1 t "
                                               "WHERE t.%2 = v.row_id) ORDER BY v.chain_no LIMIT 1")
                                    .arg(name, table->key()),
                                {name}, doing);
      if (q.next())
        found(q.value(0).toLongLong(), *table, q.value(1).toLongLong(),
              QStringLiteral("row %1 of %2, kept as entry %3 of the chain, is gone: it was deleted "
                             "outside Vestrel")
                  .arg(q.value(1).toLongLong())
                  .arg(name)
                  .arg(q.value(0).toLongLong()));
    }
  }
  {
    QSqlQuery q = session.Run(QStringLiteral("SELECT chain_no, id, table_name FROM row_versions WHERE "
                                             "table_name NOT IN (%1) ORDER BY chain_no LIMIT 1")
                                  .arg(names.join(QStringLiteral(", "))),
                              bound, doing);
    if (q.next() && (first.entry < 0 || q.value(0).toLongLong() < first.entry))
      first = {q.value(0).toLongLong(), QStringLiteral("row_versions"), q.value(1).toLongLong(),
               QStringLiteral("entry %1 of the chain names a table that keeps no versions (%2)")
                   .arg(q.value(0).toLongLong())
                   .arg(Quoted(q.value(2).toString()))};
  }
  if (first.entry < 0) return;
  result.intact = false;
  result.kind = first.table;
  result.id = first.id;
  result.problem = first.problem;
}

QString AnchorOf(const Anchor& anchor) {
  return QStringLiteral("%1:%2").arg(anchor.number).arg(QString::fromLatin1(anchor.hash));
}

}  // namespace

AuditResult AuditChain(const Session& session, const std::vector<Anchor>& anchors,
                       const std::atomic<bool>* stop) {
  const QString doing = QStringLiteral("check the chain of records");
  constexpr int kPage = 2000;
  AuditResult result;
  result.head = {0, ChainStart()};
  QByteArray previous = ChainStart();
  qint64 expected = 1;
  // The anchors in the chain's order; one at entry 0 names the chain's start.
  std::vector<Anchor> ahead = anchors;
  std::stable_sort(ahead.begin(), ahead.end(),
                   [](const Anchor& a, const Anchor& b) { return a.number < b.number; });
  std::size_t nextAnchor = 0;
  for (; nextAnchor < ahead.size() && ahead[nextAnchor].number == 0; ++nextAnchor)
    if (!ChainStart().startsWith(ahead[nextAnchor].hash)) {
      Broken(result, "", 0, QStringLiteral("the anchor %1 is not the chain's start")
                                .arg(AnchorOf(ahead[nextAnchor])));
      return result;
    }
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
    for (; nextAnchor < ahead.size() && ahead[nextAnchor].number == number; ++nextAnchor)
      if (!hash.startsWith(ahead[nextAnchor].hash)) {
        Broken(result, next->chained->kind, id,
               QStringLiteral("%1 (entry %2 of the chain) does not match the anchor %3: the chain "
                              "was rewritten at this entry or before it")
                   .arg(what)
                   .arg(number)
                   .arg(AnchorOf(ahead[nextAnchor])));
        return result;
      }
    previous = hash;
    ++expected;
    ++result.entries;
    result.head = {number, hash};
  }
  if (nextAnchor < ahead.size()) {
    Broken(result, "", 0,
           QStringLiteral("the chain ends at entry %1, before the anchor %2: entries were removed "
                          "from its end")
               .arg(result.head.number)
               .arg(AnchorOf(ahead[nextAnchor])));
    return result;
  }
  {
    // The head row names the last entry: entries cut from the end are missed only when the head
    // was rewritten too, and then only an anchor catches it.
    QSqlQuery q = session.Run(QStringLiteral("SELECT chain_no, chain_hash FROM chain_head"), {}, doing);
    qint64 rows = 0;
    ChainHead kept;
    while (q.next()) {
      ++rows;
      kept = {q.value(0).toLongLong(), q.value(1).toString().toLatin1()};
    }
    if (rows != 1) {
      Broken(result, "", 0, QStringLiteral("the chain's head is not one row but %1").arg(rows));
      return result;
    }
    if (kept.number != result.head.number || kept.hash != result.head.hash) {
      Broken(result, "", 0,
             QStringLiteral("the chain's head names entry %1, but the chain ends at entry %2: entries were "
                            "removed from its end or the head was changed")
                 .arg(AnchorText(kept, 16))
                 .arg(AnchorText(result.head, 16)));
      return result;
    }
  }
  CheckVersionedRows(session, result);
  if (!result.intact) return result;
  CheckDocumentNumbers(session, result);
  return result;
}

AuditResult Audit(const Database& database, const std::atomic<bool>* stop) {
  return Audit(database, {}, stop);
}

AuditResult Audit(const Database& database, const std::vector<Anchor>& anchors,
                  const std::atomic<bool>* stop) {
  const Action action(database);
  return AuditChain(action.session(), anchors, stop);
}

}  // namespace db
