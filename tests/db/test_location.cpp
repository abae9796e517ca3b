// Reading --database text and choosing where the database is.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <optional>

#include "db/Database.h"
#include "db/Standards.h"

using db::DatabaseError;
using db::Location;

namespace {

// Sets an environment variable for the life of the object, restoring what was there.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::optional<QByteArray>& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    if (value)
      qputenv(name, *value);
    else
      qunsetenv(name);
  }
  ~ScopedEnvironment() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

std::string MessageOf(const QString& text) {
  try {
    db::ParseLocation(text);
  } catch (const DatabaseError& error) {
    return error.what();
  }
  ADD_FAILURE() << "accepted: " << text.toStdString();
  return {};
}

TEST(dbLocation, ReadsPostgresAddresses) {
  struct Case {
    const char* text;
    const char* user;
    const char* host;
    int port;
    const char* name;
    const char* display;
  };
  const Case cases[] = {
      {"postgresql://postgres@/tmp/vestrel-pg.x1/socket:5433/lab", "postgres",
       "/tmp/vestrel-pg.x1/socket", 5433, "lab", "postgres@/tmp/vestrel-pg.x1/socket:5433/lab"},
      {"postgres://lab@db.example.org/vestrel", "lab", "db.example.org", 0, "vestrel",
       "lab@db.example.org/vestrel"},
      {"postgresql://db.example.org:6543/lab", "", "db.example.org", 6543, "lab",
       "db.example.org:6543/lab"},
      {"postgresql://lab@[::1]:5432/vestrel", "lab", "::1", 5432, "vestrel",
       "lab@[::1]:5432/vestrel"},
      {"postgresql:///vestrel", "", "", 0, "vestrel", "/vestrel"},
      {"postgresql://lab@%2Fvar%2Frun%2Fpostgresql/vestrel", "lab", "/var/run/postgresql", 0,
       "vestrel", "lab@/var/run/postgresql/vestrel"},
      {"POSTGRESQL://st%C3%A4tion@host/%E5%AE%9E%E9%AA%8C", "stätion", "host", 0, "实验",
       "stätion@host/实验"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Location location = db::ParseLocation(QString::fromUtf8(c.text));
    EXPECT_EQ(location.kind, Location::Kind::PostgreSQL);
    EXPECT_EQ(location.user, QString::fromUtf8(c.user));
    EXPECT_EQ(location.host, QString::fromUtf8(c.host));
    EXPECT_EQ(location.port, c.port);
    EXPECT_EQ(location.databaseName, QString::fromUtf8(c.name));
    EXPECT_EQ(location.display(), QString::fromUtf8(c.display));
  }
}

TEST(dbLocation, AnythingElseIsAFileMadeAbsolute) {
  for (const QString& text :
       {QStringLiteral("lab.sqlite"), QStringLiteral("data/lab.sqlite"),
        QStringLiteral("/srv/lab/vestrel.sqlite"), QStringLiteral("postgresql.sqlite"),
        QStringLiteral("postgres-copy.sqlite"), QStringLiteral("lab=1.sqlite")}) {
    SCOPED_TRACE(text.toStdString());
    const Location location = db::ParseLocation(text);
    EXPECT_EQ(location.kind, Location::Kind::SQLite);
    EXPECT_EQ(location.file, QFileInfo(text).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(location.file).isAbsolute());
    EXPECT_EQ(location.display(), QDir::toNativeSeparators(location.file));
  }
}

TEST(dbLocation, PasswordsAreRefusedWithoutBeingRepeated) {
  for (const char* text :
       {"postgresql://lab:s3cr3t@host/vestrel", "postgresql://lab:@host/vestrel",
        "postgresql://:s3cr3t@host/vestrel", "postgresql://lab:s3c@r3t@host:5432/vestrel",
        "postgres://lab:s3c/r3t@host/vestrel",
        "postgresql://lab:s3cr3t@/tmp/socket:5432/vestrel"}) {
    SCOPED_TRACE(text);
    const std::string message = MessageOf(QString::fromLatin1(text));
    EXPECT_NE(message.find("password"), std::string::npos) << message;
    for (const char* secret : {"s3cr3t", "s3c", "r3t"})
      EXPECT_EQ(message.find(secret), std::string::npos) << message;
  }
  const std::string message =
      MessageOf(QStringLiteral("postgresql://lab@host/vestrel?password=s3cr3t"));
  EXPECT_EQ(message.find("s3cr3t"), std::string::npos) << message;
}

// Texts meant for libpq, or a PostgreSQL address missing its "//", are never taken for the name of
// an SQLite file (which would put a password into a file name and into every message naming it):
// refused, and the message repeats nothing of the text.
TEST(dbLocation, ConnectionStringsAreRefusedWithoutBeingRepeated) {
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"host=db.lab dbname=vestrel user=lab password=s3cr3t", "password"},
      {"host=db.lab dbname=vestrel", "key=value"},
      {"dbname = vestrel  host = db.lab", "key=value"},
      {"postgresql:/db.lab/vestrel", "\"//\""},
      {"postgres:lab@db.lab/vestrel", "\"//\""},
      {"POSTGRESQL:db.lab", "\"//\""},
      {"/srv/db.lab/password=s3cr3t.sqlite", "password"},
      // One libpq setting alone, in any case, with spaces before it or around its "=".
      {"dbname=db.lab", "key=value"},
      {"  HOST = db.lab", "key=value"},
      {"Application_Name=db.lab", "key=value"},
      {"service=db.lab", "key=value"},
      {"sslmode =db.lab", "key=value"},
      {"connect_timeout=db.lab", "key=value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string message = MessageOf(QString::fromLatin1(c.text));
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    for (const char* part : {"s3cr3t", "db.lab"}) EXPECT_EQ(message.find(part), std::string::npos) << message;
  }
}

