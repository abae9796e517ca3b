// The laboratory's settings in the window: a station's settings file moved into a database that
// holds none, once, with word in the status bar; the save judging a run with the database's limits;
// and the dialog 标准器 → 实验室设置… refusing a value outside its bounds and keeping the roster and
// the standard sets.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>

#include "db/Laboratory.h"
#include "db/Records.h"
#include "records/SaveRecordDialog.h"
#include "standards/LaboratoryDialog.h"
#include "tests/ui/WindowFixture.h"

namespace {

using laboratory::Setting;

// Drives a TForm1 and a LaboratoryDialog against a fresh SQLite file and a private settings folder
// for each test, then reads the database back to see what was really stored. The base fixture
// supplies the form and the error list; this class adds the temporary folder, the database
// location and the collected messages. The window tests go through useDatabase, which reads the
// station's settings, so a test that needs a settings file writes it before that call. The dialog
// test works on the database directly, without the window.
class LaboratoryWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(folder_.isValid());
    // Takes effect for QSettings objects created from here on, so it has to come before
    // StationFile and useDatabase; without it a test would read and overwrite the settings of the
    // user running it.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.filePath(QStringLiteral("settings")));
    location_ = db::ParseLocation(folder_.filePath(QStringLiteral("vestrel.sqlite")));
    form->setMessageBox([this](const QString& message) { messages << message; });
  }
  // The station's settings file of this test, as the window reads it.
  static void StationFile(const QString& name, const QString& insulation) {
    QSettings settings;
    settings.setValue(QStringLiteral("laboratory/name"), name);
    settings.setValue(QStringLiteral("limits/insulation_mohm"), insulation);
    // Writes the values out at once, before the window opens its own view of the same settings.
    settings.sync();
  }
  QString panel() const { return find<QLabel>(QStringLiteral("StatusPanel"))->text(); }

  QTemporaryDir folder_;
  db::Location location_;
  QStringList messages;
};

