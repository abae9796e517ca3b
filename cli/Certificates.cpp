#include "cli/Certificates.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "certificates/IssueChecks.h"
#include "certificates/Issuing.h"
#include "certificates/Numbering.h"
#include "certificates/Register.h"
#include "cli/Batch.h"
#include "cli/Command.h"
#include "db/Documents.h"
#include "db/Records.h"
#include "files/Output.h"
#include "jsontext/JsonText.h"
#include "xlsx/SheetWriter.h"

namespace cli {
namespace {

using files::Output;
using files::OutputError;

std::string Local(const QString& text) { return text.toStdString(); }

[[noreturn]] void Usage(const std::string& message) { throw Failure(kExitUsage, message); }

// The laboratory's settings the documents follow (name, number prefix and pattern, period), from
// its database.
certificates::Settings LaboratorySettings(const db::Database& database) {
  try {
    certificates::Settings settings = certificates::ReadSettings(database);
    certificates::NumberPattern(settings.numberPrefix, settings.numberPattern);
    return settings;
  } catch (const certificates::IssueError& e) {
    Usage(std::string("the laboratory's settings cannot be used: ") + e.what());
  } catch (const certificates::PatternError& e) {
    Usage(std::string("the laboratory's number pattern cannot make numbers: ") + e.what());
  } catch (const db::DatabaseError& e) {
    Usage(std::string("the laboratory's settings cannot be read: ") + e.what());
  }
}

// The folder the PDFs go to: it must exist and be writable.
QDir OutputFolder(const CertificateOptions& options) {
  const QString path = options.outputSet ? options.output : QStringLiteral(".");
  const QFileInfo info(path);
  if (!info.isDir()) Usage("-o names the folder of the PDFs: " + Local(path) + " is no folder");
  if (!info.isWritable()) Usage("the folder " + Local(path) + " cannot be written");
  return QDir(path);
}

// The options of certificate list only, for refusing them with issue and pdf.
std::vector<std::pair<bool, const char*>> ListOptions(const CertificateOptions& options) {
  return {{!options.serial.isNull(), "--serial"}, {!options.client.isNull(), "--client"},
          {!options.kind.isNull(), "--kind"},     {!options.from.isNull(), "--from"},
          {!options.to.isNull(), "--to"},         {options.inForce, "--in-force"},
          {options.spreadsheet, "--spreadsheet"}};
}

void RefuseListOptions(const char* command, const CertificateOptions& options) {
  for (const auto& [isSet, name] : ListOptions(options))
    if (isSet) Usage(std::string(name) + " is used with certificate list only, not with " + command);
}

void Refuse(const char* command, std::initializer_list<std::pair<bool, const char*>> set) {
  for (const auto& [isSet, name] : set)
    if (isSet) Usage(std::string(name) + " is not used with certificate " + command);
}

// The helper that draws the PDFs, in libexec/vestrel beside the folder of this program.
QString PagesHelper() {
  const QString path = QDir::cleanPath(QDir(QCoreApplication::applicationDirPath())
                                           .filePath(QStringLiteral("../libexec/vestrel/vestrel-cli-pages")));
  if (!QFileInfo(path).isExecutable())
    Usage("cannot write PDFs: their helper " + Local(path) +
          " is not installed (it is built with the window, VESTREL_BUILD_UI)");
  return path;
}

struct Written {
  int status = 0;
  QStringList paths;  // the PDFs written, in order
  std::string error;  // the helper's message when it failed
};

// Has the helper write the documents' PDFs into the folder.
// mode: the helper's options before the others ("--records": the operands are records' numbers).
Written WritePdfs(const QString& helper, const QString& database, const QDir& folder,
                  const QStringList& numbers, const QStringList& mode = {}) {
  QProcess process;
  process.start(helper, mode + QStringList{QStringLiteral("--database"), database, QStringLiteral("-o"),
                                           folder.path(), QStringLiteral("--")} +
                            numbers);
  Written written;
  if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit) {
    written.status = kExitInternal;
    written.error = "the helper " + Local(helper) + " did not finish: " + Local(process.errorString());
    return written;
  }
  written.status = process.exitCode();
  written.paths = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  written.error = QString::fromUtf8(process.readAllStandardError()).trimmed().toStdString();
  return written;
}

// The items of --changed: each one of certificates::kCorrectionItems, none twice.
QStringList ChangedItems(const CertificateOptions& options) {
  QStringList items;
  if (!options.changedSet) return items;
  for (const QString& part : options.changed.split(QLatin1Char(','))) {
    const QString item = part.trimmed();
    bool known = false;
    for (const char* word : certificates::kCorrectionItems) known = known || item == QLatin1String(word);
    if (!known) Usage("--changed takes serial, client, sensor and class separated by commas, not '" + Local(item) + "'");
    if (items.contains(item)) Usage("--changed names " + Local(item) + " twice");
    items << item;
  }
  return items;
}

certificates::IssueRequest Request(qint64 recordId, const certificates::Signatures& names,
                                   const std::optional<db::Document>& replaced, const CertificateOptions& options,
                                   const QStringList& changed) {
  certificates::IssueRequest request;
  request.recordId = recordId;
  request.names = names;
  request.replaces = replaced ? replaced->id : 0;
  request.reason = options.reason;
  request.changed = changed;
  return request;
}

int Issue(const QStringList& operands, const CertificateOptions& options) {
  if (operands.isEmpty()) Usage("certificate issue needs the numbers of the records to issue from");
  if (options.database.isEmpty()) Usage("certificate issue needs --database");
  RefuseListOptions("issue", options);
  // The verifier and the checker are the record's: given, they are compared with it (CheckIssue).
  const certificates::Signatures names{options.verifier, options.checker, options.approver};
  if (names.approver.trimmed().isEmpty()) Usage("certificate issue needs --approver NAME");
  if (options.format != QLatin1String("csv")) Usage("--format is used with certificate list only");
  std::vector<qint64> ids;
  QSet<qint64> seen;
  for (const QString& operand : operands) {
    bool ok = false;
    const qint64 id = operand.toLongLong(&ok);
    if (!ok || id < 1) Usage("'" + Local(operand) + "' is not the number of a record");
    if (seen.contains(id)) Usage("record " + std::to_string(id) + " is named twice");
    seen.insert(id);
    ids.push_back(id);
  }
  if (options.replaces.isEmpty() != options.reason.trimmed().isEmpty())
    Usage("a correction needs both --replaces NUMBER and --reason TEXT");
  if (!options.replaces.isEmpty() && ids.size() != 1)
    Usage("a correction (--replaces) is issued from one record");
  if (options.changedSet && options.replaces.isEmpty()) Usage("--changed names what a correction (--replaces) changes");
  const QStringList changed = ChangedItems(options);
  const QDir folder = OutputFolder(options);
  const QString helper = PagesHelper();
  const std::unique_ptr<db::Database> database = OpenDatabase(options.database, db::Access::ReadWrite);
  const certificates::Settings settings = LaboratorySettings(*database);

  // Everything that would refuse a record is looked at before the first document is issued.
  std::optional<db::Document> replaced;
  std::vector<record::VerificationRecord> records;
  try {
    if (!options.replaces.isEmpty()) {
      replaced = db::ReadDocumentByNumber(*database, options.replaces);
      if (!replaced) Usage("there is no document " + Local(options.replaces));
      if (replaced->superseded)
        Usage("document " + Local(replaced->number) + " was superseded already by " +
              Local(replaced->replacedByNumber));
    }
    for (const qint64 id : ids) {
      std::optional<record::VerificationRecord> record = db::ReadRecord(*database, id);
      if (!record) Usage("there is no record " + std::to_string(id));
      if (record->voided) Usage("record " + std::to_string(id) + " is void");
      db::DocumentFilter ofRecord;
      ofRecord.recordId = id;
      for (const db::RegisterEntry& entry : db::ReadRegister(*database, ofRecord))
        if (!entry.document.superseded && (!replaced || entry.document.id != replaced->id))
          Usage("record " + std::to_string(id) + " has document " + Local(entry.document.number) +
                " in force already (a correction names it with --replaces)");
      records.push_back(*record);
    }
    // Every refusal of issuing, the same as the window's, before anything is numbered.
    for (const qint64 id : ids) certificates::CheckIssue(*database, Request(id, names, replaced, options, changed), settings);
  } catch (const certificates::IssueError& e) {
    Usage(e.what());
  } catch (const db::DatabaseError& e) {
    Usage(std::string("cannot read the database: ") + e.what());
  }

  // Each document is issued in a transaction of its own; its number is kept whatever comes after.
  std::vector<db::Document> documents;
  QStringList numbers;
  const auto issuedText = [&numbers] {
    return numbers.isEmpty() ? std::string("nothing was issued")
                             : "issued: " + Local(numbers.join(QStringLiteral(", ")));
  };
  for (const record::VerificationRecord& record : records) {
    try {
      documents.push_back(certificates::Issue(*database, Request(record.id, names, replaced, options, changed), settings));
    } catch (const std::exception& e) {
      throw Failure(kExitOutput, "issuing from record " + std::to_string(record.id) + " failed: " + e.what() +
                                     "; " + issuedText());
    }
    numbers << documents.back().number;
  }
  const Written written = WritePdfs(helper, options.database, folder, numbers);
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const db::Document& d = documents[i];
    std::string line = Local(d.kind) + " " + Local(d.number) + " from record " + std::to_string(d.recordId);
    if (static_cast<qsizetype>(i) < written.paths.size())
      line += ": " + Local(written.paths[static_cast<qsizetype>(i)]);
    std::printf("%s\n", line.c_str());
  }
  std::fflush(stdout);
  if (written.status != 0)
    throw Failure(kExitOutput, "the PDFs could not all be written (" + written.error + "); the documents stay " +
                                   issuedText() + "; write their PDFs again with vestrel-cli certificate pdf");
  return 0;
}

