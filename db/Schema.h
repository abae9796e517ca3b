// The schema of the database: made new from the table descriptions (Tables.h), or brought forward
// from an older version by migrations.
//
// The table vestrel_schema holds one row: the version of the schema the database is at. A schema
// change is one more entry at the end of Migrations(): its version (the last one plus one), its
// statements for SQLite and for PostgreSQL (tables and columns only, written per backend), and, when
// rows have to be written, a function that writes them with bound values; the descriptions in
// Tables.h change with it to the new shape, and kDescribedVersion becomes the new version. Opening a
// database applies, in one transaction, every entry above the version it is at, after dropping the
// triggers, which are made again from the descriptions afterwards.
#pragma once

#include <QList>
#include <QStringList>
#include <functional>

#include "db/Database.h"

namespace db {

// A connection as the room's parts run statements on it (db/internal/Session.h).
struct Session;

struct Migration {
  int version = 0;
  QStringList sqlite;
  QStringList postgres;
  std::function<void(const Session&)> rows;  // may be empty
};

// The built-in list, in ascending versions, from version 2 (version 1 was the first schema).
const QList<Migration>& Migrations();
// The version this program writes: the descriptions' version.
int NewestVersion(const QList<Migration>& migrations);

// SQLite's header field that marks a file as one of ours ("VSTR").
constexpr int kSqliteApplicationId = 0x56535452;

// What the database at the session is: 0 when it holds nothing at all (a new one), else the
// version of our schema. Throws DatabaseError when it holds anything that is not ours (also an
// empty SQLite file that another application marked as its own), or when its version is above
// newest (naming both versions). Reads only.
int SchemaVersionOf(const Session& session, int newest);

// Creates or migrates the schema to the newest version, in one transaction, after checking the
// database is ours (or empty) and not newer. On SQLite the version row is written every time, which
// proves the file can be written; on PostgreSQL a current schema is left as it is and the user's
// right to add records is checked instead (a station's role may not change the schema). Returns
// the version now in force.
int Migrate(const Session& session, const QList<Migration>& migrations);

// For a database opened to read only: its version must be the newest; an older one is refused with
// a message saying how to update it, a newer one as SchemaVersionOf does. Reads only.
void CheckCurrent(const Session& session, int newest);

// Drops the triggers of our tables (they are made again from the descriptions).
void DropTriggers(const Session& session, const QString& doing);

// The statements that made a version 1 database, as the first program wrote them: for the tests of
// the migrations.
QStringList VersionOneStatements(Backend backend);

}  // namespace db
