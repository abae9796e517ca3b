// The laboratory's settings, roster of signatories and measurement standard sets in the database,
// on SQLite and on PostgreSQL: a change is a new row and the newest is in force, a value outside its
// bounds is refused with nothing written, the station's settings file is moved in once, the rows
// are kept whoever types what SQL, and two connections see one set of values.
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QSqlQuery>
#include <memory>
#include <ostream>
#include <string>

#include "db/Laboratory.h"
#include "db/Standards.h"
#include "laboratory/Settings.h"
#include "tests/support/Database.h"

namespace db {
void PrintTo(Backend backend, std::ostream* out);
}  // namespace db

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

using db::Backend;
using db::Database;
using db::DatabaseError;
using laboratory::Setting;

namespace {

class LaboratoryTables : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::PostgreSQL && !dbtest::PostgresServer()) GTEST_SKIP() << dbtest::kNoServer;
    scratch_ = std::make_unique<dbtest::Scratch>(GetParam());
  }
  const db::Location& location() const { return scratch_->location(); }

  static qint64 Count(const Database& database, const char* table) {
    QSqlQuery q(database.connection());
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))));
    return q.next() ? q.value(0).toLongLong() : -1;
  }

  // Every way a hand-typed statement could rewrite or remove the kept rows of table is refused.
  void ExpectKept(const char* table, qint64 rows) {
    dbtest::Raw raw(location());
    for (const QString& sql : {QStringLiteral("UPDATE %1 SET entered_by = 'x'"), QStringLiteral("DELETE FROM %1")}) {
      QString statement = sql.arg(QLatin1String(table));
      if (QLatin1String(table) == QLatin1String("laboratory_settings")) statement.replace(QLatin1String("entered_by"), QLatin1String("value"));
      QSqlQuery q(raw.session().connection);
      EXPECT_FALSE(q.exec(statement)) << "went through: " << statement.toStdString();
    }
    QSqlQuery count(raw.session().connection);
    ASSERT_TRUE(count.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))));
    ASSERT_TRUE(count.next());
    EXPECT_EQ(count.value(0).toLongLong(), rows) << table;
  }

  std::unique_ptr<dbtest::Scratch> scratch_;
};

TEST_P(LaboratoryTables, ASettingIsANewRowAndTheNewestIsInForce) {
  const std::unique_ptr<Database> database = Database::open(location());
  EXPECT_FALSE(db::HoldsLaboratorySettings(*database));
  {
    const laboratory::Values values = db::ReadLaboratorySettings(*database);
    const laboratory::Reader read(values);
    EXPECT_EQ(read.number(Setting::InsulationLimit), 100);
    EXPECT_EQ(read.number(Setting::AmbientLow), 15);
    EXPECT_EQ(read.number(Setting::AmbientHigh), 35);
    EXPECT_EQ(read.number(Setting::HumidityLimit), 80);
    EXPECT_EQ(read.number(Setting::OutlierFactor), 10);
  }
  db::SetLaboratorySetting(*database, Setting::InsulationLimit, QStringLiteral(" 500 "), QStringLiteral("王工"));
  db::SetLaboratorySetting(*database, Setting::LaboratoryName, QStringLiteral("市计量院'; DROP TABLE records; --"),
                           QStringLiteral("王工"));
  db::SetLaboratorySetting(*database, Setting::InsulationLimit, QStringLiteral("200"), QStringLiteral("李工"));
  db::SetLaboratorySetting(*database, Setting::Address, QStringLiteral("某市某路 1 号"), QStringLiteral("李工"));
  db::SetLaboratorySetting(*database, Setting::Address, QString(), QStringLiteral("李工"));

  // Nothing outside its bounds is written, and the message names key, value and bound.
  const struct {
    Setting setting;
    const char* value;
    const char* says;
  } refused[] = {
      {Setting::InsulationLimit, "0", "the setting limits/insulation_mohm (\"0\") is not a number of MΩ above 0"},
      {Setting::HumidityLimit, "101", "the setting conditions/humidity_max_pct (\"101\") is not a number of %RH above 0 and at most 100"},
      {Setting::AmbientLow, "-41", "the setting conditions/ambient_low_c (\"-41\") is not a number of °C from -40 to 60"},
      {Setting::OutlierFactor, "0.5", "the setting station/outlier_factor (\"0.5\") is not a number from 1 to 1000"},
      {Setting::PeriodMonths, "12.5", "the setting certificates/period_months (\"12.5\") is not a whole number of months from 1 to 240"},
  };
  for (const auto& c : refused) {
    try {
      db::SetLaboratorySetting(*database, c.setting, QString::fromUtf8(c.value), QStringLiteral("王工"));
      ADD_FAILURE() << "kept " << c.value;
    } catch (const laboratory::SettingError& e) {
      EXPECT_EQ(std::string(e.what()), c.says);
    }
  }
  // What one station remembers for itself is no laboratory setting.
  EXPECT_THROW(db::SetLaboratorySetting(*database, Setting::Checker, QStringLiteral("李娜"), QString()), DatabaseError);
  EXPECT_EQ(Count(*database, "laboratory_settings"), 5);

  const laboratory::Values values = db::ReadLaboratorySettings(*database);
  const laboratory::Reader read(values);
  EXPECT_EQ(read.number(Setting::InsulationLimit), 200);
  EXPECT_EQ(read.text(Setting::LaboratoryName), QStringLiteral("市计量院'; DROP TABLE records; --"));
  EXPECT_FALSE(read.given(Setting::Address).has_value()) << "set back to nothing";
  EXPECT_EQ(read.number(Setting::BathDeviationLimit), 0.5);
  ExpectKept("laboratory_settings", 5);
}

