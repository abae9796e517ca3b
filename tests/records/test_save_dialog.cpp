// The save dialog's details of a complete original record, typed as an operator does, go through
// the record builder into the database and come back as typed, on SQLite and on PostgreSQL; the
// dialog refuses a checker who is the operator and an insulation resistance that is no number, asks
// before keeping a record with warnings, and remembers the station's choices.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

#include "db/Chain.h"
#include "db/Equipment.h"
#include "db/Records.h"
#include "db/StandardEntries.h"
#include "db/Standards.h"
#include "laboratory/Settings.h"
#include "record/Build.h"
#include "records/SaveRecordDialog.h"
#include "tests/support/Database.h"
#include "verification/Engine.h"

namespace db {
inline void PrintTo(Backend backend, std::ostream* out) { *out << dbtest::BackendName(backend); }
}  // namespace db

namespace {

using records::SaveRecordDialog;
using verification::Field;

class SaveDialogTest : public ::testing::TestWithParam<db::Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == db::Backend::PostgreSQL && !dbtest::PostgresServer()) GTEST_SKIP() << dbtest::kNoServer;
    ASSERT_TRUE(settingsFolder_.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("VestrelTests"));
    QCoreApplication::setApplicationName(QStringLiteral("save-dialog"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder_.path());
    QSettings().clear();
    scratch_ = std::make_unique<dbtest::Scratch>(GetParam());
    database_ = db::Database::open(scratch_->location());

    db::Certificate certificate;
    certificate.a8 = -2.413E-4;
    certificate.b8 = -2.8E-5;
    certificate.rtp = 25.9476;
    certificate.w100 = 1.39267;
    certificate.number = QStringLiteral("JZ-S1");
    certificate.due = QDate(2026, 2, 28);
    db::AddStandard(*database_, QStringLiteral("S-1"), certificate, QStringLiteral("二等标准铂电阻温度计"));
    db::EquipmentItem bath;
    bath.kind = QStringLiteral("bath");
    bath.name = QStringLiteral("恒温油槽");
    bath.model = QStringLiteral("RTS-300");
    bath.serial = QStringLiteral("B-01");
    bath.certificateNumber = QStringLiteral("C-B01");
    bath.due = QDate(2026, 2, 1);
    db::AddEquipment(*database_, bath);
    db::EquipmentItem bridge = bath;
    bridge.kind = QStringLiteral("bridge");
    bridge.name = QStringLiteral("测温电桥");
    bridge.model = QStringLiteral("F700");
    bridge.serial = QStringLiteral("BR-7");
    bridge.certificateNumber = QStringLiteral("C-BR7");
    bridge.due = QDate(2027, 2, 1);
    db::AddEquipment(*database_, bridge);

    // The window's default readings with a comma for the decimal symbol, against S-1.
    engine_.setStandards(db::StandardEntries(*database_, ","));
    engine_.setDecimalSeparator(",");
    sheet_.setText(Field::ComboBox1, "Pt100");
    sheet_.setText(Field::ComboBox2, "A");
    sheet_.setItemIndex(Field::ComboBox3, 2);
    sheet_.setText(Field::ComboBox3, "S-1");
    const std::pair<Field, const char*> inputs[] = {{Field::Edit1, "25,9470"},  {Field::Edit2, "100,0011"},
                                                    {Field::Edit3, "36,1368"},  {Field::Edit4, "138,5010"},
                                                    {Field::Edit5, "37,65855"}, {Field::Edit6, "146,2800"},
                                                    {Field::Edit35, "120"}};
    for (const auto& [field, text] : inputs) sheet_.setText(field, text);
    engine_.LoadStandard(sheet_, 2);
    engine_.Button1Click(sheet_);
    ASSERT_EQ(sheet_.text(Field::Edit8), "-4,7999");
  }

  // A dialog as the window opens it on this run.
  std::unique_ptr<SaveRecordDialog> Dialog() {
    auto dialog = std::make_unique<SaveRecordDialog>();
    dialog->setDecimalSeparator(QStringLiteral(","));
    dialog->setWiring(QStringLiteral("four-wire"));
    dialog->setEquipmentChoices(db::ReadEquipment(*database_));
    dialog->setWarningsOf([this](const record::Details& details) {
      return record::WarningsOf(sheet_, standard(), engine_.currentCertificate(), details);
    });
    dialog->setConfirmBox([this](const QString& question) {
      questions_ << question;
      return confirm_;
    });
    return dialog;
  }
  const verification::StandardEntry* standard() const { return &engine_.standards()[2]; }

  template <typename W>
  static W* Find(QWidget& dialog, const char* name) {
    W* widget = dialog.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  static void Pick(QWidget& dialog, const char* box, const QString& text) {
    auto* combo = Find<QComboBox>(dialog, box);
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << box << " has no " << text.toStdString();
    combo->setCurrentIndex(index);
  }
  static void Ok(QWidget& dialog) {
    Find<QDialogButtonBox>(dialog, "SaveRecordButtons")->button(QDialogButtonBox::Ok)->click();
  }

  QTemporaryDir settingsFolder_;
  std::unique_ptr<dbtest::Scratch> scratch_;
  std::unique_ptr<db::Database> database_;
  verification::Engine engine_;
  verification::TextSheet sheet_;
  QStringList questions_;
  bool confirm_ = false;
};

