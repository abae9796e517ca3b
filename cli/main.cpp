// vestrel-cli: batch verification on the command line, and certificates issued from kept records.
// Qt Core only: the command line, the files and the database; the verification itself is the
// engine's (Batch.h), and the PDFs of issued documents are drawn by the helper vestrel-cli-pages,
// which has the fonts and pages of the window's libraries.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QFile>
#include <QStringList>
#include <csignal>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/Batch.h"
#include "cli/Certificates.h"
#include "cli/Command.h"
#include "cli/InputsCommand.h"
#include "cli/LabCommand.h"
#include "db/Chain.h"
#include "db/Database.h"
#include "db/Equipment.h"
#include "db/Laboratory.h"
#include "db/StandardEntries.h"
#include "files/Append.h"
#include "files/Output.h"
#include "numbertext/NumberText.h"
#include "record/Build.h"
#include "cli/SessionCommand.h"
#include "cli/Store.h"
#include "vestrel/Version.h"
#include "xlsx/SheetWriter.h"

namespace {

using cli::Failure;
using cli::kExitInternal;
using cli::kExitOutput;
using cli::kExitUsage;
using cli::OpenDatabase;

const char* const kDescription = R"(Verifies industrial platinum resistance thermometers in a batch: every row of a CSV
file is one verification run of the window, and every result comes out as the window shows it.

Commands:
  verify INPUT     verify every row of INPUT, a CSV file ("-": standard input)
  audit            check the tamper-evident chain of the records, voids, issued documents and
                   supersessions of the database named by --database and the documents' numbers:
                   exit 0 when it is intact, printing the entry it ends on (ENTRY:HASH), 1 naming
                   the first entry that does not match or the first document number after a gap;
                   --anchor ENTRY:HASH and --anchors FILE: 1 also when the chain no longer passes
                   through an anchor or ends before it; --export-anchor FILE adds the head and
                   the time to FILE
  certificate issue RECORD...
                   from each kept record (its number), issue a verification certificate (检定证书)
                   when it passed, or a verification result notice (检定结果通知书) naming each
                   failed item with its limit when it did not, numbered by the database, and write
                   each as NUMBER.pdf into the folder of -o (default: the current folder). Needs
                   --database and --approver (not the verifier); the verifier and the checker
                   are the record's (--verifier, --checker may be left out; given, they must be
                   the record's; a record kept with no checker needs --checker); --replaces
                   NUMBER --reason TEXT issue a correction in place of an issued document, which
                   is marked superseded; --changed ITEM,... names exactly the items (serial,
                   client, sensor, class) in which the correction's record differs
  certificate list print the register of issued documents (--format csv, jsonl or xlsx, -o FILE),
                   filtered by --serial, --client, --kind, --from, --to and --in-force
  certificate pdf NUMBER...
                   write the PDFs of issued documents again into the folder of -o (a superseded
                   one with its mark)
  standard list | show SERIAL | add-certificate SERIAL number=N due=DAY [calibrated=DAY]
           [a8=… b8=… rtp=… w100=…] [uncertainty=U k=K] [note=TEXT]
                   the standard thermometers of --database: each with its certificate in force, one
                   standard's certificates, or a new certificate (its coefficients those in force
                   unless given) with its expanded uncertainty U (°C) and coverage factor k
  equipment list | show SERIAL | add kind=K name=N serial=S [model=M] [certificate_number=C]
            [due=DAY] [accuracy_ppm=READING,RANGE ranges=R1,R2 | accuracy_ohm=A] [uniformity=U]
            [stability=S] | set SERIAL KEY=VALUE...
                   the equipment of --database (kind bath, ice-point, bridge, meter or another
                   word) with what an uncertainty budget takes from it: a meter's accuracy in ppm of
                   reading and of range (the full scale of each range, Ω) or in Ω, a bath's
                   uniformity and stability (± °C); set changes an item, an empty value clearing
                   an optional one
  record pdf ID...
                   write each kept record's pages (the record, and its uncertainty budget on a page
                   of its own) as 检定记录ID-SERIAL.pdf into the folder of -o (default: the current
                   folder), as the window's 导出PDF… writes them
  session          run a verification station's session: the thermometers of --plan in one bath,
                   read through the meter of --instrument behind a channel scanner, the bath moved
                   by the controller of --bath (see Session below)
  profile list     list the instrument profiles: the built-in ones and, with --database, the
                   laboratory's ("NAME<tab>built-in" or "NAME<tab>laboratory", one a line)
  profile show NAME
                   print a profile's members, one a line
  profile import FILE
                   keep the profile of FILE (its JSON text form) in the database of --database
                   under its own name, in place of one kept under that name before; a built-in
                   name is refused
  profile export NAME
                   write a profile's JSON text form to -o FILE (default: standard output), as the
                   window's profiles dialog exports it and profile import reads it
  lab show         list the laboratory's settings in the database of --database: each key with its
                   value in force, whether it was set, its type, unit, default and bounds
                   (--format csv or jsonl)
  lab set KEY VALUE
                   keep a new value of a laboratory setting (a number outside its bounds is refused
                   naming the bound; an empty VALUE gives the key back its default); on PostgreSQL
                   only the owner role may
  lab roster list | add NAME --roles ROLES [--certificate-number N] [--valid-from DAY]
             [--valid-until DAY] | retire NAME
                   the roster of signatories: who may sign as 检定员, 核验员 and 批准人; add also
                   replaces a name's entry in force
  lab sets list | add NAME [--certificate-number N] [--valid-from DAY] [--valid-until DAY]
           [--range TEXT] [--uncertainty TEXT] | retire NAME | assign STANDARD SET
                   the measurement standard sets (计量标准) with their 考核证书, and which standard
                   thermometer (by serial) belongs to which set ("" for none)

