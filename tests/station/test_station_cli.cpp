// vestrel-cli session as a person or a script runs it, against the real vestrel-sim: with the
// simulator's truth and no noise it gives, row for row, the results, verdicts, reports and errors
// of vestrel-cli verify on the truth, over a loopback socket and over a pseudo-terminal, with one
// reading and with four; headless it pauses on a fault with exit status 75 and is continued from
// the database until every record is kept; without --save it writes nothing to the database.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "csv/CsvReader.h"
#include "db/Chain.h"
#include "db/Database.h"
#include "db/Records.h"
#include "db/Station.h"
#include "numbertext/NumberText.h"
#include "station/Profiles.h"
#include "tests/station/Station.h"

namespace {

using stationtest::kTruth;
using stationtest::Simulator;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

Result RunCli(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral(VESTREL_CLI), arguments);
  EXPECT_TRUE(process.waitForStarted());
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished(180000));
  Result r;
  r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  r.out = process.readAllStandardOutput().toStdString();
  r.err = process.readAllStandardError().toStdString();
  return r;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using Row = std::map<std::string, std::string>;

std::vector<Row> Rows(const std::string& output) {
  const std::vector<csv::Record> records = csv::ReadAll(output);
  EXPECT_FALSE(records.empty());
  std::vector<Row> rows;
  for (std::size_t r = 1; r < records.size(); ++r) {
    Row row;
    for (std::size_t c = 0; c < records[0].size() && c < records[r].size(); ++c) row[records[0][c]] = records[r][c];
    rows.push_back(row);
  }
  return rows;
}

// Row for row the texts of verify, the readings equal as numbers (the fill writes 138.532 where
// the truth has 138.5320), t as the number it stands for.
void ExpectSameAsVerify(const std::string& session, const std::string& verify) {
  EXPECT_EQ(csv::ReadAll(session).front(), csv::ReadAll(verify).front()) << "the columns of verify, in its order";
  const std::vector<Row> got = Rows(session);
  const std::vector<Row> expected = Rows(verify);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t r = 0; r < got.size(); ++r) {
    SCOPED_TRACE(expected[r].at("serial"));
    for (const auto& [column, text] : expected[r]) {
      if (column == "rs0" || column == "ri0" || column == "rs100" || column == "ri100" || column == "rst" || column == "rit") {
        EXPECT_EQ(numtext::ParseReal(got[r].at(column), "."), numtext::ParseReal(text, ".")) << column << ": " << got[r].at(column);
      } else if (column == "t") {
        EXPECT_EQ(numtext::ParseReal(got[r].at(column), "."), numtext::ParseReal(text.empty() ? "120" : text, "."));
      } else {
        EXPECT_EQ(got[r].at(column), text) << column;
      }
    }
  }
}

