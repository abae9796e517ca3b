// The instrument profiles dialog on a real SQLite file: the built-in profiles as they are, a copy
// edited, checked (CheckProfile's message names the field) and stored, found again by the station
// room; a built-in name refused; a laboratory's profile replaced only when the operator says so.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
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

// The habits of an instrument's line in the form, checked and stored; a profile exported to a file
// is the text form vestrel-cli reads, and one imported from such a file comes into the form as an
// editable copy; a file that is no profile, or a place that cannot be written, is said so.
TEST_F(ProfilesDialogTest, TheLinesHabitsAreEditedAndAProfileGoesToAndFromAFile) {
  ProfilesDialog dialog(database_.get());
  record(dialog);
  ASSERT_TRUE(dialog.select(QStringLiteral("scpi-thermometry-readout")));
  EXPECT_EQ(dialog.findChild<QSpinBox*>(QStringLiteral("SwitchDelayBox"))->value(), 1000);
  EXPECT_EQ(dialog.findChild<QSpinBox*>(QStringLiteral("DiscardBox"))->value(), 1);
  dialog.copySelected();
  edit(dialog, "NameEdit")->setText(QStringLiteral("readout-ohm"));
  edit(dialog, "ReplyPatternEdit")->setText(QStringLiteral(R"(^\s*(\S+)\s+OHM$)"));
  edit(dialog, "ChannelPatternEdit")->setText(QStringLiteral("[0-9]{1,2}"));
  dialog.findChild<QComboBox*>(QStringLiteral("CommandEndBox"))->setCurrentText(QStringLiteral("CR LF"));
  dialog.findChild<QComboBox*>(QStringLiteral("ReplyEndBox"))->setCurrentText(QStringLiteral("CR LF"));
  dialog.findChild<QPlainTextEdit*>(QStringLiteral("InitEdit"))->setPlainText(QStringLiteral("*RST\n\nUNIT:TEMP C\n"));
  dialog.findChild<QPlainTextEdit*>(QStringLiteral("OverloadEdit"))->setPlainText(QStringLiteral("OVLD"));
  dialog.findChild<QSpinBox*>(QStringLiteral("SwitchDelayBox"))->setValue(2500);
  dialog.findChild<QSpinBox*>(QStringLiteral("DiscardBox"))->setValue(2);
  dialog.findChild<QSpinBox*>(QStringLiteral("TimeoutBox"))->setValue(5000);
  dialog.findChild<QSpinBox*>(QStringLiteral("CommandRetriesBox"))->setValue(0);
  dialog.findChild<QSpinBox*>(QStringLiteral("SettleBox"))->setValue(800);
  dialog.findChild<QSpinBox*>(QStringLiteral("MaxReplyBox"))->setValue(256);
  instruments::Profile expected = *instruments::BuiltInProfile(QStringLiteral("scpi-thermometry-readout"));
  expected.name = QStringLiteral("readout-ohm");
  expected.replyPattern = QStringLiteral(R"(^\s*(\S+)\s+OHM$)");
  expected.channelPattern = QStringLiteral("[0-9]{1,2}");
  expected.commandEnd = instruments::LineEnding::CrLf;
  expected.replyEnd = instruments::LineEnding::CrLf;
  expected.init = QStringList{QStringLiteral("*RST"), QStringLiteral("UNIT:TEMP C")};
  expected.overload = QStringList{QStringLiteral("OVLD")};
  expected.switchDelayMs = 2500;
  expected.discard = 2;
  expected.timeoutMs = 5000;
  expected.retries = 0;
  expected.settleMs = 800;
  expected.maxReply = 256;
  EXPECT_EQ(dialog.edited(), expected);

  // A pattern without its capture is named, and nothing is stored.
  edit(dialog, "ReplyPatternEdit")->setText(QStringLiteral(R"(\S+ OHM)"));
  EXPECT_FALSE(dialog.storeEdited());
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("reply_pattern"))) << messages[0].toStdString();
  EXPECT_FALSE(dialog.exportTo(folder_.filePath(QStringLiteral("broken.json"))));
  EXPECT_FALSE(QFile::exists(folder_.filePath(QStringLiteral("broken.json"))));
  edit(dialog, "ReplyPatternEdit")->setText(expected.replyPattern);
  messages.clear();
  ASSERT_TRUE(dialog.storeEdited()) << messages.join('|').toStdString();
  EXPECT_EQ(station::FindProfile(QStringLiteral("readout-ohm"), database_.get()), expected);

  // Out to a file in the text form, and back in as a copy to edit.
  const QString file = folder_.filePath(QStringLiteral("readout-ohm.json"));
  ASSERT_TRUE(dialog.exportTo(file)) << messages.join('|').toStdString();
  QFile exported(file);
  ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
  EXPECT_EQ(exported.readAll(), instruments::ProfileToText(expected));
  ASSERT_TRUE(dialog.select(QStringLiteral("scpi-scanner-fres")));
  ASSERT_TRUE(dialog.importFrom(file)) << messages.join('|').toStdString();
  EXPECT_EQ(dialog.edited(), expected);
  EXPECT_TRUE(dialog.editable());
  EXPECT_EQ(dialog.selectedName(), QString());

  messages.clear();
  const QString broken = folder_.filePath(QStringLiteral("not-a-profile.json"));
  QFile bad(broken);
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("{\"name\": \"x\"}");
  bad.close();
  EXPECT_FALSE(dialog.importFrom(broken));
  EXPECT_FALSE(dialog.importFrom(folder_.filePath(QStringLiteral("missing.json"))));
  EXPECT_FALSE(dialog.exportTo(folder_.filePath(QStringLiteral("no-such-folder/readout.json"))));
  ASSERT_EQ(messages.size(), 3);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("\"identify\" is missing"))) << messages[0].toStdString();
  EXPECT_EQ(dialog.edited(), expected) << "the form as it was";
}

}  // namespace
