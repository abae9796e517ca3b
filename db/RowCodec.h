// The row codec: the values of a kept row in their canonical form, and its digest, which the
// tamper-evident chain (db/Chain.h) hashes. A record, a void, an issued document, a supersession, a
// row version and the row of a versioned table (below) are put in this form when they are kept, and again, from the row as the database gives it back,
// when the chain is audited; whatever else keeps or checks such rows (a function on the server)
// must write the same bytes. tests/db/data/canonical_vectors.jsonl holds rows of every kind with
// their typed values, their bytes in hexadecimal, their digests and their links in the chain; the
// codec is tested against it.
//
// THE CANONICAL FORM, BYTE FOR BYTE
//
// The row's values in the order of its table's description (db/Tables.h), one line each, without
// the key (a record's or a document's id; a void's record_id and a supersession's document_id, the
// id of what it voids or supersedes), without chain_no and chain_hash, which the link holds, and
// without the columns that say where a row stands rather than what it is (Column::progress: a
// station session's state, message and updated_at):
//
//   <column name> "=" <value> "\n"
//
// The name is the column's in ASCII. The value is one of four forms:
//
//   N                  NULL: a date or a reference that is not there
//   T<length>:<bytes>  a text: its UTF-8 bytes, their count in decimal before the colon. "T0:" is
//                      the empty text, which is never NULL (a text column holds "" for none). The
//                      text may hold line ends and any other byte: the count says where it ends.
//   R<16 digits>       a real: the 64 bits of its IEEE 754 binary64 value in hexadecimal, most
//                      significant first, digits 0-9a-f: −0.0 is R8000000000000000 and 0.0 is
//                      R0000000000000000, the smallest subnormal R0000000000000001, 0.1
//                      R3fb999999999999a. Every double has exactly this one form, whatever decimal
//                      text it was typed or stored as (a value that needs 17 digits included).
//   I<decimal>         an integer: decimal digits, "-" first when negative, no "+" and no leading
//                      zero ("I0" for zero)
//
// Nothing stands between the lines or after the last one. Each kind of column gives one form:
//
//   Text, NonEmptyText, UniqueText  T
//   Time       T of the UTC moment written as 24 characters, YYYY-MM-DDTHH:MM:SS.mmmZ
//              ("2024-05-06T07:08:09.010Z")
//   Date       T of the day written YYYY-MM-DD, or N
//   Real       R
//   Flag       I (0 or 1)
//   Integer    I
//   Reference  I of the other row's id, or N when there is none
//
// A column added to a chained table after its rows were first chained (Column::digestWhenSet) has
// no line while it holds its default (N, "T0:" or "I0"), so that the digests of the rows kept
// before the column existed stay what they were. A real is never at its default.
//
// The digest is the SHA-256 of those bytes, written as 64 hexadecimal digits 0-9a-f.
//
// The lines of each kind of entry, in their order ("+": only when set, as above):
//
//   record (records)  saved_at station operator_name serial maker model sensor accuracy_class
//        ambient humidity note standard_serial certificate_id certificate_number certificate_due
//        a8 b8 rtp w100 measured_rtp_used fields overall_verdict program_version +client
//        +client_address +verification_date +place +verification_kind +element_type +wiring
//        +appearance +appearance_remark +insulation +insulation_limit +insulation_verdict +checker
//        +standard_grade +standard_expired +equipment +warnings +raw_readings
//        +accepted_outliers +uncertainty +uncertainty_0 +uncertainty_100 +uncertainty_t
//        +uncertainty_alpha
//   void (voids)  reason voided_by voided_at
//   document (documents)  number year sequence kind record_id issued_on issued_at verifier
//        checker approver valid_until laboratory replaces station program_version
//   supersession (supersessions)  replaced_by reason superseded_at
//   version (row_versions)  table_name row_id row_digest entered_at
//
// ROW VERSIONS
//
// The rows of the versioned tables (Table::versioned: standards, certificates, equipment,
// instrument_profiles, station_sessions, station_readings, laboratory_settings, signatories,
// standard_sets, standard_set_members) are entries of the chain through row versions: when the
// program adds such a row, or changes one (a standard retired or given its grade, an unused
// certificate corrected, an item of equipment changed or retired, a profile replaced, a session's
// records kept at its close), it appends, in the same transaction, a row of row_versions naming the
// table (table_name, its name in ASCII) and the row (row_id, its id), with row_digest, the digest of
// the row's canonical form as stored then (its own table's lines in its described order, as above),
// and the time (entered_at). The version's own canonical form, of those four lines, is what its
// entry in the chain links. The newest version of a row holds the digest its values have now: the
// audit computes each row's digest again and names a row whose digest is not its newest version's,
// a row that has no version, and a version whose row is gone. A change is thus always a new entry
// naming what it changes; no version is ever rewritten. A session's progress is no part of its
// digest, so the state changes of a running session add no entries. The lines of the versioned
// rows:
//
//   standards  serial retired created_at grade
//   certificates  standard_id a8 b8 rtp w100 number calibrated due note created_at uncertainty
//        coverage_factor
//   equipment  kind name model serial certificate_number due retired created_at
//        accuracy_reading_ppm accuracy_range_ppm accuracy_ranges accuracy_ohms uniformity stability
//   instrument_profiles  name profile saved_at
//   station_sessions  plan settings operator_name station started_at records
//   station_readings  session_id number taken_at point channel reading role value reply refused
//        accepted
//   laboratory_settings  key value set_at set_by station
//   signatories  name verifier checker approver verifier_certificate valid_from valid_until retired
//        entered_at entered_by
//   standard_sets  name certificate_number valid_from valid_until measuring_range uncertainty
//        retired entered_at entered_by
//   standard_set_members  standard_id set_name entered_at entered_by
//
// A column added to a versioned table later is digestWhenSet, so that the versions kept before it
// existed still match.
//
// Two texts of a record are JSON, always written in one form (FieldsJson, EquipmentJson), and the
// audit writes them again from what it read, so a record kept in another JSON form does not match:
//
//   fields     the field texts by name: "{", the members "key":"value" separated by ",", "}"; no
//              white space; keys in the order of their UTF-16 code units (a key beyond U+FFFF,
//              written with a surrogate pair, comes before one from U+E000 to U+FFFF, unlike the
//              order of code points); "{}" for none.
//   equipment  "" when the record used none; else "[", one object per item in the record's order
//              separated by ",", "]", each object with the members kind, name, model, serial,
//              certificate_number, due (YYYY-MM-DD or "") and in_force ("1" or "0"), in that order,
//              all of them strings; no white space.
//
// In both, a string escapes '"' and '\' with a '\', writes U+0008, U+000C, U+000A, U+000D and
// U+0009 as \b \f \n \r \t and the other characters below U+0020 as \u00XX (digits 0-9a-f), and
// every other character (U+007F, '/' and everything beyond ASCII) as its UTF-8 bytes.
//
// A text of the program that is not valid UTF-16 (a lone surrogate) cannot be written as UTF-8 as
// it is: in the T form the surrogate becomes "?" (as Qt's QString::toUtf8 writes it), inside the
// JSON texts U+FFFD. The row stores those same bytes, so its digest still matches.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <cstddef>
#include <vector>

