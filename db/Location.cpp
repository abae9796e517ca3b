// Where the database is: reading the --database text and choosing between the option, the
// environment and the default file.
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include "db/Database.h"

namespace db {
namespace {

// Turns one piece of text into a Location, either an SQLite file or a PostgreSQL server, without
// opening or creating anything. ChooseLocation picks the text and hands it to ParseLocation, which
// refuses libpq-style settings, sends the PostgreSQL schemes to ParseAddress and takes what
// remains as a file path. ParseAddress cuts the address at its delimiters first and decodes the
// pieces afterwards. Text that cannot be used ends in a DatabaseError, and the messages describe
// the problem without quoting the text, since it might hold a password.
const QString kDefaultFileName = QStringLiteral("vestrel.sqlite");

// Builds the error but does not throw it; callers write "throw BadAddress(...)". Keep pieces of
// the address out of why, because it goes into the message unchanged.
DatabaseError BadAddress(const QString& why) {
  return DatabaseError(QStringLiteral("The PostgreSQL address cannot be used: %1. Write it as "
                                      "postgresql://user@host:port/dbname.")
                           .arg(why)
                           .toStdString());
}

// Call it on a part already cut out: "lab%40site" becomes "lab@site", and decoding earlier would
// turn that "@" into a delimiter.
QString Decoded(const QString& part) { return QUrl::fromPercentEncoding(part.toUtf8()); }

// "host:port", "[v6]:port", "host" or "/socket/folder:port" into host and port.
void SplitHostPort(const QString& text, QString* host, int* port) {
  QString portText;
  if (text.startsWith(QLatin1Char('['))) {
    // For "[::1]:5432" close is 4, so the host is "::1" and after is ":5432". The brackets keep
    // the address's own colons apart from the port's.
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    if (close < 0) throw BadAddress(QStringLiteral("a \"[\" without its \"]\""));
    *host = text.mid(1, close - 1);
    const QString after = text.mid(close + 1);
    if (!after.isEmpty()) {
      if (!after.startsWith(QLatin1Char(':')))
        throw BadAddress(QStringLiteral("text after the host's \"]\""));
      portText = after.mid(1);
    }
  } else {
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
      *host = Decoded(text.left(colon));
      portText = text.mid(colon + 1);
    } else {
      *host = Decoded(text);
    }
  }
  // Null means no colon was given, and *port stays as it was. "host:" gives an empty but non-null
  // text, which fails the number check below.
  if (!portText.isNull()) {
    bool ok = false;
    const int value = portText.toInt(&ok, 10);
    // toInt accepts a leading "+", so "+5432" has to be refused separately.
    if (!ok || value < 1 || value > 65535 || portText.startsWith(QLatin1Char('+')))
      throw BadAddress(QStringLiteral("the port is not a number from 1 to 65535"));
    *port = value;
  }
}

// Needs a text containing "://", which ParseLocation has checked.
Location ParseAddress(const QString& text) {
  const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
  const QString rest = text.mid(schemeEnd + 3);

  // A colon before an "@" means user:password@. Nothing of the text is repeated in the message:
  // the password may be anywhere in it.
  const qsizetype firstColon = rest.indexOf(QLatin1Char(':'));
  // The last "@" is used so that a password holding a raw "@" is still noticed. In
  // "lab@host:5432/main" the colon follows the "@", so a port passes.
  const qsizetype lastAt = rest.lastIndexOf(QLatin1Char('@'));
  if (firstColon >= 0 && lastAt > firstColon)
    throw DatabaseError(
        "The PostgreSQL address contains a password (user:password@). A password is never "
        "written into the address: give it through PGPASSWORD or the file ~/.pgpass.");
  if (rest.contains(QLatin1Char('?')))
    throw DatabaseError(
        "The PostgreSQL address has parameters after \"?\", which are not supported: give "
        "connection settings through libpq's environment variables or ~/.pgpass.");

  Location location;
  location.kind = Location::Kind::PostgreSQL;
  QString hostAndPath = rest;
  const qsizetype at = rest.indexOf(QLatin1Char('@'));
  // An "@" after the first "/" belongs to the path, not to a user name.
  if (at >= 0 && !rest.left(at).contains(QLatin1Char('/'))) {
    location.user = Decoded(rest.left(at));
    if (location.user.isEmpty())
      throw BadAddress(QStringLiteral("an empty user name before \"@\""));
    hostAndPath = rest.mid(at + 1);
  }

  QString hostPort;
  QString name;
  if (hostAndPath.startsWith(QLatin1Char('/'))) {
    // A socket folder: the database name is the last part of the path.
    const qsizetype slash = hostAndPath.lastIndexOf(QLatin1Char('/'));
    // "/run/pg:5433/lab" gives "/run/pg:5433" and "lab"; "/lab" gives an empty hostPort.
    hostPort = hostAndPath.left(slash);
    name = hostAndPath.mid(slash + 1);
  } else {
    const qsizetype slash = hostAndPath.indexOf(QLatin1Char('/'));
    if (slash < 0) throw BadAddress(QStringLiteral("it names no database (/dbname at the end)"));
    hostPort = hostAndPath.left(slash);
    name = hostAndPath.mid(slash + 1);
  }
  if (!hostPort.isEmpty()) SplitHostPort(hostPort, &location.host, &location.port);
  location.databaseName = Decoded(name);
  if (location.databaseName.isEmpty())
    throw BadAddress(QStringLiteral("it names no database (/dbname at the end)"));
  // Tested after decoding, so "a%2Fb" is refused just like "a/b".
  if (location.databaseName.contains(QLatin1Char('/')))
    throw BadAddress(QStringLiteral("the database name contains \"/\""));
  return location;
}

}  // namespace

