// The SQLite file: files that are not ours are left byte for byte, places that cannot be written
// are refused with their name, and several processes share one file, also when one is killed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSqlQuery>
#include <functional>

#include "db/Records.h"
#include "db/Standards.h"
#include "tests/support/Database.h"

using db::Database;
using db::DatabaseError;

namespace {

struct Finished {
  int exitCode = -1;
  QString output;
};

Finished RunWriter(const QStringList& arguments, int timeoutMs = 120000) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral(VESTREL_DB_WRITER), arguments);
  Finished finished;
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished();
    ADD_FAILURE() << "db_writer did not finish: " << arguments.join(QLatin1Char(' ')).toStdString();
    return finished;
  }
  finished.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  finished.output = QString::fromUtf8(process.readAll());
  return finished;
}

// The ids a writer printed, one complete line each.
QList<qint64> PrintedIds(const QByteArray& output) {
  QList<qint64> ids;
  const QList<QByteArray> lines = output.split('\n');
  for (int i = 0; i + 1 < lines.size(); ++i) {  // the last piece has no newline yet
    bool ok = false;
    const qint64 id = lines[i].toLongLong(&ok);
    if (ok) ids << id;
  }
  return ids;
}

// A database of ours with a record, as bytes.
QByteArray OurFileBytes(const QString& folder) {
  const QString path = QDir(folder).filePath(QStringLiteral("ours.sqlite"));
  db::SaveRecord(*Database::open(db::ParseLocation(path)), dbtest::SampleRecord(1));
  return dbtest::FileBytes(path);
}

TEST(dbSqliteFile, FilesThatAreNotOursAreLeftByteForByte) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QByteArray ours = OurFileBytes(folder.path());
  ASSERT_GT(ours.size(), 4096);

  struct Case {
    const char* name;
    const char* expected;  // in the message
    std::function<void(const QString& path)> make;
  };
  const Case cases[] = {
      {"a text file", "not an SQLite database file",
       [](const QString& path) {
         dbtest::WriteFile(path, "serial;reading\n'); DROP TABLE standards; --\n");
       }},
      {"a few bytes", "not an SQLite database file",
       [](const QString& path) { dbtest::WriteFile(path, "SQLite"); }},
      {"an SQLite header and then garbage", "left as it is",
       [](const QString& path) {
         QByteArray bytes("SQLite format 3\0", 16);
         for (int i = 0; i < 8192; ++i) bytes += char(i * 37 + 11);
         dbtest::WriteFile(path, bytes);
       }},
      {"our file with its first page damaged", "left as it is",
       [&](const QString& path) {
         QByteArray bytes = ours;
         for (int i = 100; i < 4096; ++i) bytes[i] = char(0xA5);
         dbtest::WriteFile(path, bytes);
       }},
      {"another program's SQLite database", "not a Vestrel database",
       [](const QString& path) {
         dbtest::Raw raw(db::ParseLocation(path));
         raw.Exec(QStringLiteral("CREATE TABLE patients (id INTEGER PRIMARY KEY, name TEXT)"));
         raw.Exec(QStringLiteral("INSERT INTO patients (name) VALUES ('Ada')"));
       }},
      {"our table name without our mark", "not a Vestrel database",
       [](const QString& path) {
         dbtest::Raw raw(db::ParseLocation(path));
         raw.Exec(QStringLiteral("CREATE TABLE vestrel_schema (version INTEGER NOT NULL)"));
         raw.Exec(QStringLiteral("INSERT INTO vestrel_schema (version) VALUES (1)"));
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = folder.filePath(QStringLiteral("case-%1.sqlite").arg(++n));
    c.make(path);
    const QByteArray before = dbtest::FileBytes(path);
    try {
      Database::open(db::ParseLocation(path));
      ADD_FAILURE() << "opened";
    } catch (const DatabaseError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(path.toStdString()), std::string::npos) << message;
      EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
    EXPECT_EQ(dbtest::FileBytes(path), before);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-journal")));
  }
}

// Another program's database in write-ahead mode, open in that program with rows not yet
// checkpointed: neither the file nor its log is touched.
TEST(dbSqliteFile, ForeignWriteAheadLogIsNotCheckpointed) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("other.sqlite"));
  dbtest::Raw other(db::ParseLocation(path));
  QSqlQuery mode(other.session().connection);
  ASSERT_TRUE(mode.exec(QStringLiteral("PRAGMA journal_mode = WAL")));
  ASSERT_TRUE(mode.next());
  ASSERT_EQ(mode.value(0).toString(), QStringLiteral("wal"));
  mode.finish();
  other.Exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
  other.Exec(QStringLiteral("CREATE TABLE samples (id INTEGER PRIMARY KEY, value REAL)"));
  for (int i = 0; i < 50; ++i)
    other.Exec(QStringLiteral("INSERT INTO samples (value) VALUES (%1)").arg(i));
  const QByteArray file = dbtest::FileBytes(path);
  const QByteArray log = dbtest::FileBytes(path + QStringLiteral("-wal"));
  ASSERT_FALSE(log.isEmpty());
  EXPECT_THROW(Database::open(db::ParseLocation(path)), DatabaseError);
  EXPECT_EQ(dbtest::FileBytes(path), file);
  EXPECT_EQ(dbtest::FileBytes(path + QStringLiteral("-wal")), log);
}

