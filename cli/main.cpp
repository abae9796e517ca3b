// vestrel-cli: batch verification on the command line. Qt Core only: the command line, the files
// and the database; the verification itself is the engine's (Batch.h).
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <csignal>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/Batch.h"
#include "db/Database.h"
#include "db/StandardEntries.h"
#include "cli/Output.h"
#include "cli/SessionCommand.h"
#include "cli/Store.h"
#include "vestrel/Version.h"
#include "xlsx/SheetWriter.h"

namespace {

constexpr int kExitUsage = 64;   // the command or its input as a whole is wrong
constexpr int kExitOutput = 74;  // the output or the database could not be written
constexpr int kExitInternal = 70;  // anything else that went wrong

const char* const kDescription = R"(Verifies industrial platinum resistance thermometers in a batch: every row of a CSV
file is one verification run of the window, and every result comes out as the window shows it.

Commands:
  verify INPUT     verify every row of INPUT, a CSV file ("-": standard input)
  audit            check the tamper-evident chain of the records and voids of the database named
                   by --database: exit 0 when it is intact, 1 naming the first record or void that
                   does not match
  session          run a verification station's session: the thermometers of --plan in one bath,
                   read through the meter of --instrument behind a channel scanner, the bath moved
                   by the controller of --bath (see Session below)

Input: UTF-8 CSV (RFC 4180) with a header row naming these columns, in any order, each once:
  serial    the thermometer's serial number
  sensor    Pt10, Pt25, Pt50, Pt100, Pt500 or Pt1000
  class     AA, A, B or C
  standard  the serial number of the standard thermometer
  rtp       the measured Rtp of the standard, empty to use its certificate's
  rs0, ri0, rs100, ri100, rst, rit
            standard and thermometer resistances at 0 °C, 100 °C and t (ohm)
  t         the third point (°C), empty for 120
Numbers are written with "." as the decimal separator, whatever the locale.

Output: one row per input row in input order: the input columns, every result (valid_range,
bath_deviation_*, corrected_resistance_*, point_deviation_*, table5_*, table1_*, alpha,
delta_alpha, alpha_max, alpha_min, alpha_verdict), the maths library's reports ("; " between two)
and the error that stopped the row. A failing row never stops the batch.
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

Session: vestrel-cli session --instrument ADDRESS --bath ADDRESS [--profile NAME] --plan PLAN.csv
    [--standard-channel N] [--count N] [--stability MK/SECONDS] [-o FILE] [--format csv|jsonl]
    [--database LOCATION --save --operator NAME] [--resume N]
Addresses: tcp://HOST:PORT or serial:DEVICE?baud=9600&parity=none&bits=8&stop=1&flow=none; --bath
may be the --instrument address (one connection serves both). The plan: a CSV file with the columns
channel, serial, sensor, class, standard, t (up to 20 thermometers, each four-wire; one standard and
one t in every row, t empty for 120). At each point (0 °C, 100 °C, t) the bath is set, the
standard's temperature (from its resistance and certificate) watched until it stays within the
--stability band (default 10/600: 10 mK over 600 s), then for each thermometer the standard, the
thermometer and the standard again are read --count times (default 4). Each thermometer is then
verified as the window verifies the same readings averaged by its four-wire fill; the output has
the columns of verify, one row per thermometer, rs0 ... rit holding the averaged readings. With
--database and --save the session and its readings are kept as they are taken, and each
thermometer's record (with its raw readings) at the end; --resume N continues such a session
(after a fault, or a restart) with its own plan and settings on the addresses given now. Without
--save nothing is written to the database.

Exit status: 0 every row verified and every verdict passed; 1 some thermometer failed; 2 some
row could not be verified (2 wins over 1); 64 usage error (bad option, unreadable file, malformed
CSV, unknown or missing column, a database that cannot be used); 74 the output or the database
could not be written (the message says how many records were kept before); 75 a session paused on
an instrument's fault (the message names the instrument, the channel and the reply, and the session
to continue when it is kept).)";

