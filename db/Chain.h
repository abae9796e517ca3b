// The tamper-evident chain over the kept rows. Every record, void, issued document and supersession
// is an entry of one chain, in the order they were kept: entry n carries chain_no n and chain_hash,
// the link of its digest (db/RowCodec.h) to the entry before. A changed value changes the digest; a
// removed or inserted entry breaks the numbering or the link to the entry before. Entries are added
// one writer at a time under the chain's lock (db/internal/Chaining.h); the audit walks the whole
// chain and names the first entry that does not match.
//
// THE LINK, BYTE FOR BYTE
//
// chain_hash of entry n is the SHA-256, as 64 hexadecimal digits 0-9a-f, of
//
//   <chain_hash of entry n−1> "\n" <kind> "\n" <id> "\n" <n> "\n" <digest>
//
// the hashes and the digest as their 64 digits, the kind "record", "void", "document" or
// "supersession", the id (a void's and a supersession's the id of the record or document it marks)
// and n in decimal; nothing after the digest. Entry 1 links to 64 digits "0" (ChainStart). The
// vector file of the row codec (tests/db/data/canonical_vectors.jsonl) gives each entry's link.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>

#include "db/Database.h"

namespace db {

// The "previous hash" of the first entry: 64 zeros.
QByteArray ChainStart();
// An entry's chain hash (hex): over the previous entry's hash, its kind ("record", "void",
// "document", "supersession"), its id, its chain number and its digest.
QByteArray ChainHash(const QByteArray& previous, const char* kind, qint64 id, qint64 chainNo,
                     const QByteArray& digest);

// The last entry of the chain.
struct ChainHead {
  qint64 number = 0;
  QByteArray hash;
};

// The outcome of checking the chain.
struct AuditResult {
  bool intact = true;
  qint64 entries = 0;  // entries checked
  QString problem;     // the first entry that does not match, in words; empty when intact
  // That entry: its kind ("record", "void", …) and id (a void's id is its record's).
  QString kind;
  qint64 id = 0;
  bool stopped = false;  // asked to stop before the end: intact says nothing of the entries left
};

// Checks the whole chain of records, voids, documents and supersessions, in the order they were
// kept: each entry's stored values against its hash, and each hash against the one before. A long
// chain takes a while (a million records, minutes): when stop is given and becomes true (from
// another thread), the check ends at the next entry.
AuditResult Audit(const Database& database, const std::atomic<bool>* stop = nullptr);

}  // namespace db
