// The register (台账) of issued documents as a table: its columns, each document's values, and the
// CSV text of the window's export and of vestrel-cli certificate list.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "db/Documents.h"

namespace certificates {

struct RegisterColumn {
  const char* name;     // for programs: vestrel-cli's CSV header and JSON keys ("number", …)
  // For people: the window's table and its CSV export ("证书编号", …), translated under the
  // context certificates::Register.
  const char* caption;
  // A number cell in a workbook (the record number); the others stay texts as they are.
  bool number = false;
};
// number, kind, issued_on, record, serial, client, verifier, checker, approver, valid_until,
// replaces, superseded, superseded_by, supersede_reason.
const std::vector<RegisterColumn>& RegisterColumns();

// Who reads the values: a program gets the data words (kind "certificate"/"notice", superseded
// "1"/"0"), a person the document's title and "已被替代" or nothing, in the window's language.
enum class Audience { Program, Person };

// One document's values in the order of the columns; days as yyyy-MM-dd, empty when none.
QStringList RegisterValues(const db::RegisterEntry& entry, Audience audience);

// The register as CSV (RFC 4180, UTF-8) with a header row: for a program the column names as they
// are; for a person the captions. For a person, and for a program when spreadsheet asks for it,
// with a byte-order mark and the formula guard (a text starting with = + - @ that is no number
// gets a ' in front), as a spreadsheet wants it, the way vestrel-cli verify --spreadsheet writes
// (csv::AppendStart).
std::string RegisterCsv(const QList<db::RegisterEntry>& entries, Audience audience, bool spreadsheet = false);

// The register's header for a workbook or a CSV: the column names for a program, the captions for
// a person.
std::vector<std::string> RegisterHeader(Audience audience);

// The register as an Excel workbook of one worksheet (证书台账) at path, with the header and the
// values of the audience: every value a text cell as it is (serials such as 00123 or 2024-01-05
// stay texts), the record number a number. Throws xlsx::WriteError (the file at path then stays as
// it was).
void WriteRegisterWorkbook(const QString& path, const QList<db::RegisterEntry>& entries, Audience audience);

}  // namespace certificates
