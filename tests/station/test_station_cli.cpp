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
#include <QTcpServer>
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
#include "tests/support/Readout.h"

namespace {

using stationtest::kTruth;
using stationtest::Simulator;

// The default status of -1 doubles as the mark of a crash in RunCli. It equals none of the
// statuses these tests expect (0, 1, 64, 74, 75), so a program that died cannot pass for one that
// ended by itself.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program to its end and blocks the test meanwhile, so a test sees a run only through its
// exit status, its two streams and the files it left. The EXPECTs here do not stop the test: a
// failed start is reported and a Result still goes back to the caller, whose own checks then judge
// it.
Result RunCli(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral(VESTREL_CLI), arguments);
  EXPECT_TRUE(process.waitForStarted());
  // Closing the input gives the program end-of-file at once. A run that asked something on
  // standard input would otherwise wait for an answer until the time limit.
  process.closeWriteChannel();
  // 180 seconds in place of Qt's default of 30, since a session waits for the bath to settle and
  // hold at each point before it reads.
  EXPECT_TRUE(process.waitForFinished(180000));
  Result r;
  // An exit code means something only after a normal exit; for a crash the status is set to -1
  // instead.
  r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  r.out = process.readAllStandardOutput().toStdString();
  r.err = process.readAllStandardError().toStdString();
  return r;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using Row = std::map<std::string, std::string>;

// Turns CSV text into one map per data row, keyed by the names in the header row, so later checks
// do not depend on column positions. On empty output the EXPECT reports it and the loop, which
// starts at 1, does not run, so records[0] is not touched and an empty list comes back.
std::vector<Row> Rows(const std::string& output) {
  const std::vector<csv::Record> records = csv::ReadAll(output);
  EXPECT_FALSE(records.empty());
  std::vector<Row> rows;
  for (std::size_t r = 1; r < records.size(); ++r) {
    Row row;
    // A row shorter than the header simply lacks the last keys; it does not get empty texts for
    // them. ExpectSameAsVerify reads with at(), which throws on a missing key, so a cut-off row
    // fails the test and is not taken for one with blank cells.
    for (std::size_t c = 0; c < records[0].size() && c < records[r].size(); ++c) row[records[0][c]] = records[r][c];
    rows.push_back(row);
  }
  return rows;
}

// Row for row the texts of verify, the readings equal as numbers (the fill writes 138.532 where
// the truth has 138.5320), t as the number it stands for.
void ExpectSameAsVerify(const std::string& session, const std::string& verify) {
  // The header rows are compared as lists because a Row is a std::map and forgets the order of the
  // columns. This is also the only check that would see a column the session has and verify lacks,
  // as the loop below walks the columns of verify.
  EXPECT_EQ(csv::ReadAll(session).front(), csv::ReadAll(verify).front()) << "the columns of verify, in its order";
  const std::vector<Row> got = Rows(session);
  const std::vector<Row> expected = Rows(verify);
  // An ASSERT in a helper returns from the helper only, and the calling test goes on. It is needed
  // here because the loop indexes both lists with the same r.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t r = 0; r < got.size(); ++r) {
    SCOPED_TRACE(expected[r].at("serial"));
    for (const auto& [column, text] : expected[r]) {
      if (column == "rs0" || column == "ri0" || column == "rs100" || column == "ri100" || column == "rst" || column == "rit") {
        // Equal after parsing and with no tolerance: 138.532 and 138.5320 give the same number,
        // while a reading off in its last digit is an error.
        EXPECT_EQ(numtext::ParseReal(got[r].at(column), "."), numtext::ParseReal(text, ".")) << column << ": " << got[r].at(column);
      } else if (column == "t") {
        // An empty t in the output of verify stands for 120, so the session must then show a text
        // that parses to 120. A t that is written, such as 150, must come back as the same number.
        EXPECT_EQ(numtext::ParseReal(got[r].at(column), "."), numtext::ParseReal(text.empty() ? "120" : text, "."));
      } else {
        // Whatever is not a reading or t, such as serials, results and verdicts, must agree
        // character for character.
        EXPECT_EQ(got[r].at(column), text) << column;
      }
    }
  }
}