TEST(dbSqliteFile, EmptyFileAndMissingFoldersBecomeADatabase) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString empty = folder.filePath(QStringLiteral("empty.sqlite"));
  dbtest::WriteFile(empty, QByteArray());
  const QString nested = folder.filePath(QStringLiteral("a/b/c/vestrel.sqlite"));
  for (const QString& path : {empty, nested}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_EQ(db::ReadStandards(*Database::open(db::ParseLocation(path))).size(), 2);
    EXPECT_GT(QFileInfo(path).size(), 0);
  }
}

// Places that cannot be written. Root writes anywhere whatever the permissions say, so when the
// tests run as root the opening runs in db_writer as the user nobody; otherwise as this user. A
// folder path that runs through a plain file fails for everyone and is checked here directly.
TEST(dbSqliteFile, PlacesThatCannotBeWrittenAreRefusedByName) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString plain = folder.filePath(QStringLiteral("plain"));
  dbtest::WriteFile(plain, "not a folder");
  const QString underFile = plain + QStringLiteral("/sub/vestrel.sqlite");
  try {
    Database::open(db::ParseLocation(underFile));
    ADD_FAILURE() << "opened under a plain file";
  } catch (const DatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find(underFile.toStdString()), std::string::npos)
        << error.what();
  }
  EXPECT_EQ(dbtest::FileBytes(plain), QByteArray("not a folder"));

  const bool root = geteuid() == 0;
  ASSERT_EQ(chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
  const QString roFolder = folder.filePath(QStringLiteral("read-only"));
  const QString roWithFile = folder.filePath(QStringLiteral("read-only-with-file"));
  const QString roFile = folder.filePath(QStringLiteral("open-folder"));
  for (const QString& f : {roFolder, roWithFile, roFile}) ASSERT_TRUE(QDir().mkpath(f));
  const QString existingInRo = roWithFile + QStringLiteral("/vestrel.sqlite");
  const QString existingRo = roFile + QStringLiteral("/vestrel.sqlite");
  for (const QString& f : {existingInRo, existingRo})
    db::SaveRecord(*Database::open(db::ParseLocation(f)), dbtest::SampleRecord(2));
  ASSERT_EQ(chmod(QFile::encodeName(roFolder).constData(), 0555), 0);
  ASSERT_EQ(chmod(QFile::encodeName(roWithFile).constData(), 0555), 0);
  ASSERT_EQ(chmod(QFile::encodeName(roFile).constData(), 0777), 0);
  ASSERT_EQ(chmod(QFile::encodeName(existingRo).constData(), 0444), 0);
  ASSERT_EQ(chmod(QFile::encodeName(existingInRo).constData(), 0644), 0);

  struct Case {
    const char* name;
    QString path;
  };
  const Case cases[] = {
      {"a new file in a read-only folder", roFolder + QStringLiteral("/vestrel.sqlite")},
      {"an existing file in a read-only folder", existingInRo},
      {"a read-only file", existingRo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray before = QFileInfo::exists(c.path) ? dbtest::FileBytes(c.path) : QByteArray();
    QStringList arguments = {QStringLiteral("open"), c.path};
    if (root) arguments << QStringLiteral("--as-nobody");
    const Finished finished = RunWriter(arguments);
    if (finished.exitCode == 3)
      GTEST_SKIP() << "running as root but cannot switch to the user nobody";
    EXPECT_EQ(finished.exitCode, 1) << finished.output.toStdString();
    EXPECT_TRUE(finished.output.contains(QStringLiteral("DatabaseError")))
        << finished.output.toStdString();
    EXPECT_TRUE(finished.output.contains(c.path)) << finished.output.toStdString();
    if (before.isEmpty()) {
      EXPECT_FALSE(QFileInfo::exists(c.path));
    } else {
      EXPECT_EQ(dbtest::FileBytes(c.path), before);
    }
  }
  for (const QString& f : {roFolder, roWithFile}) chmod(QFile::encodeName(f).constData(), 0755);
}

TEST(dbSqliteFile, TwoProcessesWriteToOneFileAtOnce) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("shared/vestrel.sqlite"));  // not there yet
  constexpr int kEach = 150;
  QProcess writers[2];
  for (QProcess& writer : writers)
    writer.start(QStringLiteral(VESTREL_DB_WRITER),
                 {QStringLiteral("write"), path, QString::number(kEach)});
  QSet<qint64> ids;
  for (QProcess& writer : writers) {
    ASSERT_TRUE(writer.waitForFinished(180000));
    const QByteArray output = writer.readAllStandardOutput();
    EXPECT_EQ(writer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(writer.exitCode(), 0)
        << output.toStdString() << writer.readAllStandardError().toStdString();
    const QList<qint64> printed = PrintedIds(output);
    EXPECT_EQ(printed.size(), kEach);
    for (const qint64 id : printed) ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 2 * kEach);

  const auto database = Database::open(db::ParseLocation(path));
  EXPECT_EQ(db::ReadStandards(*database, true).size(), 2);  // seeded once
  QSqlQuery count(database->connection());
  ASSERT_TRUE(count.exec(QStringLiteral("SELECT COUNT(*) FROM records")));
  ASSERT_TRUE(count.next());
  EXPECT_EQ(count.value(0).toInt(), 2 * kEach);
  for (const qint64 id : ids) EXPECT_TRUE(db::ReadRecord(*database, id)) << id;
}

