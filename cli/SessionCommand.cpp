// vestrel-cli session: the plan read from CSV, the station's session run on this thread, and each
// thermometer's outcome written with the writer of vestrel-cli verify; the session and its records
// kept in the database with --save.
#include "cli/SessionCommand.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>

#include "cli/Batch.h"
#include "files/Output.h"
#include "csv/CsvReader.h"
#include "db/Database.h"
#include "db/Laboratory.h"
#include "db/Station.h"
#include "db/StandardEntries.h"
#include "instruments/Errors.h"
#include "numbertext/NumberText.h"
#include "station/Profiles.h"
#include "station/Session.h"

namespace cli {
namespace {

using files::Output;
using files::OutputError;

constexpr int kExitUsage = 64;
constexpr int kExitOutput = 74;

[[noreturn]] void Usage(const QString& message) { throw CommandFailure(kExitUsage, message.toStdString()); }
[[noreturn]] void Usage(const std::string& message) { throw CommandFailure(kExitUsage, message); }
[[noreturn]] void Usage(const char* message) { throw CommandFailure(kExitUsage, message); }

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// The plan's columns.
enum PlanColumn : std::size_t { kChannel, kPlanSerial, kPlanSensor, kPlanClass, kPlanStandard, kPlanT, kPlanColumnCount };
constexpr std::array<std::string_view, kPlanColumnCount> kPlanColumns = {"channel", "serial", "sensor", "class", "standard", "t"};

std::string PlanColumnList() {
  std::string list;
  for (const std::string_view name : kPlanColumns) list += (list.empty() ? "" : ", ") + std::string(name);
  return list;
}

// The plan of a CSV text: one standard and one t in every row (one bath), each thermometer
// four-wire. Every fault is a usage error naming the line.
station::Plan ReadPlan(const std::string& text, const std::vector<verification::StandardEntry>& standards) {
  station::Plan plan;
  csv::Reader reader(text);
  csv::Record record;
  try {
    if (!reader.next(record)) Usage("the plan is empty: a header row naming the columns " + PlanColumnList() + " is needed");
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::array<std::size_t, kPlanColumnCount> position{};
    position.fill(kNone);
    const std::size_t width = record.size();
    const std::string header = "line " + std::to_string(reader.recordLine()) + ": ";
    for (std::size_t i = 0; i < record.size(); ++i) {
      const auto known = std::find(kPlanColumns.begin(), kPlanColumns.end(), record[i]);
      if (known == kPlanColumns.end())
        Usage(header + "unknown column " + Quoted(record[i]) + " in the plan (the columns are " + PlanColumnList() + ")");
      std::size_t& at = position[static_cast<std::size_t>(known - kPlanColumns.begin())];
      if (at != kNone) Usage(header + "column " + Quoted(record[i]) + " appears twice in the plan");
      at = i;
    }
    for (std::size_t c = 0; c < kPlanColumnCount; ++c)
      if (position[c] == kNone) Usage(header + "the plan has no column " + Quoted(kPlanColumns[c]));

    std::size_t firstLine = 0;
    std::string firstStandard;
    std::string firstT;
    while (reader.next(record)) {
      const std::string at = "line " + std::to_string(reader.recordLine()) + ": ";
      if (record.size() != width)
        Usage(at + std::to_string(record.size()) + " cells, the header has " + std::to_string(width));
      for (const std::string& cell : record)
        if (cell.find('\0') != std::string::npos) Usage(at + "a cell holds a NUL byte");
      if (plan.thermometers.size() == station::kMaxThermometers)
        Usage(at + "more than " + std::to_string(station::kMaxThermometers) + " thermometers: a bath takes " +
              std::to_string(station::kMaxThermometers) + " at most");
      const auto cell = [&](PlanColumn c) -> const std::string& { return record[position[c]]; };
      if (!verification::FindSensor(cell(kPlanSensor)))
        Usage(at + "the sensor type " + Quoted(cell(kPlanSensor)) + " is not one of " + verification::SensorList());
      if (!verification::IsClass(cell(kPlanClass)))
        Usage(at + "the accuracy class " + Quoted(cell(kPlanClass)) + " is not one of " + verification::ClassList());
      const std::string t = cell(kPlanT).empty() ? std::string(verification::kDefaultT) : cell(kPlanT);
      if (plan.thermometers.isEmpty()) {
        firstLine = reader.recordLine();
        firstStandard = cell(kPlanStandard);
        firstT = t;
        const auto standard = std::find_if(standards.begin(), standards.end(),
                                           [&](const verification::StandardEntry& s) { return s.serial == firstStandard; });
        if (standard == standards.end())
          Usage(at + "the standard thermometer " + Quoted(firstStandard) + " is not in the list of standards");
        plan.standard = *standard;
        plan.t = QString::fromStdString(t);
      } else {
        const std::string bath = " on line " + std::to_string(firstLine) + " (one bath, one standard)";
        if (cell(kPlanStandard) != firstStandard)
          Usage(at + "the standard " + Quoted(cell(kPlanStandard)) + " differs from " + Quoted(firstStandard) + bath);
        const std::optional<long double> mine = numtext::NumberOrNone(t, ".");
        const std::optional<long double> first = numtext::NumberOrNone(firstT, ".");
        if (!mine || !first || static_cast<double>(*mine) != static_cast<double>(*first))
          Usage(at + "t " + Quoted(t) + " differs from " + Quoted(firstT) + bath);
      }
      station::Thermometer th;
      th.channel = QString::fromStdString(cell(kChannel));
      th.serial = QString::fromStdString(cell(kPlanSerial));
      th.sensor = QString::fromStdString(cell(kPlanSensor));
      th.accuracyClass = QString::fromStdString(cell(kPlanClass));
      plan.thermometers << th;
    }
  } catch (const csv::ParseError& e) {
    Usage(std::string(e.what()));
  }
  if (plan.thermometers.isEmpty()) Usage("the plan holds no thermometer");
  return plan;
}

std::string ReadFile(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) Usage("cannot read " + name.toStdString() + ": " + file.errorString().toStdString());
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    Usage("cannot read " + name.toStdString() + ": " + file.errorString().toStdString());
  return bytes.toStdString();
}

// A profile by name: a built-in one, else a file with a profile's text form when no profile has that
// name, else one the database keeps. Every fault is a usage error naming the option.
instruments::Profile ProfileNamed(const QString& option, const QString& name, const db::Database* database) {
  try {
    if (!instruments::BuiltInProfile(name) && QFileInfo(name).isFile()) {
      const std::string text = ReadFile(name);
      try {
        return instruments::ParseProfile(QByteArray::fromStdString(text));
      } catch (const instruments::ProfileError& e) {
        Usage(option + QLatin1Char(' ') + name + QStringLiteral(": ") + QString::fromUtf8(e.what()));
      }
    }
    return station::FindProfile(name, database);
  } catch (const instruments::ProfileError& e) {
    Usage(option + QStringLiteral(": ") + QString::fromUtf8(e.what()));
  } catch (const db::DatabaseError& e) {
    Usage(std::string("cannot use the database: ") + e.what());
  }
}

// A whole number of an option, within its bounds or not (the session names the bound).
int Whole(const QString& option, const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  if (!ok || text.trimmed() != text) Usage(QStringLiteral("%1 takes a whole number, not '%2'").arg(option, text));
  return value;
}

instruments::Address Address(const QString& option, const QString& text) {
  try {
    return instruments::ParseAddress(text);
  } catch (const instruments::AddressError& e) {
    Usage(QStringLiteral("--%1: %2").arg(option, QString::fromUtf8(e.what())));
  }
}

// The progress line on a terminal: the point, the channel, the readings and the time left.
class ProgressLine {
 public:
  ProgressLine() : enabled_(isatty(STDERR_FILENO) == 1) {}
  void show(const station::Progress& p) {
    if (!enabled_) return;
    const long long seconds = static_cast<long long>(p.secondsLeft + 0.5);
    std::string text = p.pointText.toStdString() + " °C, channel " + p.channel.toStdString() + ": " +
                       std::to_string(p.readingsDone) + " of " + std::to_string(p.readingsTotal) + " readings, about " +
                       (seconds >= 120 ? std::to_string((seconds + 30) / 60) + " min" : std::to_string(seconds) + " s") +
                       " left";
    const std::size_t width = text.size();
    if (text.size() < width_) text.append(width_ - text.size(), ' ');
    width_ = width;
    std::fprintf(stderr, "\r%s", text.c_str());
    std::fflush(stderr);
    shown_ = true;
  }
  void end() {
    if (shown_) std::fputs("\n", stderr);
    shown_ = false;
  }

