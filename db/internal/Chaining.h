// Adding entries to the tamper-evident chain (db/Chain.h) inside a write transaction, and walking
// it for the audit.
#pragma once

#include <QString>
#include <atomic>
#include <vector>

#include "db/Chain.h"
#include "db/Tables.h"
#include "db/internal/Session.h"

namespace db {

// Inside a write transaction: waits until no other connection adds to the chain, then reads the
// last entry. PostgreSQL: the head row's lock, waited for up to the connection's time limit (past it
// the message names the connection that holds it); SQLite: its write lock is held already. A head
// row that does not name the chain's last entry is refused: the chain was changed by hand.
ChainHead LockChain(const Session& session, const QString& doing);
// Inside the chain's lock, after the transaction added its entries: the head row names the last.
void AdvanceChain(const Session& session, const ChainHead& head, const QString& doing);
// The head row of a new database, or of one that had none, naming the chain's last entry.
void FillChainHead(const Session& session);
// The same for a database at an older schema version, which has the chained tables of its version.
void FillChainHeadAt(const Session& session, int version);
// The next id of a table whose ids the program gives (records, documents), inside the chain's lock.
qint64 NextId(const Session& session, const Table& table, const QString& doing);

// Inside a write transaction that took the chain's lock first (LockChain, before any other row is
// locked, as every writer of the chain does, so that no two wait for each other), after rows of a
// versioned table were added or changed: each row's values as stored now become a new version,
// the next entries of the chain after head, and the head row is moved on to the last of them.
void KeepVersions(const Session& session, ChainHead& head, const Table& table,
                  const std::vector<qint64>& ids, const QString& doing);
// Inside such a transaction: gives every row of the tables that has no version yet its first one,
// by id, after head, and moves the head row on.
void VersionNewRows(const Session& session, ChainHead& head, const Table& table, const QString& doing);
void VersionNewRows(const Session& session, ChainHead& head, const std::vector<const Table*>& tables,
                    const QString& doing);
// Gives every row of the versioned tables that has no version yet its first one, table by table in
// their order and by id, after the chain's last entry (a new database, and the migration that
// brought the versions: no existing entry changes).
void VersionExistingRows(const Session& session);

// Gives every record and void of a version 1 database its place in the chain, in the order they
// were kept (their times; a record before a void of the same moment).
void ChainExistingRows(const Session& session);

// Walks the whole chain, or up to the entry at which stop became true.
AuditResult AuditChain(const Session& session, const std::vector<Anchor>& anchors = {},
                       const std::atomic<bool>* stop = nullptr);

}  // namespace db
