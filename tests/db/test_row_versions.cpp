// Everything kept is in the chain, on both backends: the standards, certificates, equipment, the
// instrument profiles, a station's sessions and readings and the laboratory's settings, roster and
// standard sets enter it as row versions. A change by the program (a retire, a correction, a
// session's close) is a new entry naming the row; a session's progress is none. A row changed,
// removed or added by hand is named by the audit, whatever its table. A database kept before the
// versions is brought forward with its rows appended after the last entry, so anchors printed
// before stay valid.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "db/Chain.h"
#include "db/Documents.h"
#include "db/Equipment.h"
#include "db/Laboratory.h"
#include "db/Records.h"
#include "db/Schema.h"
#include "db/Standards.h"
#include "db/Station.h"
#include "db/Tables.h"
#include "laboratory/Settings.h"
#include "tests/db/BackendTest.h"
#include "tests/support/Database.h"

using db::Backend;
using db::Database;

namespace {

class RowVersionsTest : public dbtest::BackendTest {
 protected:
  void SetUp() override {
    dbtest::BackendTest::SetUp();
    if (IsSkipped()) return;
    database_ = Database::open(location());
  }

  // One row, at least, in every versioned table, each added by the program.
  void FillEveryVersionedTable() {
    db::EquipmentItem bath;
    bath.kind = QStringLiteral("bath");
    bath.name = QStringLiteral("恒温槽");
    bath.serial = QStringLiteral("B-01");
    db::AddEquipment(*database_, bath);
    db::SaveInstrumentProfile(*database_, QStringLiteral("桥"), QByteArray("name=bridge\n"));
    session_ = db::AddStationSession(*database_, QStringLiteral("{\"points\":[0]}"), QStringLiteral("{}"),
                                     QStringLiteral("王工"));
    db::AddStationReading(*database_, session_, dbtest::SampleReading());
    db::SetLaboratorySetting(*database_, laboratory::Setting::InsulationLimit, QStringLiteral("200"),
                             QStringLiteral("主任"));
    laboratory::Signatory signatory;
    signatory.name = QStringLiteral("张伟");
    signatory.verifier = true;
    db::EnterSignatory(*database_, signatory, QStringLiteral("主任"));
    db::StandardSet set;
    set.name = QStringLiteral("二等铂电阻标准装置");
    db::EnterStandardSet(*database_, set, QStringLiteral("主任"));
    db::AssignStandardToSet(*database_, QStringLiteral("7056"), set.name, QStringLiteral("主任"));
  }

  // The triggers that keep rows unchanged out of the way, as an insider would have them.
  void DropTriggers(const dbtest::Raw& raw) const { db::DropTriggers(raw.session(), QStringLiteral("tamper")); }

  qint64 Head() const { return db::Audit(*database_).head.number; }

