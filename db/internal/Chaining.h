// Adding entries to the tamper-evident chain (db/Chain.h) inside a write transaction, and walking
// it for the audit.
#pragma once

#include <QString>
#include <atomic>

#include "db/Chain.h"
#include "db/Tables.h"
#include "db/internal/Session.h"

namespace db {

// Inside a write transaction: waits until no other connection adds to the chain (PostgreSQL: a
// transaction lock; SQLite: its write lock is held already), then reads the last entry.
ChainHead LockChain(const Session& session, const QString& doing);
// The next id of a table whose ids the program gives (records, documents), inside the chain's lock.
qint64 NextId(const Session& session, const Table& table, const QString& doing);

// Gives every record and void of a version 1 database its place in the chain, in the order they
// were kept (their times; a record before a void of the same moment).
void ChainExistingRows(const Session& session);

// Walks the whole chain, or up to the entry at which stop became true.
AuditResult AuditChain(const Session& session, const std::atomic<bool>* stop = nullptr);

}  // namespace db