class Failure : public std::runtime_error {
 public:
  Failure(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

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
// which are numbers). Like cli::Output, it takes the place of the old file only when the batch has run.
class SheetOutput {
 public:
  explicit SheetOutput(const QString& name) : name_(name) {
    const std::vector<std::string_view> names = cli::OutputColumns();
    const std::vector<bool> numbers = cli::NumberColumns();
    std::vector<xlsx::Column> columns;
    for (std::size_t c = 0; c < names.size(); ++c)
      columns.push_back({std::string(names[c]), numbers[c] ? xlsx::ColumnKind::Number : xlsx::ColumnKind::Text});
    try {
      sheet_.emplace(name, std::move(columns));
    } catch (const xlsx::WriteError& e) {
      throw cli::OutputError("cannot write " + Local(name) + ": " + e.what());
    }
  }
  void add(const cli::InputRow& row, const cli::RowResult& result) {
    try {
      sheet_->addRow(cli::OutputCells(row, result));
    } catch (const xlsx::WriteError& e) {
      throw cli::OutputError("cannot write " + Local(name_) + ": " + e.what());
    }
  }
  void finish() {
    try {
      sheet_->commit();
    } catch (const xlsx::WriteError& e) {
      throw cli::OutputError("cannot write " + Local(name_) + ": " + e.what());
    }
  }

 private:
  QString name_;
  std::optional<xlsx::SheetWriter> sheet_;
};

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

// The database of --database: a location that cannot be used, or a database that cannot be
// opened, is a usage error whose message never repeats a password.
std::unique_ptr<db::Database> OpenDatabase(const QString& text, db::Access access) {
  if (text.isEmpty()) throw Failure(kExitUsage, "--database needs a location");
  try {
    db::OpenOptions options;
    options.access = access;
    return db::Database::open(db::ChooseLocation(text), options);
  } catch (const db::DatabaseError& e) {
    throw Failure(kExitUsage, std::string("cannot use the database: ") + e.what());
  }
}

int Audit(const QString& location) {
  const std::unique_ptr<db::Database> database = OpenDatabase(location, db::Access::ReadOnly);
  db::AuditResult result;
  try {
    result = database->audit();
  } catch (const db::DatabaseError& e) {
    throw Failure(kExitUsage, std::string("cannot check the database: ") + e.what());
  }
  const std::string place = Local(database->location().display());
  if (!result.intact) {
    std::fprintf(stderr, "vestrel-cli: the chain of records in %s is broken: %s\n", place.c_str(),
                 Local(result.problem).c_str());
    return 1;
  }
  std::printf("the chain of %lld records and voids in %s is intact\n",
              static_cast<long long>(result.entries), place.c_str());
  return 0;
}

int Run(const QCoreApplication& app) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QString::fromUtf8(kDescription));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  const QCommandLineOption output({"o", "output"}, "Write the results to <file> (\"-\": standard output, the default).",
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
  parser.addOptions({output, format, spreadsheet, jobs, database, save, operatorName});
  const cli::SessionCommand session(parser);
  parser.addPositionalArgument("command", "verify, audit or session");
  parser.addPositionalArgument("input", "The CSV file of readings (\"-\": standard input).", "INPUT");

  if (!parser.parse(app.arguments())) throw Failure(kExitUsage, Local(parser.errorText()));
  if (parser.isSet(help)) {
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
  if (arguments[0] == "session") {
    if (arguments.size() != 1) throw Failure(kExitUsage, "session takes no file (its plan is --plan PLAN.csv)");
    if (parser.isSet(jobs)) throw Failure(kExitUsage, "--jobs is not used with session");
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
  if (arguments[0] == "audit") {
    if (arguments.size() != 1) throw Failure(kExitUsage, "audit takes no file (vestrel-cli audit --database LOCATION)");
    if (!parser.isSet(database)) throw Failure(kExitUsage, "audit needs --database");
    for (const QCommandLineOption* option : {&output, &format, &spreadsheet, &jobs, &save, &operatorName})
      if (parser.isSet(*option))
        throw Failure(kExitUsage, "--" + Local(option->names().back()) + " is not used with audit");
    return Audit(parser.value(database));
  }
  if (arguments[0] != "verify")
    throw Failure(kExitUsage, "unknown command '" + Local(arguments[0]) + "' (the commands are verify, audit and session)");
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
  if (parser.isSet(operatorName) && !keep) throw Failure(kExitUsage, "--operator is used with --save only");

  std::vector<verification::StandardEntry> standards = verification::BuiltInStandards();
  std::unique_ptr<db::Database> store;
  if (parser.isSet(database)) {
    store = OpenDatabase(parser.value(database), keep ? db::Access::ReadWrite : db::Access::ReadOnly);
    try {
      standards = db::StandardEntries(*store, ".");
    } catch (const db::DatabaseError& e) {
      throw Failure(kExitUsage, std::string("cannot use the database: ") + e.what());
    }
  }
  if (keep) options.prepare = cli::RecordPreparer(parser.value(operatorName).trimmed());

  const QString inputName = arguments[1];
  const std::string text = ReadInput(inputName);
  const std::string inputLabel = inputName == "-" ? "standard input" : Local(inputName);
  cli::Batch batch(standards, options);
  std::optional<cli::Output> out;
  std::optional<SheetOutput> sheet;
  try {
    if (options.output.format == cli::Format::Xlsx)
      sheet.emplace(parser.value(output));
    else
      out.emplace(Local(parser.value(output)));
  } catch (const cli::OutputError& e) {
    throw Failure(kExitOutput, e.what());
  }
  std::optional<cli::RecordSaver> saver;
  if (keep) saver.emplace(*store);
  ProgressLine progress(parser.value(output) == "-");
  // What was kept, for a message about a failure after some records were.
  const auto kept = [&]() -> std::string { return saver ? "; " + saver->keptText() : std::string(); };

  cli::Totals totals;
  try {
    totals = batch.run(
        text, [&](std::string_view bytes) { if (out) out->write(bytes); },
        [&](const cli::InputRow& row, cli::RowResult& result) {
          if (sheet) sheet->add(row, result);
          if (saver) saver->add(result);
        },
        [&](std::size_t done, std::size_t total) { progress.update(done, total); });
    if (saver) saver->finish();
    progress.end();
    if (out) out->finish();
    if (sheet) sheet->finish();
  } catch (const cli::UsageError& e) {
    progress.end();
    throw Failure(kExitUsage, inputLabel + ": " + e.what());
  } catch (const cli::OutputError& e) {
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
