// A second process for the database tests.
//   db_writer open LOCATION [--as-nobody]  opens the database; prints "opened" or the error
//   db_writer write LOCATION N             saves N records one at a time, printing each id after
//                                          its commit
//   db_writer stream LOCATION              the same until it is killed
//   db_writer server-stop                  under scripts/with-postgres.sh: opens its server's
//                                          database, stops the server, and tries every action
// Exit status: 0 done, 1 a DatabaseError (printed), 2 wrong use, 3 cannot become nobody,
// 4 cannot stop the server, 5 an action went through after the server stopped.
#include <grp.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTextStream>
#include <cstring>
#include <functional>

#include "db/Database.h"
#include "db/RecordList.h"
#include "db/Records.h"
#include "db/Standards.h"

namespace {

QTextStream out(stdout);

record::VerificationRecord Record(int i) {
  record::VerificationRecord r;
  r.savedAt = QDateTime::currentDateTimeUtc();
  r.station = QStringLiteral("writer-%1").arg(QCoreApplication::applicationPid());
  r.serial = QStringLiteral("W%1-%2").arg(QCoreApplication::applicationPid()).arg(i);
  r.sensor = QStringLiteral("Pt100");
  r.accuracyClass = QStringLiteral("A");
  r.standardSerial = QStringLiteral("7056");
  r.a8 = -2.413E-4;
  r.b8 = -2.8E-5;
  r.rtp = 25.9476;
  r.w100 = 1.39267;
  for (int k = 1; k <= 40; ++k)
    r.fields.insert(QStringLiteral("Edit%1").arg(k), QString::number(i * 0.25 + k));
  r.overallVerdict = QStringLiteral("合格");
  return r;
}

int Write(const QString& where, long count) {
  const auto database = db::Database::open(db::ParseLocation(where));
  for (long i = 0; count < 0 || i < count; ++i) {
    out << db::SaveRecord(*database, Record(int(i % 1000000))) << '\n';
    out.flush();
  }
  return 0;
}

int ServerStop() {
  const db::Location location = db::ParseLocation(qEnvironmentVariable("VESTREL_TEST_POSTGRES"));
  const QString stop = qEnvironmentVariable("VESTREL_TEST_POSTGRES_STOP");
  const auto database = db::Database::open(location);
  const qint64 id = db::SaveRecord(*database, Record(1));
  out << "place: " << location.display() << '\n';
  if (QProcess::execute(stop, {}) != 0) {
    out << "cannot stop the server\n";
    return 4;
  }
  const std::pair<const char*, std::function<void()>> actions[] = {
      {"saveRecord", [&] { db::SaveRecord(*database, Record(2)); }},
      {"record", [&] { db::ReadRecord(*database, id); }},
      {"recordPage", [&] { db::ReadListPage(*database, {}); }},
      {"standards", [&] { db::ReadStandards(*database); }},
      {"voidRecord", [&] { db::VoidRecord(*database, id, QStringLiteral("x"), QStringLiteral("y")); }},
      {"open", [&] { db::Database::open(location); }},
  };
  int through = 0;
  for (const auto& [name, action] : actions) {
    try {
      action();
      out << "went through: " << name << '\n';
      ++through;
    } catch (const db::DatabaseError& error) {
      out << "refused: " << name << ": "
          << QString::fromStdString(error.what()).replace(QLatin1Char('\n'), QLatin1Char(' '))
          << '\n';
    }
  }
  return through == 0 ? 0 : 5;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--as-nobody") != 0) continue;
    // Root reads and writes any file; the checks of unwritable places run as nobody.
    const gid_t nogroup = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(65534) != 0) {
      QTextStream(stdout) << "cannot become nobody\n";
      return 3;
    }
  }
  QCoreApplication application(argc, argv);
  const QStringList args = application.arguments().mid(1);
  const QString mode = args.value(0);
  try {
    if (mode == QLatin1String("open") && args.size() >= 2) {
      db::Database::open(db::ParseLocation(args[1]));
      out << "opened\n";
      return 0;
    }
    if (mode == QLatin1String("write") && args.size() == 3) return Write(args[1], args[2].toLong());
    if (mode == QLatin1String("stream") && args.size() == 2) return Write(args[1], -1);
    if (mode == QLatin1String("server-stop")) return ServerStop();
  } catch (const db::DatabaseError& error) {
    out << "DatabaseError: " << error.what() << '\n';
    return 1;
  }
  QTextStream(stderr)
      << "usage: db_writer open|write|stream LOCATION [N] [--as-nobody] | server-stop\n";
  return 2;
}