TEST_F(LaboratoryWindowTest, TheStationsFileIsMovedIntoTheDatabaseOnceAndTheDatabaseIsReadSince) {
  StationFile(QStringLiteral("市计量测试院"), QStringLiteral("500"));
  form->useDatabase(db::Database::open(location_));
  EXPECT_EQ(panel(), QStringLiteral("市计量测试院"));
  // The 2 counts the keys StationFile wrote: the name and the insulation limit.
  EXPECT_EQ(find<QLabel>(QStringLiteral("StatusNotice"))->text(),
            QStringLiteral("本站设置文件中的 2 项实验室设置已移入数据库，各站共用"));
  // A second connection to the same file, so the checks see what the window stored and not what it
  // holds in memory.
  const std::unique_ptr<db::Database> database = db::Database::open(location_);
  {
    const laboratory::Values values = db::ReadLaboratorySettings(*database);
    EXPECT_EQ(laboratory::Reader(values).text(Setting::InsulationLimit), QStringLiteral("500"));
  }

  // Another station's file says otherwise: the database's values stand, nothing is moved again.
  StationFile(QStringLiteral("另一个名字"), QStringLiteral("50"));
  // A second window in the same process stands for the other station; it shares the error list
  // with the first.
  TForm1 other;
  other.setErrorBox([this](const QString& message) { errors << message; });
  other.useDatabase(db::Database::open(location_));
  EXPECT_EQ(other.findChild<QLabel*>(QStringLiteral("StatusPanel"))->text(), QStringLiteral("市计量测试院"));
  EXPECT_FALSE(other.findChild<QLabel*>(QStringLiteral("StatusNotice"))->text().contains(QStringLiteral("移入")));

  // The save judges the run with the database's limit, not the station's file.
  db::SetLaboratorySetting(*database, Setting::InsulationLimit, QStringLiteral("600"), QStringLiteral("主任"));
  // The limit is a minimum and the three candidates differ on purpose: 550 would pass the moved
  // 500 and the file's 50, and fails only against 600. Since 600 was set after this window opened
  // the database, the save must use the limit as it stands at that moment.
  other.setSaveDetails([](records::SaveRecordDialog& dialog) {
    dialog.setSerial(QStringLiteral("PT-1"));
    dialog.setOperatorName(QStringLiteral("张伟"));
    dialog.setInsulation(QStringLiteral("550"));
    return true;
  });
  // The run is computed first, so the save has results to keep.
  other.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
  other.findChild<QAction*>(QStringLiteral("SaveRecordAction"))->trigger();
  ASSERT_GT(other.lastRecordId(), 0) << errors.join('\n').toStdString();
  const std::optional<record::VerificationRecord> kept = db::ReadRecord(*database, other.lastRecordId());
  ASSERT_TRUE(kept.has_value());
  // The record carries the limit it was judged by beside the verdict.
  EXPECT_EQ(kept->insulationLimit, QStringLiteral("600"));
  EXPECT_EQ(kept->insulationVerdict, QStringLiteral("不合格"));
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(LaboratoryWindowTest, NothingInTheFileMovesNothingAndTheMenuHasTheDialog) {
  form->useDatabase(db::Database::open(location_));
  EXPECT_EQ(panel(), QStringLiteral("温度计量实验室"));
  // Showing the default name must not store it: a database that holds settings no longer takes
  // over a station's file.
  EXPECT_FALSE(db::HoldsLaboratorySettings(*db::Database::open(location_)));
  QAction* item = find<QAction>(QStringLiteral("LaboratorySettingsAction"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), QStringLiteral("实验室设置…"));
}

TEST_F(LaboratoryWindowTest, TheDialogRefusesAValueOutsideItsBoundsAndKeepsRosterAndSets) {
  const std::unique_ptr<db::Database> database = db::Database::open(location_);
  standards::LaboratoryDialog dialog(*database);
  QStringList shown;
  // Refusals land in this list instead of a box that would wait for a click; its size is checked
  // again at the end.
  dialog.setErrorBox([&](const QString& message) { shown << message; });
  auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("LabSettingsTable"));
  ASSERT_NE(table, nullptr);
  // Finds a row by its label, so the tests don't depend on the order of the settings. An unknown
  // label is reported as a failure and row 0 returned, which keeps the item lookups that follow on
  // an existing row.
  const auto row = [&](const char* label) {
    for (int r = 0; r < table->rowCount(); ++r)
      if (table->item(r, 0)->text() == QString::fromUtf8(label)) return r;
    ADD_FAILURE() << "no row " << label;
    return 0;
  };
  EXPECT_EQ(table->item(row("相对湿度上限"), 2)->text(), QStringLiteral("%RH"));
  EXPECT_EQ(table->item(row("相对湿度上限"), 3)->text(), QStringLiteral("above 0 and at most 100"));
  EXPECT_EQ(table->item(row("相对湿度上限"), 4)->text(), QStringLiteral("80"));

  // Two changes, one outside its bounds: neither is kept.
  table->item(row("地址"), 1)->setText(QStringLiteral("某市某路 1 号"));
  table->item(row("相对湿度上限"), 1)->setText(QStringLiteral("120"));
  EXPECT_FALSE(dialog.saveSettings());
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0], QStringLiteral("the setting conditions/humidity_max_pct (\"120\") is not a number of %RH above 0 and at most 100"));
  // The address was valid, yet it isn't stored either: a save keeps all the changes or none.
  EXPECT_FALSE(db::HoldsLaboratorySettings(*database));
  // Only the humidity is corrected; the address typed before the refusal is still in the table and
  // is stored by this second save.
  table->item(row("相对湿度上限"), 1)->setText(QStringLiteral("75"));
  EXPECT_TRUE(dialog.saveSettings());
  {
    const laboratory::Values values = db::ReadLaboratorySettings(*database);
    const laboratory::Reader read(values);
    EXPECT_EQ(read.number(Setting::HumidityLimit), 75);
    EXPECT_EQ(read.text(Setting::Address), QStringLiteral("某市某路 1 号"));
  }

  // The roster: a person entered with two roles, a day that is not a date refused, a retirement.
  dialog.findChild<QLineEdit*>(QStringLiteral("LabRosterName"))->setText(QStringLiteral("张伟"));
  dialog.findChild<QCheckBox*>(QStringLiteral("LabRosterVerifier"))->setChecked(true);
  dialog.findChild<QCheckBox*>(QStringLiteral("LabRosterChecker"))->setChecked(true);
  dialog.findChild<QLineEdit*>(QStringLiteral("LabRosterUntil"))->setText(QStringLiteral("2028-02-30"));
  // 2028 is a leap year, so February ends on the 29th: the 30th is refused and the 29th taken. The
  // name and roles stay entered after the refusal, as the second attempt doesn't set them again.
  EXPECT_FALSE(dialog.enterSignatory());
  EXPECT_EQ(shown.last(), QStringLiteral("“2028-02-30”不是日期，请按 YYYY-MM-DD 填写。"));
  dialog.findChild<QLineEdit*>(QStringLiteral("LabRosterUntil"))->setText(QStringLiteral("2028-02-29"));
  EXPECT_TRUE(dialog.enterSignatory());
  QList<laboratory::Signatory> roster = db::ReadRoster(*database);
  // One entry shows that the refused attempt stored nobody.
  ASSERT_EQ(roster.size(), 1);
  EXPECT_TRUE(roster[0].verifier && roster[0].checker && !roster[0].approver);
  EXPECT_EQ(roster[0].validUntil, QDate(2028, 2, 29));
  auto* rosterTable = dialog.findChild<QTableWidget*>(QStringLiteral("LabRosterTable"));
  EXPECT_EQ(rosterTable->item(0, 1)->text(), QStringLiteral("检定员、核验员"));
  // Retiring acts on the selected row.
  rosterTable->selectRow(0);
  EXPECT_TRUE(dialog.retireSignatory());
  // A retired person drops out of the roster that is read back, but the table keeps the row and
  // marks it.
  EXPECT_TRUE(db::ReadRoster(*database).isEmpty());
  EXPECT_EQ(rosterTable->item(0, 5)->text(), QStringLiteral("已停用"));

  // A standard set and a standard put into it.
  dialog.findChild<QLineEdit*>(QStringLiteral("LabSetName"))->setText(QStringLiteral("二等铂电阻温度计标准装置"));
  dialog.findChild<QLineEdit*>(QStringLiteral("LabSetCertificate"))->setText(QStringLiteral("[2019]国量标计证字第 123 号"));
  dialog.findChild<QLineEdit*>(QStringLiteral("LabSetRange"))->setText(QStringLiteral("(0～420) ℃"));
  EXPECT_TRUE(dialog.enterSet());
  auto* standard = dialog.findChild<QComboBox*>(QStringLiteral("LabSetStandard"));
  auto* set = dialog.findChild<QComboBox*>(QStringLiteral("LabSetOfStandard"));
  // This standard is already in a newly opened database; the test never enters it.
  standard->setCurrentIndex(standard->findText(QStringLiteral("900511")));
  // The set can be found here only because enterSet has put it into the list.
  set->setCurrentIndex(set->findData(QStringLiteral("二等铂电阻温度计标准装置")));
  EXPECT_TRUE(dialog.assignStandard());
  const std::optional<db::StandardSet> of = db::StandardSetOf(*database, QStringLiteral("900511"));
  ASSERT_TRUE(of.has_value());
  EXPECT_EQ(of->certificateNumber, QStringLiteral("[2019]国量标计证字第 123 号"));
  EXPECT_EQ(dialog.findChild<QTableWidget*>(QStringLiteral("LabSetsTable"))->item(0, 6)->text(), QStringLiteral("900511"));
  // The two refusals are the humidity of 120 and the date 2028-02-30; no other step reported an
  // error.
  EXPECT_EQ(shown.size(), 2) << shown.join('\n').toStdString();
}

}  // namespace