TEST_P(SaveDialogTest, TheDetailsTypedComeBackFromTheDatabase) {
  std::unique_ptr<SaveRecordDialog> dialog = Dialog();
  EXPECT_EQ(dialog->verificationDate(), QDate::currentDate());
  EXPECT_EQ(dialog->wiring(), "four-wire") << "the fill's wiring to start from";
  EXPECT_EQ(dialog->elementType(), "wire-wound");
  Find<QLineEdit>(*dialog, "SaveSerialEdit")->setText(QStringLiteral("PT-2026-0917"));
  Find<QLineEdit>(*dialog, "SaveClientEdit")->setText(QStringLiteral("某化工厂"));
  Find<QLineEdit>(*dialog, "SaveClientAddressEdit")->setText(QStringLiteral("南京市江北新区 1 号"));
  Find<QDateEdit>(*dialog, "SaveDateEdit")->setDate(QDate(2026, 3, 1));
  Find<QLineEdit>(*dialog, "SavePlaceEdit")->setText(QStringLiteral("温度室 2"));
  Pick(*dialog, "SaveKindBox", QStringLiteral("后续检定"));
  Pick(*dialog, "SaveElementBox", QStringLiteral("膜式元件"));
  Pick(*dialog, "SaveWiringBox", QStringLiteral("三线制"));
  Pick(*dialog, "SaveAppearanceBox", QStringLiteral("不合格"));
  Find<QLineEdit>(*dialog, "SaveAppearanceRemarkEdit")->setText(QStringLiteral("护套锈蚀"));
  Find<QLineEdit>(*dialog, "SaveInsulationEdit")->setText(QStringLiteral("150,5"));
  EXPECT_TRUE(Find<QLabel>(*dialog, "SaveInsulationVerdict")->text().contains(QStringLiteral("合格")));
  Find<QLineEdit>(*dialog, "SaveOperatorEdit")->setText(QStringLiteral("王丽"));
  Find<QLineEdit>(*dialog, "SaveCheckerEdit")->setText(QStringLiteral("李强"));
  auto* list = Find<QListWidget>(*dialog, "SaveEquipmentList");
  ASSERT_EQ(list->count(), 2);
  // On the verification date the bath's certificate had expired: marked in the list.
  EXPECT_TRUE(list->item(0)->text().contains(QStringLiteral("（证书已过期）"))) << list->item(0)->text().toStdString();
  EXPECT_FALSE(list->item(1)->text().contains(QStringLiteral("（证书已过期）"))) << list->item(1)->text().toStdString();
  for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Checked);

  // Asked about the warnings first; "no" keeps the dialog open and nothing remembered.
  Ok(*dialog);
  EXPECT_NE(dialog->result(), QDialog::Accepted);
  ASSERT_EQ(questions_.size(), 1);
  for (const char* named : {"-4,7999", "S-1", "JZ-S1", "B-01", "2026-03-01"})
    EXPECT_TRUE(questions_.front().contains(QString::fromUtf8(named))) << named << ": " << questions_.front().toStdString();
  EXPECT_FALSE(questions_.front().contains(QStringLiteral("BR-7")));
  EXPECT_FALSE(QSettings().contains(QStringLiteral("records/place")));
  confirm_ = true;
  Ok(*dialog);
  ASSERT_EQ(dialog->result(), QDialog::Accepted) << dialog->refusalText().toStdString();

  const record::VerificationRecord built = record::FromRun(sheet_, standard(), engine_.currentCertificate(),
                                                           record::Readings::FourWire, dialog->details());
  const qint64 id = db::SaveRecord(*database_, built);
  const std::optional<record::VerificationRecord> r = db::ReadRecord(*database_, id);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->serial, "PT-2026-0917");
  EXPECT_EQ(r->client, "某化工厂");
  EXPECT_EQ(r->clientAddress, "南京市江北新区 1 号");
  EXPECT_EQ(r->verificationDate, QDate(2026, 3, 1));
  EXPECT_EQ(r->place, "温度室 2");
  EXPECT_EQ(r->verificationKind, "subsequent");
  EXPECT_EQ(r->elementType, "film");
  EXPECT_EQ(r->wiring, "three-wire");
  EXPECT_EQ(r->appearance, "不合格");
  EXPECT_EQ(r->appearanceRemark, "护套锈蚀");
  EXPECT_EQ(r->insulation, "150,5");
  EXPECT_EQ(r->insulationLimit, "100");
  EXPECT_EQ(r->insulationVerdict, "合格");
  EXPECT_EQ(r->operatorName, "王丽");
  EXPECT_EQ(r->checker, "李强");
  EXPECT_EQ(r->standardGrade, "二等标准铂电阻温度计");
  EXPECT_TRUE(r->standardExpired);
  EXPECT_EQ(r->overallVerdict, "不合格");  // the appearance failed (and Table 1 at t)
  ASSERT_EQ(r->equipment.size(), 2);
  EXPECT_EQ(r->equipment[0].serial, "B-01");
  EXPECT_EQ(r->equipment[0].certificateNumber, "C-B01");
  EXPECT_EQ(r->equipment[0].due, QDate(2026, 2, 1));
  EXPECT_FALSE(r->equipment[0].inForce);
  EXPECT_EQ(r->equipment[1].serial, "BR-7");
  EXPECT_TRUE(r->equipment[1].inForce);
  EXPECT_EQ(r->warnings.split(QLatin1Char('\n')).size(), 3) << r->warnings.toStdString();
  EXPECT_TRUE(db::Audit(*database_).intact);

  // The station remembers the place, the checker and the equipment for the next record.
  std::unique_ptr<SaveRecordDialog> next = Dialog();
  EXPECT_EQ(next->place(), "温度室 2");
  EXPECT_EQ(next->checker(), "李强");
  EXPECT_EQ(next->operatorName(), "王丽");
  EXPECT_EQ(next->chosenEquipment().size(), 2);
  EXPECT_EQ(next->client(), "");
  EXPECT_EQ(next->verificationDate(), QDate::currentDate());
}