// GoogleTest builds a new fixture for each test, so each one has its own temporary directory with
// its own truth and plan. Databases and outputs of one test are therefore not seen by another.
// Within a test that loops over transports the directory is shared, which is why the file names
// there differ by transport.
class StationCli : public ::testing::Test {
 protected:
  QString file(const QString& name, const std::string& content) const { return stationtest::WriteFile(dir_, name, content); }
  // Gives the text "<missing>" for a file that cannot be opened, so a file that was not written
  // can be told from one that was written empty. The paused session below relies on this.
  std::string read(const QString& path) const {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<missing>";
  }
  // Arguments for a simulator of the common truth on either transport. Port 0 lets the system pick
  // a free port, so runs side by side do not collide; the real address is known only after the
  // start and must be taken from simulator.address().
  QStringList sim(bool pty, const QStringList& more) const {
    return QStringList{QStringLiteral("--truth"), truth_} +
           (pty ? QStringList{QStringLiteral("--pty")} : QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")}) +
           more;
  }
  // vestrel-cli verify on the truth: what every session must give.
  Result verify() const { return RunCli({"verify", file(QStringLiteral("verify.csv"), stationtest::VerifyInput(kTruth))}); }

  // Must stay declared before truth_ and plan_: members are initialised in the order of
  // declaration, and both of those write their file into this directory.
  QTemporaryDir dir_;
  QString truth_ = stationtest::WriteFile(dir_, QStringLiteral("truth.csv"), kTruth);
  // Made from the same truth the simulator answers from, so the serials and channels of the plan
  // match what the simulator has connected.
  QString plan_ = stationtest::WriteFile(dir_, QStringLiteral("plan.csv"), stationtest::PlanCsv(kTruth));
};

// Runs the four combinations of transport and count against one expected output. As the simulator
// adds no noise, four readings of a resistance must average to the same value as one, so the count
// may not change any result.
TEST_F(StationCli, ASessionGivesWhatVerifyGivesOnTheTruthOverTcpAndAPseudoTerminal) {
  const Result expected = verify();
  // A status of 1 is a finished run in which a thermometer failed. Having a failure in the truth
  // makes the comparison cover a bad verdict as well as good ones.
  ASSERT_EQ(expected.status, 1) << expected.err;  // WZP-2302 fails at t
  for (const bool pty : {false, true}) {
    for (const char* count : {"1", "4"}) {
      SCOPED_TRACE(std::string(pty ? "pseudo-terminal" : "TCP") + ", count " + count);
      // A new simulator for each combination, so no bath temperature or connection state carries
      // over from the run before.
      Simulator simulator(sim(pty, {"--settle", "0.2"}));
      const QString a = simulator.address();
      // One address serves as instrument and bath because the simulator plays both on one line.
      // The stability is MK/SECONDS, so 1/1 asks for 1 mK over 1 s; 1 s is the shortest time
      // accepted, and the default of 600 s at each point would outlast the limit in RunCli.
      const Result got = RunCli({"session", "--instrument", a, "--bath", a, "--plan", plan_, "--count", count, "--stability", "1/1"});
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
  // Pauses a kept session again and again, then checks three things in turn: the output against
  // verify, the stored session and records reading by reading, and that a session once closed
  // cannot be resumed.
  const Result expected = verify();
  for (const bool pty : {false, true}) {
    SCOPED_TRACE(pty ? "pseudo-terminal" : "TCP");
    Simulator simulator(sim(pty, {"--settle", "0", "--fault", "drop-after=120"}));
    // A database for each transport, so that the session is number 1 in both. The number is
    // written out in the expected messages, in --resume 1 and in the reads from the database.
    const QString database = dir_.filePath(pty ? QStringLiteral("pty.sqlite") : QStringLiteral("tcp.sqlite"));
    const QString out = dir_.filePath(pty ? QStringLiteral("pty.csv") : QStringLiteral("tcp.csv"));
    QString a = simulator.address();
    Result r = RunCli({"session", "--instrument", a, "--bath", a, "--plan", plan_, "--count", "2", "--stability", "1/1",
                       "--database", database, "--save", "--operator", "张工", "-o", out});
    // ASSERT, since everything after it needs a paused session; with a run that went through there
    // would be nothing to resume.
    ASSERT_EQ(r.status, 75) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read(out), "<missing>") << "no output of a paused session";
    EXPECT_TRUE(Has(r.err, "vestrel-cli: session 1 paused after ")) << r.err;
    EXPECT_TRUE(Has(r.err, a.toStdString() + ", ")) << r.err;
    EXPECT_TRUE(Has(r.err, "vestrel-cli session --resume 1 --database " + database.toStdString() + " --save")) << r.err;
    // Starts at 1 for the pause just seen. The limit of 30 allows at most 29 continued runs, so a
    // session that makes no progress ends the loop with status 75 and fails the check after it,
    // where it would otherwise hang the test.
    int pauses = 1;
    while (r.status == 75 && pauses < 30) {
      // After a drop the pseudo-terminal comes back under a new name, which has to be fetched
      // before each run. The TCP listener keeps its port, so there the first address stays good.
      if (pty) a = simulator.nextAddress();
      // Only the addresses, the database and the output are given again. Plan, count, stability
      // and operator were given to the first run alone, so the session has to take them from what
      // it stored.
      r = RunCli({"session", "--resume", "1", "--instrument", a, "--bath", a, "--database", database, "--save", "-o", out});
      if (r.status == 75) {
        ++pauses;
        EXPECT_TRUE(Has(r.err, "session 1 paused")) << r.err;
      }
    }
    // The last run must end with the status of verify, here 1 for the failed thermometer: a
    // session that was interrupted is judged no differently from one that ran through.
    ASSERT_EQ(r.status, expected.status) << r.err;
    // More than one pause proves that a session which was already continued can pause and be
    // continued again.
    EXPECT_GT(pauses, 1);
    EXPECT_TRUE(Has(r.err, "6 records were kept from session 1 in " + database.toStdString())) << r.err;
    ExpectSameAsVerify(read(out), expected.out);

    const std::unique_ptr<db::Database> db = db::Database::open(db::ParseLocation(database));
    const std::optional<db::StationSessionRow> session = db::ReadStationSession(*db, 1);
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(session->state, QStringLiteral("kept"));
    EXPECT_EQ(session->operatorName, QStringLiteral("张工"));
    // The 2 must equal the --count given above, as StepCount is derived from it. A row is three
    // readings (standard, thermometer, standard), so six thermometers at three points with two
    // rows each make 6 x 3 x 2 x 3 = 108 steps.
    const station::Plan plan = stationtest::PlanOf(kTruth, 2);
    // Every reading taken is kept; a row a fault interrupted was taken again, so there may be more.
    const QList<db::StationReadingRow> readings = db::ReadStationReadings(*db, 1);
    ASSERT_GE(readings.size(), station::StepCount(plan));
    // Collects the reading numbers used by the six records together. A number may appear once over
    // all of them, so a reading credited to two thermometers is caught as well as one doubled
    // within a record.
    std::set<qint64> inRecords;
    // The session row keeps the ids of its records as one text parted by commas.
    for (const QString& id : session->records.split(QLatin1Char(','))) {
      const std::optional<record::VerificationRecord> record = db::ReadRecord(*db, id.toLongLong());
      ASSERT_TRUE(record.has_value());
      EXPECT_EQ(record->operatorName, QStringLiteral("张工"));
      for (const QJsonValue& item : QJsonDocument::fromJson(record->rawReadings.toUtf8()).array()) {
        // JSON numbers come out of Qt as doubles, hence the cast back to a whole number.
        const qint64 number = static_cast<qint64>(item.toObject().value(QStringLiteral("number")).toDouble());
        // The second member of what insert returns is false when the number was already in the
        // set.
        EXPECT_TRUE(inRecords.insert(number).second) << number;
        // Readings are numbered from 1 and the list is indexed from 0, so reading 1 is at index 0.
        // Comparing the replies ties what the record says to what the instrument was stored as
        // having answered. It holds only while the list comes in number order with no gaps.
        EXPECT_EQ(item.toObject().value(QStringLiteral("reply")).toString(), readings[static_cast<qsizetype>(number - 1)].reply);
      }
    }
    // Exactly the number of steps, where the list of readings only had to reach it: readings of an
    // interrupted row stay in the session but must not enter a record. Together with the check for
    // doubles this shows that each step is covered once.
    EXPECT_EQ(inRecords.size(), static_cast<std::size_t>(station::StepCount(plan)));
    // The database was written by many separate runs, each going on where the last one stopped,
    // and its chain of entries must still hold together.
    EXPECT_TRUE(db::Audit(*db).intact);

    // The address is still that of the running simulator and the database is the right one, so the
    // state of the session is the only reason left for refusing it.
    const Result again = RunCli({"session", "--resume", "1", "--instrument", a, "--bath", a, "--database", database, "--save"});
    EXPECT_EQ(again.status, 64);
    EXPECT_TRUE(Has(again.err, "--resume 1: session 1 is closed: its records were kept")) << again.err;
  }
}

// With --database but without --save the database is only read: the standards and a profile the
// laboratory keeps come from it, and the file is left byte for byte, after a finished session and
// after a paused one.
TEST_F(StationCli, WithoutSaveTheDatabaseIsOnlyRead) {
  // The profile differs from the built-in one in its name and two commands. The simulator gets it
  // from a file and the session finds it by name in the database, so both ends speak the changed
  // commands.
  instruments::Profile own = *instruments::BuiltInProfile(QStringLiteral("scpi-scanner-read"));
  own.name = QStringLiteral("lab-scanner");
  own.selectChannel = QStringLiteral("ROUTE:CLOSE (@{channel})");
  own.readErrors = QStringLiteral("SYSTEM:ERROR?");
  const QString database = dir_.filePath(QStringLiteral("lab.sqlite"));
  {
    // The block closes the database before its bytes are read below. With the connection still
    // open the file might change later through this test itself, and the comparison at the end
    // would prove nothing.
    const std::unique_ptr<db::Database> db = db::Database::open(db::ParseLocation(database));
    station::KeepProfile(*db, own);
  }
  const std::string before = read(database);
  const QString profile = file(QStringLiteral("lab-scanner.json"), instruments::ProfileToText(own).toStdString());
  {
    Simulator simulator(sim(false, {"--settle", "0", "--profile", profile}));
    const QString a = simulator.address();
    // Without --save no --operator is needed, and the results go to standard output.
    const Result r = RunCli({"session", "--instrument", a, "--bath", a, "--plan", plan_, "--count", "1", "--stability", "1/1",
                             "--profile", "lab-scanner", "--database", database, "--format", "jsonl"});
    EXPECT_EQ(r.status, 1) << r.err;
    // One line for each of the six thermometers: JSON lines have no header row, unlike the CSV
    // output.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 6);
    EXPECT_TRUE(Has(r.out, "\"serial\":\"WZPK-118\"")) << r.out;
    // The same profile from its file, without the database.
    const Result fromFile = RunCli({"session", "--instrument", a, "--bath", a, "--plan", plan_, "--count", "1", "--stability",
                                    "1/1", "--profile", profile, "--format", "jsonl"});
    EXPECT_EQ(fromFile.status, 1) << fromFile.err;
    // The same bytes whether the profile came from the database or from its file, so where a
    // profile is found has no effect on the results.
    EXPECT_EQ(fromFile.out, r.out);
  }
  {
    // A second simulator, this time with a fault early in the session, to reach the paused case
    // while the database is still only read.
    Simulator simulator(sim(false, {"--settle", "0", "--profile", profile, "--fault", "drop-after=10"}));
    const QString a = simulator.address();
    const Result r = RunCli({"session", "--instrument", a, "--bath", a, "--plan", plan_, "--stability", "1/1",
                             "--profile", "lab-scanner", "--database", database});
    EXPECT_EQ(r.status, 75) << r.err;
    // The message says "the session" and gives no number, since nothing was stored that could be
    // resumed; compare "session 1 paused" in the runs with --save.
    EXPECT_TRUE(Has(r.err, "vestrel-cli: the session paused after ")) << r.err;
    EXPECT_TRUE(Has(r.err, "nothing was kept")) << r.err;
  }
  // Checked once after all the runs, so it covers the finished session and the paused one
  // together.
  EXPECT_EQ(read(database), before);
}

// No simulator is started here: each case has to be settled from the arguments, the plan and the
// profiles alone. The address is well formed, so it is not what a case is refused for unless the
// case replaces it.
TEST_F(StationCli, UsageErrorsAreRefusedBeforeAnythingIsReadOrWritten) {
  const QString a = QStringLiteral("tcp://127.0.0.1:9");
  // Writes a plan and gives its path. The whole table below is built before the first run, so each
  // case needs a file name of its own; two cases sharing a name would share one content.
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
      {{"session", "--instrument", a, "--bath", a, "--plan", plan_, "--stability", "1/1e308"},
       "--stability: the stability \"1/1e308\": the stability time 1E308 s is outside its bounds, 1 to 86400 s"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan_, "--stability", "1/0"}, "the stability time 0 s is outside its bounds"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan_, "--stability", "0.05/600"},
       "the stability band 0.05 mK is outside its bounds, 0.1 to 1000 mK"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan_, "--settle-timeout", "0"},
       "the settle time-out 0 min is outside its bounds, 1 to 1440 min"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan_, "--settle-timeout", "1441"}, "the settle time-out 1441 min is outside"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan_, "--settle-timeout", "5"},
       "the settle time-out 5 min is shorter than the stability time 600 s"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan_, "--settle-timeout", "1.5"}, "--settle-timeout takes a whole number"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan_, "--retries", "11"}, "the retries 11 are outside their bounds, 0 to 10"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan_, "--retries", "-1"}, "the retries -1 are outside their bounds"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan_, "--standard-channel", "1);*RST;ROUT:CLOS(@1"},
       "the standard's channel \"1);*RST;ROUT:CLOS(@1\" is not a channel (1 to 16 letters, digits, '.', '_' or '-')"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan("inject.csv", head + "3;*RST,A,Pt100,A,7056,\n")},
       "thermometer 1 (channel 3;*RST, serial A): the channel is not one"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan_, "--bath-profile", "nothing"},
       "--bath-profile: there is no instrument profile \"nothing\""},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan_, "--bath-profile", "scpi-scanner-read"},
       "one device on one connection speaks one profile"},
      {{"session", "--instrument", a, "--bath", a, "--plan", plan_, "--bath-limit", "1"}, "--bath-limit is not used with session"},
      {{"session", "--instrument", a, "--bath", a, "--resume", "1", "--database", database, "--save", "--retries", "2"},
       "--retries is not given with --resume"},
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
    // Messages go to the error stream only, so a script reading the output does not take an error
    // for data.
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Has(r.err, "vestrel-cli: ")) << r.err;
    EXPECT_TRUE(Has(r.err, c.says)) << r.err;
  }
  // Several cases name this database, some with --save. A refusal must come before it is opened,
  // as opening would already leave a file behind.
  EXPECT_FALSE(QFile::exists(database)) << "nothing created";
}

