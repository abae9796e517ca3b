// Every record keeps the uncertainty budget computed when it was saved: the four-wire and the
// three-wire record of the independent evaluation (tests/uncertainty/data), built by the one record
// builder from their runs with every input given as data (the standard's certificate, the meter, the
// ice point and the baths, the laboratory's settings), kept, read back equal, the chain intact, and U
// per point and for α as the reference table states it; and a record with nothing configured that
// names the inputs it lacks and still saves. The same cases on SQLite and on PostgreSQL.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <map>
#include <memory>
#include <string>

#include "db/Chain.h"
#include "db/Equipment.h"
#include "db/Records.h"
#include "record/Build.h"
#include "record/Words.h"
#include "tests/db/BackendTest.h"
#include "tests/support/Database.h"
#include "tests/support/ReferenceTable.h"
#include "tests/uncertainty/Records.h"
#include "uncertainty/Budget.h"
#include "uncertainty/Kept.h"

using db::Backend;
using db::Database;

namespace {

// One of the reference records: its run, the inputs the reference evaluated, and how it was read.
struct Made {
  verification::TextSheet sheet;
  verification::StandardEntry standard;
  calc::StandardCertificate used;
  record::Readings readings;
  uncertainty::Inputs inputs;
};

Made FourWire() {
  return {records::Run(0, "Pt100", "A", uncertainty::Wiring::FourWire,
                       {{"25.94702", "100.0009"}, {"25.94695", "100.0006"}, {"25.94704", "100.0011"}, {"25.94699", "100.0007"}},
                       {{"36.13703", "138.5011"}, {"36.13698", "138.5006"}, {"36.13707", "138.5014"}, {"36.13700", "138.5008"}},
                       "31.08081", "119.3967", "50"),
          verification::BuiltInStandards()[0], calc::BuiltInCertificate(0), record::Readings::FourWire,
          records::FourWire()};
}

Made ThreeWire() {
  return {records::Run(1, "Pt100", "AA", uncertainty::Wiring::ThreeWire,
                       {{"25.28180", "100.0802", "25.28181", "100.1322"}, {"25.28176", "100.0800", "25.28177", "100.1321"}},
                       {{"35.21140", "138.5704", "35.21141", "138.6224"}, {"35.21136", "138.5702", "35.21137", "138.6224"}},
                       "40.0617", "157.3445", "150"),
          verification::BuiltInStandards()[1], calc::BuiltInCertificate(1), record::Readings::ThreeWire,
          records::ThreeWire()};
}

// The equipment a laboratory keeps for the inputs: the meter, the ice point (0 °C), a bath for
// 100 °C and one for t, each with what the budget takes from it, added to the details as the save
// dialog and the command line add them.
record::Details DetailsGiving(const uncertainty::Inputs& in) {
  record::Details d;
  d.serial = QStringLiteral("PT-U-1");
  d.operatorName = QStringLiteral("张伟");
  d.verificationDate = QDate(2026, 3, 2);
  const struct {
    const char* kind;
    const char* serial;
    std::optional<uncertainty::MeterAccuracy> accuracy;
    uncertainty::Bath bath;
  } items[] = {{record::kIcePoint, "I-1", std::nullopt, in.baths[0]},
               {record::kMeter, "M-1", in.meter, {}},
               {record::kBath, "B-100", std::nullopt, in.baths[1]},
               {record::kBath, "B-T", std::nullopt, in.baths[2]}};
  for (const auto& i : items) {
    db::EquipmentItem item;
    item.kind = QString::fromLatin1(i.kind);
    item.name = QString::fromLatin1(i.serial);
    item.serial = QString::fromLatin1(i.serial);
    item.accuracy = i.accuracy;
    item.bath = i.bath;
    db::UseEquipment(d, item);
  }
  d.uncertaintySettings = in.laboratory;
  return d;
}

class RecordBudgetTest : public dbtest::BackendTest {};

TEST_P(RecordBudgetTest, ARecordKeepsItsBudgetAndReadsBackTheReferenceFigures) {
  const ReferenceTable table(VESTREL_UNCERTAINTY_DATA_DIR, "reference_budget.csv");
  // The reference's U (k = 2) in °C by record and point ("alpha" in 1/°C), written as the program
  // states two significant digits (the table writes 4.0E-6 as 0.0000040).
  std::map<std::pair<std::string, std::string>, std::string> stated;
  for (std::size_t row = 0; row < table.size(); ++row)
    if (table.text(row, "item") == "expanded" && table.text(row, "unit") != "ohm")
      stated[{table.text(row, "record"), table.text(row, "point")}] = uncertainty::TwoSignificant(table.number(row, "value"));
  ASSERT_EQ(stated.size(), 8u);

  const std::unique_ptr<Database> database = Database::open(location());
  for (const auto& [name, made] : {std::pair{std::string("four-wire"), FourWire()}, std::pair{std::string("three-wire"), ThreeWire()}}) {
    SCOPED_TRACE(name);
    verification::StandardEntry standard = made.standard;
    standard.expandedUncertainty = made.inputs.certificate.expanded;
    standard.coverageFactor = made.inputs.certificate.coverageFactor;
    const record::Details details = DetailsGiving(made.inputs);
    // The record's data lead to exactly the inputs the reference evaluated.
    EXPECT_TRUE(record::BudgetInputs(made.sheet, &standard, made.used, made.readings, details) == made.inputs);

    const record::VerificationRecord built = record::FromRun(made.sheet, &standard, made.used, made.readings, details);
    const qint64 id = db::SaveRecord(*database, built);
    const std::optional<record::VerificationRecord> kept = db::ReadRecord(*database, id);
    ASSERT_TRUE(kept.has_value());
    record::VerificationRecord expected = built;
    expected.id = id;
    dbtest::ExpectSameRecord(*kept, expected);

    // Read back, the budget is the one computed from the reference's inputs, and states its U.
    const uncertainty::Kept budget = uncertainty::ReadKept(kept->uncertainty.toStdString());
    ASSERT_TRUE(budget.evaluated);
    EXPECT_TRUE(budget.inputs == made.inputs);
    EXPECT_TRUE(budget.budget == uncertainty::Compute(made.inputs));
    const char* points[] = {"0", "100", "t"};
    for (std::size_t p = 0; p < 3; ++p) {
      EXPECT_EQ(kept->pointUncertainty[p].toStdString(), stated.at({name, points[p]})) << points[p];
      ASSERT_TRUE(budget.budget.points[p].combined.has_value());
      EXPECT_EQ(budget.budget.points[p].combined->expandedCelsius, stated.at({name, points[p]}));
    }
    EXPECT_EQ(kept->alphaUncertainty.toStdString(), stated.at({name, "alpha"}));
  }
  const db::AuditResult audit = db::Audit(*database);
  EXPECT_TRUE(audit.intact) << audit.problem.toStdString();
  EXPECT_EQ(audit.entries, 2 + dbtest::RowVersions(location()));

  // The budget is part of the record's digest: a kept text changed behind the program's back (the
  // triggers dropped for it) is named by the audit.
  dbtest::Raw raw(location());
  if (GetParam() == Backend::SQLite) {
    raw.Exec(QStringLiteral("DROP TRIGGER records_kept_update"));
  } else {
    raw.Exec(QStringLiteral("ALTER TABLE records DISABLE TRIGGER USER"));
  }
  QSqlQuery q(raw.session().connection);
  ASSERT_TRUE(q.prepare(QStringLiteral("UPDATE records SET uncertainty_0 = ? WHERE id = ?")));
  q.addBindValue(QStringLiteral("0.0011"));
  q.addBindValue(1);
  ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT chain_no FROM records WHERE id = 1")) && q.next());
  const qint64 entry = q.value(0).toLongLong();
  const db::AuditResult tampered = db::Audit(*database);
  EXPECT_FALSE(tampered.intact);
  EXPECT_EQ(tampered.problem.toStdString(),
            "record 1 (entry " + std::to_string(entry) +
                " of the chain) does not match its hash: it was changed after it was kept");
}

TEST_P(RecordBudgetTest, ARecordWithNothingConfiguredNamesWhatIsMissingAndStillSaves) {
  const std::unique_ptr<Database> database = Database::open(location());
  const Made made = FourWire();
  record::Details details;
  details.serial = QStringLiteral("PT-U-2");
  details.operatorName = QStringLiteral("张伟");
  const record::VerificationRecord built =
      record::FromRun(made.sheet, &made.standard, made.used, made.readings, details);
  EXPECT_TRUE(built.pointUncertainty == (std::array<QString, 3>{}));
  EXPECT_TRUE(built.alphaUncertainty.isEmpty());
  const qint64 id = db::SaveRecord(*database, built);
  const std::optional<record::VerificationRecord> kept = db::ReadRecord(*database, id);
  ASSERT_TRUE(kept.has_value());
  const uncertainty::Kept budget = uncertainty::ReadKept(kept->uncertainty.toStdString());
  ASSERT_TRUE(budget.evaluated);
  EXPECT_EQ(budget.budget.missing(),
            (std::vector<std::string>{"standard_uncertainty", "standard_stability", "meter_accuracy", "bath_uniformity",
                                      "bath_stability", "self_heating", "pooled_deviation"}))
      << "the third point's readings were typed: one row, repeatability from the pooled deviation";
  for (const uncertainty::PointBudget& point : budget.budget.points) EXPECT_FALSE(point.combined.has_value());
  EXPECT_FALSE(budget.budget.alpha.result.has_value());
  const db::AuditResult audit = db::Audit(*database);
  EXPECT_TRUE(audit.intact) << audit.problem.toStdString();
}

VESTREL_ON_BOTH_BACKENDS(RecordBudgetTest);

}  // namespace