TEST_P(SaveDialogTest, ACheckerWhoIsTheOperatorAndAnInsulationThatIsNoNumberAreRefused) {
  std::unique_ptr<SaveRecordDialog> dialog = Dialog();
  confirm_ = true;
  dialog->setSerial(QStringLiteral("PT-1"));
  dialog->setOperatorName(QStringLiteral("王丽"));
  dialog->setChecker(QStringLiteral(" 王丽 "));
  Ok(*dialog);
  EXPECT_NE(dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(dialog->refusalText().contains(QStringLiteral("核验员"))) << dialog->refusalText().toStdString();
  dialog->setChecker(QStringLiteral("李强"));
  dialog->setInsulation(QStringLiteral("150.5"));  // a full stop where the comma is the decimal symbol
  Ok(*dialog);
  EXPECT_NE(dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(dialog->refusalText().contains(QStringLiteral("150.5"))) << dialog->refusalText().toStdString();
  EXPECT_TRUE(questions_.isEmpty());
  EXPECT_FALSE(QSettings().contains(QStringLiteral("records/checker")));
  dialog->setInsulation(QStringLiteral("99,9"));
  EXPECT_TRUE(Find<QLabel>(*dialog, "SaveInsulationVerdict")->text().contains(QStringLiteral("不合格")));
  Ok(*dialog);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->refusalText(), "");
  EXPECT_EQ(questions_.size(), 1);  // the bath deviation
}

// The laboratory's limits are the station's settings; a setting that is no positive number is
// refused, and the dialog keeps nothing until it is put right.
TEST_P(SaveDialogTest, TheLimitsAreTheStationsSettings) {
  EXPECT_EQ(SaveRecordDialog::InsulationLimit(), "100");
  EXPECT_EQ(SaveRecordDialog::BathDeviationLimit(), 0.5);
  QSettings().setValue(QStringLiteral("limits/insulation_mohm"), QStringLiteral("500"));
  QSettings().setValue(QStringLiteral("limits/bath_deviation_c"), QStringLiteral("5"));
  std::unique_ptr<SaveRecordDialog> dialog = Dialog();
  confirm_ = false;
  dialog->setSerial(QStringLiteral("PT-2"));
  dialog->setVerificationDate(QDate(2026, 2, 1));  // the standard's certificate in force
  dialog->setInsulation(QStringLiteral("450"));
  Ok(*dialog);
  EXPECT_EQ(dialog->result(), QDialog::Accepted) << "no warning within 5 °C";
  EXPECT_TRUE(questions_.isEmpty());
  const record::Details details = dialog->details();
  EXPECT_EQ(details.insulationLimit, "500");
  EXPECT_EQ(details.bathDeviationLimit, 5);
  EXPECT_EQ(record::FromRun(sheet_, standard(), engine_.currentCertificate(), record::Readings::Typed, details)
                .insulationVerdict,
            "不合格");
  for (const char* bad : {"abc", "-1", "0", "1,5"}) {
    QSettings().setValue(QStringLiteral("limits/insulation_mohm"), QString::fromLatin1(bad));
    QSettings().setValue(QStringLiteral("limits/bath_deviation_c"), QString::fromLatin1(bad));
    EXPECT_THROW(SaveRecordDialog::InsulationLimit(), laboratory::SettingError) << bad;
    EXPECT_THROW(SaveRecordDialog::BathDeviationLimit(), laboratory::SettingError) << bad;
  }
  QSettings().setValue(QStringLiteral("limits/insulation_mohm"), QStringLiteral("500"));
  std::unique_ptr<SaveRecordDialog> refusing = Dialog();
  refusing->setSerial(QStringLiteral("PT-3"));
  const QString says = QStringLiteral("limits/bath_deviation_c (\"1,5\") is not a number of °C above 0");
  EXPECT_TRUE(refusing->refusalText().contains(says)) << refusing->refusalText().toStdString();
  Ok(*refusing);
  EXPECT_NE(refusing->result(), QDialog::Accepted);
  EXPECT_TRUE(refusing->refusalText().contains(says)) << refusing->refusalText().toStdString();
  QSettings().remove(QStringLiteral("limits"));
}

// The uncertainty budget takes the laboratory's keys from the laboratory's database, as the limits
// are: a value a station's settings file still holds is not read, and a value the database holds
// outside its bounds refuses the save naming the key.
TEST_P(SaveDialogTest, TheBudgetTakesTheLaboratorysKeysFromItsDatabase) {
  QSettings().setValue(QStringLiteral("uncertainty/standard_stability_c"), QStringLiteral("0.9"));
  QSettings().setValue(QStringLiteral("uncertainty/self_heating_c"), QStringLiteral("0.8"));
  std::unique_ptr<SaveRecordDialog> unset = Dialog();
  EXPECT_FALSE(unset->details().uncertaintySettings.standardStability.has_value()) << "read from the station's file";
  EXPECT_FALSE(unset->details().uncertaintySettings.selfHeating.has_value()) << "read from the station's file";

  laboratory::Values kept;
  kept.set(QStringLiteral("uncertainty/standard_stability_c"), QStringLiteral("0.004"));
  kept.set(QStringLiteral("uncertainty/minimum_rows"), QStringLiteral("3"));
  kept.set(QStringLiteral("uncertainty/pooled_deviation_100_c"), QStringLiteral("0.0021"));
  std::unique_ptr<SaveRecordDialog> dialog = Dialog();
  dialog->setLaboratory(laboratory::Reader(kept));
  const uncertainty::Laboratory taken = dialog->details().uncertaintySettings;
  EXPECT_EQ(taken.standardStability, std::optional<double>(0.004));
  EXPECT_EQ(taken.minimumRows, std::optional<int>(3));
  EXPECT_EQ(taken.pooledDeviation[1], std::optional<double>(0.0021));
  EXPECT_FALSE(taken.selfHeating.has_value()) << "not given in the database: missing, whatever the file says";

  kept.set(QStringLiteral("uncertainty/self_heating_c"), QStringLiteral("-0.01"));
  std::unique_ptr<SaveRecordDialog> refusing = Dialog();
  refusing->setSerial(QStringLiteral("PT-4"));
  refusing->setLaboratory(laboratory::Reader(kept));
  EXPECT_TRUE(refusing->refusalText().contains(QStringLiteral("uncertainty/self_heating_c")))
      << refusing->refusalText().toStdString();
  Ok(*refusing);
  EXPECT_NE(refusing->result(), QDialog::Accepted);
  QSettings().remove(QStringLiteral("uncertainty"));
}

INSTANTIATE_TEST_SUITE_P(records, SaveDialogTest, ::testing::Values(db::Backend::SQLite, db::Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<db::Backend>& p) { return dbtest::BackendName(p.param); });

}  // namespace