// A readout with CR LF line ends and a unit in every reply, from the laboratory's profile file, whose
// standard jumps in the row of channel 1 at every try: headless the session is refused with 75,
// naming the instrument, the channel, the reply and the rule; continued when the bath is steady
// again, it gives row for row what verify gives on the truth.
TEST_F(StationCli, ARefusedRowEndsTheRunWith75AndTheSessionContinuedGivesWhatVerifyGives) {
  // Follows a row that fails on its content and not on the line: it is taken, refused and taken
  // again until the retries are used up, and the session then pauses as it does for a broken
  // connection.
  const Result expected = verify();
  // No reading thrown away after a switch: the jumped reading of the standard is the one kept.
  const instruments::Profile readout = readouttest::ReadoutWithUnit(QStringLiteral("readout-ohm"), 20, 0);
  const QString profile = file(QStringLiteral("readout-ohm.json"), instruments::ProfileToText(readout).toStdString());
  for (const bool pty : {false, true}) {
    SCOPED_TRACE(pty ? "pseudo-terminal" : "TCP");
    // The simulator is started with the same profile file as the session and adds the unit to its
    // replies, so the session has to get the number out of a text such as "25.9486 OHM".
    Simulator simulator(sim(pty, {"--settle", "0", "--profile", profile, "--reply-format", "{value} OHM", "--fault", "jump=100@1,3"}));
    const QString database = dir_.filePath(pty ? QStringLiteral("jump-pty.sqlite") : QStringLiteral("jump-tcp.sqlite"));
    const QString out = dir_.filePath(pty ? QStringLiteral("jump-pty.csv") : QStringLiteral("jump-tcp.csv"));
    const QString a = simulator.address();
    // Two retries mean three tries of a row, the first and two more. All three have to be refused
    // before the run gives up, which the message and the count of refused readings below both
    // confirm.
    Result r = RunCli({"session", "--instrument", a, "--bath", a, "--profile", profile, "--plan", plan_, "--count", "1",
                       "--stability", "1/1", "--retries", "2", "--database", database, "--save", "--operator", "张工", "-o", out});
    ASSERT_EQ(r.status, 75) << r.err;
    // The numbers can be worked out: six thermometers at three points with one row of three
    // readings give 6 x 3 x 3 = 54. None counts as done, because no row was accepted, yet the
    // refused reading is number 9, since three tries of three readings were taken and numbering
    // goes on through the tries. Channel 0 is the standard's.
    EXPECT_TRUE(Has(r.err, "vestrel-cli: session 1 paused after 0 of 54 readings: " + a.toStdString() +
                               ", channel 0: reading 9 (0 °C, standard-after of WZP-2301, row 1) refused: the reply \"25.9"))
        << r.err;
    EXPECT_TRUE(Has(r.err, " OHM\": the standard moved within the row")) << r.err;
    EXPECT_TRUE(Has(r.err, "the row was taken 3 times")) << r.err;
    // Continued without --profile and --retries, so both must come from the stored session. The
    // jumps are over by now, and the row that was refused is taken afresh.
    r = RunCli({"session", "--resume", "1", "--instrument", a, "--bath", a, "--database", database, "--save", "-o", out});
    ASSERT_EQ(r.status, expected.status) << r.err;
    EXPECT_TRUE(Has(r.err, "6 records were kept from session 1")) << r.err;
    ExpectSameAsVerify(read(out), expected.out);

    const std::unique_ptr<db::Database> db = db::Database::open(db::ParseLocation(database));
    // Refused readings stay in the database with the reason. One reading in each of the three
    // tries carries it, the one at which the row was found bad, so the count is 3 and not 9.
    int refused = 0;
    for (const db::StationReadingRow& reading : db::ReadStationReadings(*db, 1)) {
      // The reply is stored as it was received, unit included, but without the line end.
      EXPECT_TRUE(reading.reply.endsWith(QStringLiteral(" OHM"))) << reading.reply.toStdString();
      refused += reading.refused.startsWith(QStringLiteral("the standard moved within the row")) ? 1 : 0;
    }
    EXPECT_EQ(refused, 3);
    EXPECT_TRUE(db::Audit(*db).intact);
  }
}