 private:
  bool enabled_;
  bool shown_ = false;
  std::size_t width_ = 0;
};

// One output row of an outcome: the plan's cells, the averaged readings as the fill wrote them
// (rs0 … rit), the results, the reports and the error.
void Row(const station::Plan& plan, const station::Outcome& outcome, InputRow& row, RowResult& result) {
  namespace named = verification::named;
  const verification::TextSheet& sheet = outcome.sheet;
  row.cells[kSerial] = outcome.thermometer.serial.toStdString();
  row.cells[kSensor] = outcome.thermometer.sensor.toStdString();
  row.cells[kClass] = outcome.thermometer.accuracyClass.toStdString();
  row.cells[kStandard] = plan.standard.serial;
  row.cells[kRtp] = "";
  row.cells[kRs0] = sheet.textRef(named::rs0);
  row.cells[kRi0] = sheet.textRef(named::ri0);
  row.cells[kRs100] = sheet.textRef(named::rs100);
  row.cells[kRi100] = sheet.textRef(named::ri100);
  row.cells[kRst] = sheet.textRef(named::rst);
  row.cells[kRit] = sheet.textRef(named::rit);
  row.cells[kT] = plan.t.toStdString();
  for (std::size_t i = 0; i < kResultColumnCount; ++i) result.results[i] = sheet.textRef(kResultColumns[i].field);
  result.reports = outcome.reports;
  result.error = outcome.error;
  result.failed = outcome.failed;
}

}  // namespace