TEST(dbSqliteFile, WriterKilledInTheMiddleLosesNothingCommitted) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("vestrel.sqlite"));
  QProcess writer;
  writer.start(QStringLiteral(VESTREL_DB_WRITER), {QStringLiteral("stream"), path});
  ASSERT_TRUE(writer.waitForStarted());
  QByteArray output;
  while (PrintedIds(output).size() < 60) {
    ASSERT_TRUE(writer.waitForReadyRead(60000)) << "the writer stopped writing";
    output += writer.readAllStandardOutput();
  }
  writer.kill();  // SIGKILL, in the middle of the stream
  ASSERT_TRUE(writer.waitForFinished(30000));
  EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);
  output += writer.readAllStandardOutput();
  const QList<qint64> committed = PrintedIds(output);
  ASSERT_GE(committed.size(), 60);

  const auto database = Database::open(db::ParseLocation(path));
  QSqlQuery check(database->connection());
  ASSERT_TRUE(check.exec(QStringLiteral("PRAGMA integrity_check")));
  ASSERT_TRUE(check.next());
  EXPECT_EQ(check.value(0).toString(), QStringLiteral("ok"));
  for (const qint64 id : committed) {
    const std::optional<record::VerificationRecord> record = db::ReadRecord(*database, id);
    ASSERT_TRUE(record) << id;
    EXPECT_TRUE(record->serial.startsWith(QLatin1Char('W'))) << id;
    EXPECT_EQ(record->fields.size(), 40);
  }
  // And the file takes new records.
  EXPECT_GT(db::SaveRecord(*database, dbtest::SampleRecord(3)), committed.back());
}

}  // namespace
