// The station's window on a real SQLite file that fails under it: what the window reads from the
// database (the standards, the laboratory's profiles, the unfinished sessions) is refused with the
// database's own message, and the window goes on with what is built in, starting nothing.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <exception>
#include <functional>
#include <memory>

#include "db/Database.h"
#include "db/StandardEntries.h"
#include "db/Station.h"
#include "instruments/Profile.h"
#include "stationui/StationWindow.h"
#include "tests/support/Database.h"
#include "verification/Standards.h"

namespace {

// The message of what a call to the database throws; empty when it does not throw.
QString FailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  }
  return QString();
}

QStringList Items(const QComboBox& box) {
  QStringList items;
  for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
  return items;
}

TEST(StationWindowDatabase, AFailingDatabaseIsShownAndTheWindowGoesOnWithWhatIsBuiltIn) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.filePath(QStringLiteral("settings")));
  const db::Location location = db::ParseLocation(folder.filePath(QStringLiteral("lab.sqlite")));
  const std::shared_ptr<db::Database> database(db::Database::open(location));
  // The tables go from under the open database, behind its back.
  {
    const dbtest::Raw raw(location);
    for (const char* table : {"standards", "instrument_profiles", "station_sessions"})
      raw.Exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_gone").arg(QLatin1String(table)));
  }
  const QString standardsFailure = FailureOf([&] { db::StandardEntries(*database, "."); });
  const QString profilesFailure = FailureOf([&] { db::ReadInstrumentProfiles(*database); });
  const QString sessionsFailure = FailureOf([&] { db::ReadOpenStationSessions(*database); });
  for (const QString& failure : {standardsFailure, profilesFailure, sessionsFailure})
    ASSERT_FALSE(failure.isEmpty()) << "the database did not fail";

  stationui::StationWindow window(nullptr);
  QStringList messages;
  window.setMessageBox([&](const QString& message) { messages << message; });
  window.setSessionChooser([](const QList<db::StationSessionRow>&) -> qint64 {
    ADD_FAILURE() << "no session can be listed";
    return 0;
  });
  window.setDatabase(database);
  EXPECT_EQ(messages, (QStringList{standardsFailure, profilesFailure}));
  QStringList builtInStandards;
  for (const verification::StandardEntry& standard : verification::BuiltInStandards())
    builtInStandards << QString::fromStdString(standard.serial);
  QStringList builtInProfiles;
  for (const instruments::Profile& profile : instruments::BuiltInProfiles()) builtInProfiles << profile.name;
  EXPECT_EQ(Items(*window.findChild<QComboBox*>(QStringLiteral("StandardBox"))), builtInStandards);
  EXPECT_EQ(Items(*window.findChild<QComboBox*>(QStringLiteral("ProfileBox"))), builtInProfiles);

  messages.clear();
  const QString state = window.stateText();
  window.findChild<QPushButton*>(QStringLiteral("ContinueKeptButton"))->click();
  EXPECT_EQ(messages, QStringList{sessionsFailure});
  EXPECT_FALSE(window.isWorking());
  EXPECT_EQ(window.stateText(), state);
}

}  // namespace
