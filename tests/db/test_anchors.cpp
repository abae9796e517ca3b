// What an anchor catches that the chain alone cannot, on both backends: an insider who can write
// the tables changes a kept row and computes every later hash again with the program's own
// canonical form (typed as SQL against the tables), or cuts the last entries off; the plain audit
// then finds a whole chain, an anchor taken before names the entry. And the documents' numbers:
// one forged ahead of the register with a correct chain hash is named as a gap.
#include <gtest/gtest.h>

#include <QDate>
#include <QTimeZone>
#include <QSqlQuery>
#include <string>

#include "db/Chain.h"
#include "db/Documents.h"
#include "db/Records.h"
#include "db/RowCodec.h"
#include "db/Tables.h"
#include "tests/db/BackendTest.h"
#include "tests/support/Database.h"

namespace db {
void PrintTo(Backend backend, std::ostream* out);
}  // namespace db

using db::Backend;
using db::Database;

namespace {

QString Number(int year, qint64 sequence) {
  return QStringLiteral("JD%1-%2").arg(year).arg(sequence, 5, 10, QLatin1Char('0'));
}

class AnchorTest : public dbtest::BackendTest {
 protected:
  void SetUp() override {
    dbtest::BackendTest::SetUp();
    if (IsSkipped()) return;
    database_ = Database::open(location());
    base_ = db::Audit(*database_).head.number;
  }

  db::Document Issue(qint64 record, const QDate& on) {
    return db::IssueDocument(*database_, dbtest::NoticeDraft(record, on), Number);
  }