// A day of --from or --to: yyyy-MM-dd.
QDate Day(const QString& text, const char* option) {
  const QDate day = QDate::fromString(text, Qt::ISODate);
  if (!day.isValid() || text.size() != 10) Usage(std::string(option) + " takes a day written yyyy-MM-dd, not '" + Local(text) + "'");
  return day;
}

// The register's filter of the list's options: the serial and client texts contained, the kind,
// the days of issue (both ends included) and only the documents in force.
db::DocumentFilter RegisterFilter(const CertificateOptions& options) {
  db::DocumentFilter filter;
  filter.serialContains = options.serial;
  filter.clientContains = options.client;
  if (!options.kind.isNull()) {
    if (options.kind != QLatin1String(db::kCertificateKind) && options.kind != QLatin1String(db::kNoticeKind))
      Usage("--kind takes certificate or notice, not '" + Local(options.kind) + "'");
    filter.kind = options.kind;
  }
  if (!options.from.isNull()) filter.from = Day(options.from, "--from");
  if (!options.to.isNull()) filter.to = Day(options.to, "--to");
  if (filter.from.isValid() && filter.to.isValid() && filter.from > filter.to)
    Usage("--from " + Local(options.from) + " is after --to " + Local(options.to));
  filter.inForceOnly = options.inForce;
  return filter;
}