TEST_P(LaboratoryTables, TheStationsSettingsFileIsMovedInOnce) {
  const QString path = scratch_->folder() + QStringLiteral("/Vestrel.conf");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[laboratory]\nname=\"市计量测试院, 温度室\"\n"
               "[limits]\ninsulation_mohm=500\nbath_deviation_c=-1\n"
               "[certificates]\nperiod_months=24\nchecker=李娜\nnumber_prefix=  \n");
  }
  const QSettings settings(path, QSettings::IniFormat);
  const laboratory::SettingsFileSource file(settings);
  const std::unique_ptr<Database> database = Database::open(location());
  // The checker is the station's own, the bath limit outside its bounds stays behind, and a blank
  // prefix is not given.
  EXPECT_EQ(db::MoveStationSettings(*database, file, QStringLiteral("王工")),
            (QStringList{QStringLiteral("laboratory/name"), QStringLiteral("limits/insulation_mohm"),
                         QStringLiteral("certificates/period_months")}));
  EXPECT_TRUE(db::MoveStationSettings(*database, file, QStringLiteral("王工")).isEmpty()) << "moved twice";
  EXPECT_EQ(Count(*database, "laboratory_settings"), 3);

  // Another station opening the same database later finds the laboratory's values and moves none.
  const std::unique_ptr<Database> other = Database::open(location());
  const laboratory::Values values = db::ReadLaboratorySettings(*other);
  const laboratory::Reader read(values);
  EXPECT_EQ(read.text(Setting::LaboratoryName), QStringLiteral("市计量测试院, 温度室"));
  EXPECT_EQ(read.number(Setting::InsulationLimit), 500);
  EXPECT_EQ(read.whole(Setting::PeriodMonths), 24);
  EXPECT_EQ(read.number(Setting::BathDeviationLimit), 0.5);
  EXPECT_FALSE(read.given(Setting::Checker).has_value());

  // A value set through one connection is the other's at its next read.
  db::SetLaboratorySetting(*database, Setting::BathDeviationLimit, QStringLiteral("0.2"), QStringLiteral("王工"));
  const laboratory::Values after = db::ReadLaboratorySettings(*other);
  EXPECT_EQ(laboratory::Reader(after).number(Setting::BathDeviationLimit), 0.2);
}

laboratory::Signatory Entry(const char* name, bool verifier, bool checker, bool approver, QDate from = {},
                            QDate until = {}) {
  laboratory::Signatory entry;
  entry.name = QString::fromUtf8(name);
  entry.verifier = verifier;
  entry.checker = checker;
  entry.approver = approver;
  entry.verifierCertificate = verifier ? QStringLiteral("JDY-2024-%1").arg(entry.name) : QString();
  entry.validFrom = from;
  entry.validUntil = until;
  return entry;
}

TEST_P(LaboratoryTables, TheRosterKeepsEveryEntryAndTheNewestOfANameIsInForce) {
  const std::unique_ptr<Database> database = Database::open(location());
  EXPECT_TRUE(db::ReadRoster(*database, true).isEmpty());
  db::EnterSignatory(*database, Entry("张伟", true, false, false, QDate(2024, 1, 1), QDate(2028, 12, 31)), QStringLiteral("主任"));
  db::EnterSignatory(*database, Entry("李娜", true, true, false), QStringLiteral("主任"));
  db::EnterSignatory(*database, Entry(" 王强 ", false, false, true), QStringLiteral("主任"));
  // 张伟 may check too from now on.
  db::EnterSignatory(*database, Entry("张伟", true, true, false, QDate(2024, 1, 1), QDate(2028, 12, 31)), QStringLiteral("主任"));
  db::RetireSignatory(*database, QStringLiteral("李娜"), QStringLiteral("主任"));

  for (const laboratory::Signatory& wrong :
       {Entry("", true, false, false), Entry("赵六", false, false, false),
        Entry("赵六", true, false, false, QDate(2026, 1, 2), QDate(2026, 1, 1))})
    EXPECT_THROW(db::EnterSignatory(*database, wrong, QString()), DatabaseError) << wrong.name.toStdString();
  EXPECT_THROW(db::RetireSignatory(*database, QStringLiteral("李娜"), QString()), DatabaseError) << "retired twice";
  EXPECT_THROW(db::RetireSignatory(*database, QStringLiteral("无名"), QString()), DatabaseError);

  const QList<laboratory::Signatory> roster = db::ReadRoster(*database);
  ASSERT_EQ(roster.size(), 2);
  EXPECT_EQ(roster[0].name, QStringLiteral("张伟"));
  EXPECT_TRUE(roster[0].checker);
  EXPECT_EQ(roster[0].verifierCertificate, QStringLiteral("JDY-2024-张伟"));
  EXPECT_EQ(roster[0].validUntil, QDate(2028, 12, 31));
  EXPECT_EQ(roster[1].name, QStringLiteral("王强"));
  const QList<laboratory::Signatory> all = db::ReadRoster(*database, true);
  ASSERT_EQ(all.size(), 3);
  EXPECT_TRUE(all[1].retired);
  EXPECT_EQ(all[1].name, QStringLiteral("李娜"));

  // The check at issue reads the roster as kept: the retired name is refused as such.
  const std::optional<laboratory::RosterRefusal> refusal =
      laboratory::CheckRoster(all, QStringLiteral("张伟"), QStringLiteral("李娜"), QStringLiteral("王强"), QDate(2026, 6, 1));
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->message(), QStringLiteral("李娜 (核验员) is retired from the roster of signatories"));
  ExpectKept("signatories", 5);
}