  std::unique_ptr<Database> database_;
  qint64 session_ = 0;
};

// Every versioned table has its rows in the chain, and a hand-typed UPDATE of any column of a row
// of any of them is named by the audit (table and row); put back, the chain passes again.
TEST_P(RowVersionsTest, AHandChangeOfAnyKeptRowIsNamed) {
  FillEveryVersionedTable();
  const db::AuditResult kept = db::Audit(*database_);
  ASSERT_TRUE(kept.intact) << kept.problem.toStdString();
  struct Case {
    const char* table;
    const char* column;
    const char* value;
  };
  const Case cases[] = {
      {"standards", "serial", "'7056-X'"},
      {"certificates", "a8", "-0.0"},  // the same number, another bit pattern
      {"certificates", "rtp", "25.547200000000004"},
      {"equipment", "certificate_number", "'Z-9'"},
      {"instrument_profiles", "profile", "'name=meter\n'"},
      {"station_sessions", "plan", "'{}'"},
      {"station_readings", "value", "100.01230000000001"},
      {"laboratory_settings", "value", "'500'"},
      {"signatories", "approver", "1"},
      {"standard_sets", "retired", "1"},
      {"standard_set_members", "set_name", "''"},
  };
  std::set<std::string> covered;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + "." + c.column);
    covered.insert(c.table);
    qint64 id = 0;
    QVariant before;
    {
      dbtest::Raw raw(location());
      DropTriggers(raw);
      QSqlQuery q = raw.session().Run(QStringLiteral("SELECT id, %1 FROM %2 ORDER BY id LIMIT 1")
                                          .arg(QLatin1String(c.column), QLatin1String(c.table)),
                                      {}, QStringLiteral("read"));
      ASSERT_TRUE(q.next());
      id = q.value(0).toLongLong();
      before = q.value(1);
      q.finish();
      raw.Exec(QStringLiteral("UPDATE %1 SET %2 = %3 WHERE id = %4")
                   .arg(QLatin1String(c.table), QLatin1String(c.column), QLatin1String(c.value))
                   .arg(id));
    }
    const db::AuditResult changed = db::Audit(*database_);
    EXPECT_FALSE(changed.intact);
    EXPECT_EQ(changed.kind, QLatin1String(c.table));
    EXPECT_EQ(changed.id, id);
    EXPECT_NE(changed.problem.indexOf(QStringLiteral("row %1 of %2 does not match its entry ")
                                          .arg(id)
                                          .arg(QLatin1String(c.table))),
              -1)
        << changed.problem.toStdString();
    {
      dbtest::Raw raw(location());
      QVariant back = before;
      // A real is bound as one, bit for bit.
      if (before.metaType().id() == QMetaType::Double) back = raw.session().Real(before.toDouble());
      raw.session().Run(QStringLiteral("UPDATE %1 SET %2 = ? WHERE id = ?").arg(QLatin1String(c.table), QLatin1String(c.column)),
                        {back, id}, QStringLiteral("put back"));
    }
    const db::AuditResult restored = db::Audit(*database_);
    EXPECT_TRUE(restored.intact) << restored.problem.toStdString();
  }
  std::set<std::string> versioned;
  for (const db::Table* table : db::VersionedTables()) versioned.insert(table->name);
  EXPECT_EQ(covered, versioned) << "a case for every versioned table";

  // A session's progress (its state, message and update time) is no entry: changed by hand, the
  // chain still passes.
  {
    dbtest::Raw raw(location());
    raw.Exec(QStringLiteral("UPDATE station_sessions SET state = 'paused', message = '手动', "
                            "updated_at = '2030-01-01T00:00:00.000Z' WHERE id = %1")
                 .arg(session_));
  }
  EXPECT_TRUE(db::Audit(*database_).intact);

  // A row removed, and a row added without an entry: each named.
  {
    dbtest::Raw raw(location());
    raw.Exec(QStringLiteral("DELETE FROM standard_set_members"));
  }
  db::AuditResult removed = db::Audit(*database_);
  EXPECT_FALSE(removed.intact);
  EXPECT_EQ(removed.kind, QStringLiteral("standard_set_members"));
  EXPECT_NE(removed.problem.indexOf(QStringLiteral("it was deleted outside Vestrel")), -1) << removed.problem.toStdString();
  {
    dbtest::Raw raw(location());
    raw.Exec(QStringLiteral("INSERT INTO equipment (kind, name, model, serial, certificate_number, due, retired, "
                            "created_at) VALUES ('meter', '测温电桥', '', 'M-2', '', NULL, 0, "
                            "'2026-01-01T00:00:00.000Z')"));
  }
  const db::AuditResult added = db::Audit(*database_);
  EXPECT_FALSE(added.intact);
  EXPECT_EQ(added.kind, QStringLiteral("equipment"));
  EXPECT_NE(added.problem.indexOf(QStringLiteral("has no entry in the chain")), -1) << added.problem.toStdString();
}