class StationCli : public ::testing::Test {
 protected:
  QString file(const QString& name, const std::string& content) const { return stationtest::WriteFile(dir_, name, content); }
  std::string read(const QString& path) const {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<missing>";
  }
  QStringList sim(bool pty, const QStringList& more) const {
    return QStringList{QStringLiteral("--truth"), truth_} +
           (pty ? QStringList{QStringLiteral("--pty")} : QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")}) +
           more;
  }
  // vestrel-cli verify on the truth: what every session must give.
  Result verify() const { return RunCli({"verify", file(QStringLiteral("verify.csv"), stationtest::VerifyInput(kTruth))}); }

  QTemporaryDir dir_;
  QString truth_ = stationtest::WriteFile(dir_, QStringLiteral("truth.csv"), kTruth);
  QString plan_ = stationtest::WriteFile(dir_, QStringLiteral("plan.csv"), stationtest::PlanCsv(kTruth));
};

TEST_F(StationCli, ASessionGivesWhatVerifyGivesOnTheTruthOverTcpAndAPseudoTerminal) {
  const Result expected = verify();
  ASSERT_EQ(expected.status, 1) << expected.err;  // WZP-2302 fails at t
  for (const bool pty : {false, true}) {
    for (const char* count : {"1", "4"}) {
      SCOPED_TRACE(std::string(pty ? "pseudo-terminal" : "TCP") + ", count " + count);
      Simulator simulator(sim(pty, {"--settle", "0.2"}));
      const QString a = simulator.address();
      const Result got = RunCli({"session", "--instrument", a, "--bath", a, "--plan", plan_, "--count", count, "--stability", "1/0.2"});
      EXPECT_EQ(got.status, expected.status) << got.err;
      EXPECT_EQ(got.err, "");
      ExpectSameAsVerify(got.out, expected.out);
    }
  }
}

// Headless, a fault ends the run with 75 naming the session to continue; continued (on the new
// line's name, for the pseudo-terminal), it goes on until every record is kept, each with every
// reading of its thermometer once.
TEST_F(StationCli, APausedSessionIsContinuedUntilItsRecordsAreKept) {
  const Result expected = verify();
  for (const bool pty : {false, true}) {
    SCOPED_TRACE(pty ? "pseudo-terminal" : "TCP");
    Simulator simulator(sim(pty, {"--settle", "0", "--fault", "drop-after=120"}));
    const QString database = dir_.filePath(pty ? QStringLiteral("pty.sqlite") : QStringLiteral("tcp.sqlite"));
    const QString out = dir_.filePath(pty ? QStringLiteral("pty.csv") : QStringLiteral("tcp.csv"));
    QString a = simulator.address();
    Result r = RunCli({"session", "--instrument", a, "--bath", a, "--plan", plan_, "--count", "2", "--stability", "1/0.2",
                       "--database", database, "--save", "--operator", "张工", "-o", out});
    ASSERT_EQ(r.status, 75) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read(out), "<missing>") << "no output of a paused session";
    EXPECT_TRUE(Has(r.err, "vestrel-cli: session 1 paused after ")) << r.err;
    EXPECT_TRUE(Has(r.err, a.toStdString() + ", ")) << r.err;
    EXPECT_TRUE(Has(r.err, "vestrel-cli session --resume 1 --database " + database.toStdString() + " --save")) << r.err;
    int pauses = 1;
    while (r.status == 75 && pauses < 30) {
      if (pty) a = simulator.nextAddress();
      r = RunCli({"session", "--resume", "1", "--instrument", a, "--bath", a, "--database", database, "--save", "-o", out});
      if (r.status == 75) {
        ++pauses;
        EXPECT_TRUE(Has(r.err, "session 1 paused")) << r.err;
      }
    }
    ASSERT_EQ(r.status, expected.status) << r.err;
    EXPECT_GT(pauses, 1);
    EXPECT_TRUE(Has(r.err, "6 records were kept from session 1 in " + database.toStdString())) << r.err;
    ExpectSameAsVerify(read(out), expected.out);

    const std::unique_ptr<db::Database> db = db::Database::open(db::ParseLocation(database));
    const std::optional<db::StationSessionRow> session = db::ReadStationSession(*db, 1);
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->state, QStringLiteral("kept"));
    EXPECT_EQ(session->operatorName, QStringLiteral("张工"));
    const station::Plan plan = stationtest::PlanOf(kTruth, 2);
    const QList<db::StationReadingRow> readings = db::ReadStationReadings(*db, 1);
    ASSERT_EQ(readings.size(), station::StepCount(plan));
    std::set<qint64> inRecords;
    for (const QString& id : session->records.split(QLatin1Char(','))) {
      const std::optional<record::VerificationRecord> record = db::ReadRecord(*db, id.toLongLong());
      ASSERT_TRUE(record.has_value());
      EXPECT_EQ(record->operatorName, QStringLiteral("张工"));
      for (const QJsonValue& item : QJsonDocument::fromJson(record->rawReadings.toUtf8()).array()) {
        const qint64 number = static_cast<qint64>(item.toObject().value(QStringLiteral("number")).toDouble());
        EXPECT_TRUE(inRecords.insert(number).second) << number;
        EXPECT_EQ(item.toObject().value(QStringLiteral("reply")).toString(), readings[static_cast<qsizetype>(number - 1)].reply);
      }
    }
    EXPECT_EQ(inRecords.size(), static_cast<std::size_t>(station::StepCount(plan)));
    EXPECT_TRUE(db::Audit(*db).intact);