TEST_P(LaboratoryTables, AStandardBelongsToTheSetItWasPutInLast) {
  const std::unique_ptr<Database> database = Database::open(location());
  db::StandardSet set;
  set.name = QStringLiteral("二等铂电阻温度计标准装置");
  set.certificateNumber = QStringLiteral("[2019]国量标计证字第 123 号");
  set.validFrom = QDate(2023, 5, 1);
  set.validUntil = QDate(2027, 4, 30);
  set.measuringRange = QStringLiteral("(0～420) ℃");
  set.uncertainty = QStringLiteral("U = (0.01～0.05) ℃, k = 2");
  db::EnterStandardSet(*database, set, QStringLiteral("主任"));
  db::StandardSet other = set;
  other.name = QStringLiteral("工作用铂电阻温度计标准装置");
  other.certificateNumber = QStringLiteral("[2020]量标证字第 7 号");
  db::EnterStandardSet(*database, other, QStringLiteral("主任"));
  // A renewed 考核证书: a new row of the set.
  set.validUntil = QDate(2031, 4, 30);
  db::EnterStandardSet(*database, set, QStringLiteral("主任"));

  EXPECT_FALSE(db::StandardSetOf(*database, QStringLiteral("7056")).has_value());
  db::AssignStandardToSet(*database, QStringLiteral("7056"), other.name, QStringLiteral("主任"));
  db::AssignStandardToSet(*database, QStringLiteral("900511"), set.name, QStringLiteral("主任"));
  db::AssignStandardToSet(*database, QStringLiteral("7056"), set.name, QStringLiteral("主任"));
  EXPECT_THROW(db::AssignStandardToSet(*database, QStringLiteral("no-such"), set.name, QString()), DatabaseError);
  EXPECT_THROW(db::AssignStandardToSet(*database, QStringLiteral("7056"), QStringLiteral("无此装置"), QString()), DatabaseError);
  db::StandardSet wrong = set;
  wrong.validUntil = QDate(2020, 1, 1);
  EXPECT_THROW(db::EnterStandardSet(*database, wrong, QString()), DatabaseError) << "ends before it begins";
  wrong = set;
  wrong.name = QStringLiteral("  ");
  EXPECT_THROW(db::EnterStandardSet(*database, wrong, QString()), DatabaseError) << "no name";

  const QList<db::StandardSet> sets = db::ReadStandardSets(*database);
  ASSERT_EQ(sets.size(), 2);
  EXPECT_EQ(sets[0].validUntil, QDate(2031, 4, 30));
  EXPECT_EQ(sets[0].measuringRange, QStringLiteral("(0～420) ℃"));
  EXPECT_EQ(sets[0].standards, (QStringList{QStringLiteral("7056"), QStringLiteral("900511")}));
  EXPECT_TRUE(sets[1].standards.isEmpty());
  const std::optional<db::StandardSet> of = db::StandardSetOf(*database, QStringLiteral("900511"));
  ASSERT_TRUE(of.has_value());
  EXPECT_EQ(of->certificateNumber, QStringLiteral("[2019]国量标计证字第 123 号"));

  db::RetireStandardSet(*database, set.name, QStringLiteral("主任"));
  EXPECT_FALSE(db::StandardSetOf(*database, QStringLiteral("7056")).has_value()) << "its set is retired";
  EXPECT_EQ(db::ReadStandardSets(*database).size(), 1);
  EXPECT_EQ(db::ReadStandardSets(*database, true).size(), 2);
  ExpectKept("standard_sets", 4);
  ExpectKept("standard_set_members", 3);
}

INSTANTIATE_TEST_SUITE_P(db, LaboratoryTables, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend>& p) { return dbtest::BackendName(p.param); });

}  // namespace