SessionCommand::SessionCommand(QCommandLineParser& parser)
    : instrument_("instrument",
                  "session: the meter behind the channel scanner (or a thermometry readout) at <address>: "
                  "tcp://HOST:PORT or serial:DEVICE?baud=9600.",
                  "address"),
      bath_("bath",
            "session: the bath controller at <address>; the --instrument address itself when one device (or "
            "vestrel-sim) is both. Needed: headless, only a bath controller moves the bath.",
            "address"),
      profile_("profile",
               "session: the meter's instrument profile, a built-in one (scpi-scanner-fres, the default; "
               "scpi-scanner-read; scpi-thermometry-readout), one the database keeps, or a file with a profile's text "
               "form (vestrel-cli profile export).",
               "name"),
      bathProfile_("bath-profile",
                   "session: the bath controller's own profile, found as --profile is, when it is another device "
                   "(default: the meter's).",
                   "name"),
      plan_("plan", "session: the plan, a CSV file with the columns channel, serial, sensor, class, standard, t.", "file"),
      standardChannel_("standard-channel", "session: the standard's channel (default 0).", "n"),
      count_("count", "session: readings of each thermometer at each point, 1 to 6 (default 4).", "n"),
      stability_("stability",
                 "session: the bath is stable when the standard's temperature stays within <mk> millikelvin (0.1 to "
                 "1000) over <seconds> (1 to 86400; default 10/600).",
                 "mk/seconds"),
      settleTimeout_("settle-timeout",
                     "session: the longest wait for the bath to settle at a point, 1 to 1440 minutes and at least the "
                     "stability time (default 60); past it the session pauses.",
                     "minutes"),
      retries_("retries",
               "session: how often a row is taken again when the standard moved within it, 0 to 10 (default 3), "
               "before the session pauses.",
               "n"),
      acceptOutliers_("accept-outliers",
                      "session: keep a thermometer's readings outside their window (a badly drifted thermometer), each "
                      "marked accepted in its record, instead of pausing; also with --resume."),
      resume_("resume",
              "session: continue session <n> kept in the database (with --database and --save); its plan, profiles, "
              "count, stability, settle time-out, retries and operator are those it was begun with.",
              "n") {
  parser.addOptions({instrument_, bath_, profile_, bathProfile_, plan_, standardChannel_, count_, stability_, settleTimeout_,
                     retries_, acceptOutliers_, resume_});
}

