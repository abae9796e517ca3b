// What the database tests share: a fresh database on either backend (a file in a temporary folder,
// or a database of its own on the test server), a raw connection to look at it from outside, and a
// complete verification record.
#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "db/Database.h"
#include "db/Documents.h"
#include "db/Standards.h"
#include "db/Station.h"
#include "db/internal/Session.h"
#include "record/VerificationRecord.h"

namespace dbtest {

// The test server from VESTREL_TEST_POSTGRES (set by scripts/with-postgres.sh), if any.
std::optional<db::Location> PostgresServer();
inline const char* kNoServer =
    "VESTREL_TEST_POSTGRES is not set: run the tests under scripts/with-postgres.sh for the "
    "PostgreSQL cases";

std::string BackendName(db::Backend backend);

// A fresh database: on SQLite a file path (not yet existing) in a temporary folder, on
// PostgreSQL a newly created database on the test server, dropped afterwards.
class Scratch {
 public:
  explicit Scratch(db::Backend backend);
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const db::Location& location() const { return location_; }
  QString folder() const { return folder_.path(); }

 private:
  db::Backend backend_;
  QTemporaryDir folder_;
  db::Location location_;
  QString server_connection_;
};

// A connection of its own to a location, outside any Database object.
class Raw {
 public:
  explicit Raw(const db::Location& location);
  ~Raw();
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;
  const db::Session& session() const { return session_; }
  // Runs a statement without values; fails the test on error.
  void Exec(const QString& sql) const;
  QStringList Tables() const;

 private:
  QString name_;
  db::Session session_;
};

QByteArray FileBytes(const QString& path);
void WriteFile(const QString& path, const QByteArray& bytes);

inline quint64 Bits(double value) {
  quint64 bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// A record with every field set; n varies the thermometer's serial and the saved time.
record::VerificationRecord SampleRecord(int n);
// The first reading of a session as a station takes it: the thermometer on channel 3 at 0 °C,
// 100.0123 Ω, with the instrument's reply.
db::StationReadingRow SampleReading();

// SampleRecord made one that may be issued (from 2024-03-04, its verification date, to 2025-01-31,
// when its bath's certificate runs out): every item of its kind of verification judged, each
// verdict "合格" but the third point's when it did not pass, the standard's and every equipment
// item's certificate numbered and in force, the conditions kept; operator 张伟, checker 李娜.
record::VerificationRecord IssuableRecord(int n, bool passed = true);

// A result notice to issue from a kept record on a day, with the three names set.
db::Document NoticeDraft(qint64 recordId, const QDate& issuedOn);

// The record made with a certificate of the database: its link, number, due date and values (the
// record's Rtp stays when it used a measured one), as a run with that certificate keeps them.
record::VerificationRecord WithCertificate(record::VerificationRecord record, const db::Certificate& certificate);

// The shape of a table as the backend describes it: each column's name, type, whether it may be
// NULL and its default; its indexes, triggers and (PostgreSQL) constraints; sorted.
QStringList Shape(const db::Session& session, const QString& table);

// A database as the program at an older schema version (3 to 6) left it: the first schema, the
// migrations up to that version, the derived objects of that time, the two seeded standards and a
// third one with a dated certificate, a record with everything version 3 keeps (using that
// certificate) and its void, both entries of the chain. Returns the record as the program reads
// it back, void fields included.
record::VerificationRecord MakeOlderDatabase(const db::Location& location, int version);

// The entries of the chain that are row versions (the standards, certificates, equipment, station
// and laboratory rows as added or changed): the rest of a chain's entries are records, voids,
// documents and supersessions.
qint64 RowVersions(const db::Location& location);
// Sets a database of this version back to a chain without row versions, as versions before 13 kept
// it: the triggers dropped (opening makes them again), the row versions' table dropped, and the
// records, voids, documents and supersessions numbered again from 1 in their order, each linked
// to the one before; the head row, where there is one, names the last.
void WithoutRowVersions(const db::Session& session);

// Compares every stored field (doubles bit for bit); the id and the void fields as well.
void ExpectSameRecord(const record::VerificationRecord& actual, const record::VerificationRecord& expected);

// A document to issue from a record as tests issue one: the kind, the day of issue and three names
// (张伟, 李娜, 王强); and the numbers of a year's sequence as tests write them, prefix then
// "year-sequence" ("T2025-3"), so that nothing depends on the laboratory's pattern.
db::Document DocumentDraft(qint64 recordId, const char* kind, const QDate& issuedOn);
db::NumberFormat TestNumbers(const QString& prefix);

}  // namespace dbtest