  // The insider's first step: the triggers that keep rows unchanged are out of the way.
  void DropKeptTriggers(const dbtest::Raw& raw) const {
    for (const db::Table* table : db::Tables()) {
      if (!table->kept) continue;
      const QString name = QString::fromLatin1(table->name);
      if (GetParam() == Backend::PostgreSQL) {
        raw.Exec(QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER USER").arg(name));
      } else {
        raw.Exec(QStringLiteral("DROP TRIGGER IF EXISTS %1_kept_update").arg(name));
        raw.Exec(QStringLiteral("DROP TRIGGER IF EXISTS %1_kept_delete").arg(name));
      }
    }
  }

  db::AuditResult Audit(const std::vector<db::Anchor>& anchors = {}) const {
    return db::Audit(*database_, anchors);
  }

  std::unique_ptr<Database> database_;
  // The entries of a new database: the versions of the standards it was seeded with.
  qint64 base_ = 0;
};

// The insider's last step: the chain's head row made to name the entry the chain now ends on.
void RewriteHead(const dbtest::Raw& raw, const db::ChainHead& head) {
  raw.session().Run(QStringLiteral("UPDATE chain_head SET chain_no = ?, chain_hash = ?"),
                    {head.number, QString::fromLatin1(head.hash)}, QStringLiteral("forge the head"));
}

db::Anchor AnchorOf(const db::ChainHead& head, int digits) {
  return *db::ParseAnchor(db::AnchorText(head, digits));
}

TEST(AnchorText, ReadsWhatItWritesAndNothingElse) {
  const db::ChainHead head{1234, QByteArray("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef")};
  EXPECT_EQ(db::AnchorText(head, 16), QStringLiteral("1234:0123456789abcdef"));
  for (const int digits : {16, 40, 64}) {
    const std::optional<db::Anchor> anchor = db::ParseAnchor(db::AnchorText(head, digits));
    ASSERT_TRUE(anchor) << digits;
    EXPECT_EQ(anchor->number, 1234);
    EXPECT_EQ(anchor->hash, head.hash.left(digits));
  }
  // Upper case and spaces around it, as a hash copied off a page may come.
  EXPECT_EQ(db::ParseAnchor(QStringLiteral("  7:0123456789ABCDEF \t"))->hash, QByteArray("0123456789abcdef"));
  for (const char* bad : {"", "7", ":0123456789abcdef", "7:0123456789abcde", "7:0123456789abcdeg",
                          "-7:0123456789abcdef", "7 :0123456789abcdef", "x7:0123456789abcdef",
                          "7:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0",
                          "٧:0123456789abcdef"})
    EXPECT_FALSE(db::ParseAnchor(QString::fromUtf8(bad))) << bad;
}

// A record changed and every later hash computed again by hand: the chain is whole again and the
// plain audit passes, but an anchor taken before (from a document's footer, 16 digits, or the
// whole hash kept elsewhere) names the first anchored entry that no longer matches; anchors before
// the change still pass.
TEST_P(AnchorTest, ARewrittenChainIsCaughtByAnAnchorTakenBefore) {
  QList<qint64> ids;
  for (int n = 1; n <= 5; ++n) ids << db::SaveRecord(*database_, dbtest::SampleRecord(n));
  const db::AuditResult before = Audit();
  ASSERT_TRUE(before.intact) << before.problem.toStdString();
  ASSERT_EQ(before.head.number, base_ + 5);
  std::vector<db::ChainHead> heads;  // the hash of each entry as kept
  {
    QSqlQuery q(database_->connection());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT chain_no, chain_hash FROM records ORDER BY chain_no")));
    while (q.next()) heads.push_back({q.value(0).toLongLong(), q.value(1).toString().toLatin1()});
  }
  ASSERT_EQ(heads.size(), 5u);
  EXPECT_EQ(before.head.hash, heads.back().hash);

  {
    // The serial of the second record changed, and the chain from it on recomputed.
    dbtest::Raw raw(location());
    DropKeptTriggers(raw);
    raw.session().Run(QStringLiteral("UPDATE records SET serial = ? WHERE id = ?"),
                      {QStringLiteral("PT-FORGED"), ids[1]}, QStringLiteral("forge"));
    QByteArray previous = heads[0].hash;
    for (int i = 1; i < 5; ++i) {
      const db::Cells cells = db::RecordCells(*db::ReadRecord(*database_, ids[i]));
      previous = db::ChainHash(previous, "record", ids[i], base_ + i + 1, db::Digest(db::RecordsTable(), cells));
      raw.session().Run(QStringLiteral("UPDATE records SET chain_hash = ? WHERE id = ?"),
                        {QString::fromLatin1(previous), ids[i]}, QStringLiteral("forge"));
    }
    RewriteHead(raw, {base_ + 5, previous});
  }
  EXPECT_EQ(db::ReadRecord(*database_, ids[1])->serial, QStringLiteral("PT-FORGED"));
  const db::AuditResult plain = Audit();
  EXPECT_TRUE(plain.intact) << "the rewrite itself is whole: " << plain.problem.toStdString();
  EXPECT_NE(plain.head.hash, before.head.hash);

  struct Case {
    std::vector<db::Anchor> anchors;
    qint64 named;  // the entry named, 0: the audit passes
  };
  const Case cases[] = {
      {{AnchorOf(heads[0], 16)}, 0},                               // before the change
      {{AnchorOf(heads[0], 64), AnchorOf(heads[4], 16)}, 5},        // the head, from a footer
      {{AnchorOf(heads[2], 64)}, 3},                               // kept elsewhere, whole
      {{AnchorOf(heads[3], 16), AnchorOf(heads[1], 16)}, 2},        // in any order: the first
  };
  for (const Case& c : cases) {
    const db::AuditResult result = Audit(c.anchors);
    SCOPED_TRACE(result.problem.toStdString());
    EXPECT_EQ(result.intact, c.named == 0);
    if (c.named == 0) continue;
    EXPECT_EQ(result.kind, QStringLiteral("record"));
    EXPECT_EQ(result.id, ids[int(c.named) - 1]);
    EXPECT_NE(result.problem.indexOf(QStringLiteral("entry %1 of the chain) does not match the anchor %1:")
                                         .arg(base_ + c.named)),
              -1);
  }
}

// The last record and the document issued from it deleted, the chain's head rewritten to the
// entry left last: the chain still links and the audit passes; the anchor of a document issued
// before, or the head exported earlier, says the chain ends before it.
TEST_P(AnchorTest, ATailCutIsCaughtByAnAnchor) {
  QList<qint64> ids;
  for (int n = 1; n <= 4; ++n) ids << db::SaveRecord(*database_, dbtest::SampleRecord(n));
  const db::Document document = Issue(ids[3], QDate(2026, 3, 2));
  ASSERT_EQ(document.chainNo, base_ + 5);
  const db::Document read = *db::ReadDocument(*database_, document.id);
  EXPECT_EQ(read.chainNo, base_ + 5);
  EXPECT_EQ(read.chainHash, document.chainHash);
  const db::AuditResult whole = Audit({AnchorOf({read.chainNo, read.chainHash}, 16)});
  ASSERT_TRUE(whole.intact) << whole.problem.toStdString();
  EXPECT_EQ(whole.head.number, base_ + 5);
  EXPECT_EQ(whole.head.hash, read.chainHash);
  {
    dbtest::Raw raw(location());
    DropKeptTriggers(raw);
    raw.session().Run(QStringLiteral("DELETE FROM documents WHERE id = ?"), {document.id}, QStringLiteral("cut"));
    raw.session().Run(QStringLiteral("DELETE FROM records WHERE id = ?"), {ids[3]}, QStringLiteral("cut"));
    QSqlQuery q = raw.session().Run(QStringLiteral("SELECT chain_hash FROM records WHERE id = ?"), {ids[2]},
                                    QStringLiteral("cut"));
    ASSERT_TRUE(q.next());
    RewriteHead(raw, {base_ + 3, q.value(0).toString().toLatin1()});
  }
  const db::AuditResult plain = Audit();
  EXPECT_TRUE(plain.intact) << plain.problem.toStdString();
  EXPECT_EQ(plain.head.number, base_ + 3);
  for (const int digits : {16, 64}) {
    const db::AuditResult cut = Audit({AnchorOf({read.chainNo, read.chainHash}, digits)});
    EXPECT_FALSE(cut.intact);
    EXPECT_EQ(cut.problem.toStdString(),
              "the chain ends at entry " + std::to_string(base_ + 3) + ", before the anchor " +
                  db::AnchorText({read.chainNo, read.chainHash}, digits).toStdString() +
                  ": entries were removed from its end");
  }
}

// A document inserted by hand with a hash the chain accepts, but a number the register did not
// give: ahead of the year's sequence, in a year other than its issue day's, or a number text that
// does not hold its sequence. The audit names it; the year's numbers in order pass.
TEST_P(AnchorTest, AForgedDocumentNumberIsNamedAsAGap) {
  struct Case {
    const char* what;
    int year;
    qint64 sequence;
    const char* number;
    QDate issuedOn;
    const char* problem;
  };
  const Case cases[] = {
      {"far ahead", 2026, 500, "JD2026-00500", QDate(2026, 2, 1),
       "is numbered 500 of 2026, ahead of the register: 2 of 2026 was never issued"},
      {"another year", 2027, 1, "JD2027-00001", QDate(2026, 2, 1),
       "is numbered in 2027 but was issued on 2026-02-01"},
      {"a number without its sequence", 2026, 2, "JD2026-00007", QDate(2026, 2, 1),
       "does not hold its year 2026 and sequence number 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    database_.reset();
    scratch_ = std::make_unique<dbtest::Scratch>(GetParam());
    database_ = Database::open(scratch_->location());
    const qint64 r1 = db::SaveRecord(*database_, dbtest::SampleRecord(1));
    const qint64 r2 = db::SaveRecord(*database_, dbtest::SampleRecord(2));
    Issue(r1, QDate(2026, 1, 5));
    const db::AuditResult kept = Audit();
    ASSERT_TRUE(kept.intact) << kept.problem.toStdString();

    // The forger's row: every value the program would write, the digest by the program's own
    // canonical form, linked to the head.
    const qint64 id = 2;
    const QDateTime at(c.issuedOn, QTime(10, 0), QTimeZone::utc());
    db::NamedCell named[] = {{"number", db::Cell::OfText(QString::fromLatin1(c.number))},
                             {"year", db::Cell::OfInteger(c.year)},
                             {"sequence", db::Cell::OfInteger(c.sequence)},
                             {"kind", db::Cell::OfText(QStringLiteral("certificate"))},
                             {"record_id", db::Cell::OfReference(r2)},
                             {"issued_on", db::Cell::OfDate(c.issuedOn)},
                             {"issued_at", db::Cell::OfText(db::UtcText(at))},
                             {"verifier", db::Cell::OfText(QStringLiteral("张伟"))},
                             {"checker", db::Cell::OfText(QStringLiteral("李娜"))},
                             {"approver", db::Cell::OfText(QStringLiteral("王强"))},
                             {"valid_until", db::Cell::OfDate(QDate())},
                             {"laboratory", db::Cell::OfText(QStringLiteral("温度计量实验室"))},
                             {"replaces", db::Cell::OfReference(0)},
                             {"station", db::Cell::OfText(QString())},
                             {"program_version", db::Cell::OfText(QString())},
                             {"states_uncertainty", db::Cell::OfText(QString())},
                             {"laboratory_items", db::Cell::OfText(QString())},

                             {"trace_certificate", db::Cell::OfText(QString())},
                             {"trace_calibrated", db::Cell::OfDate(QDate())},
                             {"trace_due", db::Cell::OfDate(QDate())}};
    const db::Cells cells = db::CellsByName(db::DocumentsTable(), named, std::size(named));
    const QByteArray hash = db::ChainHash(kept.head.hash, "document", id, kept.head.number + 1,
                                          db::Digest(db::DocumentsTable(), cells));
    {
      dbtest::Raw raw(location());
      raw.session().Run(
          QStringLiteral("INSERT INTO documents (id, number, year, sequence, kind, record_id, issued_on, "
                         "issued_at, verifier, checker, approver, valid_until, laboratory, replaces, station, "
                         "program_version, chain_no, chain_hash) VALUES (?, ?, ?, ?, 'certificate', ?, ?, ?, "
                         "'张伟', '李娜', '王强', NULL, '温度计量实验室', NULL, '', '', ?, ?)"),
          {id, QString::fromLatin1(c.number), c.year, c.sequence, r2, c.issuedOn.toString(Qt::ISODate),
           db::UtcText(at), kept.head.number + 1, QString::fromLatin1(hash)},
          QStringLiteral("forge"));
      RewriteHead(raw, {kept.head.number + 1, hash});
    }
    const db::AuditResult result = Audit();
    EXPECT_FALSE(result.intact);
    EXPECT_EQ(result.kind, QStringLiteral("document"));
    EXPECT_EQ(result.id, id);
    EXPECT_EQ(result.problem.toStdString(),
              QStringLiteral("document %1 (number %2) ").arg(id).arg(QString::fromLatin1(c.number)).toStdString() +
                  c.problem);
  }
}

// A database kept before the chain had its head row: brought forward, every entry keeps its number
// and hash (so every anchor printed before stays valid), the head names the last entry, and the
// next save links on to it.
TEST_P(AnchorTest, TheHeadRowIsFilledFromTheChainAsItStands) {
  QList<qint64> ids;
  for (int n = 1; n <= 3; ++n) ids << db::SaveRecord(*database_, dbtest::SampleRecord(n));
  Issue(ids[0], QDate(2026, 4, 1));
  db::VoidRecord(*database_, ids[2], QStringLiteral("重复"), QStringLiteral("王工"));
  const auto entries = [&] {
    QStringList all;
    dbtest::Raw raw(location());
    for (const db::ChainedTable& chained : db::ChainedTables()) {
      // The entries of the tables version 9 had (the row versions and the prints of documents came later).
      if (chained.since > 9) continue;
      QSqlQuery q = raw.session().Run(QStringLiteral("SELECT chain_no, chain_hash FROM %1 ORDER BY chain_no")
                                          .arg(QLatin1String(chained.table->name)),
                                      {}, QStringLiteral("read"));
      while (q.next()) all << q.value(0).toString() + QLatin1Char(':') + q.value(1).toString();
    }
    all.sort();
    return all;
  };
  database_.reset();
  db::ChainHead kept;
  {
    dbtest::Raw raw(location());
    // The database as version 9 had it: no row versions in the chain, no head row, no index of the
    // records' day, none of the laboratory's tables, no mark of a document that states U, no prints
    // of documents nor their laboratory items, no documents' traceability columns.
    dbtest::WithoutRowVersions(raw.session());
    QSqlQuery q = raw.session().Run(QStringLiteral("SELECT chain_no, chain_hash FROM chain_head"), {},
                                    QStringLiteral("read"));
    ASSERT_TRUE(q.next());
    kept = {q.value(0).toLongLong(), q.value(1).toString().toLatin1()};
    q.finish();
    raw.Exec(QStringLiteral("DROP TABLE chain_head"));
    raw.Exec(QStringLiteral("ALTER TABLE documents DROP COLUMN states_uncertainty"));
    raw.Exec(QStringLiteral("DROP INDEX IF EXISTS records_day"));
    raw.Exec(QStringLiteral("ALTER TABLE documents DROP COLUMN laboratory_items"));
    for (const char* table :
         {"document_prints", "standard_set_members", "standard_sets", "signatories", "laboratory_settings"})
      raw.Exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
    for (const char* column : {"trace_certificate", "trace_calibrated", "trace_due"})
      raw.Exec(QStringLiteral("ALTER TABLE documents DROP COLUMN %1").arg(QLatin1String(column)));
    raw.Exec(QStringLiteral("UPDATE vestrel_schema SET version = 9"));
  }
  const QStringList before = entries();
  ASSERT_EQ(before.size(), 5);
  ASSERT_EQ(kept.number, 5);
  database_ = Database::open(location());
  EXPECT_EQ(database_->schemaVersion(), Database::currentSchemaVersion());
  EXPECT_EQ(entries(), before);
  // The rows of the standards and the laboratory follow as row versions, after the last entry.
  const qint64 versions = dbtest::RowVersions(location());
  EXPECT_GT(versions, 0);
  {
    dbtest::Raw raw(location());
    QSqlQuery q = raw.session().Run(QStringLiteral("SELECT chain_no, chain_hash FROM chain_head"), {},
                                    QStringLiteral("read"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toLongLong(), 5 + versions);
    EXPECT_FALSE(q.next());
  }
  const db::AuditResult migrated = Audit({AnchorOf(kept, 16)});
  EXPECT_TRUE(migrated.intact) << migrated.problem.toStdString();
  EXPECT_EQ(migrated.head.number, 5 + versions);
  db::SaveRecord(*database_, dbtest::SampleRecord(4));
  const db::AuditResult after = Audit({AnchorOf(kept, 64)});
  EXPECT_TRUE(after.intact) << after.problem.toStdString();
  EXPECT_EQ(after.head.number, 6 + versions);
}

// PostgreSQL: a connection that locks the chain's head and keeps its transaction open (a hand-typed
// BEGIN) holds every save and issue; past the database timeout the save ends with a message naming
// that connection, not a server that did not answer, and nothing is kept. Once it lets go, saving
// works again on the same database.
TEST(dbChainLock, ASaveWaitingPastTheTimeoutNamesTheHolder) {
  if (!dbtest::PostgresServer()) GTEST_SKIP() << dbtest::kNoServer;
  dbtest::Scratch scratch(Backend::PostgreSQL);
  db::OpenOptions options;
  options.actionTimeoutMs = 2000;
  const auto database = Database::open(scratch.location(), options);
  const qint64 base = db::Audit(*database).entries;
  db::SaveRecord(*database, dbtest::SampleRecord(1));
  dbtest::Raw holder(scratch.location());
  holder.Exec(QStringLiteral("SET application_name = 'hand-typed psql'"));
  holder.Exec(QStringLiteral("BEGIN"));
  holder.Exec(QStringLiteral("SELECT * FROM chain_head FOR UPDATE"));
  QString user;
  {
    QSqlQuery q = holder.session().Run(QStringLiteral("SELECT current_user"), {}, QStringLiteral("who"));
    ASSERT_TRUE(q.next());
    user = q.value(0).toString();
  }
  for (const char* what : {"save", "issue"}) {
    SCOPED_TRACE(what);
    try {
      if (std::string(what) == "save") {
        db::SaveRecord(*database, dbtest::SampleRecord(2));
      } else {
        db::IssueDocument(*database, dbtest::NoticeDraft(1, QDate(2026, 1, 2)), Number);
      }
      ADD_FAILURE() << "went through while another connection held the lock";
    } catch (const db::DatabaseError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("another connection has held the chain's lock for more than 1.6 s "
                             "(application \"hand-typed psql\", user " +
                             user.toStdString()),
                std::string::npos)
          << message;
      EXPECT_EQ(message.find("did not answer"), std::string::npos) << message;
    }
  }
  holder.Exec(QStringLiteral("ROLLBACK"));
  db::SaveRecord(*database, dbtest::SampleRecord(3));
  const db::AuditResult audit = db::Audit(*database);
  EXPECT_TRUE(audit.intact) << audit.problem.toStdString();
  EXPECT_EQ(audit.entries, base + 2);
  EXPECT_TRUE(db::ReadRegister(*database).isEmpty());
}

VESTREL_ON_BOTH_BACKENDS(AnchorTest);

}  // namespace
