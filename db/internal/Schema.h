// The schema of the database and its forward-only migrations.
//
// The table vestrel_schema holds one row: the version of the schema the database is at. A schema
// change is one more entry at the end of Migrations(): its version (the last one plus one), its
// statements for SQLite and for PostgreSQL (the same tables and columns; only the types are
// written per backend), and, when rows have to be written, a function that writes them with bound
// values. Opening a database applies, in one transaction, every entry above the version it is at.
#pragma once

#include <QList>
#include <QStringList>
#include <functional>

#include "db/internal/Session.h"

namespace db {

struct Migration {
  int version = 0;
  QStringList sqlite;
  QStringList postgres;
  std::function<void(const Session&)> rows;  // may be empty
};

// The built-in list, in ascending versions.
const QList<Migration>& Migrations();

// SQLite's header field that marks a file as one of ours ("VSTR").
constexpr int kSqliteApplicationId = 0x56535452;

// What the database at the session is: 0 when it holds nothing at all (a new one), else the
// version of our schema. Throws DatabaseError when it holds anything that is not ours, or when its
// version is above newest (naming both versions). Reads only.
int SchemaVersionOf(const Session& session, int newest);

// Creates or migrates the schema to the last entry of migrations, in one transaction, after
// checking the database is ours (or empty) and not newer; the version row is written every time,
// which proves the database can be written. Returns the version now in force.
int Migrate(const Session& session, const QList<Migration>& migrations);

}  // namespace db