int List(const QStringList& operands, const CertificateOptions& options) {
  if (!operands.isEmpty()) Usage("certificate list takes no operands");
  if (options.database.isEmpty()) Usage("certificate list needs --database");
  Refuse("list",
         {{!options.verifier.isEmpty(), "--verifier"}, {!options.checker.isEmpty(), "--checker"},
          {!options.approver.isEmpty(), "--approver"}, {!options.replaces.isEmpty(), "--replaces"},
          {!options.reason.isEmpty(), "--reason"}, {options.changedSet, "--changed"}});
  const bool jsonl = options.format == QLatin1String("jsonl");
  const bool workbook = options.format == QLatin1String("xlsx");
  if (!jsonl && !workbook && options.format != QLatin1String("csv"))
    Usage("unknown format '" + Local(options.format) + "' (csv, jsonl or xlsx)");
  if (options.spreadsheet && options.format != QLatin1String("csv")) Usage("--spreadsheet is for CSV output only");
  if (workbook && (!options.outputSet || options.output == QLatin1String("-")))
    Usage("--format xlsx writes a file: name it with -o FILE.xlsx");
  const db::DocumentFilter filter = RegisterFilter(options);
  const std::unique_ptr<db::Database> database = OpenDatabase(options.database, db::Access::ReadOnly);
  QList<db::RegisterEntry> entries;
  try {
    entries = db::ReadRegister(*database, filter);
  } catch (const db::DatabaseError& e) {
    Usage(std::string("cannot read the database: ") + e.what());
  }
  if (workbook) {
    try {
      certificates::WriteRegisterWorkbook(options.output, entries, certificates::Audience::Program);
    } catch (const xlsx::WriteError& e) {
      throw Failure(kExitOutput, "cannot write " + Local(options.output) + ": " + e.what());
    }
    return 0;
  }
  std::string text;
  if (jsonl) {
    const std::vector<certificates::RegisterColumn>& columns = certificates::RegisterColumns();
    for (const db::RegisterEntry& entry : entries) {
      const QStringList values = certificates::RegisterValues(entry, certificates::Audience::Program);
      text += '{';
      for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c > 0) text += ',';
        jsontext::AppendString(text, columns[c].name);
        text += ':';
        jsontext::AppendString(text, Local(values[static_cast<qsizetype>(c)]));
      }
      text += "}\n";
    }
  } else {
    text = certificates::RegisterCsv(entries, certificates::Audience::Program, options.spreadsheet);
  }
  try {
    Output out(options.outputSet ? Local(options.output) : std::string("-"));
    out.write(text);
    out.finish();
  } catch (const OutputError& e) {
    throw Failure(kExitOutput, e.what());
  }
  return 0;
}

