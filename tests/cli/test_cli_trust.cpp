// vestrel-cli and what an auditor relies on: a database it only reads unless told to save, addresses
// that never become files or messages with a password in them, output that goes where it is
// named and nowhere else (a file replaced only when complete, a device, a FIFO or a socket written
// to directly, a full disk reported with its reason), rows with a NUL byte refused and the rest
// kept, several processes keeping records in one file at once, and the audit of the chain.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <thread>

#include "db/Chain.h"
#include "db/Records.h"
#include "db/Database.h"
#include "tests/support/Cli.h"
#include "tests/support/Database.h"

namespace {

using clitest::kHeader;
using clitest::kPassingReadings;
using clitest::ParseCsv;
using clitest::PassingRows;
using clitest::Result;
using clitest::RunCli;

bool Root() { return ::geteuid() == 0; }

// The records kept in a database, by a connection of its own.
qint64 RecordCount(const db::Location& location) {
  dbtest::Raw raw(location);
  QSqlQuery q = raw.session().Run(QStringLiteral("SELECT COUNT(*) FROM records"), {}, QStringLiteral("count"));
  return q.next() ? q.value(0).toLongLong() : -1;
}

// Neither Qt's own warnings nor a driver's words end up in what the program says.
void ExpectOwnWords(const Result& r) {
  EXPECT_EQ(r.err.find("QSql"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Unable to free"), std::string::npos) << r.err;
}

class CliTrust : public ::testing::Test {
 protected:
  QString path(const QString& name) const { return dir_.filePath(name); }
  QStringList listing() const {
    return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden);
  }
  QTemporaryDir dir_;
};

// ---------------------------------------------------------------------------------------------
// The database: read only unless --save

TEST_F(CliTrust, VerifyWithoutSaveWritesNothingToTheDatabase) {
  const QString file = path("lab.sqlite");
  db::SaveRecord(*db::Database::open(db::ParseLocation(file)), dbtest::SampleRecord(1));
  const QByteArray before = dbtest::FileBytes(file);
  const QStringList names = listing();

  const Result r = RunCli({"verify", "-", "--database", file}, PassingRows(3, "R"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ParseCsv(r.out).size(), 3u);
  EXPECT_EQ(dbtest::FileBytes(file), before);
  // Beside the file, at most SQLite's own log and shared memory, which its readers share.
  for (const QString& name : listing())
    EXPECT_TRUE(name == "lab.sqlite" || name == "lab.sqlite-wal" || name == "lab.sqlite-shm") << name.toStdString();
  EXPECT_EQ(RecordCount(db::ParseLocation(file)), 1);
  EXPECT_EQ(listing(), names);  // the last connection, a writer's, took them away again

  // A file that can be read but not written, in a folder that cannot be written, is enough (as
  // root, the program runs as nobody, for root writes any file).
  ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
  ASSERT_TRUE(QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                     QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup));
  const Result readOnly =
      Root() ? clitest::RunProgram(QStringLiteral("setpriv"),
                                   {"--reuid=65534", "--regid=65534", "--clear-groups", VESTREL_CLI, "verify", "-",
                                    "--database", file},
                                   PassingRows(2, "S"))
             : RunCli({"verify", "-", "--database", file}, PassingRows(2, "S"));
  QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(readOnly.status, 0) << readOnly.err;
  EXPECT_EQ(ParseCsv(readOnly.out).size(), 2u);
  EXPECT_EQ(dbtest::FileBytes(file), before);
}

TEST_F(CliTrust, MissingOrOlderDatabaseIsRefusedUntouched) {
  const QString missing = path("none/lab.sqlite");
  Result r = RunCli({"verify", "-", "--database", missing}, PassingRows(1, "R"));
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find(missing.toStdString()), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("does not exist"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(QFileInfo::exists(path("none")));

  const QString file = path("old.sqlite");
  db::Database::open(db::ParseLocation(file));
  {
    dbtest::Raw raw(db::ParseLocation(file));
    raw.Exec(QStringLiteral("UPDATE vestrel_schema SET version = 2"));
  }
  const QByteArray before = dbtest::FileBytes(file);
  r = RunCli({"verify", "-", "--database", file}, PassingRows(1, "R"));
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find("older than version"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--save"), std::string::npos) << r.err;
  EXPECT_EQ(dbtest::FileBytes(file), before);
}

// Connection strings and half addresses: exit 64, nothing created, no password repeated.
TEST_F(CliTrust, AddressesThatAreNotOursAreRefusedWithoutThePassword) {
  for (const char* address : {"host=db.lab dbname=lab user=lab password=s3cr3t", "dbname=lab host=db.lab",
                              "postgresql:lab?password=s3cr3t", "postgres:/db.lab/lab", "lab-password=s3cr3t.sqlite",
                              "postgresql://lab:s3cr3t@db.lab/lab"}) {
    SCOPED_TRACE(address);
    const Result r = RunCli({"verify", "-", "--database", address, "--save", "--operator", "王工"},
                            PassingRows(1, "R"), dir_.path());
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(r.err.find("s3cr3t"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(listing().isEmpty()) << listing().join(' ').toStdString();
}

// ---------------------------------------------------------------------------------------------
// The output: where it is named, and only there

TEST_F(CliTrust, OutputFileIsReplacedOnlyWhenComplete) {
  const QString out = path("results.csv");
  QFile old(out);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old results\n");
  old.close();
  ASSERT_TRUE(QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));

  // A usage error of the input: the old file stays, no new one next to it.
  Result r = RunCli({"verify", "-", "-o", out}, "serial,nonsense\n");
  EXPECT_EQ(r.status, 64);
  EXPECT_EQ(dbtest::FileBytes(out), QByteArray("old results\n"));
  EXPECT_EQ(listing(), QStringList{"results.csv"});

  r = RunCli({"verify", "-", "-o", out}, PassingRows(2, "R"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ParseCsv(dbtest::FileBytes(out).toStdString()).size(), 2u);
  EXPECT_EQ(QFile::permissions(out), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                         QFileDevice::WriteUser | QFileDevice::ReadGroup);
  EXPECT_EQ(listing(), QStringList{"results.csv"});

  // A link to a file: the file it names gets the results, the link stays a link.
  ASSERT_TRUE(QFile::link(out, path("latest.csv")));
  r = RunCli({"verify", "-", "-o", path("latest.csv")}, PassingRows(3, "R"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(QFileInfo(path("latest.csv")).isSymLink());
  EXPECT_EQ(ParseCsv(dbtest::FileBytes(out).toStdString()).size(), 3u);
}

// A run killed while it writes leaves its hidden part file beside the target; the next run of the
// program to that target removes it, and leaves alone what is not its to remove: the part file of
// a run still writing (its process alive), another target's, and anything not named as ours.
TEST_F(CliTrust, PartFileOfAKilledRunIsRemovedByTheNextRun) {
  const QString out = path("results.csv");
  const QString input = path("input.csv");
  {
    QFile file(input);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const std::string rows = PassingRows(200000, "K");
    ASSERT_EQ(file.write(rows.data(), static_cast<qint64>(rows.size())), static_cast<qint64>(rows.size()));
  }
  QProcess killed;
  killed.start(QStringLiteral(VESTREL_CLI), {"verify", input, "-o", out, "-j", "1"});
  ASSERT_TRUE(killed.waitForStarted());
  QString part;
  for (int wait = 0; wait < 3000 && part.isEmpty(); ++wait) {
    for (const QString& name : listing())
      if (name.startsWith(".results.csv.") && name.endsWith(".part")) part = name;
    if (part.isEmpty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(part.isEmpty()) << "the run never began its file";
  ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
  killed.waitForFinished();
  ASSERT_TRUE(listing().contains(part));
  EXPECT_FALSE(listing().contains("results.csv"));

  // A process that has ended, for a part file left by a run that is gone.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const auto touch = [&](const QString& name) {
    QFile f(path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  };
  const QString alive = QStringLiteral(".results.csv.%1-17.part").arg(::getpid());
  const QString goneToo = QStringLiteral(".results.csv.%1-42.part").arg(gone);
  const QString otherTarget = QStringLiteral(".other.csv.%1-42.part").arg(gone);
  const QString notOurs = QStringLiteral(".results.csv.%1.part").arg(gone);
  for (const QString& name : {alive, goneToo, otherTarget, notOurs}) touch(name);
  ASSERT_TRUE(QDir().mkdir(path(QStringLiteral(".results.csv.%1-43.part").arg(gone))));

  Result r = RunCli({"verify", "-", "-o", out}, PassingRows(2, "R"));
  EXPECT_EQ(r.status, 0) << r.err;
  QStringList left = listing();
  left.sort();
  QStringList expected{"input.csv", "results.csv", alive, otherTarget, notOurs,
                       QStringLiteral(".results.csv.%1-43.part").arg(gone)};
  expected.sort();
  EXPECT_EQ(left.join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));
}

TEST_F(CliTrust, OutputThatCannotBeWrittenSafelyIsRefusedWith74) {
  struct Case {
    const char* name;
    QString target;
    const char* says;
  };
  ASSERT_TRUE(QDir().mkpath(path("folder")));
  const std::vector<Case> cases = {
      {"a folder", path("folder"), "it is a folder"},
      {"a missing folder", path("no/such/out.csv"), "No such file or directory"},
      {"an xlsx file in a missing folder", path("no/such/out.xlsx"), "cannot write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList arguments{"verify", "-", "-o", c.target};
    if (c.target.endsWith(".xlsx")) arguments << "--format" << "xlsx";
    const Result r = RunCli(arguments, PassingRows(1, "R"));
    EXPECT_EQ(r.status, 74);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.target.toStdString()), std::string::npos) << r.err;
  }
  if (!Root()) {
    const QString locked = path("locked.csv");
    QFile f(locked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QFile::setPermissions(locked, QFileDevice::ReadOwner);
    const Result r = RunCli({"verify", "-", "-o", locked}, PassingRows(1, "R"));
    EXPECT_EQ(r.status, 74);
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
  }
}

// A device node of the test's own: the bytes go to the device, which stays a device; a device that
// is full gives the system's reason.
TEST_F(CliTrust, DeviceNodesAreWrittenToDirectly) {
  if (!Root()) GTEST_SKIP() << "making device nodes needs root";
  const QString sink = path("sink");
  const QString full = path("full");
  ASSERT_EQ(::mknod(sink.toLocal8Bit().constData(), S_IFCHR | 0666, makedev(1, 3)), 0);  // like null
  ASSERT_EQ(::mknod(full.toLocal8Bit().constData(), S_IFCHR | 0666, makedev(1, 7)), 0);  // like full

  Result r = RunCli({"verify", "-", "-o", sink}, PassingRows(50, "R"));
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat info {};
  ASSERT_EQ(::stat(sink.toLocal8Bit().constData(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));

  r = RunCli({"verify", "-", "-o", full}, PassingRows(50, "R"));
  EXPECT_EQ(r.status, 74);
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  ASSERT_EQ(::stat(full.toLocal8Bit().constData(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_EQ(listing(), (QStringList{"full", "sink"}));
}

// A FIFO and a Unix socket: read by the test as the program writes; both stay what they were.
TEST_F(CliTrust, FifoAndSocketAreWrittenToDirectly) {
  const std::string fifo = path("pipe").toStdString();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string fromFifo;
  std::thread reader([&] {
    QFile in(QString::fromStdString(fifo));
    if (in.open(QIODevice::ReadOnly)) fromFifo = in.readAll().toStdString();
  });
  Result r = RunCli({"verify", "-", "-o", QString::fromStdString(fifo)}, PassingRows(4, "F"));
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ParseCsv(fromFifo).size(), 4u);
  struct stat info {};
  ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));

  const std::string socketPath = path("results.sock").toStdString();
  const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(server, 1), 0);
  std::string fromSocket;
  std::thread accepter([&] {
    const int peer = ::accept(server, nullptr, nullptr);
    if (peer < 0) return;
    char block[4096];
    ssize_t got = 0;
    while ((got = ::read(peer, block, sizeof block)) > 0) fromSocket.append(block, static_cast<std::size_t>(got));
    ::close(peer);
  });
  r = RunCli({"verify", "-", "-o", QString::fromStdString(socketPath)}, PassingRows(5, "S"));
  accepter.join();
  ::close(server);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ParseCsv(fromSocket).size(), 5u);
  ASSERT_EQ(::stat(socketPath.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
}

// A real full file system (a small tmpfs the test mounts): exit 74 with the system's reason, no
// file left, and with --save the message says how many records were kept and their numbers —
// exactly those the database holds.
TEST_F(CliTrust, FullDiskIsReportedWithWhatWasKept) {
  if (!Root()) GTEST_SKIP() << "mounting a small file system needs root";
  const QString mountPoint = path("small");
  ASSERT_TRUE(QDir().mkpath(mountPoint));
  if (::mount("vestrel-test", mountPoint.toLocal8Bit().constData(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  struct Unmount {
    QString at;
    ~Unmount() { ::umount2(at.toLocal8Bit().constData(), MNT_DETACH); }
  } unmount{mountPoint};

  const QString out = mountPoint + "/results.csv";
  const std::string input = PassingRows(8000, "D");
  Result r = RunCli({"verify", "-", "-o", out}, input);
  EXPECT_EQ(r.status, 74);
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Unknown error"), std::string::npos) << r.err;
  EXPECT_TRUE(QDir(mountPoint).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

  const QString file = path("lab.sqlite");
  r = RunCli({"verify", "-", "-o", out, "--database", file, "--save", "--operator", "王工", "-j", "1"}, input);
  EXPECT_EQ(r.status, 74);
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  const qint64 kept = RecordCount(db::ParseLocation(file));
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, 8000);
  const std::string says = std::to_string(kept) + " records were kept in " + file.toStdString() + " (numbers 1–" +
                           std::to_string(kept) + ")";
  EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
  EXPECT_TRUE(QDir(mountPoint).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Keeping records

// A NUL byte in a cell: that row is the row's error, shown whole with \0; the rest is kept; on
// both backends.
TEST_F(CliTrust, RowWithANulByteIsItsOwnErrorAndTheRestIsKept) {
  std::vector<db::Location> locations = {db::ParseLocation(path("lab.sqlite"))};
  std::optional<dbtest::Scratch> server;
  if (dbtest::PostgresServer()) {
    server.emplace(db::Backend::PostgreSQL);
    locations.push_back(server->location());
  }
  std::string input = kHeader + "\nN-1,Pt100,A,7056,," + kPassingReadings + "\nN-";
  input += std::string("2\0x", 3);
  input += ",Pt100,A,7056,," + kPassingReadings + "\nN-3,Pt100,A,7056,," + kPassingReadings + "\n";
  for (const db::Location& location : locations) {
    SCOPED_TRACE(location.display().toStdString());
    const QString address = location.kind == db::Location::Kind::SQLite
                                ? location.file
                                : QStringLiteral("postgresql://") + location.display();
    const Result r = RunCli({"verify", "-", "--database", address, "--save", "--operator", "王工"}, input);
    EXPECT_EQ(r.status, 2) << r.err;
    ExpectOwnWords(r);
    const std::vector<clitest::Row> rows = ParseCsv(r.out, 44);  // with the warnings and numbers of kept rows
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].at("error"), "The cell serial holds a NUL byte (shown as \\0): 'N-2\\0x'");
    EXPECT_EQ(rows[0].at("error"), "");
    EXPECT_EQ(RecordCount(location), 2);
  }
}

// Several processes keeping records in one SQLite file at once wait for each other: every process
// succeeds, every row is kept once, and the chain is whole; ten times over, four and eight at once.
TEST_F(CliTrust, FourAndEightSimultaneousSaversAllSucceed) {
  for (int writers : {4, 8}) {
    for (int run = 0; run < 10; ++run) {
      SCOPED_TRACE("writers " + std::to_string(writers) + ", run " + std::to_string(run));
      const QString file = path(QStringLiteral("busy-%1-%2.sqlite").arg(writers).arg(run));
      std::vector<std::unique_ptr<QProcess>> processes;
      for (int w = 0; w < writers; ++w) {
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral(VESTREL_CLI),
                       {"verify", "-", "-o", path(QStringLiteral("out-%1.csv").arg(w)), "--database", file, "--save",
                        "--operator", QStringLiteral("工%1").arg(w), "-j", "1"});
        ASSERT_TRUE(process->waitForStarted());
        const std::string rows = PassingRows(300, "W" + std::to_string(w));
        process->write(rows.data(), static_cast<qint64>(rows.size()));
        process->closeWriteChannel();
        processes.push_back(std::move(process));
      }
      for (auto& process : processes) {
        ASSERT_TRUE(process->waitForFinished(120000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
      }
      EXPECT_EQ(RecordCount(db::ParseLocation(file)), 300 * writers);
      const db::AuditResult audit = db::Audit(*db::Database::open(db::ParseLocation(file)));
      EXPECT_TRUE(audit.intact) << audit.problem.toStdString();
      EXPECT_EQ(audit.entries, 300 * writers + dbtest::RowVersions(db::ParseLocation(file)));
    }
  }
}

// vestrel-cli audit: 0 and the number of entries when the chain is whole; 1 naming the record whose
// stored values were changed behind the program's back.
TEST_F(CliTrust, AuditCommandNamesTheChangedRecord) {
  const QString file = path("lab.sqlite");
  Result r = RunCli({"verify", "-", "--database", file, "--save", "--operator", "王工"}, PassingRows(3, "A"));
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunCli({"audit", "--database", file});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(std::to_string(3 + dbtest::RowVersions(db::ParseLocation(file))) + " records and voids"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("intact"), std::string::npos) << r.out;
  {
    dbtest::Raw raw(db::ParseLocation(file));
    raw.Exec(QStringLiteral("DROP TRIGGER records_kept_update"));
    raw.Exec(QStringLiteral("UPDATE records SET fields = replace(fields, '合格', '不合格') WHERE id = 2"));
  }
  r = RunCli({"audit", "--database", file});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.err.find("record 2 "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("changed after it was kept"), std::string::npos) << r.err;

  r = RunCli({"audit"});
  EXPECT_EQ(r.status, 64);
  r = RunCli({"audit", "--database", file, "--save"});
  EXPECT_EQ(r.status, 64);
}

// The anchors on the command line: the head printed and exported (appended, what the file held
// kept), checked again from --anchor and --anchors; a tail cut with the head row set back passes
// the plain audit and fails on the exported anchor, naming it; texts that are no anchor and files
// that cannot take a line are refused with the reason.
TEST_F(CliTrust, AuditPrintsExportsAndChecksAnchors) {
  const QString file = path("lab.sqlite");
  const QString anchors = path("anchors.txt");
  dbtest::WriteFile(anchors, "# the laboratory's anchors, kept on another machine\n\n");
  Result r = RunCli({"verify", "-", "--database", file, "--save", "--operator", "王工"}, PassingRows(3, "A"));
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunCli({"audit", "--database", file, "--export-anchor", anchors});
  ASSERT_EQ(r.status, 0) << r.err;
  const db::AuditResult three = db::Audit(*db::Database::open(db::ParseLocation(file)));
  const std::string head3 = db::AnchorText(three.head).toStdString();
  EXPECT_EQ(head3.size(), 2u + 64u);
  EXPECT_NE(r.out.find("ends at entry " + head3 + "\n"), std::string::npos) << r.out;
  ASSERT_EQ(RunCli({"verify", "-", "--database", file, "--save", "--operator", "王工"}, PassingRows(2, "B")).status, 0);
  r = RunCli({"audit", "--database", file, "--anchors", anchors, "--export-anchor", anchors});
  ASSERT_EQ(r.status, 0) << r.err;
  const db::AuditResult five = db::Audit(*db::Database::open(db::ParseLocation(file)));
  const QStringList lines = QString::fromUtf8(dbtest::FileBytes(anchors)).split('\n');
  ASSERT_EQ(lines.size(), 5) << lines.join('|').toStdString();
  EXPECT_EQ(lines[0], "# the laboratory's anchors, kept on another machine");
  EXPECT_EQ(lines[1], "");
  for (const auto& [line, head] : {std::pair{lines[2], three.head}, std::pair{lines[3], five.head}}) {
    const QStringList parts = line.split(' ');
    ASSERT_EQ(parts.size(), 2) << line.toStdString();
    EXPECT_EQ(parts[0], db::AnchorText(head));
    const QDateTime at = QDateTime::fromString(parts[1], Qt::ISODate);
    EXPECT_TRUE(at.isValid() && at.timeSpec() == Qt::UTC) << line.toStdString();
    EXPECT_LE(std::abs(at.secsTo(QDateTime::currentDateTimeUtc())), 600) << line.toStdString();
  }
  EXPECT_EQ(lines[4], "");

  // The last two records cut off by hand, the head set back to the third.
  {
    dbtest::Raw raw(db::ParseLocation(file));
    raw.Exec(QStringLiteral("DROP TRIGGER records_kept_delete"));
    raw.Exec(QStringLiteral("DELETE FROM records WHERE chain_no > %1").arg(three.head.number));
    raw.session().Run(QStringLiteral("UPDATE chain_head SET chain_no = ?, chain_hash = ?"),
                      {three.head.number, QString::fromLatin1(three.head.hash)}, QStringLiteral("cut"));
  }
  r = RunCli({"audit", "--database", file});
  EXPECT_EQ(r.status, 0) << "the cut chain links from start to end: " << r.err;
  EXPECT_NE(r.out.find("ends at entry " + head3), std::string::npos) << r.out;
  const std::string five16 = db::AnchorText(five.head, 16).toStdString();
  for (const QStringList& args : {QStringList{"--anchors", anchors}, QStringList{"--anchor", QString::fromStdString(five16)},
                                  QStringList{"--anchor", QString::fromStdString(head3), "--anchor",
                                              db::AnchorText(five.head).toUpper()}}) {
    r = RunCli(QStringList{"audit", "--database", file} + args);
    EXPECT_EQ(r.status, 1) << args.join(' ').toStdString() << r.out;
    EXPECT_NE(r.err.find("the chain ends at entry " + std::to_string(three.head.number) + ", before the anchor " +
                         std::to_string(five.head.number) + ":"),
              std::string::npos)
        << r.err;
  }
  r = RunCli({"audit", "--database", file, "--anchor", QString::fromStdString(db::AnchorText(three.head, 16).toStdString())});
  EXPECT_EQ(r.status, 0) << r.err;

  // Texts that are no anchor, and the options outside audit.
  for (const char* bad : {"5", "5:12345", "five:0123456789abcdef", "5:0123456789abcdeg"}) {
    r = RunCli({"audit", "--database", file, "--anchor", bad});
    EXPECT_EQ(r.status, 64) << bad;
    EXPECT_NE(r.err.find("is no anchor"), std::string::npos) << r.err;
  }
  dbtest::WriteFile(path("bad.txt"), QByteArray::fromStdString(head3 + "\nnot an anchor\n"));
  r = RunCli({"audit", "--database", file, "--anchors", path("bad.txt")});
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find("bad.txt:2: 'not' is no anchor"), std::string::npos) << r.err;
  r = RunCli({"verify", "-", "--anchor", QString::fromStdString(head3)}, PassingRows(1, "C"));
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find("--anchor is used with audit only"), std::string::npos) << r.err;

  // Where a line cannot be added: the system's reason, exit 74, nothing else written.
  ASSERT_TRUE(QDir(dir_.path()).mkdir("folder"));
  ASSERT_EQ(::mkfifo(path("fifo").toLocal8Bit().constData(), 0600), 0);
  const QByteArray kept = dbtest::FileBytes(anchors);
  for (const auto& [target, reason] : {std::pair{path("folder"), "Is a directory"},
                                       std::pair{path("fifo"), "No such device or address"},
                                       std::pair{path("none/anchors.txt"), "No such file or directory"}}) {
    r = RunCli({"audit", "--database", file, "--export-anchor", target});
    EXPECT_EQ(r.status, 74) << target.toStdString();
    EXPECT_NE(r.err.find("cannot add to " + target.toStdString() + ": " + reason), std::string::npos) << r.err;
  }
  EXPECT_EQ(dbtest::FileBytes(anchors), kept);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