// A badly drifted thermometer: headless its first reading outside its window ends the run with 75;
// continued with --accept-outliers its readings are kept marked accepted, it is verified (and
// fails) and its record says which readings were accepted.
TEST_F(StationCli, AcceptOutliersKeepsADriftedThermometerMarkedInItsRecord) {
  // WZP-9001 is WZP-2301 with an offset: 1.5 Ω more at 0 °C and 100 °C (101.5156 against 100.0156)
  // and 2 Ω more at t. The first thermometer stays good, to show that accepting outliers marks
  // only the drifted one.
  const std::string drifted =
      "serial,sensor,class,standard,rtp,rs0,ri0,rs100,ri100,rst,rit,t,channel\n"
      "WZP-2301,Pt100,A,7056,,25.9486,100.0156,36.1369,138.5320,41.1154,157.3412,150,1\n"
      "WZP-9001,Pt100,A,7056,,25.9486,101.5156,36.1369,140.0320,41.1154,159.3412,150,2\n";
  const QString truth = file(QStringLiteral("drifted.csv"), drifted);
  const QString plan = file(QStringLiteral("drifted-plan.csv"), stationtest::PlanCsv(drifted));
  const Result expected = RunCli({"verify", file(QStringLiteral("drifted-verify.csv"), stationtest::VerifyInput(drifted))});
  ASSERT_EQ(expected.status, 1) << expected.err;
  // Started without the helper of the fixture, because it needs this truth and not the common one.
  Simulator simulator({"--truth", truth, "--listen", "127.0.0.1:0", "--settle", "0"});
  const QString a = simulator.address();
  const QString database = dir_.filePath(QStringLiteral("drifted.sqlite"));
  const QString out = dir_.filePath(QStringLiteral("drifted-out.csv"));
  // Count 2 gives each thermometer two rows of three readings at a point. WZP-2301 takes readings
  // 1 to 6, reading 7 is the standard before WZP-9001, and reading 8 is the first of the drifted
  // thermometer, which is where the message must point.
  Result r = RunCli({"session", "--instrument", a, "--bath", a, "--plan", plan, "--count", "2", "--stability", "1/1", "--database",
                     database, "--save", "--operator", "张工", "-o", out});
  ASSERT_EQ(r.status, 75) << r.err;
  EXPECT_TRUE(Has(r.err, "channel 2: reading 8 (0 °C, thermometer of WZP-9001, row 1) refused: the reply \"101.5156\": 101.5156 Ω "
                         "lies outside the window "))
      << r.err;
  EXPECT_TRUE(Has(r.err, "accept the readings of WZP-9001 outside their window")) << r.err;
  // The consent is given only now, when continuing, as the message of the pause offers. The
  // readings are then kept as they are, so the results still equal those of verify, including the
  // failure.
  r = RunCli({"session", "--resume", "1", "--instrument", a, "--bath", a, "--database", database, "--save", "--accept-outliers",
              "-o", out});
  ASSERT_EQ(r.status, 1) << r.err;
  ExpectSameAsVerify(read(out), expected.out);
  const std::unique_ptr<db::Database> db = db::Database::open(db::ParseLocation(database));
  // The ids are expected in the order of the plan: index 0 is WZP-2301 and index 1 is WZP-9001.
  const QStringList records = db::ReadStationSession(*db, 1)->records.split(QLatin1Char(','));
  ASSERT_EQ(records.size(), 2);
  EXPECT_EQ(db::ReadRecord(*db, records[0].toLongLong())->acceptedOutliers, QString());
  const QString accepted = db::ReadRecord(*db, records[1].toLongLong())->acceptedOutliers;
  // Entries are parted by line breaks with none after the last, so two readings at three points
  // make six entries and five breaks.
  EXPECT_EQ(accepted.count(QLatin1Char('\n')), 5) << accepted.toStdString();  // two readings at each of the three points
  EXPECT_TRUE(accepted.contains(QStringLiteral("(100 °C, channel 2, row 2): 140.0320 Ω lies outside the window"))) << accepted.toStdString();
  EXPECT_TRUE(db::Audit(*db).intact);
}

