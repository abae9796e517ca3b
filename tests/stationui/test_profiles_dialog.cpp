// The instrument profiles dialog on a real SQLite file: the built-in profiles as they are, a copy
// edited, checked (CheckProfile's message names the field) and stored, found again by the station
// room; a built-in name refused; a laboratory's profile replaced only when the operator says so.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <memory>

#include "db/Station.h"
#include "station/Profiles.h"
#include "stationui/ProfilesDialog.h"

namespace {

using stationui::ProfilesDialog;

class ProfilesDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    database_ = db::Database::open(db::ParseLocation(folder_.filePath(QStringLiteral("lab.sqlite"))));
  }
  void record(ProfilesDialog& dialog) {
    dialog.setMessageBox([this](const QString& m) { messages << m; });
    dialog.setQuestionBox([this](const QString& q) {
      questions << q;
      return answer;
    });
  }
  QLineEdit* edit(const ProfilesDialog& dialog, const char* name) const {
    auto* e = dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
    if (!e) ADD_FAILURE() << "no control " << name;
    return e;
  }

  QTemporaryDir folder_;
  std::unique_ptr<db::Database> database_;
  QStringList messages;
  QStringList questions;
  bool answer = false;
};

TEST_F(ProfilesDialogTest, ACopyIsEditedCheckedAndStored) {
  ProfilesDialog dialog(database_.get());
  record(dialog);
  QStringList builtIn;
  for (const instruments::Profile& p : instruments::BuiltInProfiles()) builtIn << p.name;
  EXPECT_EQ(dialog.names(), builtIn);

  // A built-in profile is shown as it is and cannot be changed.
  ASSERT_TRUE(dialog.select(QStringLiteral("scpi-thermometry-readout")));
  EXPECT_EQ(dialog.edited(), *instruments::BuiltInProfile(QStringLiteral("scpi-thermometry-readout")));
  EXPECT_FALSE(dialog.editable());
  EXPECT_TRUE(edit(dialog, "ReadResistanceEdit")->isReadOnly());

  // Its copy is, under a name of its own.
  ASSERT_TRUE(dialog.select(QStringLiteral("scpi-scanner-fres")));
  dialog.copySelected();
  EXPECT_TRUE(dialog.editable());
  EXPECT_EQ(dialog.edited().name, QStringLiteral("scpi-scanner-fres-副本"));
  edit(dialog, "NameEdit")->setText(QStringLiteral("lab-bridge"));
  edit(dialog, "SelectChannelEdit")->setText(QStringLiteral("ROUT:CLOS (@1)"));  // {channel} forgotten
  dialog.findChild<QPlainTextEdit*>(QStringLiteral("NoErrorEdit"))->setPlainText(QStringLiteral("0\n+0\n\n"));

  // What is wrong is named, and nothing is stored.
  EXPECT_FALSE(dialog.checkEdited());
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("select_channel"))) << messages[0].toStdString();
  EXPECT_FALSE(dialog.storeEdited());
  EXPECT_TRUE(db::ReadInstrumentProfiles(*database_).isEmpty());

  edit(dialog, "SelectChannelEdit")->setText(QStringLiteral("ROUT:SCAN (@{channel})"));
  messages.clear();
  EXPECT_TRUE(dialog.checkEdited()) << messages.join('|').toStdString();
  ASSERT_TRUE(dialog.storeEdited()) << messages.join('|').toStdString();
  instruments::Profile expected = *instruments::BuiltInProfile(QStringLiteral("scpi-scanner-fres"));
  expected.name = QStringLiteral("lab-bridge");
  expected.selectChannel = QStringLiteral("ROUT:SCAN (@{channel})");
  EXPECT_EQ(station::FindProfile(QStringLiteral("lab-bridge"), database_.get()), expected);
  EXPECT_EQ(dialog.names(), builtIn + QStringList{QStringLiteral("lab-bridge")});
  EXPECT_EQ(dialog.selectedName(), QStringLiteral("lab-bridge"));
  EXPECT_TRUE(dialog.editable());
}

TEST_F(ProfilesDialogTest, BuiltInNamesAreRefusedAndAKeptOneIsReplacedOnlyWhenAsked) {
  instruments::Profile kept = *instruments::BuiltInProfile(QStringLiteral("scpi-scanner-read"));
  kept.name = QStringLiteral("lab-meter");
  station::KeepProfile(*database_, kept);

  ProfilesDialog dialog(database_.get());
  record(dialog);
  ASSERT_TRUE(dialog.select(QStringLiteral("scpi-scanner-fres")));
  dialog.copySelected();
  edit(dialog, "NameEdit")->setText(QStringLiteral("scpi-scanner-read"));
  EXPECT_FALSE(dialog.storeEdited());
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("built-in"))) << messages[0].toStdString();

  // Another profile under the kept one's name: a question first; no keeps the kept one.
  edit(dialog, "NameEdit")->setText(QStringLiteral("lab-meter"));
  answer = false;
  EXPECT_FALSE(dialog.storeEdited());
  EXPECT_EQ(questions.size(), 1);
  EXPECT_EQ(station::FindProfile(QStringLiteral("lab-meter"), database_.get()), kept);
  answer = true;
  EXPECT_TRUE(dialog.storeEdited());
  instruments::Profile replaced = *instruments::BuiltInProfile(QStringLiteral("scpi-scanner-fres"));
  replaced.name = QStringLiteral("lab-meter");
  EXPECT_EQ(station::FindProfile(QStringLiteral("lab-meter"), database_.get()), replaced);

  // The kept profile itself is edited in place, without a question.
  questions.clear();
  ASSERT_TRUE(dialog.select(QStringLiteral("lab-meter")));
  EXPECT_TRUE(dialog.editable());
  edit(dialog, "ReadResistanceEdit")->setText(QStringLiteral("MEAS:FRES? 100"));
  EXPECT_TRUE(dialog.storeEdited());
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_EQ(station::FindProfile(QStringLiteral("lab-meter"), database_.get()).readResistance, QStringLiteral("MEAS:FRES? 100"));
}

}  // namespace