// A change by the program is one new entry naming the row; a session's progress adds none; a
// record's save adds its record only. Every entry then passes the audit.
TEST_P(RowVersionsTest, AChangeIsANewEntryAndProgressIsNone) {
  FillEveryVersionedTable();
  const auto newest = [&] {
    dbtest::Raw raw(location());
    QSqlQuery q = raw.session().Run(QStringLiteral("SELECT table_name, row_id, chain_no FROM row_versions "
                                                   "ORDER BY chain_no DESC LIMIT 1"),
                                    {}, QStringLiteral("read"));
    EXPECT_TRUE(q.next());
    return QStringLiteral("%1 %2 @%3").arg(q.value(0).toString()).arg(q.value(1).toLongLong()).arg(q.value(2).toLongLong());
  };
  const db::StandardThermometer standard = db::ReadStandards(*database_).front();
  struct Case {
    const char* what;
    std::function<void()> change;
    QString names;  // "table id" of the new entry; empty: none
  };
  db::EquipmentItem item = db::ReadEquipment(*database_).front();
  item.certificateNumber = QStringLiteral("Z-10");
  const Case cases[] = {
      {"retire a standard", [&] { db::RetireStandard(*database_, standard.id); },
       QStringLiteral("standards %1").arg(standard.id)},
      {"a new certificate of the equipment", [&] { db::UpdateEquipment(*database_, item); },
       QStringLiteral("equipment %1").arg(item.id)},
      {"lab set", [&] { db::SetLaboratorySetting(*database_, laboratory::Setting::InsulationLimit, QStringLiteral("300"), QStringLiteral("主任")); },
       QStringLiteral("laboratory_settings")},
      {"a session paused", [&] { db::SetStationSessionState(*database_, session_, QStringLiteral("paused"), QStringLiteral("换槽")); },
       QString()},
      {"a record saved", [&] { db::SaveRecord(*database_, dbtest::SampleRecord(1)); }, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const qint64 before = Head();
    const QString newestBefore = newest();
    c.change();
    const db::AuditResult after = db::Audit(*database_);
    EXPECT_TRUE(after.intact) << after.problem.toStdString();
    if (c.names.isEmpty()) {
      EXPECT_EQ(newest(), newestBefore);
      EXPECT_LE(after.head.number, before + 1);
    } else {
      EXPECT_EQ(after.head.number, before + 1);
      EXPECT_TRUE(newest().startsWith(c.names)) << newest().toStdString();
    }
  }
}

// A database of the version before row versions (its chain has records, voids, documents and
// supersessions only) with records, a document and the laboratory's and a station's rows: an
// anchor taken from it still passes once it is brought forward, every entry keeps its number and
// hash, and the rows follow as versions after its last entry.
TEST_P(RowVersionsTest, ADatabaseKeptBeforeRowVersionsKeepsItsAnchorsAndGetsItsRowsAppended) {
  FillEveryVersionedTable();
  const qint64 first = db::SaveRecord(*database_, dbtest::SampleRecord(1));
  db::SaveRecord(*database_, dbtest::SampleRecord(2));
  db::IssueDocument(*database_, dbtest::NoticeDraft(first, QDate(2026, 3, 1)), dbtest::TestNumbers(QStringLiteral("JD")));
  database_.reset();
  db::ChainHead anchor;
  qint64 rows = 0;
  {
    dbtest::Raw raw(location());
    dbtest::WithoutRowVersions(raw.session());
    raw.Exec(QStringLiteral("UPDATE vestrel_schema SET version = %1").arg(db::kDescribedVersion - 1));
    QSqlQuery q = raw.session().Run(QStringLiteral("SELECT chain_no, chain_hash FROM chain_head"), {},
                                    QStringLiteral("read"));
    ASSERT_TRUE(q.next());
    anchor = {q.value(0).toLongLong(), q.value(1).toString().toLatin1()};
    q.finish();
    for (const db::Table* table : db::VersionedTables()) {
      QSqlQuery count = raw.session().Run(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table->name)),
                                          {}, QStringLiteral("count"));
      ASSERT_TRUE(count.next());
      rows += count.value(0).toLongLong();
    }
  }
  ASSERT_EQ(anchor.number, 3);  // two records and a document
  database_ = Database::open(location());
  EXPECT_EQ(database_->schemaVersion(), Database::currentSchemaVersion());
  const db::AuditResult migrated = db::Audit(*database_, {*db::ParseAnchor(db::AnchorText(anchor, 16))});
  EXPECT_TRUE(migrated.intact) << migrated.problem.toStdString();
  EXPECT_EQ(migrated.head.number, anchor.number + rows);
  EXPECT_EQ(dbtest::RowVersions(location()), rows);
  {
    dbtest::Raw raw(location());
    QSqlQuery q = raw.session().Run(QStringLiteral("SELECT MIN(chain_no) FROM row_versions"), {}, QStringLiteral("read"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toLongLong(), anchor.number + 1);
  }
  // The next save links on, and the anchor still holds.
  db::SaveRecord(*database_, dbtest::SampleRecord(3));
  const db::AuditResult after = db::Audit(*database_, {*db::ParseAnchor(db::AnchorText(anchor, 64))});
  EXPECT_TRUE(after.intact) << after.problem.toStdString();
  EXPECT_EQ(after.head.number, anchor.number + rows + 1);
}

VESTREL_ON_BOTH_BACKENDS(RowVersionsTest);

}  // namespace