// Text for people: the parts appear decoded, so the result need not parse back to the same
// Location. An IPv6 host gets its brackets back, and port 0 counts as not given.
QString Location::display() const {
  if (kind == Kind::SQLite) return QDir::toNativeSeparators(file);
  QString text;
  if (!user.isEmpty()) text += user + QLatin1Char('@');
  text += host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
  if (port != 0) text += QLatin1Char(':') + QString::number(port);
  text += QLatin1Char('/') + databaseName;
  return text;
}

Location ParseLocation(const QString& text) {
  if (text.trimmed().isEmpty()) throw DatabaseError("No database was named.");
  // Texts that look like a connection string are never taken for a file name: a password in them
  // would end up in the name of a file and in every message that names it.
  if (text.contains(QLatin1String("password="), Qt::CaseInsensitive))
    throw DatabaseError(
        "The database address contains a password (password=). A password is never written into "
        "the address: give it through PGPASSWORD or the file ~/.pgpass.");
  // Two "word=" pairs are needed to match: "host=db dbname=lab" is refused here, while
  // "run=3.sqlite" remains a file name.
  static const QRegularExpression keywords(QStringLiteral("\\w+\\s*=.*\\w+\\s*="),
                                           QRegularExpression::DotMatchesEverythingOption);
  // One setting alone ("dbname=lab") is libpq's too when it starts, after spaces, with one of its
  // connection keywords; any other name holding "=" stays a file name.
  static const QRegularExpression libpqKeyword(
      QStringLiteral("^\\s*(host|hostaddr|port|dbname|user|password|passfile|service|sslmode|"
                     "options|application_name|connect_timeout)\\s*="),
      QRegularExpression::CaseInsensitiveOption);
  if (keywords.match(text).hasMatch() || libpqKeyword.match(text).hasMatch())
    throw DatabaseError(
        "The database address is a list of key=value settings, which is not supported: write a "
        "PostgreSQL address as postgresql://user@host:port/dbname, or give the path of an SQLite "
        "file.");
  const bool postgres = text.startsWith(QLatin1String("postgresql:"), Qt::CaseInsensitive) ||
                        text.startsWith(QLatin1String("postgres:"), Qt::CaseInsensitive);
  // Without this check "postgresql:lab" would fall through and be taken for an SQLite file name.
  if (postgres && !text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) &&
      !text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
    throw BadAddress(QStringLiteral("\"//\" is missing after the scheme"));
  if (postgres) return ParseAddress(text);
  Location location;
  location.kind = Location::Kind::SQLite;
  // A relative path is fixed against the working directory now, so a later change of directory
  // does not move the database.
  location.file = QFileInfo(text).absoluteFilePath();
  return location;
}

// An empty option or variable counts as not given and the next source is tried. One holding only
// spaces is not empty: ParseLocation throws instead of falling back to the default file.
Location ChooseLocation(const QString& optionText) {
  if (!optionText.isEmpty()) return ParseLocation(optionText);
  const QString environment = qEnvironmentVariable("VESTREL_DATABASE");
  if (!environment.isEmpty()) return ParseLocation(environment);
  Location location;
  location.kind = Location::Kind::SQLite;
  // The folder may not exist yet; Database::open creates it when opening read-write.
  location.file = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                      .filePath(kDefaultFileName);
  return location;
}

}  // namespace db
