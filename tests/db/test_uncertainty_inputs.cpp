// What the uncertainty budget of a record is computed from, kept as data: the standard's certificate
// with its expanded uncertainty and coverage factor (a certificate a record used never changes), an
// equipment item's accuracy, uniformity and stability; and a version 8 database migrated without a
// row or a digest rewritten. The same cases on SQLite and on PostgreSQL.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "db/Chain.h"
#include "db/Equipment.h"
#include "db/Records.h"
#include "db/StandardEntries.h"
#include "db/Standards.h"
#include "tests/db/BackendTest.h"
#include "tests/support/Database.h"

using db::Backend;
using db::Database;
using db::DatabaseError;

namespace {

// NaN compares false with everything, so a plain "value <= 0" test lets it through; the tables of
// refused values use it for that reason.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each test opens its own database at location() and works through the db functions. The fixture
// holds no state of its own, so a test relies only on what it stored itself and on the standards a
// new database already has.
class UncertaintyInputsTest : public dbtest::BackendTest {
 protected:
  // Everything except the pair is fixed and plausible, and the pair is passed on unchecked.
  // Invalid combinations therefore reach the database functions, and a refusal can only be about
  // the pair.
  static db::Certificate Certificate(std::optional<double> expanded, std::optional<double> k) {
    db::Certificate c;
    c.a8 = -2.413e-4;
    c.b8 = -2.8e-5;
    c.rtp = 25.5;
    c.w100 = 1.39267;
    c.number = QStringLiteral("JZ-1");
    c.expandedUncertainty = expanded;
    c.coverageFactor = k;
    return c;
  }
};

TEST_P(UncertaintyInputsTest, TheCertificatesUncertaintyIsKeptBitForBitAndAUsedCertificateNeverChanges) {
  const std::unique_ptr<Database> database = Database::open(location());
  // A value that needs 17 digits comes back as the same double.
  const double third = 1.0 / 3.0 * 0.01;
  const qint64 standard = db::AddStandard(*database, QStringLiteral("S-1"), Certificate(third, 2.58));
  // The added standard is expected last and a seeded one first, so back() and front() tell them
  // apart throughout this test.
  db::Certificate first = db::ReadStandards(*database).back().certificates.back();
  ASSERT_TRUE(first.expandedUncertainty && first.coverageFactor);
  EXPECT_EQ(dbtest::Bits(*first.expandedUncertainty), dbtest::Bits(third));
  EXPECT_EQ(*first.coverageFactor, 2.58);
  // The seeded certificates state none; the engine's list carries what the certificate in force states.
  EXPECT_FALSE(db::ReadStandards(*database).front().certificates.back().expandedUncertainty.has_value());
  const auto entries = db::StandardEntries(*database, ".");
  // Two seeded standards come before the new one, which puts it at index 2; the assertion stops
  // the test before a shorter list is indexed.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_FALSE(entries[0].expandedUncertainty.has_value());
  EXPECT_EQ(entries[2].expandedUncertainty, third);
  EXPECT_EQ(entries[2].coverageFactor, 2.58);

  // Set on a certificate no record has used, and taken away again.
  first.expandedUncertainty = 0.004;
  // Both halves are set before the update, because one without the other is refused, as the first
  // two cases below show. Taking them away is done as a pair too.
  first.coverageFactor = 2;
  db::UpdateCertificate(*database, first);
  EXPECT_EQ(db::ReadStandards(*database).back().certificates.back().expandedUncertainty, 0.004);
  first.expandedUncertainty.reset();
  first.coverageFactor.reset();
  db::UpdateCertificate(*database, first);
  EXPECT_FALSE(db::ReadStandards(*database).back().certificates.back().coverageFactor.has_value());

  // Refused, naming what is wrong, and nothing changed: half of the pair, a value not above 0.
  struct Case {
    std::optional<double> expanded, k;
    const char* says;
  };
  // Each row breaks one rule and leaves the other value valid. Zero is refused as well as
  // negatives, and infinity is refused although it is above 0, so a bare comparison with 0 is not
  // enough.
  const Case cases[] = {
      {0.005, std::nullopt, "the expanded uncertainty is given without its coverage factor"},
      {std::nullopt, 2, "the coverage factor is given without the expanded uncertainty"},
      {0, 2, "the expanded uncertainty is not a number above 0"},
      {-0.005, 2, "the expanded uncertainty is not a number above 0"},
      {kNaN, 2, "the expanded uncertainty is not a number above 0"},
      {0.005, 0, "the coverage factor is not a number above 0"},
      {0.005, std::numeric_limits<double>::infinity(), "the coverage factor is not a number above 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    try {
      db::AddCertificate(*database, standard, Certificate(c.expanded, c.k));
      ADD_FAILURE() << "kept";
    } catch (const DatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    // The copy starts from the stored certificate, so its id and other fields are valid and only
    // the pair can cause the refusal. The variable first keeps its empty pair for the steps after
    // the loop.
    db::Certificate changed = first;
    changed.expandedUncertainty = c.expanded;
    changed.coverageFactor = c.k;
    EXPECT_THROW(db::UpdateCertificate(*database, changed), DatabaseError);
  }
  // Seven refused additions must leave the standard with the single certificate it was created
  // with.
  EXPECT_EQ(db::ReadStandards(*database).back().certificates.size(), 1);

  // A record uses the certificate: its uncertainty never changes, through the program or by SQL.
  first.expandedUncertainty = 0.004;
  // The values have to be stored before the record is saved, since the same update is refused once
  // a record uses the certificate.
  first.coverageFactor = 2;
  db::UpdateCertificate(*database, first);
  db::SaveRecord(*database, dbtest::WithCertificate(dbtest::SampleRecord(1), first));
  db::Certificate again = first;
  // 0.002 with the factor 2 is a valid pair, so use by the record is the only ground left for
  // refusing it.
  again.expandedUncertainty = 0.002;
  try {
    db::UpdateCertificate(*database, again);
    ADD_FAILURE() << "a used certificate was changed";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("saved records use it"), std::string::npos) << e.what();
  }
  {
    // A second connection goes round the db functions, so the refusal has to come from the
    // database itself. The block ends that connection before the certificate is read again.
    dbtest::Raw raw(location());
    QSqlQuery q(raw.session().connection);
    // A statement that failed to prepare would also fail to execute. Asserting the preparation
    // first makes the failed exec count as a refusal of the change.
    ASSERT_TRUE(q.prepare(QStringLiteral("UPDATE certificates SET uncertainty = ? WHERE id = ?")));
    q.addBindValue(QStringLiteral("0.001"));
    q.addBindValue(first.id);
    EXPECT_FALSE(q.exec());
  }
  EXPECT_EQ(db::ReadStandards(*database).back().certificates.back().expandedUncertainty, 0.004);
}

TEST_P(UncertaintyInputsTest, AnItemsAccuracyUniformityAndStabilityAreKeptChangedAndChecked) {
  const std::unique_ptr<Database> database = Database::open(location());
  db::EquipmentItem meter;
  meter.kind = QStringLiteral("meter");
  meter.name = QStringLiteral("数字多用表");
  meter.serial = QStringLiteral("M-1");
  uncertainty::MeterAccuracy ppm;
  ppm.ofReading = 10;
  ppm.ofRange = 2.5;
  // 0.1 + 0.2 is 0.30000000000000004 as a double, not 0.3, so a range stored with fewer than 17
  // digits would come back with other bits.
  ppm.ranges = {100, 1000, 0.1 + 0.2};
  meter.accuracy = ppm;
  db::EquipmentItem bath;
  bath.kind = QStringLiteral("bath");
  bath.name = QStringLiteral("恒温油槽");
  bath.serial = QStringLiteral("B-1");
  // Only the uniformity is given. Unlike the certificate's pair, the two bath values are
  // independent and one may stand alone.
  bath.bath = {0.004, std::nullopt};
  db::EquipmentItem plain;
  plain.kind = QStringLiteral("ice-point");
  plain.name = QStringLiteral("冰点器");
  plain.serial = QStringLiteral("I-1");
  // The returned ids are kept in the items because the same objects are passed to UpdateEquipment
  // later.
  meter.id = db::AddEquipment(*database, meter);
  bath.id = db::AddEquipment(*database, bath);
  plain.id = db::AddEquipment(*database, plain);
  QList<db::EquipmentItem> read = db::ReadEquipment(*database);
  ASSERT_EQ(read.size(), 3);
  EXPECT_TRUE(read[0].accuracy == meter.accuracy);
  EXPECT_EQ(dbtest::Bits(read[0].accuracy->ranges[2]), dbtest::Bits(0.1 + 0.2));
  EXPECT_FALSE(read[0].bath.uniformity.has_value());
  EXPECT_FALSE(read[1].accuracy.has_value());
  EXPECT_TRUE(read[1].bath == bath.bath);
  EXPECT_FALSE(read[2].accuracy.has_value());
  EXPECT_TRUE(read[2].bath == uncertainty::Bath{});

  // Changed: the meter to ± Ω, the bath gains its stability.
  uncertainty::MeterAccuracy ohms;
  // This accuracy starts from a fresh object, so its ppm figures and ranges are at their defaults.
  // The comparison after the update would show any range left over from the ppm form.
  ohms.kind = uncertainty::MeterAccuracy::Kind::Ohms;
  ohms.ohms = 0.0005;
  meter.accuracy = ohms;
  bath.bath.stability = 0.002;
  db::UpdateEquipment(*database, meter);
  db::UpdateEquipment(*database, bath);
  read = db::ReadEquipment(*database);
  EXPECT_TRUE(read[0].accuracy == meter.accuracy);
  EXPECT_TRUE(read[1].bath == bath.bath);

  // Refused, and nothing changed.
  struct Case {
    const char* what;
    std::optional<uncertainty::MeterAccuracy> accuracy;
    uncertainty::Bath bath;
    const char* says;
  };
  // The copy keeps 2.5 ppm of range, which means nothing without a range to apply it to.
  uncertainty::MeterAccuracy noRange = ppm;
  noRange.ranges.clear();
  uncertainty::MeterAccuracy zeroRange = ppm;
  // One good range does not excuse a bad one: 100 is valid and the list is still refused for its
  // 0.
  zeroRange.ranges = {100, 0};
  uncertainty::MeterAccuracy negative = ppm;
  negative.ofReading = -1;
  // Copied from ohms rather than ppm, so that the kind is Ohms and the ohms figure is the one
  // checked.
  uncertainty::MeterAccuracy notANumber = ohms;
  notANumber.ohms = kNaN;
  const Case cases[] = {
      {"ppm of range without a range", noRange, {}, "has no range"},
      {"a range of 0 Ω", zeroRange, {}, "a range is not a number of ohms above 0"},
      {"a negative ppm", negative, {}, "the accuracy in ppm of reading is not a number of at least 0"},
      {"ohms no number", notANumber, {}, "the accuracy in ohms is not a number of at least 0"},
      {"a negative uniformity", std::nullopt, {-0.001, std::nullopt}, "the uniformity is not a number of at least 0"},
      {"an infinite stability", std::nullopt, {std::nullopt, std::numeric_limits<double>::infinity()},
       "the stability is not a number of at least 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from the plain item, which has neither accuracy nor bath values, so
    // nothing carries over from the case before.
    db::EquipmentItem item = plain;
    item.accuracy = c.accuracy;
    item.bath = c.bath;
    try {
      db::UpdateEquipment(*database, item);
      ADD_FAILURE() << "changed";
    } catch (const DatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    // With a new serial, a clash with the stored I-1 cannot be the reason the addition is refused.
    item.serial = QStringLiteral("NEW");
    EXPECT_THROW(db::AddEquipment(*database, item), DatabaseError);
  }
  // Three items show that no refused addition left a row, and the empty third item shows that no
  // refused update was kept in part.
  read = db::ReadEquipment(*database);
  ASSERT_EQ(read.size(), 3);
  EXPECT_FALSE(read[2].accuracy.has_value());
  EXPECT_TRUE(read[2].bath == uncertainty::Bath{});
}

TEST_P(UncertaintyInputsTest, AVersion8DatabaseIsMigratedAndItsRecordsReadNotEvaluated) {
  // The old database must exist at location() before open() is called, because opening it is what
  // migrates it.
  const record::VerificationRecord old = dbtest::MakeOlderDatabase(location(), 8);
  const std::unique_ptr<Database> database = Database::open(location());
  EXPECT_EQ(database->schemaVersion(), Database::currentSchemaVersion());
  const db::AuditResult audit = db::Audit(*database);
  EXPECT_TRUE(audit.intact) << audit.problem.toStdString();
  const std::optional<record::VerificationRecord> kept = db::ReadRecord(*database, old.id);
  ASSERT_TRUE(kept.has_value());
  dbtest::ExpectSameRecord(*kept, old);
  // Migration leaves the uncertainty empty instead of computing one for a record saved without it.
  EXPECT_TRUE(kept->uncertainty.isEmpty());
  for (const db::StandardThermometer& s : db::ReadStandards(*database))
    EXPECT_FALSE(s.certificates.back().expandedUncertainty.has_value()) << s.serial.toStdString();
}

VESTREL_ON_BOTH_BACKENDS(UncertaintyInputsTest);

}  // namespace
