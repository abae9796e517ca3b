// vestrel-cli certificate: issuing certificates and result notices from kept records, the
// register of issued documents, and their PDFs written again.
#pragma once

#include <QString>
#include <QStringList>

namespace cli {

struct CertificateOptions {
  QString database;
  QString verifier, checker, approver;
  QString replaces;  // issue: the number of the document a correction replaces
  QString reason;    // why it is replaced
  // issue, with --replaces: the items the correction's record changes, "serial,client" …
  QString changed;
  bool changedSet = false;
  // issue, pdf: the folder of the PDFs (the current folder when not set); list: the file of the
  // register ("-": standard output, the default).
  QString output;
  bool outputSet = false;
  QString format = QStringLiteral("csv");  // list: csv, jsonl or xlsx
  // list: the register's filter (empty: not asked) and CSV for a spreadsheet.
  QString serial, client, kind, from, to;
  bool inForce = false;
  bool spreadsheet = false;
};

// Runs "certificate issue RECORD…", "certificate list" or "certificate pdf NUMBER…" (arguments:
// the words after "certificate"). Returns the exit status (0: done); throws cli::Failure with
// kExitUsage for a usage error, before anything is issued or written, and with kExitOutput when a
// document or a file could not be written (the message says what was issued before).
int CertificateCommand(const QStringList& arguments, const CertificateOptions& options);

// Runs "record pdf ID…": writes each kept record's pages, as 导出PDF… writes them, into the folder
// -o names (the current one when not set) and prints each file's path. Every record is read before
// the first file is written; a number that is no kept record is a usage error.
int RecordCommand(const QStringList& arguments, const CertificateOptions& options);

}  // namespace cli