// A channel that would carry commands of its own is refused before a connection is even opened.
TEST_F(StationCli, AChannelThatCarriesACommandIsRefusedBeforeAnythingIsSent) {
  // A listening socket and no simulator: the system completes a connection to it even while the
  // test is blocked in RunCli, and keeps it waiting. An attempt made during a run is thus still to
  // be found at the end.
  QTcpServer instrument;
  ASSERT_TRUE(instrument.listen(QHostAddress::LocalHost, 0));
  const QString a = QStringLiteral("tcp://127.0.0.1:%1").arg(instrument.serverPort());
  const std::string head = "channel,serial,sensor,class,standard,t\n";
  // The two ways a channel gets into a command are both tried: the option for the standard and the
  // channel column of a plan, there with a range, 102:120, that would address many channels as
  // one.
  for (const QStringList& extra : {QStringList{"--standard-channel", "1);*RST;ROUT:CLOS(@1"},
                                   QStringList{"--plan", file(QStringLiteral("list.csv"), head + "101,A,Pt100,A,7056,\n102:120,B,Pt100,A,7056,\n")}}) {
    QStringList arguments{"session", "--instrument", a, "--bath", a};
    // The second case brings its own plan; the common one is added only where none is given, so
    // --plan appears once.
    if (!extra.contains(QStringLiteral("--plan"))) arguments << "--plan" << plan_;
    const Result r = RunCli(arguments + extra);
    EXPECT_EQ(r.status, 64) << r.err;
    // The option and the plan word the refusal differently, and either will do.
    EXPECT_TRUE(Has(r.err, "is not a channel") || Has(r.err, "the channel is not one")) << r.err;
  }
  // Asked once after both runs. The 200 ms are only a margin, as the programs have already ended.
  EXPECT_FALSE(instrument.waitForNewConnection(200)) << "something was sent";
}