// A file name that holds "=" without starting with one of libpq's keywords is a file name.
TEST(dbLocation, OtherNamesHoldingAnEqualsSignStaySQLiteFiles) {
  for (const char* text : {"lab=2024.sqlite", "/srv/data/dbname=lab.sqlite", "hosts=lab.sqlite",
                           "my host=lab.sqlite", "./host=lab.sqlite"}) {
    SCOPED_TRACE(text);
    const db::Location location = db::ParseLocation(QString::fromUtf8(text));
    EXPECT_EQ(location.kind, db::Location::Kind::SQLite);
    EXPECT_EQ(location.file, QFileInfo(QString::fromUtf8(text)).absoluteFilePath());
  }
}

TEST(dbLocation, MalformedAddressesAreRefused) {
  for (const char* text : {"", "   ", "postgresql://lab@host", "postgresql://lab@host/",
                           "postgresql://lab@host:port/db", "postgresql://lab@host:70000/db",
                           "postgresql://lab@host:0/db", "postgresql://@host/db",
                           "postgresql://lab@[::1/db", "postgresql://lab@/tmp/socket:x/db"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(db::ParseLocation(QString::fromLatin1(text)), DatabaseError);
  }
}

TEST(dbLocation, OptionThenEnvironmentThenDefaultFile) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const ScopedEnvironment dataHome("XDG_DATA_HOME", home.path().toUtf8());
  const QString defaultFile =
      QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
          .filePath(QStringLiteral("vestrel.sqlite"));
  ASSERT_TRUE(defaultFile.startsWith(home.path())) << defaultFile.toStdString();

  struct Case {
    const char* option;
    std::optional<QByteArray> environment;
    Location::Kind kind;
    QString display;
  };
  const Case cases[] = {
      {"/srv/option.sqlite", QByteArray("/srv/environment.sqlite"), Location::Kind::SQLite,
       "/srv/option.sqlite"},
      {"postgresql://lab@host/option", QByteArray("/srv/environment.sqlite"),
       Location::Kind::PostgreSQL, "lab@host/option"},
      {"", QByteArray("postgresql://lab@host/environment"), Location::Kind::PostgreSQL,
       "lab@host/environment"},
      {"", QByteArray("/srv/environment.sqlite"), Location::Kind::SQLite,
       "/srv/environment.sqlite"},
      {"", QByteArray(""), Location::Kind::SQLite, defaultFile},
      {"", std::nullopt, Location::Kind::SQLite, defaultFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const ScopedEnvironment environment("VESTREL_DATABASE", c.environment);
    const Location location = db::ChooseLocation(QString::fromLatin1(c.option));
    EXPECT_EQ(location.kind, c.kind);
    EXPECT_EQ(location.display(), c.display);
  }

  // The first start creates the default file and its folder.
  const ScopedEnvironment environment("VESTREL_DATABASE", std::nullopt);
  ASSERT_FALSE(QFileInfo::exists(QFileInfo(defaultFile).path()));
  const auto database = db::Database::open(db::ChooseLocation(QString()));
  EXPECT_TRUE(QFileInfo(defaultFile).isFile());
  EXPECT_EQ(db::ReadStandards(*database).size(), 2);
}

// A server that does not answer: the message names it and never holds the password libpq was given.
TEST(dbLocation, UnreachableServerIsNamedWithoutThePassword) {
  QTemporaryDir empty;
  const ScopedEnvironment password("PGPASSWORD", QByteArray("pa55-w0rd-in-env"));
  const Location location =
      db::ParseLocation(QStringLiteral("postgresql://lab@%1:5432/vestrel").arg(empty.path()));
  try {
    db::Database::open(location);
    FAIL() << "opened a database where no server runs";
  } catch (const DatabaseError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find(location.display().toStdString()), std::string::npos) << message;
    EXPECT_EQ(message.find("pa55"), std::string::npos) << message;
  }
}

}  // namespace