Input: UTF-8 CSV (RFC 4180) with a header row naming these columns, in any order, each once:
  serial    the thermometer's serial number
  sensor    Pt10, Pt25, Pt50, Pt100, Pt500 or Pt1000
  class     AA, A, B or C
  standard  the serial number of the standard thermometer
  rtp       the measured Rtp of the standard, empty to use its certificate's
  rs0, ri0, rs100, ri100, rst, rit
            standard and thermometer resistances at 0 °C, 100 °C and t (ohm)
  t         the third point (°C), empty for 120
Optional columns, each at most once, carried into the kept records with --save (and left unused
without it): client, client_address, verification_date (yyyy-MM-dd, empty for today), place,
verification_kind (first or subsequent), element_type (wire-wound or film), wiring (four-wire or
three-wire), each also as the records print it (首次检定, 后续检定, 绕线元件, 膜式元件, 四线制,
三线制), appearance (合格 or 不合格), appearance_remark, insulation (MΩ, judged against
--insulation-limit), checker (never the operator), equipment (serial numbers of the database's
equipment, separated by ";"), maker, model, ambient (°C) and humidity (%RH) (numbers). A text none
of these takes makes the row an error.
Numbers are written with "." as the decimal separator, whatever the locale.

Output: one row per input row in input order: the input columns, every result (valid_range,
bath_deviation_*, corrected_resistance_*, point_deviation_*, table5_*, table1_*, alpha,
delta_alpha, alpha_max, alpha_min, alpha_verdict), the maths library's reports ("; " between two)
and the error that stopped the row. A failing row never stops the batch. With --save two last
columns: warnings, the plausibility warnings the kept record carries ("; " between two):
coefficients unlike a standard platinum resistance thermometer's, a bath deviation beyond
--bath-limit, a certificate of the standard or of an equipment item past its due date on the
verification date; and record, the number of the record kept from the row (empty for a row that
was not kept). --strict makes a row with warnings an error instead, and it is not kept.
--uncertainty (with or without --save) adds five last columns: uncertainty_0, uncertainty_100,
uncertainty_t and uncertainty_alpha, the expanded uncertainty U (k = 2) of the row's budget at each
point (°C) and for α (1/°C), each empty while the budget lacks an input, and uncertainty_missing,
the inputs it lacks ("; " between two). The budget takes the standard's certificate, the equipment
of the equipment column and the wiring column (four-wire when empty), and the laboratory's
settings uncertainty/* of the database of --database; with --save it is the kept record's. Without
--uncertainty the output is as ever.
--format xlsx writes the same columns and rows as an Excel workbook (-o FILE needed): the readings
and the numeric results are number cells that show every digit of the text, the other columns texts.

Standards: the two built-in standards 7056 and 900511; with --database those of that database.
No database is opened unless --database names it. Without --save it is opened to read only and
nothing is written to it: it must exist and have this program's schema (open it once in the window,
or verify with --save, to update an older one). With --save every verified row is kept as a
verification record, in transactions of many rows.

Output: standard output, or the file of -o, which is written beside its place and replaces the old
one only when the batch has finished; a device, a FIFO or a Unix socket named by -o is written to
directly.

Certificates: the number is the laboratory's prefix and pattern (settings certificates/number_prefix
and certificates/number_pattern, default {year}-{seq:05}) with the year of the issue day and the
year's next sequence number; a certificate is valid until the day before the verification day plus
the period (certificates/period_months, default 12); the laboratory is laboratory/name. The
settings are the laboratory's, kept in its database (vestrel-cli lab show|set).

Session: vestrel-cli session --instrument ADDRESS --bath ADDRESS [--profile NAME] [--bath-profile NAME]
    --plan PLAN.csv [--standard-channel N] [--count N] [--stability MK/SECONDS]
    [--settle-timeout MINUTES] [--retries N] [--accept-outliers] [-o FILE] [--format csv|jsonl]
    [--database LOCATION --save --operator NAME] [--resume N]
Addresses: tcp://HOST:PORT or serial:DEVICE?baud=9600&parity=none&bits=8&stop=1&flow=none; --bath
may be the --instrument address (one connection serves both). The plan: a CSV file with the columns
channel, serial, sensor, class, standard, t (up to 20 thermometers, each four-wire; one standard and
one t in every row, t empty for 120). At each point (0 °C, 100 °C, t) the bath is set, the
standard's temperature (from its resistance and certificate) watched until it stays within the
--stability band (default 10/600: 10 mK over 600 s; 0.1 to 1000 mK over 1 to 86400 s) and within
the laboratory's bath-deviation limit (0.5 °C) of the point, for at most --settle-timeout minutes
(default 60), then for each thermometer the standard, the thermometer and the standard again are
read --count times (default 4). Each reading is checked: the standard's must give a temperature
within the bath-deviation limit of the point; the thermometer's must lie within its window, the
nominal resistance of its sensor at the standard's temperature ± 10 times its class tolerance (a
reading of another channel lies far outside); the two standard readings around it may differ by
the stability band at most, else the row is taken again, up to --retries times (default 3). A
refused reading pauses the session (it is kept with its rule, never counted, and taken again when
the session goes on); --accept-outliers keeps a thermometer's readings outside their window
instead, each marked accepted in its record. Channels are 1 to 16 letters, digits, ".", "_" or
"-" unless the profile says otherwise, and never hold ; ( ) @ , * quotes or spaces: a plan with
another is refused before anything is sent. Each thermometer is then
verified as the window verifies the same readings averaged by its four-wire fill; the output has
the columns of verify, one row per thermometer, rs0 ... rit holding the averaged readings. With
--database and --save the session and its readings are kept as they are taken, and each
thermometer's record (with its raw readings) at the end; --resume N continues such a session
(after a fault, or a restart) with its own plan and settings on the addresses given now. Without
--save nothing is written to the database.

Exit status: 0 every row verified and every verdict passed (certificate: every record issued,
certificate or notice alike); 1 some thermometer failed; 2 some row could not be verified (2 wins
over 1); 64 usage error (bad option, unreadable file, malformed CSV, unknown or missing column, a
database that cannot be used; certificate: a missing name, a checker who is the verifier, a record
that is missing, void or has a document in force; nothing is issued); 74 the output or the
database could not be written (the message says how many records were kept, or which documents
were issued, before); 75 a session paused on an instrument's fault, a refused reading or a bath that
did not settle (the message names the instrument, the channel, the reply and the rule, and the
session to continue when it is kept).)";

std::string Local(const QString& text) { return text.toStdString(); }

// The whole input, a file or standard input.
std::string ReadInput(const QString& name) {
  std::string text;
  if (name == "-") {
    char block[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, stdin)) > 0) text.append(block, got);
    if (std::ferror(stdin)) throw Failure(kExitUsage, "cannot read standard input");
    return text;
  }
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly))
    throw Failure(kExitUsage, "cannot read " + Local(name) + ": " + Local(file.errorString()));
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw Failure(kExitUsage, "cannot read " + Local(name) + ": " + Local(file.errorString()));
  return bytes.toStdString();
}

// An Excel workbook of the output rows, with the columns of the CSV output (cli::NumberColumns says
// which are numbers). Like files::Output, it takes the place of the old file only when the batch has run.
class SheetOutput {
 public:
  SheetOutput(const QString& name, const cli::OutputOptions& options) : name_(name), options_(options) {
    const std::vector<std::string_view> names = cli::OutputColumns(options);
    const std::vector<bool> numbers = cli::NumberColumns(options);
    std::vector<xlsx::Column> columns;
    for (std::size_t c = 0; c < names.size(); ++c)
      columns.push_back({std::string(names[c]), numbers[c] ? xlsx::ColumnKind::Number : xlsx::ColumnKind::Text});
    try {
      sheet_.emplace(name, std::move(columns));
    } catch (const xlsx::WriteError& e) {
      throw files::OutputError("cannot write " + Local(name) + ": " + e.what(), e.what());
    }
  }
  void add(const cli::InputRow& row, const cli::RowResult& result) {
    try {
      sheet_->addRow(cli::OutputCells(row, result, options_));
    } catch (const xlsx::WriteError& e) {
      throw files::OutputError("cannot write " + Local(name_) + ": " + e.what(), e.what());
    }
  }
  void finish() {
    try {
      sheet_->commit();
    } catch (const xlsx::WriteError& e) {
      throw files::OutputError("cannot write " + Local(name_) + ": " + e.what(), e.what());
    }
  }

 private:
  QString name_;
  cli::OutputOptions options_;
  std::optional<xlsx::SheetWriter> sheet_;
};

// A limit of a command-line option: a positive number written with ".".
double PositiveNumber(const QString& text, const char* option) {
  const std::optional<long double> number = numtext::NumberOrNone(text.toStdString(), ".");
  const double value = number ? static_cast<double>(*number) : 0;
  if (!(value > 0))
    throw Failure(kExitUsage, std::string(option) + " takes a positive number written with '.'");
  return value;
}

// The progress line when standard error is a terminal: shown once the batch is long (more than
// 2,000 rows, or running for more than a second), rewritten in place, and ended with a line end.
// Not while the results themselves go to the terminal: they would break into it.
class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  explicit ProgressLine(bool resultsOnStandardOutput)
      : enabled_(isatty(STDERR_FILENO) == 1 && !(resultsOnStandardOutput && isatty(STDOUT_FILENO) == 1)),
        start_(Clock::now()) {}

  void update(std::size_t done, std::size_t total) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    if (!shown_ && total <= 2000 && now - start_ < std::chrono::seconds(1)) return;
    if (shown_ && done < total && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    shown_ = true;
    std::string text = cli::ProgressText(done, total, now - start_);
    const std::size_t width = text.size();
    if (text.size() < width_) text.append(width_ - text.size(), ' ');
    width_ = width;
    std::fprintf(stderr, "\r%s", text.c_str());
    std::fflush(stderr);
  }
  void end() {
    if (shown_) std::fputs("\n", stderr);
    shown_ = false;
  }

 private:
  bool enabled_;
  bool shown_ = false;
  Clock::time_point start_;
  Clock::time_point last_;
  std::size_t width_ = 0;
};

// The anchors of --anchor and of the files of --anchors (one a line as --export-anchor writes
// them, the anchor first; blank lines and lines starting with # left out).
std::vector<db::Anchor> Anchors(const QStringList& given, const QStringList& files) {
  std::vector<db::Anchor> anchors;
  const auto add = [&](const QString& text, const std::string& where) {
    const std::optional<db::Anchor> anchor = db::ParseAnchor(text);
    if (!anchor)
      throw Failure(kExitUsage, where + "'" + Local(text.trimmed()) +
                                    "' is no anchor (ENTRY:HASH, the hash 16 to 64 hexadecimal digits)");
    anchors.push_back(*anchor);
  };
  for (const QString& text : given) add(text, "--anchor: ");
  for (const QString& name : files) {
    const std::string text = ReadInput(name);
    const QStringList lines = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const QString line = lines[i].trimmed();
      if (line.isEmpty() || line.startsWith('#')) continue;
      add(line.section(QRegularExpression("\\s+"), 0, 0), Local(name) + ":" + std::to_string(i + 1) + ": ");
    }
  }
  return anchors;
}

// The laboratory's settings the uncertainty budget takes (a value outside its bounds: a usage error
// naming it).
uncertainty::Laboratory UncertaintySettingsOf(const laboratory::Values& values) {
  try {
    return record::UncertaintySettings(laboratory::Reader(values));
  } catch (const laboratory::SettingError& e) {
    throw Failure(kExitUsage, std::string("the laboratory's settings cannot be used: ") + e.what());
  }
}

// Kept records are judged with the laboratory's limits, as the window and the station judge theirs:
// --bath-limit and --insulation-limit given with --save must say the same value (else a usage
// error naming the laboratory's), and the laboratory's are taken when they are not given. The
// uncertainty budget of every kept record takes the laboratory's keys from the same values.
void KeepWithLaboratoryLimits(const laboratory::Values& values, cli::RecordSettings& settings) {
  const laboratory::Reader read(values);
  double bath = 0;
  QString insulation;
  const uncertainty::Laboratory uncertaintySettings = UncertaintySettingsOf(values);
  try {
    bath = read.number(laboratory::Setting::BathDeviationLimit);
    insulation = read.text(laboratory::Setting::InsulationLimit);
  } catch (const laboratory::SettingError& e) {
    throw Failure(kExitUsage, std::string("the laboratory's settings cannot be used: ") + e.what());
  }
  const auto differs = [](const char* option, const QString& given, const QString& kept, const char* key, const char* unit) {
    return Failure(kExitUsage, std::string(option) + " " + Local(given) + " differs from the laboratory's limit " +
                                   Local(kept) + " " + unit + " (" + key +
                                   "): records are kept with the laboratory's limits; leave the option out, or "
                                   "change the limit with vestrel-cli lab set");
  };
  if (settings.bathLimitGiven && settings.bathDeviationLimit != bath)
    throw differs("--bath-limit", settings.bathLimitText, read.text(laboratory::Setting::BathDeviationLimit),
                  laboratory::KeyOf(laboratory::Setting::BathDeviationLimit).name, "°C");
  if (!settings.insulationLimit.isEmpty() && settings.insulationLimitGiven &&
      PositiveNumber(settings.insulationLimit, "--insulation-limit") != read.number(laboratory::Setting::InsulationLimit))
    throw differs("--insulation-limit", settings.insulationLimit, insulation,
                  laboratory::KeyOf(laboratory::Setting::InsulationLimit).name, "MΩ");
  settings.bathDeviationLimit = bath;
  settings.insulationLimit = insulation;
  settings.uncertaintySettings = uncertaintySettings;
}

int Audit(const QString& location, const std::vector<db::Anchor>& anchors, const QString& exportTo) {
  const std::unique_ptr<db::Database> database = OpenDatabase(location, db::Access::ReadOnly);
  db::AuditResult result;
  try {
    result = db::Audit(*database, anchors);
  } catch (const db::DatabaseError& e) {
    throw Failure(kExitUsage, std::string("cannot check the database: ") + e.what());
  }
  const std::string place = Local(database->location().display());
  if (!result.intact) {
    std::fprintf(stderr, "vestrel-cli: the chain of records in %s is broken: %s\n", place.c_str(),
                 Local(result.problem).c_str());
    return 1;
  }
  const std::string head = Local(db::AnchorText(result.head));
  std::printf("the chain of %lld records and voids in %s is intact; it ends at entry %s\n",
              static_cast<long long>(result.entries), place.c_str(), head.c_str());
  if (!exportTo.isEmpty()) {
    // Only an intact chain's head is worth keeping as an anchor.
    const std::string line =
        head + " " + Local(QDateTime::currentDateTimeUtc().toString(Qt::ISODate)) + "\n";
    try {
      files::AppendToFile(Local(exportTo), line);
    } catch (const files::OutputError& e) {
      throw Failure(kExitOutput, e.what());
    }
  }
  std::fflush(stdout);
  return 0;
}

int Run(const QCoreApplication& app) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QString::fromUtf8(kDescription));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  const QCommandLineOption output({"o", "output"},
                                  "Write the results to <file> (\"-\": standard output, the default); certificate "
                                  "issue and pdf: the folder of the PDFs.",
                                  "file", "-");
  const QCommandLineOption format("format",
                                  "Output format: csv (the default), jsonl (one JSON object a line) or xlsx (an "
                                  "Excel workbook, written to the file of -o).",
                                  "csv|jsonl|xlsx", "csv");
  const QCommandLineOption spreadsheet(
      "spreadsheet",
      "CSV for a spreadsheet: a UTF-8 byte-order mark first (so that Chinese texts show), and any text that would "
      "start a formula (=, +, -, @ and not a number) written with a ' in front.");
  const QCommandLineOption jobs({"j", "jobs"}, "Verify on <n> threads (default: one per processor).", "n");
  const QCommandLineOption database("database",
                                    "Take the standards from the database at <location>: an SQLite file or "
                                    "postgresql://user@host:port/dbname (password from PGPASSWORD or ~/.pgpass).",
                                    "location");
  const QCommandLineOption save("save", "Keep every verified row as a verification record in the database "
                                        "(needs --database and --operator).");
  const QCommandLineOption operatorName("operator", "The operator's name on the kept records.", "name");
  const QCommandLineOption strict("strict",
                                  "With --save: a row with a plausibility warning is an error and is not kept "
                                  "(without it the row is kept and the record carries the warning); with "
                                  "--uncertainty, an insufficient measuring capability (JJF 1094) is one too.");
  const QCommandLineOption bathLimit("bath-limit",
                                     "With --save: the largest bath deviation in °C before a warning (default 0.5).",
                                     "celsius");
  const QCommandLineOption insulationLimit(
      "insulation-limit", "With --save: the insulation resistance a thermometer needs, in MΩ (default 100).", "megohm");
  const QCommandLineOption verifier("verifier", "certificate issue: the verifier (检定员) who signs.", "name");
  const QCommandLineOption checker("checker", "certificate issue: the checker (核验员), another person than the verifier.",
                                   "name");
  const QCommandLineOption approver("approver", "certificate issue: the approver (批准人).", "name");
  const QCommandLineOption replaces("replaces", "certificate issue: the number of the issued document a correction "
                                                "replaces (needs --reason).",
                                    "number");
  const QCommandLineOption reason("reason", "certificate issue: why the document named by --replaces is replaced.",
                                  "text");
  const QCommandLineOption changed("changed", "certificate issue: with --replaces, the items the correction's record "
                                              "changes (serial, client, sensor, class), exactly those, separated by "
                                              "commas.",
                                    "items");
  const QCommandLineOption anchor("anchor",
                                  "audit: the chain must pass through <entry:hash> (the hash or its first 16 "
                                  "digits, as a document's footer prints it); may be given again.",
                                  "entry:hash");
  const QCommandLineOption anchorsFile("anchors", "audit: the chain must pass through every anchor of <file>, one a "
                                                  "line as --export-anchor writes them.",
                                       "file");
  const QCommandLineOption exportAnchor("export-anchor",
                                        "audit: when the chain is intact, add its head (entry:hash) and the time "
                                        "(UTC) as a line to the end of <file>.",
                                        "file");
  const QCommandLineOption serialFilter("serial", "certificate list: the documents of thermometers whose serial "
                                                  "holds <text>.", "text");
  const QCommandLineOption clientFilter("client", "certificate list: the documents of clients whose name holds <text>.",
                                        "text");
  const QCommandLineOption kindFilter("kind", "certificate list: only certificates or only result notices.",
                                      "certificate|notice");
  const QCommandLineOption fromFilter("from", "certificate list: documents issued on <day> or later.", "yyyy-MM-dd");
  const QCommandLineOption toFilter("to", "certificate list: documents issued on <day> or earlier.", "yyyy-MM-dd");
  const QCommandLineOption inForce("in-force", "certificate list: only the documents in force (not superseded).");
  parser.addOptions({output, format, spreadsheet, jobs, database, save, operatorName, strict, bathLimit,
                     insulationLimit, verifier, checker, approver, replaces, reason, changed, anchor, anchorsFile,
                     exportAnchor, serialFilter, clientFilter, kindFilter, fromFilter, toFilter, inForce});
  const cli::SessionCommand session(parser);
  const cli::LabCommand lab(parser);
  // verify's --uncertainty is a flag where lab sets add's takes a text: for verify it is read as
  // this option, which the help does not list apart.
  QCommandLineOption uncertaintyColumns(
      "uncertainty-columns", "verify: add the expanded uncertainty U (k = 2) of each row's budget, per point and for α.");
  uncertaintyColumns.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOption(uncertaintyColumns);
  parser.addPositionalArgument("command", "verify, audit, certificate, record, standard, equipment, session, profile or lab");
  parser.addPositionalArgument("input", "The CSV file of readings (\"-\": standard input).", "INPUT");

  QStringList commandLine = app.arguments();
  {
    QStringList asVerify = commandLine;
    for (qsizetype i = 1; i < asVerify.size() && asVerify[i] != QLatin1String("--"); ++i)
      if (asVerify[i] == QLatin1String("--uncertainty")) asVerify[i] = QStringLiteral("--uncertainty-columns");
    if (asVerify != commandLine && parser.parse(asVerify) &&
        parser.positionalArguments().value(0) == QLatin1String("verify"))
      commandLine = asVerify;
  }
  if (!parser.parse(commandLine)) throw Failure(kExitUsage, Local(parser.errorText()));
  if (parser.isSet(help) || parser.isSet("help-all")) {
    std::fputs(Local(parser.helpText()).c_str(), stdout);
    return 0;
  }
  if (parser.isSet(version)) {
    std::printf("vestrel-cli %s\n", VESTREL_VERSION);
    return 0;
  }
  const QStringList arguments = parser.positionalArguments();
  if (arguments.isEmpty())
    throw Failure(kExitUsage, "no command given (vestrel-cli verify INPUT.csv; --help tells more)");
  if (arguments[0] != "audit")
    for (const QCommandLineOption* option : {&anchor, &anchorsFile, &exportAnchor})
      if (parser.isSet(*option))
        throw Failure(kExitUsage, "--" + Local(option->names().back()) + " is used with audit only");
  if (arguments[0] == "session") {
    if (arguments.size() != 1) throw Failure(kExitUsage, "session takes no file (its plan is --plan PLAN.csv)");
    if (parser.isSet(jobs)) throw Failure(kExitUsage, "--jobs is not used with session");
    // The batch's and the certificates' own options would be taken for nothing.
    for (const QCommandLineOption* option : {&strict, &bathLimit, &insulationLimit, &verifier, &checker, &approver, &replaces,
                                             &reason, &changed, &serialFilter, &clientFilter, &kindFilter, &fromFilter, &toFilter,
                                             &inForce})
      if (parser.isSet(*option))
        throw Failure(kExitUsage, "--" + Local(option->names().back()) + " is not used with session");
    try {
      return session.run(parser, {parser.value(output), parser.value(format), parser.isSet(spreadsheet),
                                  parser.isSet(database), parser.value(database), parser.isSet(save),
                                  parser.isSet(operatorName), parser.value(operatorName)});
    } catch (const cli::CommandFailure& e) {
      throw Failure(e.status(), e.what());
    }
  }
  if (const QString given = session.firstGiven(parser); !given.isEmpty())
    throw Failure(kExitUsage, Local(given) + " is used with session only");
  if (arguments[0] == "lab") {
    for (const QCommandLineOption* option : {&spreadsheet, &jobs, &save, &strict, &bathLimit, &insulationLimit, &verifier,
                                             &checker, &approver, &replaces, &reason, &changed})
      if (parser.isSet(*option))
        throw Failure(kExitUsage, "--" + Local(option->names().back()) + " is not used with lab");
    return lab.run(arguments.mid(1), parser,
                   {parser.value(output), parser.value(format), parser.isSet(spreadsheet), parser.isSet(database),
                    parser.value(database), parser.isSet(save), parser.isSet(operatorName), parser.value(operatorName)});
  }
  if (const QString given = lab.firstGiven(parser); !given.isEmpty())
    throw Failure(kExitUsage, Local(given) + " is used with lab only");
  if (arguments[0] == "profile") {
    for (const QCommandLineOption* option : {&jobs, &strict, &bathLimit, &insulationLimit, &verifier, &checker, &approver,
                                             &replaces, &reason, &changed, &serialFilter, &clientFilter, &kindFilter,
                                             &fromFilter, &toFilter, &inForce})
      if (parser.isSet(*option))
        throw Failure(kExitUsage, "--" + Local(option->names().back()) + " is not used with profile");
    try {
      return cli::SessionCommand::profiles(arguments.mid(1), {parser.value(output), parser.value(format), parser.isSet(spreadsheet),
                                                              parser.isSet(database), parser.value(database), parser.isSet(save),
                                                              parser.isSet(operatorName), parser.value(operatorName)});
    } catch (const cli::CommandFailure& e) {
      throw Failure(e.status(), e.what());
    }
  }
  const std::initializer_list<const QCommandLineOption*> certificateOptions = {
      &verifier, &checker, &approver, &replaces, &reason, &changed, &serialFilter, &clientFilter, &kindFilter,
      &fromFilter, &toFilter, &inForce};
  if (arguments[0] == "certificate" || arguments[0] == "record") {
    for (const QCommandLineOption* option : {&jobs, &save, &operatorName})
      if (parser.isSet(*option))
        throw Failure(kExitUsage,
                      "--" + Local(option->names().back()) + " is not used with " + Local(arguments[0]));
    cli::CertificateOptions options;
    options.database = parser.value(database);
    options.verifier = parser.value(verifier);
    options.checker = parser.value(checker);
    options.approver = parser.value(approver);
    options.replaces = parser.value(replaces);
    options.reason = parser.value(reason);
    options.changedSet = parser.isSet(changed);
    options.changed = parser.value(changed);
    options.outputSet = parser.isSet(output);
    options.output = parser.value(output);
    options.format = parser.value(format);
    // A filter not given stays a null text (not asked); one given empty is an empty one.
    const auto given = [&parser](const QCommandLineOption& option) {
      return parser.isSet(option) ? parser.value(option) : QString();
    };
    options.serial = given(serialFilter);
    options.client = given(clientFilter);
    options.kind = given(kindFilter);
    options.from = given(fromFilter);
    options.to = given(toFilter);
    options.inForce = parser.isSet(inForce);
    options.spreadsheet = parser.isSet(spreadsheet);
    if (arguments[0] == "record") return cli::RecordCommand(arguments.mid(1), options);
    return cli::CertificateCommand(arguments.mid(1), options);
  }
  for (const QCommandLineOption* option : certificateOptions)
    if (parser.isSet(*option))
      throw Failure(kExitUsage, "--" + Local(option->names().back()) + " is used with certificate only");
  if (arguments[0] == "standard" || arguments[0] == "equipment") {
    for (const QCommandLineOption* option : {&spreadsheet, &jobs, &save, &strict, &bathLimit, &insulationLimit, &verifier,
                                             &checker, &approver, &replaces, &reason, &operatorName})
      if (parser.isSet(*option))
        throw Failure(kExitUsage, "--" + Local(option->names().back()) + " is not used with " + Local(arguments[0]));
    const cli::SharedOptions shared{parser.value(output), parser.value(format), parser.isSet(spreadsheet),
                                    parser.isSet(database), parser.value(database), false, false, QString()};
    return arguments[0] == "standard" ? cli::StandardCommand(arguments.mid(1), shared)
                                      : cli::EquipmentCommand(arguments.mid(1), shared);
  }
  if (arguments[0] == "audit") {
    if (arguments.size() != 1) throw Failure(kExitUsage, "audit takes no file (vestrel-cli audit --database LOCATION)");
    if (!parser.isSet(database)) throw Failure(kExitUsage, "audit needs --database");
    for (const QCommandLineOption* option :
         {&output, &format, &spreadsheet, &jobs, &save, &operatorName, &strict, &bathLimit, &insulationLimit})
      if (parser.isSet(*option))
        throw Failure(kExitUsage, "--" + Local(option->names().back()) + " is not used with audit");
    return Audit(parser.value(database), Anchors(parser.values(anchor), parser.values(anchorsFile)),
                 parser.value(exportAnchor));
  }
  if (arguments[0] != "verify")
    throw Failure(kExitUsage, "unknown command '" + Local(arguments[0]) +
                                  "' (the commands are verify, audit, certificate, session, profile and lab)");
  if (arguments.size() != 2) throw Failure(kExitUsage, "verify takes one input file (vestrel-cli verify INPUT.csv)");

  cli::BatchOptions options;
  const QString formatName = parser.value(format);
  if (formatName == "csv") {
    options.output.format = cli::Format::Csv;
  } else if (formatName == "jsonl") {
    options.output.format = cli::Format::Jsonl;
  } else if (formatName == "xlsx") {
    options.output.format = cli::Format::Xlsx;
    options.maxRows = xlsx::kMaxRows;
    if (parser.value(output) == "-") throw Failure(kExitUsage, "--format xlsx writes a file: name it with -o FILE.xlsx");
  } else {
    throw Failure(kExitUsage, "unknown format '" + Local(formatName) + "' (csv, jsonl or xlsx)");
  }
  options.output.spreadsheet = parser.isSet(spreadsheet);
  if (options.output.spreadsheet && options.output.format != cli::Format::Csv)
    throw Failure(kExitUsage, "--spreadsheet is for CSV output only");
  if (parser.isSet(jobs)) {
    bool ok = false;
    const int n = parser.value(jobs).toInt(&ok);
    if (!ok || n < 1 || n > 256) throw Failure(kExitUsage, "--jobs takes a whole number from 1 to 256");
    options.jobs = static_cast<unsigned>(n);
  }
  const bool keep = parser.isSet(save);
  if (keep && !parser.isSet(database)) throw Failure(kExitUsage, "--save needs --database");
  if (keep && parser.value(operatorName).trimmed().isEmpty())
    throw Failure(kExitUsage, "--save needs --operator NAME");
  for (const QCommandLineOption* option : {&operatorName, &strict, &bathLimit, &insulationLimit})
    if (parser.isSet(*option) && !keep && !(option == &strict && parser.isSet(uncertaintyColumns)))
      throw Failure(kExitUsage, "--" + Local(option->names().back()) + " is used with --save only");
  cli::RecordSettings settings;
  settings.operatorName = parser.value(operatorName).trimmed();
  settings.strict = parser.isSet(strict);
  if (parser.isSet(bathLimit)) {
    settings.bathDeviationLimit = PositiveNumber(parser.value(bathLimit), "--bath-limit");
    settings.bathLimitGiven = true;
    settings.bathLimitText = parser.value(bathLimit).trimmed();
  }
  if (parser.isSet(insulationLimit)) {
    PositiveNumber(parser.value(insulationLimit), "--insulation-limit");
    settings.insulationLimit = parser.value(insulationLimit).trimmed();
    settings.insulationLimitGiven = true;
  }
  options.output.kept = keep;
  options.output.uncertainty = parser.isSet(uncertaintyColumns);
  settings.stateUncertainty = options.output.uncertainty;

  std::vector<verification::StandardEntry> standards = verification::BuiltInStandards();
  std::unique_ptr<db::Database> store;
  if (parser.isSet(database)) {
    store = OpenDatabase(parser.value(database), keep ? db::Access::ReadWrite : db::Access::ReadOnly);
    try {
      standards = db::StandardEntries(*store, ".");
      if (keep || settings.stateUncertainty) settings.equipment = db::ReadEquipment(*store);
      if (keep) KeepWithLaboratoryLimits(db::ReadLaboratorySettings(*store), settings);
      else if (settings.stateUncertainty) settings.uncertaintySettings = UncertaintySettingsOf(db::ReadLaboratorySettings(*store));
    } catch (const db::DatabaseError& e) {
      throw Failure(kExitUsage, std::string("cannot use the database: ") + e.what());
    }
  }
  if (keep)
    options.prepare = cli::RecordPreparer(settings);
  else if (settings.stateUncertainty)
    options.prepare = cli::UncertaintyPreparer(settings);

  const QString inputName = arguments[1];
  const std::string text = ReadInput(inputName);
  const std::string inputLabel = inputName == "-" ? "standard input" : Local(inputName);
  std::optional<cli::RecordSaver> saver;
  if (keep) {
    saver.emplace(*store);
    // One transaction per chunk: the chunk's records are kept before its output says their numbers.
    options.chunkRows = cli::RecordSaver::kRowsPerTransaction;
    options.keep = [&saver](std::vector<cli::RowResult>& results) { saver->keep(results); };
  }
  cli::Batch batch(standards, options);
  std::optional<files::Output> out;
  std::optional<SheetOutput> sheet;
  try {
    if (options.output.format == cli::Format::Xlsx)
      sheet.emplace(parser.value(output), options.output);
    else
      out.emplace(Local(parser.value(output)));
  } catch (const files::OutputError& e) {
    throw Failure(kExitOutput, e.what());
  }
  ProgressLine progress(parser.value(output) == "-");
  // What was kept, for a message about a failure after some records were.
  const auto kept = [&]() -> std::string { return saver ? "; " + saver->keptText() : std::string(); };

  cli::Totals totals;
  try {
    totals = batch.run(
        text, [&](std::string_view bytes) { if (out) out->write(bytes); },
        [&](const cli::InputRow& row, cli::RowResult& result) {
          if (sheet) sheet->add(row, result);
        },
        [&](std::size_t done, std::size_t total) { progress.update(done, total); });
    progress.end();
    if (out) out->finish();
    if (sheet) sheet->finish();
  } catch (const cli::UsageError& e) {
    progress.end();
    throw Failure(kExitUsage, inputLabel + ": " + e.what());
  } catch (const files::OutputError& e) {
    progress.end();
    throw Failure(kExitOutput, e.what() + kept());
  } catch (const db::DatabaseError& e) {
    progress.end();
    throw Failure(kExitOutput, std::string("saving the records failed: ") + e.what() + kept());
  } catch (...) {
    progress.end();
    throw;
  }
  if (saver) std::fprintf(stderr, "vestrel-cli: %s\n", saver->keptText().c_str());
  return cli::ExitStatus(totals);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe on standard output is a failed write (exit 74), not the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
  // Qt's own warnings (a driver that could not free the statements of a connection the watchdog
  // dropped) are not this program's messages; every message of ours is one "vestrel-cli:" line.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
      std::fprintf(stderr, "vestrel-cli: %s\n", text.toLocal8Bit().constData());
  });
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("vestrel-cli");
  QCoreApplication::setApplicationVersion(VESTREL_VERSION);
  try {
    return Run(app);
  } catch (const Failure& e) {
    std::fprintf(stderr, "vestrel-cli: %s\n", e.what());
    return e.status();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vestrel-cli: %s\n", e.what());
    return kExitInternal;
  }
}
