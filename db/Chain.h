// The tamper-evident chain over the kept rows. Every record, void, issued document, supersession
// and row version (the standards, certificates, equipment, profiles, station sessions and readings
// and the laboratory's rows as added or changed: db/RowCodec.h) is an entry of one chain, in the
// order they were kept: entry n carries chain_no n and chain_hash,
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
// the hashes and the digest as their 64 digits, the kind "record", "void", "document",
// "supersession" or "version", the id (a void's and a supersession's the id of the record or document it marks)
// and n in decimal; nothing after the digest. Entry 1 links to 64 digits "0" (ChainStart). The
// vector file of the row codec (tests/db/data/canonical_vectors.jsonl) gives each entry's link.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <optional>
#include <vector>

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

// An entry the chain must pass through, as it was read off a document or written down earlier:
// its number and its hash or the first digits of it (16 at least, lower case).
struct Anchor {
  qint64 number = 0;
  QByteArray hash;
};

// "ENTRY:HASH", the anchor's text: with hashDigits 16, as the documents print it; 64, the whole.
QString AnchorText(const ChainHead& head, int hashDigits = 64);
// Reads "ENTRY:HASH" (spaces around it allowed, the hash 16 to 64 hexadecimal digits, either
// case); nullopt for anything else.
std::optional<Anchor> ParseAnchor(const QString& text);

// The outcome of checking the chain.
struct AuditResult {
  bool intact = true;
  qint64 entries = 0;  // entries checked
  QString problem;     // the first entry that does not match, in words; empty when intact
  // That entry: its kind ("record", "void", …) and id (a void's id is its record's); for a row of
  // a versioned table, the table's name ("standards", …) and the row's id.
  QString kind;
  qint64 id = 0;
  bool stopped = false;  // asked to stop before the end: intact says nothing of the entries left
  // The last entry checked: the chain's head when it is intact.
  ChainHead head;
};

// Checks the whole chain of records, voids, documents and supersessions, in the order they were
// kept: each entry's stored values against its hash, and each hash against the one before. A long
// chain takes a while (a million records, minutes): when stop is given and becomes true (from
// another thread), the check ends at the next entry.
//
// With anchors, the chain must also pass through each of them: the entry of an anchor's number has
// a hash that begins with the anchor's, and the chain does not end before it. An anchor taken
// before a row was changed and every later hash computed again, or before entries were cut from
// the chain's end, no longer matches; the audit names the entry.
//
// An intact chain is also checked for the documents' numbers: each year's sequence runs 1, 2, 3 …
// without a gap and without a number ahead of the register, whatever prefix and pattern wrote them,
// each number holds its year and sequence, and the year is that of its issue day. The first
// document that does not is named.
AuditResult Audit(const Database& database, const std::atomic<bool>* stop = nullptr);
AuditResult Audit(const Database& database, const std::vector<Anchor>& anchors,
                  const std::atomic<bool>* stop = nullptr);

}  // namespace db