// The profiles as vestrel-cli and the window's dialog write them: listed, shown, exported and
// imported in one text form; one kept in the form of today's profiles loads with the new members at
// their defaults; what cannot be kept is refused.
TEST_F(StationCli, ProfilesAreListedShownImportedAndExportedInOneForm) {
  // Goes through the life of a kept profile in one database: imported, listed, exported, shown,
  // replaced. The steps build on each other, and the refusals at the end need the profile and the
  // exported file left by the earlier ones.
  const QString database = dir_.filePath(QStringLiteral("profiles.sqlite"));
  {
    // Without --database only the built-in profiles are listed, as name, tab and origin.
    const Result r = RunCli({"profile", "list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "scpi-scanner-fres\tbuilt-in\nscpi-scanner-read\tbuilt-in\nscpi-thermometry-readout\tbuilt-in\n");
  }
  // A data-acquisition unit with a multiplexer card, as the README gives it.
  instruments::Profile daq = *instruments::BuiltInProfile(QStringLiteral("scpi-scanner-fres"));
  // Based on a built-in profile, so members not set here, such as the switch delay of 0 shown
  // further down, keep the built-in values.
  daq.name = QStringLiteral("daq-20ch");
  daq.init = QStringList{QStringLiteral("*RST"), QStringLiteral("CONF:FRES AUTO,DEF,(@101:120)")};
  // The first alternative covers 100 to 119 and the second adds 120, the last channel of the range
  // in the init command.
  daq.channelPattern = QStringLiteral("1[01][0-9]|120");
  const QString daqFile = file(QStringLiteral("daq.json"), instruments::ProfileToText(daq).toStdString());
  Result r = RunCli({"profile", "import", daqFile, "--database", database});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "vestrel-cli: the profile \"daq-20ch\" was kept in " + database.toStdString() + "\n")) << r.err;
  r = RunCli({"profile", "list", "--database", database});
  // Profiles of the laboratory come after the built-in ones.
  EXPECT_TRUE(Has(r.out, "scpi-thermometry-readout\tbuilt-in\ndaq-20ch\tlaboratory\n")) << r.out;
  const QString exported = dir_.filePath(QStringLiteral("exported.json"));
  r = RunCli({"profile", "export", "daq-20ch", "--database", database, "-o", exported});
  EXPECT_EQ(r.status, 0) << r.err;
  // Kept until the end of the test, to prove that no refused command wrote to this file.
  const std::string firstExport = read(exported);
  // The export must equal the text the library writes for the same profile, so a profile can go
  // through file and database without a byte changing.
  EXPECT_EQ(firstExport, instruments::ProfileToText(daq).toStdString());
  r = RunCli({"profile", "show", "daq-20ch", "--database", database});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.out, "channel_pattern: 1[01][0-9]|120\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "init: \"*RST\", \"CONF:FRES AUTO,DEF,(@101:120)\"\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "switch_delay_ms: 0\n")) << r.out;

  // A profile written as the program kept them before: its new members come in at their defaults.
  const std::string before = R"json({"name": "lab-old", "identify": "*IDN?", "select_channel": "ROUT:CLOS (@{channel})",
      "read_resistance": "READ?", "read_errors": "SYST:ERR?", "no_error": ["+0"], "set_point": "SOUR:TEMP {value}",
      "read_set_point": "SOUR:TEMP?", "read_temperature": "MEAS:TEMP?"})json";
  r = RunCli({"profile", "import", file(QStringLiteral("old.json"), before), "--database", database});
  EXPECT_EQ(r.status, 0) << r.err;
  r = RunCli({"profile", "export", "lab-old", "--database", database});
  EXPECT_EQ(r.status, 0) << r.err;
  // Without -o the export goes to standard output, and it is parsed again here. The defaults for
  // missing members, 1000 ms and one discarded reading, belong to the parser; they are not the
  // values of a built-in profile, as the switch delay of 0 above shows.
  const instruments::Profile old = instruments::ParseProfile(QByteArray::fromStdString(r.out));
  EXPECT_EQ(old.switchDelayMs, 1000);
  EXPECT_EQ(old.discard, 1);
  EXPECT_EQ(old.maxReply, 4096);
  EXPECT_EQ(old.readResistance, QStringLiteral("READ?"));

  // Imported again, changed: in place of the one kept.
  daq.discard = 2;
  r = RunCli({"profile", "import", file(QStringLiteral("daq2.json"), instruments::ProfileToText(daq).toStdString()), "--database", database});
  EXPECT_EQ(r.status, 0) << r.err;
  // A second import under the same name replaces the first, and the message must say so, since the
  // earlier profile can no longer be exported.
  EXPECT_TRUE(Has(r.err, ", in place of the one kept before")) << r.err;
  r = RunCli({"profile", "export", "daq-20ch", "--database", database});
  EXPECT_EQ(r.out, instruments::ProfileToText(daq).toStdString());

  instruments::Profile builtIn = *instruments::BuiltInProfile(QStringLiteral("scpi-scanner-read"));
  // Wrong usage and unusable profiles give 64. The last case is well formed but names a directory
  // as its output, which cannot be opened as a file, and gives 74. The name of a built-in profile
  // is refused so that it cannot come to mean something else in one database.
  const struct {
    QStringList arguments;
    int status;
    std::string says;
  } refused[] = {
      {{"profile"}, 64, "profile needs what to do"},
      {{"profile", "delete", "daq-20ch"}, 64, "profile takes profile list | show NAME | import FILE | export NAME"},
      {{"profile", "show"}, 64, "profile takes"},
      {{"profile", "import", daqFile}, 64, "profile import keeps the profile in a database: give --database LOCATION"},
      {{"profile", "import", file(QStringLiteral("builtin.json"), instruments::ProfileToText(builtIn).toStdString()), "--database", database},
       64, "\"scpi-scanner-read\" is the name of a built-in profile"},
      {{"profile", "import", file(QStringLiteral("broken.json"), "{\"name\": \"x\""), "--database", database}, 64, "instrument profile: not JSON"},
      {{"profile", "export", "nothing", "--database", database}, 64, "there is no instrument profile \"nothing\""},
      {{"profile", "show", "daq-20ch", "-o", exported}, 64, "-o is used with profile export only"},
      {{"profile", "export", "daq-20ch", "--database", database, "-o", dir_.path()}, 74, ""},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const Result bad = RunCli(c.arguments);
    EXPECT_EQ(bad.status, c.status) << bad.err;
    EXPECT_EQ(bad.out, "");
    EXPECT_TRUE(Has(bad.err, "vestrel-cli: ")) << bad.err;
    EXPECT_TRUE(Has(bad.err, c.says)) << bad.err;
  }
  // The kept profile was changed after this file was exported, so a refused command that still
  // wrote it would leave a different text.
  EXPECT_EQ(read(exported), firstExport) << "a refused export left the file as it was";
}