QString SessionCommand::firstGiven(const QCommandLineParser& parser) const {
  for (const QCommandLineOption* option : {&instrument_, &bath_, &profile_, &bathProfile_, &plan_, &standardChannel_, &count_,
                                           &stability_, &settleTimeout_, &retries_, &acceptOutliers_, &resume_})
    if (parser.isSet(*option)) return QStringLiteral("--") + option->names().constFirst();
  return {};
}

int SessionCommand::run(const QCommandLineParser& parser, const SharedOptions& shared) const {
  // ---- the options ----
  if (!parser.isSet(instrument_)) Usage(QStringLiteral("session needs --instrument ADDRESS (the meter behind the scanner)"));
  const bool resuming = parser.isSet(resume_);
  OutputOptions output;
  if (shared.format == QLatin1String("csv"))
    output.format = Format::Csv;
  else if (shared.format == QLatin1String("jsonl"))
    output.format = Format::Jsonl;
  else
    Usage("session writes csv or jsonl, not '" + shared.format.toStdString() + "'");
  output.spreadsheet = shared.spreadsheet;
  if (output.spreadsheet && output.format != Format::Csv) Usage(std::string("--spreadsheet is for CSV output only"));
  if (shared.save && !shared.database) Usage(std::string("--save needs --database"));
  if (resuming) {
    if (!shared.database || !shared.save)
      Usage(std::string("--resume continues a session kept in a database: give --database LOCATION and --save"));
    for (const QCommandLineOption* option :
         {&plan_, &profile_, &bathProfile_, &standardChannel_, &count_, &stability_, &settleTimeout_, &retries_})
      if (parser.isSet(*option))
        Usage("--" + option->names().constFirst().toStdString() + " is not given with --resume: the session keeps its own");
    if (shared.operatorGiven) Usage(std::string("--operator is not given with --resume: the session keeps its own"));
  } else {
    if (!parser.isSet(plan_)) Usage(std::string("session needs --plan PLAN.csv (or --resume N)"));
    if (shared.save && shared.operatorName.trimmed().isEmpty()) Usage(std::string("--save needs --operator NAME"));
    if (shared.operatorGiven && !shared.save) Usage(std::string("--operator is used with --save only"));
  }
  if (!parser.isSet(bath_))
    Usage(std::string("a headless session needs --bath ADDRESS: without a bath controller nothing moves the bath "
                      "(give the --instrument address when one device is both)"));

  station::Station where;
  where.meter = Address(QStringLiteral("instrument"), parser.value(instrument_));
  where.bath = Address(QStringLiteral("bath"), parser.value(bath_));

  station::Session::Options options;
  station::Plan plan;
  qint64 resumeId = 0;
  if (resuming) {
    bool ok = false;
    resumeId = parser.value(resume_).toLongLong(&ok);
    if (!ok || resumeId < 1) Usage("--resume takes a session's number, not '" + parser.value(resume_).toStdString() + "'");
  } else {
    if (parser.isSet(count_)) {
      bool ok = false;
      plan.count = parser.value(count_).toInt(&ok);
      if (!ok || plan.count < station::kMinCount || plan.count > station::kMaxCount)
        Usage(std::string("--count takes a whole number from 1 to 6"));
    }
    if (parser.isSet(standardChannel_)) plan.standardChannel = parser.value(standardChannel_);
    if (parser.isSet(stability_)) {
      try {
        options.stability = station::ParseStability(parser.value(stability_));
      } catch (const station::StabilityError& e) {
        Usage("--stability: " + std::string(e.what()));
      }
    }
    if (parser.isSet(settleTimeout_)) options.settleTimeoutMinutes = Whole(QStringLiteral("--settle-timeout"), parser.value(settleTimeout_));
    if (parser.isSet(retries_)) options.retries = Whole(QStringLiteral("--retries"), parser.value(retries_));
    // The laboratory's bath-deviation limit and outlier factor: the defaults, or the database's
    // below.
    options.bathDeviationLimit = station::DefaultBathDeviationLimit();
    options.outlierFactor = station::kDefaultOutlierFactor;
    try {
      station::CheckOptions(options);
    } catch (const station::SessionError& e) {
      Usage(std::string(e.what()));
    }
    if (shared.save) options.operatorName = shared.operatorName.trimmed();
  }

  // ---- the database, the standards and the profile ----
  std::unique_ptr<db::Database> database;
  std::vector<verification::StandardEntry> standards = verification::BuiltInStandards();
  if (shared.database) {
    if (shared.databaseText.isEmpty()) Usage(std::string("--database needs a location"));
    try {
      db::OpenOptions open;
      open.access = shared.save ? db::Access::ReadWrite : db::Access::ReadOnly;
      database = db::Database::open(db::ChooseLocation(shared.databaseText), open);
      standards = db::StandardEntries(*database, ".");
      // The laboratory's bath-deviation limit and outlier factor, as every program reads them.
      station::TakeLaboratorySettings(db::ReadLaboratorySettings(*database), options);
      station::CheckOptions(options);
    } catch (const db::DatabaseError& e) {
      Usage(std::string("cannot use the database: ") + e.what());
    } catch (const laboratory::SettingError& e) {
      Usage(std::string("the laboratory's settings cannot be used: ") + e.what());
    } catch (const station::SessionError& e) {
      Usage(std::string("the laboratory's settings cannot be used: ") + e.what());
    }
  }

  std::unique_ptr<station::Session> session;
  if (resuming) {
    try {
      session = station::Session::Continue(database->location(), resumeId, where.meter, where.bath);
      session->setAcceptOutliers(parser.isSet(acceptOutliers_));
    } catch (const station::SessionError& e) {
      Usage("--resume " + std::to_string(resumeId) + ": " + e.what());
    } catch (const db::DatabaseError& e) {
      Usage(std::string("cannot use the database: ") + e.what());
    }
    plan = session->plan();
  } else {
    where.profile = ProfileNamed(QStringLiteral("--profile"),
                                 parser.isSet(profile_) ? parser.value(profile_) : QStringLiteral("scpi-scanner-fres"),
                                 database.get());
    if (parser.isSet(bathProfile_))
      where.bathProfile = ProfileNamed(QStringLiteral("--bath-profile"), parser.value(bathProfile_), database.get());
    options.acceptOutliers = parser.isSet(acceptOutliers_);
    const std::string planText = ReadFile(parser.value(plan_));
    const int count = plan.count;
    const QString standardChannel = plan.standardChannel;
    try {
      plan = ReadPlan(planText, standards);
    } catch (const CommandFailure& e) {
      Usage(parser.value(plan_).toStdString() + ": " + e.what());
    }
    plan.count = count;
    plan.standardChannel = standardChannel;
    if (shared.save) options.database = database->location();
    try {
      session = std::make_unique<station::Session>(plan, where, options);
    } catch (const station::PlanError& e) {
      Usage(parser.value(plan_).toStdString() + ": " + e.what());
    } catch (const std::runtime_error& e) {
      Usage(std::string(e.what()));
    }
  }
  // The database is the session's from here; this connection is not needed any more.
  const QString place = database ? database->location().display() : QString();
  const QString location = !database ? QString()
                           : database->location().kind == db::Location::Kind::SQLite
                               ? database->location().file
                               : QStringLiteral("postgresql://") + database->location().display();
  database.reset();

  // ---- the output: refused before the session begins when it cannot be written ----
  std::optional<Output> out;
  try {
    out.emplace(shared.output.toStdString());
  } catch (const OutputError& e) {
    throw CommandFailure(kExitOutput, e.what());
  }

  // ---- the session ----
  ProgressLine progress;
  QObject::connect(session.get(), &station::Session::progressed, [&](const station::Progress& p) { progress.show(p); });
  session->run();
  progress.end();

  if (session->state() != station::Session::State::Finished) {
    const QString why = session->pauseMessage();
    const int status = session->pause() == station::Session::Pause::Database ? kExitOutput : kExitPaused;
    if (session->id() != 0) {
      const QString bath = parser.value(bath_);
      throw CommandFailure(status, QStringLiteral("session %1 paused after %2 of %3 readings: %4\nvestrel-cli: the readings "
                                                  "taken are kept in %5; continue with: vestrel-cli session --resume %1 "
                                                  "--database %6 --save --instrument %7 --bath %8")
                                       .arg(session->id())
                                       .arg(session->progress().readingsDone)
                                       .arg(station::StepCount(session->plan()))
                                       .arg(why, place, location, parser.value(instrument_), bath)
                                       .toStdString());
    }
    throw CommandFailure(status, QStringLiteral("the session paused after %1 of %2 readings: %3\nvestrel-cli: nothing "
                                                "was kept; run it again (with --database LOCATION --save a paused "
                                                "session can be continued)")
                                     .arg(session->progress().readingsDone)
                                     .arg(station::StepCount(session->plan()))
                                     .arg(why)
                                     .toStdString());
  }

  // ---- the results ----
  std::string text;
  AppendOutputStart(text, output);
  Totals totals;
  for (const station::Outcome& outcome : session->outcomes()) {
    InputRow row;
    RowResult result;
    Row(plan, outcome, row, result);
    AppendOutputRow(text, row, result, output);
    ++totals.rows;
    if (!result.error.empty())
      ++totals.errors;
    else if (result.failed)
      ++totals.failed;
  }
  QString kept;
  if (shared.save) {
    try {
      const QList<qint64> ids = session->keepRecords();
      kept = ids.isEmpty() ? QStringLiteral("no record was kept from session %1 in %2").arg(session->id()).arg(place)
             : ids.size() == 1
                 ? QStringLiteral("1 record was kept from session %1 in %2 (number %3)").arg(session->id()).arg(place).arg(ids.front())
                 : QStringLiteral("%1 records were kept from session %2 in %3 (numbers %4–%5)")
                       .arg(ids.size())
                       .arg(session->id())
                       .arg(place)
                       .arg(ids.front())
                       .arg(ids.back());
    } catch (const db::DatabaseError& e) {
      throw CommandFailure(kExitOutput, QStringLiteral("keeping the records of session %1 failed: %2; nothing was kept, "
                                                       "its readings stay; continue it with --resume %1 to try again")
                                            .arg(session->id())
                                            .arg(QString::fromUtf8(e.what()))
                                            .toStdString());
    }
  }
  try {
    out->write(text);
    out->finish();
  } catch (const OutputError& e) {
    throw CommandFailure(kExitOutput, std::string(e.what()) + (kept.isEmpty() ? "" : "; " + kept.toStdString()));
  }
  if (!kept.isEmpty()) std::fprintf(stderr, "vestrel-cli: %s\n", kept.toUtf8().constData());
  return ExitStatus(totals);
}