// "certificate pdf NUMBER…", or with records "record pdf ID…": the pages of kept records.
int Pdf(const QStringList& numbers, const CertificateOptions& options, bool records = false) {
  const std::string command = records ? "record pdf" : "certificate pdf";
  if (numbers.isEmpty())
    Usage(command + (records ? " needs the numbers of kept records" : " needs the numbers of issued documents"));
  if (options.database.isEmpty()) Usage(command + " needs --database");
  RefuseListOptions("pdf", options);
  Refuse("pdf",
         {{!options.verifier.isEmpty(), "--verifier"}, {!options.checker.isEmpty(), "--checker"},
          {!options.approver.isEmpty(), "--approver"}, {!options.replaces.isEmpty(), "--replaces"},
          {!options.reason.isEmpty(), "--reason"}, {options.changedSet, "--changed"},
          {options.format != QLatin1String("csv"), "--format"}});
  const QDir folder = OutputFolder(options);
  const Written written = WritePdfs(PagesHelper(), options.database, folder, numbers,
                                    records ? QStringList{QStringLiteral("--records")} : QStringList());
  for (const QString& path : written.paths) std::printf("%s\n", Local(path).c_str());
  std::fflush(stdout);
  if (written.status != 0) throw Failure(written.status, written.error);
  return 0;
}

}  // namespace

int CertificateCommand(const QStringList& arguments, const CertificateOptions& options) {
  const QString command = arguments.value(0);
  const QStringList operands = arguments.mid(1);
  if (command == QLatin1String("issue")) return Issue(operands, options);
  if (command == QLatin1String("list")) return List(operands, options);
  if (command == QLatin1String("pdf")) return Pdf(operands, options);
  if (command.isEmpty()) Usage("certificate needs issue, list or pdf");
  Usage("unknown certificate command '" + Local(command) + "' (issue, list or pdf)");
}

int RecordCommand(const QStringList& arguments, const CertificateOptions& options) {
  const QString command = arguments.value(0);
  if (command == QLatin1String("pdf")) return Pdf(arguments.mid(1), options, true);
  if (command.isEmpty()) Usage("record needs pdf");
  Usage("unknown record command '" + Local(command) + "' (pdf)");
}

}  // namespace cli