    const Result again = RunCli({"session", "--resume", "1", "--instrument", a, "--bath", a, "--database", database, "--save"});
    EXPECT_EQ(again.status, 64);
    EXPECT_TRUE(Has(again.err, "--resume 1: session 1 is closed: its records were kept")) << again.err;
  }
}

// With --database but without --save the database is only read: the standards and a profile the
// laboratory keeps come from it, and the file is left byte for byte, after a finished session and
// after a paused one.
TEST_F(StationCli, WithoutSaveTheDatabaseIsOnlyRead) {
  instruments::Profile own = *instruments::BuiltInProfile(QStringLiteral("scpi-scanner-read"));
  own.name = QStringLiteral("lab-scanner");
  own.selectChannel = QStringLiteral("ROUTE:CLOSE (@{channel})");
  own.readErrors = QStringLiteral("SYSTEM:ERROR?");
  const QString database = dir_.filePath(QStringLiteral("lab.sqlite"));
  {
    const std::unique_ptr<db::Database> db = db::Database::open(db::ParseLocation(database));
    station::KeepProfile(*db, own);
  }
  const std::string before = read(database);
  const QString profile = file(QStringLiteral("lab-scanner.json"), instruments::ProfileToText(own).toStdString());
  {
    Simulator simulator(sim(false, {"--settle", "0", "--profile", profile}));
    const QString a = simulator.address();
    const Result r = RunCli({"session", "--instrument", a, "--bath", a, "--plan", plan_, "--count", "1", "--stability", "1/0.1",
                             "--profile", "lab-scanner", "--database", database, "--format", "jsonl"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 6);
    EXPECT_TRUE(Has(r.out, "\"serial\":\"WZPK-118\"")) << r.out;
    // The same profile from its file, without the database.
    const Result fromFile = RunCli({"session", "--instrument", a, "--bath", a, "--plan", plan_, "--count", "1", "--stability",
                                    "1/0.1", "--profile", profile, "--format", "jsonl"});
    EXPECT_EQ(fromFile.status, 1) << fromFile.err;
    EXPECT_EQ(fromFile.out, r.out);
  }
  {
    Simulator simulator(sim(false, {"--settle", "0", "--profile", profile, "--fault", "drop-after=10"}));
    const QString a = simulator.address();
    const Result r = RunCli({"session", "--instrument", a, "--bath", a, "--plan", plan_, "--stability", "1/0.1",
                             "--profile", "lab-scanner", "--database", database});
    EXPECT_EQ(r.status, 75) << r.err;
    EXPECT_TRUE(Has(r.err, "vestrel-cli: the session paused after ")) << r.err;
    EXPECT_TRUE(Has(r.err, "nothing was kept")) << r.err;
  }
  EXPECT_EQ(read(database), before);
}

TEST_F(StationCli, UsageErrorsAreRefusedBeforeAnythingIsReadOrWritten) {
  const QString a = QStringLiteral("tcp://127.0.0.1:9");
  const auto plan = [&](const char* name, const std::string& text) { return file(QString::fromLatin1(name), text); };
  const std::string head = "channel,serial,sensor,class,standard,t\n";
  std::string many = head;
  for (int i = 1; i <= 21; ++i) many += std::to_string(i) + ",T" + std::to_string(i) + ",Pt100,A,7056,\n";
  const QString database = dir_.filePath(QStringLiteral("none.sqlite"));
  const struct {
    QStringList arguments;
    std::string says;
  } cases[] = {
      {{"session"}, "session needs --instrument ADDRESS"},
      {{"session", "--instrument", a, "--plan", plan_}, "a headless session needs --bath ADDRESS"},
      {{"session", "--instrument", a, "--bath", a}, "session needs --plan PLAN.csv"},
      {{"session", "extra.csv", "--instrument", a, "--bath", a, "--plan", plan_}, "session takes no file"},
      {{"session", "--instrument", "tcp://[::1", "--bath", a, "--plan", plan_}, "--instrument: "},
      {{"session", "--instrument", a, "--bath", "usb:1", "--plan", plan_}, "--bath: "},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan("wiring.csv", "channel,serial,sensor,class,standard,t,wiring\n")},
       "line 1: unknown column 'wiring' in the plan"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan("no-t.csv", "channel,serial,sensor,class,standard\n")},
       "line 1: the plan has no column 't'"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan("empty.csv", head)}, "the plan holds no thermometer"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan("two.csv", head + "1,A,Pt100,A,7056,\n2,B,Pt100,A,900511,\n")},
       "line 3: the standard '900511' differs from '7056' on line 2 (one bath, one standard)"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan("t.csv", head + "1,A,Pt100,A,7056,150\n2,B,Pt100,A,7056,130\n")},
       "line 3: t '130' differs from '150' on line 2"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan("x1.csv", head + "1,A,Pt100,A,X1,\n")},
       "line 2: the standard thermometer 'X1' is not in the list of standards"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan("many.csv", many)}, "line 22: more than 20 thermometers"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan("twice.csv", head + "1,A,Pt100,A,7056,\n1,B,Pt100,A,7056,\n")},
       "thermometer 2 (channel 1, serial B): the channel is thermometer 1 (channel 1, serial A)'s too"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan("zero.csv", head + "0,A,Pt100,A,7056,\n")},
       "thermometer 1 (channel 0, serial A): that is the standard's channel"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan("pt.csv", head + "1,A,PT100,A,7056,\n")},
       "line 2: the sensor type 'PT100' is not one of"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan_, "--count", "7"}, "--count takes a whole number from 1 to 6"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan_, "--stability", "10"}, "--stability: the stability \"10\" is not MK/SECONDS"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan_, "--profile", "nothing"},
       "--profile: there is no instrument profile \"nothing\" (there are: scpi-scanner-fres"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan_, "--profile", plan_},
       "--profile " + plan_.toStdString() + ": instrument profile: not JSON"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan_, "--save"}, "--save needs --database"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan_, "--save", "--database", database}, "--save needs --operator NAME"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan_, "--operator", "x"}, "--operator is used with --save only"},
      {{"session", "--instrument", a, "--bath", a, "--resume", "1"}, "--resume continues a session kept in a database"},
      {{"session", "--instrument", a, "--bath", a, "--resume", "1", "--database", database, "--save", "--plan", plan_},
       "--plan is not given with --resume"},
      {{"session", "--instrument", a, "--bath", a, "--resume", "one", "--database", database, "--save"}, "--resume takes a session's number"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan_, "--format", "xlsx", "-o", "x.xlsx"}, "session writes csv or jsonl"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan_, "-j", "2"}, "--jobs is not used with session"},
      {{"verify", plan_, "--instrument", a}, "--instrument is used with session only"},
      {{"session", "--instrument", a, "--bath", a, "--plan", dir_.filePath(QStringLiteral("missing.csv"))}, "cannot read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const Result r = RunCli(c.arguments);
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Has(r.err, "vestrel-cli: ")) << r.err;
    EXPECT_TRUE(Has(r.err, c.says)) << r.err;
  }
  EXPECT_FALSE(QFile::exists(database)) << "nothing created";
}

TEST_F(StationCli, HelpDocumentsTheSession) {
  const Result r = RunCli({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* word : {"session", "--instrument <address>", "--bath <address>", "--profile <name>", "--plan <file>",
                           "--standard-channel <n>", "--count <n>", "--stability <mk/seconds>", "--resume <n>",
                           "channel, serial, sensor, class, standard, t", "75 a session paused"})
    EXPECT_TRUE(Has(r.out, word)) << word;
}

}  // namespace
