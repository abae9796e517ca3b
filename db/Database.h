// The laboratory's database: the standard thermometers with their calibration certificates, the
// other equipment, the kept verification records, the certificates and result notices issued from
// them, and the verification station's sessions. SQLite (one file, the default) or PostgreSQL
// (shared by several verification stations), through Qt SQL.
//
// The room's parts, each with a header of its own:
//   db/Database.h    the connection: where the database is, opening it (created or migrated to the
//                    program's schema), the watchdog of a server that stops answering
//   db/Tables.h      the tables, each described once, and the statements derived from them
//   db/Schema.h      the schema's versions and the migrations from one to the next
//   db/RowCodec.h    a kept row's values in their canonical form, and its digest
//   db/Chain.h       the tamper-evident chain over the kept rows: the link and the audit
//   the repositories, one per aggregate, each a set of functions on a Database:
//   db/Standards.h   standard thermometers with their certificates
//   db/Equipment.h   the other equipment
//   db/Records.h     keeping verification records and voids, reading one back
//   db/RecordList.h  the records list, a page at a time
//   db/Documents.h   issuing certificates and result notices, the register
//   db/Station.h     the station's instrument profiles, sessions and readings
//   db/Laboratory.h  the laboratory's settings, roster of signatories and measurement standard sets
//
// Every statement is prepared with bound values. A password never appears in a message: it comes
// from libpq's own ways (PGPASSWORD, ~/.pgpass).
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <memory>
#include <stdexcept>

namespace db {

// A database action that failed. The message says what and why, and names the file or the server
// (user@host:port/dbname), never a password.
class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The kind of server, where statements differ.
enum class Backend { SQLite, PostgreSQL };

// Where the database is.
struct Location {
  enum class Kind { SQLite, PostgreSQL };
  Kind kind = Kind::SQLite;
  QString file;  // SQLite: the file
  // PostgreSQL: postgresql://user@host:port/dbname (user, port optional; a host starting with "/" is a
  // socket folder)
  QString user;
  QString host;
  int port = 0;  // 0: libpq's default
  QString databaseName;

  // The file, or user@host:port/dbname: what messages and the status bar name.
  QString display() const;
};

// Reads "--database" text: a postgresql:// (or postgres://) address, anything else a file path.
// Refused with DatabaseError, whose message never repeats the text (a password may be anywhere in
// it): an address with a password (user:password@, or password= anywhere), a libpq key=value string
// ("host=… dbname=…"), a "postgresql:" or "postgres:" address without "//", and an address that
// does not parse.
Location ParseLocation(const QString& text);

// The location to use: the option's text when given, else the environment variable VESTREL_DATABASE
// when set and not empty, else the default file vestrel.sqlite under QStandardPaths::AppDataLocation.
Location ChooseLocation(const QString& optionText);

// How a database is opened.
enum class Access {
  // Created when missing, migrated to the program's schema; the window and keeping records.
  ReadWrite,
  // Read only, nothing ever written (a read-only file is enough): the file must exist and its
  // schema must be the program's.
  ReadOnly,
};
struct OpenOptions {
  Access access = Access::ReadWrite;
  // PostgreSQL: the time the server may take to answer a statement before the connection is
  // dropped as one that stopped answering, which ends the action; 0: the environment variable
  // VESTREL_DATABASE_TIMEOUT (seconds) when set, else 15 s.
  int actionTimeoutMs = 0;
};

class Action;

// An open database: its connection, which the repositories' functions use one action at a time.
class Database {
 public:
  // Opens (creating the SQLite file and its folder when they do not exist yet) and creates or
  // migrates the schema. Each Database has a connection of its own, usable in the thread that
  // opened it (destroy it there too); several may be open on one database at once.
  // Throws DatabaseError when the database cannot be used: a folder that cannot be written, a file
  // that is not a database of ours or is corrupt (left exactly as it is), a server that does not
  // answer, a schema newer than this program.
  // ReadOnly: a missing SQLite file is an error naming it (nothing is created), and a schema older
  // than the program's is refused with a message saying how to update it.
  static std::unique_ptr<Database> open(const Location& location, const OpenOptions& options = {});
  ~Database();

  const Location& location() const;
  int schemaVersion() const;
  // The schema version this program writes.
  static int currentSchemaVersion();

  // The connection, for tests that look at the database from outside the program's actions. On
  // PostgreSQL it may be replaced by a new one after a server stopped answering; ask for it again
  // before each use.
  QSqlDatabase connection() const;

 private:
  friend class Action;
  Database();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace db