// The README's worked profiles are profiles, and they work: a data-acquisition unit whose card's
// channels are 101 to 120, and a readout on a serial line that answers with a unit and CR LF, each
// against vestrel-sim speaking it; the session gives what verify gives on the truth.
TEST_F(StationCli, TheReadmesWorkedProfilesWork) {
  QFile readme(QStringLiteral(VESTREL_README));
  ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(readme.readAll());
  QStringList profiles;
  // The dot has to match line breaks, as a profile runs over many lines. The lazy .*? stops at the
  // first closing fence; a greedy one would take both profiles and the text between them as one
  // block.
  const QRegularExpression block(QStringLiteral("```json\\n(.*?)```"), QRegularExpression::DotMatchesEverythingOption);
  for (auto it = block.globalMatch(text); it.hasNext();) profiles << it.next().captured(1);
  // Exactly two blocks, in the order of the cases below. Another json block in the README, or a
  // change of their order, has to be followed here.
  ASSERT_EQ(profiles.size(), 2);
  // The value of --standard-channel must stay at index 1 of sim: the session is given c.sim[1], so
  // that both sides read the standard on the same channel. In the first truth one reading is
  // written +1.00015600E+02, which is 100.0156, to show that a reply with an exponent is read as
  // the same number.
  const struct {
    const char* name;
    std::string truth;
    QStringList sim;
  } cases[] = {
      {"daq-20ch-fres",
       "serial,sensor,class,standard,rtp,rs0,ri0,rs100,ri100,rst,rit,t,channel\n"
       "WZP-2301,Pt100,A,7056,,25.9486,+1.00015600E+02,36.1369,138.5320,41.1154,157.3412,150,101\n"
       "WZPK-118,Pt1000,B,7056,,25.9486,1000.3908,36.1369,1385.3205,41.1154,1573.4427,150,102\n",
       {"--standard-channel", "120"}},
      {"readout-rs232-ohm",
       "serial,sensor,class,standard,rtp,rs0,ri0,rs100,ri100,rst,rit,t,channel\n"
       "WZP-2301,Pt100,A,7056,,25.9486,100.0156,36.1369,138.5320,41.1154,157.3412,150,1\n",
       {"--standard-channel", "20", "--reply-format", "{value} OHM", "--pty"}},
  };
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    instruments::Profile profile = instruments::ParseProfile(profiles[static_cast<qsizetype>(i)].toUtf8());
    // Ties each block to its case, so blocks in the wrong order are reported as such and not as
    // wrong readings.
    EXPECT_EQ(profile.name, QString::fromLatin1(c.name));
    // The simulator is the bath controller too, on the same line: the profile gains its commands.
    const instruments::Profile scpi = *instruments::BuiltInProfile(QStringLiteral("scpi-scanner-fres"));
    profile.setPoint = scpi.setPoint;
    profile.readSetPoint = scpi.readSetPoint;
    profile.readTemperature = scpi.readTemperature;
    // The completed profile goes into a file that both the simulator and the session load.
    const QString profileFile = file(QStringLiteral("%1.json").arg(c.name), instruments::ProfileToText(profile).toStdString());
    const QString truth = file(QStringLiteral("%1-truth.csv").arg(c.name), c.truth);
    // A case with --pty brings its own transport; the others listen on a free TCP port.
    const QStringList line = c.sim.contains(QStringLiteral("--pty")) ? QStringList{} : QStringList{"--listen", "127.0.0.1:0"};
    Simulator simulator(QStringList{"--truth", truth, "--settle", "0", "--profile", profileFile} + line + c.sim);
    const QString a = simulator.address();
    // The expected status comes from verify on the truth of the case, so it follows the verdicts
    // if the numbers above are changed.
    const Result expected = RunCli({"verify", file(QStringLiteral("%1-verify.csv").arg(c.name), stationtest::VerifyInput(c.truth))});
    const Result r = RunCli({"session", "--instrument", a, "--bath", a, "--profile", profileFile, "--plan",
                             file(QStringLiteral("%1-plan.csv").arg(c.name), stationtest::PlanCsv(c.truth)), "--standard-channel",
                             c.sim[1], "--count", "1", "--stability", "1/1"});
    EXPECT_EQ(r.status, expected.status) << r.err;
    ExpectSameAsVerify(r.out, expected.out);
  }
}

// Looks for each option in the form the help prints it, with its placeholder, and for the plan's
// columns, the meaning of status 75 and the profile commands. An option renamed in the help has to
// be renamed here too.
TEST_F(StationCli, HelpDocumentsTheSession) {
  const Result r = RunCli({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* word : {"session", "--instrument <address>", "--bath <address>", "--profile <name>", "--bath-profile <name>",
                           "--plan <file>", "--standard-channel <n>", "--count <n>", "--stability <mk/seconds>",
                           "--settle-timeout <minutes>", "--retries <n>", "--accept-outliers", "--resume <n>",
                           "channel, serial, sensor, class, standard, t", "75 a session paused", "profile list",
                           "profile show NAME", "profile import FILE", "profile export NAME"})
    EXPECT_TRUE(Has(r.out, word)) << word;
}

}  // namespace
