// The canonical form of a kept row (db/RowCodec.h) computed on a PostgreSQL server, from the row's
// values: for every chained and versioned table two SQL functions derived from its description,
//
//   vestrel_canonical_<table>(<its value columns, in the described order>) → bytea
//   vestrel_digest_<table>(<the same>) → text, 64 hexadecimal digits 0-9a-f
//
// writing the same bytes as the program's codec (tested against the vector file). They are made
// with the derived objects by the schema's owner, who owns them; they read no table, run with a
// search path of the system catalog only, and no role but the owner may execute them (EXECUTE is
// revoked from PUBLIC): the functions that append to the chain on the server call them.
#pragma once

#include <QString>
#include <QStringList>

#include "db/Tables.h"

namespace db {

// The CREATE OR REPLACE and REVOKE statements of both functions of every chained and versioned
// table.
QStringList PostgresCanonicalFunctions();
// "vestrel_canonical_<table>" and "vestrel_digest_<table>".
QString CanonicalFunctionName(const Table& table);
QString DigestFunctionName(const Table& table);
// The parameter types of both, in order ("text, double precision, bigint, date, …").
QString CanonicalParameterTypes(const Table& table);

}  // namespace db