namespace {

// A member of a profile's text form as a line reads it: texts as they are, lists one after another
// in quotes.
QString MemberText(const QJsonValue& value) {
  if (value.isString()) return value.toString();
  if (value.isDouble()) return QString::number(value.toInt());
  QStringList items;
  for (const QJsonValue& item : value.toArray()) items << QStringLiteral("\"%1\"").arg(item.toString());
  return items.join(QStringLiteral(", "));
}

}  // namespace

int SessionCommand::profiles(const QStringList& arguments, const SharedOptions& shared) {
  const QString usage = QStringLiteral("profile list | show NAME | import FILE | export NAME [-o FILE]");
  if (arguments.isEmpty()) Usage(QStringLiteral("profile needs what to do: ") + usage);
  const QString what = arguments.front();
  const qsizetype wanted = what == QLatin1String("list") ? 1 : 2;
  if ((what != QLatin1String("list") && what != QLatin1String("show") && what != QLatin1String("import") &&
       what != QLatin1String("export")) ||
      arguments.size() != wanted)
    Usage(QStringLiteral("profile takes %1, not '%2'").arg(usage, arguments.join(QLatin1Char(' '))));
  const bool importing = what == QLatin1String("import");
  if (importing && !shared.database) Usage(std::string("profile import keeps the profile in a database: give --database LOCATION"));
  if (shared.output != QLatin1String("-") && what != QLatin1String("export"))
    Usage(std::string("-o is used with profile export only"));
  if (shared.save || shared.operatorGiven || shared.spreadsheet || shared.format != QLatin1String("csv"))
    Usage(std::string("profile takes --database and, for export, -o only"));

  std::unique_ptr<db::Database> database;
  if (shared.database) {
    if (shared.databaseText.isEmpty()) Usage(std::string("--database needs a location"));
    try {
      db::OpenOptions open;
      open.access = importing ? db::Access::ReadWrite : db::Access::ReadOnly;
      database = db::Database::open(db::ChooseLocation(shared.databaseText), open);
    } catch (const db::DatabaseError& e) {
      Usage(std::string("cannot use the database: ") + e.what());
    }
  }

  if (what == QLatin1String("list")) {
    std::string text;
    for (const instruments::Profile& p : instruments::BuiltInProfiles()) text += p.name.toStdString() + "\tbuilt-in\n";
    if (database) {
      try {
        for (const db::InstrumentProfileRow& row : db::ReadInstrumentProfiles(*database)) text += row.name.toStdString() + "\tlaboratory\n";
      } catch (const db::DatabaseError& e) {
        Usage(std::string("cannot use the database: ") + e.what());
      }
    }
    std::fputs(text.c_str(), stdout);
    return 0;
  }

  if (importing) {
    const QString file = arguments[1];
    const std::string text = ReadFile(file);
    instruments::Profile profile;
    try {
      profile = instruments::ParseProfile(QByteArray::fromStdString(text));
    } catch (const instruments::ProfileError& e) {
      Usage(file.toStdString() + ": " + e.what());
    }
    bool replaced = false;
    try {
      for (const db::InstrumentProfileRow& row : db::ReadInstrumentProfiles(*database)) replaced |= row.name == profile.name;
      station::KeepProfile(*database, profile);
    } catch (const instruments::ProfileError& e) {
      Usage(file.toStdString() + ": " + e.what());
    } catch (const db::DatabaseError& e) {
      throw CommandFailure(kExitOutput, std::string("the profile could not be kept: ") + e.what());
    }
    std::fprintf(stderr, "vestrel-cli: the profile \"%s\" was kept in %s%s\n", profile.name.toUtf8().constData(),
                 database->location().display().toUtf8().constData(), replaced ? ", in place of the one kept before" : "");
    return 0;
  }

  const instruments::Profile profile = ProfileNamed(QStringLiteral("profile ") + what, arguments[1], database.get());
  const QByteArray form = instruments::ProfileToText(profile);
  if (what == QLatin1String("show")) {
    // One member a line, in the text form's order.
    const QJsonObject members = QJsonDocument::fromJson(form).object();
    std::string text;
    for (auto it = members.begin(); it != members.end(); ++it)
      text += (it.key() + QStringLiteral(": ") + MemberText(it.value())).toStdString() + "\n";
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  try {
    Output out(shared.output.toStdString());
    out.write(std::string_view(form.constData(), static_cast<std::size_t>(form.size())));
    out.finish();
  } catch (const OutputError& e) {
    throw CommandFailure(kExitOutput, e.what());
  }
  return 0;
}

}  // namespace cli