#include "db/Tables.h"
#include "record/VerificationRecord.h"

namespace db {

using record::VerificationRecord;

// One stored value.
struct Cell {
  enum class Kind { Text, Real, Integer };
  Kind kind = Kind::Text;
  bool null = false;  // a NULL of the kind
  QByteArray utf8;    // a text, in UTF-8 as it is stored and digested
  double real = 0;
  qint64 integer = 0;

  static Cell OfText(const QString& text);  // a null text is stored as an empty one
  static Cell OfUtf8(QByteArray utf8);
  static Cell OfReal(double value);
  static Cell OfInteger(qint64 value);
  static Cell OfReference(qint64 id);     // NULL for 0
  static Cell OfDate(const QDate& date);  // NULL when the date is null
};
// A row's values in the order of its table's value columns.
using Cells = std::vector<Cell>;

// A value given by its column's name.
struct NamedCell {
  const char* column;
  Cell cell;
};

// The columns of a table whose values make its rows' canonical form: every described column but
// the key and the chain's own, in the described order.
std::vector<const Column*> ValueColumns(const Table& table);

// The values of a row given by column name, put in the order of ValueColumns(table); every one of
// those columns must be named once (a program's fault otherwise: std::logic_error). The cells are
// moved out of named.
Cells CellsByName(const Table& table, NamedCell* named, std::size_t count);
template <std::size_t N>
Cells CellsByName(const Table& table, NamedCell (&&named)[N]) {
  return CellsByName(table, named, N);
}

// Whether a cell holds its column's default: NULL, an empty text, 0.
bool AtDefault(const Cell& cell);
// A row's canonical form, and its digest (hex SHA-256 of the form).
QByteArray CanonicalForm(const Table& table, const Cells& cells);
QByteArray Digest(const Table& table, const Cells& cells);
// SHA-256 as 64 hexadecimal digits 0-9a-f.
QByteArray Sha256Hex(const QByteArray& bytes);

// The values of a record's row, and of a void's. The saved time must be set.
Cells RecordCells(const VerificationRecord& record);
Cells VoidCells(const QString& reason, const QString& voidedBy, const QDateTime& voidedAt);

// The field texts of a record as stored: their JSON object, in UTF-8.
QByteArray FieldsJson(const QMap<QString, QString>& fields);
// The field texts read back from such a JSON object (the form FieldsJson writes read directly, any
// other JSON object by Qt's reader, a value that is no text read as empty) into fields; false,
// with the reader's problem, when json is no JSON object.
bool FieldsFrom(const QString& json, QMap<QString, QString>& fields, QString& problem);
// The equipment a record used as stored: its JSON array in UTF-8, empty for none.
QByteArray EquipmentJson(const QList<VerificationRecord::Equipment>& equipment);
// The equipment read back from such a text into equipment; false, with the reader's problem, when
// the text is neither empty nor a JSON array.
bool EquipmentFrom(const QString& text, QList<VerificationRecord::Equipment>& equipment,
                   QString& problem);

}  // namespace db
