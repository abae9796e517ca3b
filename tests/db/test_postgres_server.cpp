// A PostgreSQL server that stops while a Database is open. The test server is shared by the other
// cases, so this one runs db_writer under a second throwaway server of its own (a nested
// scripts/with-postgres.sh), which db_writer stops with the script's stop program.
#include <gtest/gtest.h>

#include <QProcess>

#include "tests/db/TestSupport.h"

namespace {

TEST(dbPostgresServer, StoppedServerMakesEveryNextActionFailWithItsName) {
  if (!dbtest::PostgresServer()) GTEST_SKIP() << dbtest::kNoServer;
  QProcess process;
  process.start(QStringLiteral(VESTREL_WITH_POSTGRES),
                {QStringLiteral(VESTREL_DB_WRITER), QStringLiteral("server-stop")});
  ASSERT_TRUE(process.waitForFinished(180000));
  const QString output = QString::fromUtf8(process.readAllStandardOutput());
  const QString errors = QString::fromUtf8(process.readAllStandardError());
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0) << output.toStdString() << errors.toStdString();

  QString place;
  int refused = 0;
  for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    if (line.startsWith(QLatin1String("place: "))) place = line.mid(7);
    if (!line.startsWith(QLatin1String("refused: "))) continue;
    ++refused;
    ASSERT_FALSE(place.isEmpty());
    EXPECT_TRUE(line.contains(place)) << line.toStdString();
  }
  EXPECT_TRUE(place.startsWith(QLatin1String("postgres@/"))) << place.toStdString();
  EXPECT_EQ(refused, 5) << output.toStdString();
}

}  // namespace
