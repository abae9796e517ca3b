// The records list read a page at a time, the serial filter through its trigram index, and the
// schema version that brought the index: the same cases on SQLite and on PostgreSQL.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSqlQuery>
#include <algorithm>
#include <ostream>

#include "db/Chain.h"
#include "db/Documents.h"
#include "db/RecordList.h"
#include "db/Records.h"
#include "db/Tables.h"
#include "tests/support/Database.h"

namespace db {
void PrintTo(Backend backend, std::ostream* out);
}  // namespace db

using db::Backend;
using db::Database;
using record::VerificationRecord;

namespace {

// Every row of the list, read page after page.
QList<db::RecordListRow> List(const Database& database, const db::RecordFilter& filter,
                              const db::RecordOrder& order = {}, int pageRows = 3) {
  QList<db::RecordListRow> rows;
  db::ListPosition at;
  for (;;) {
    const db::RecordListPage page = db::ReadListPage(database, filter, order, at, pageRows);
    rows += page.rows;
    if (!page.more) return rows;
    if (rows.size() > 10000) {
      ADD_FAILURE() << "the list does not end";
      return rows;
    }
    at = page.next;
  }
}

QStringList Serials(const QList<db::RecordListRow>& rows) {
  QStringList serials;
  for (const db::RecordListRow& row : rows) serials << row.serial;
  serials.sort();
  return serials;
}

class RecordListTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::PostgreSQL && !dbtest::PostgresServer())
      GTEST_SKIP() << dbtest::kNoServer;
    scratch_ = std::make_unique<dbtest::Scratch>(GetParam());
  }
  const db::Location& location() const { return scratch_->location(); }

  std::unique_ptr<dbtest::Scratch> scratch_;
};

// A serial text is matched as typed, without regard to the case of Latin letters: through the
// trigram index from three characters on (quotes, %, _, the escape character and FTS5's own
// signs are plain characters there), by reading the records below.
TEST_P(RecordListTest, SerialTextIsFoundLiterallyThroughItsIndexOrWithout) {
  const std::unique_ptr<Database> database = Database::open(location());
  EXPECT_TRUE(db::SerialSearchIndexed(*database));
  const QStringList serials = {"AB%123", "AB_123", "ABX123", "O'Brien\"77", "ab-1000",
                               "温度计-甲", "温度计乙", "x\"\"y",  "Pt100!x*",  "NEAR 42"};
  QList<VerificationRecord> records;
  for (int i = 0; i < serials.size(); ++i) {
    VerificationRecord r = dbtest::SampleRecord(i);
    r.serial = serials[i];
    records << r;
  }
  db::SaveRecords(*database, records);

  struct Case {
    const char* typed;
    QStringList expected;
  };
  const Case cases[] = {
      {"B%1", {"AB%123"}},
      {"B_1", {"AB_123"}},
      {"bx1", {"ABX123"}},
      {"n\"7", {"O'Brien\"77"}},
      {"'Br", {"O'Brien\"77"}},
      {"温度计", {"温度计-甲", "温度计乙"}},
      {"计乙", {"温度计乙"}},  // two characters: no trigram
      {"\"\"y", {"x\"\"y"}},
      {"\"y", {"x\"\"y"}},
      {"0!x*", {"Pt100!x*"}},
      {"AB-", {"ab-1000"}},
      {"AB", {"AB%123", "AB_123", "ABX123", "ab-1000"}},
      {"R 4", {"NEAR 42"}},
      {"123 ", {}},
      {"ABX1234", {}},
      {"OR 1=1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    db::RecordFilter filter;
    filter.serialContains = QString::fromUtf8(c.typed);
    QStringList expected = c.expected;
    expected.sort();
    EXPECT_EQ(Serials(List(*database, filter)), expected);
    EXPECT_EQ(db::CountRecords(*database, filter), expected.size());
  }
  EXPECT_EQ(db::CountRecords(*database, {}), serials.size());
}

// A batch of many records is kept in one transaction, many rows a statement: every record as it
// was given, each found by its serial through the index, the chain intact; a record refused in
// the middle of the batch or among its last rows keeps none of them.
TEST_P(RecordListTest, ALargeBatchIsKeptWholeAndFoundByItsSerials) {
  const std::unique_ptr<Database> database = Database::open(location());
  QList<VerificationRecord> batch;
  for (int i = 0; i < 150; ++i) batch << dbtest::SampleRecord(i);
  for (const int refused : {100, 149}) {
    SCOPED_TRACE(refused);
    QList<VerificationRecord> bad = batch;
    bad[refused].certificateId = 424242;  // no such certificate
    EXPECT_THROW(db::SaveRecords(*database, bad), db::DatabaseError);
    EXPECT_EQ(db::CountRecords(*database, {}), 0);
  }
  const QList<qint64> ids = db::SaveRecords(*database, batch);
  ASSERT_EQ(ids.size(), batch.size());
  for (int i = 0; i < batch.size(); ++i) {
    SCOPED_TRACE(i);
    VerificationRecord expected = batch[i];
    expected.id = ids[i];
    dbtest::ExpectSameRecord(*db::ReadRecord(*database, ids[i]), expected);
    const QList<db::RecordListRow> found = List(*database, {batch[i].serial, {}, {}});
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].id, ids[i]);
  }
  const db::AuditResult audit = db::Audit(*database);
  EXPECT_TRUE(audit.intact) << audit.problem.toStdString();
  EXPECT_EQ(audit.entries, qint64(batch.size()) + dbtest::RowVersions(location()));
}

// Whole records a page at a time, as the export reads them: the rows of the list in its order,
// each record as record() gives it, its void included.
TEST_P(RecordListTest, PagesOfWholeRecordsFollowTheList) {
  const std::unique_ptr<Database> database = Database::open(location());
  QList<VerificationRecord> records;
  for (int i = 0; i < 8; ++i) {
    VerificationRecord r = dbtest::SampleRecord(i % 3);  // equal saved times and serials in threes
    r.serial += QLatin1String(i < 4 ? "-A" : "-B");
    records << r;
  }
  const QList<qint64> ids = db::SaveRecords(*database, records);
  db::VoidRecord(*database, ids[2], QStringLiteral("重复"), QStringLiteral("李娜"));

  const db::RecordFilter filters[] = {{}, {QStringLiteral("0-B"), {}, {}}};
  const db::RecordOrder orders[] = {{1, Qt::DescendingOrder}, {2, Qt::AscendingOrder}, {8, Qt::DescendingOrder}};
  for (const db::RecordFilter& filter : filters) {
    for (const db::RecordOrder& order : orders) {
      SCOPED_TRACE(testing::Message() << filter.serialContains.toStdString() << " column " << order.column);
      const QList<db::RecordListRow> rows = List(*database, filter, order);
      QList<VerificationRecord> whole;
      db::ListPosition at;
      for (;;) {
        const db::RecordPage page = db::ReadFullRecordPage(*database, filter, order, at, 3);
        whole += page.rows;
        if (!page.more || whole.size() > rows.size()) break;
        at = page.next;
      }
      ASSERT_EQ(whole.size(), rows.size());
      EXPECT_EQ(qint64(rows.size()), db::CountRecords(*database, filter));
      for (int i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(whole[i].id, rows[i].id) << i;
        dbtest::ExpectSameRecord(whole[i], *db::ReadRecord(*database, rows[i].id));
      }
    }
  }
}

// The list's day is the verification date, and for a record kept without one the day it was saved
// (shown and filtered by the local day, ordered by the UTC day); the client and the document in
// force, by number and kind, are columns of their own, each a column to order by, also a page at a
// time across rows with equal values.
TEST_P(RecordListTest, DayClientAndDocumentInForceAreColumnsOfTheList) {
  const std::unique_ptr<Database> database = Database::open(location());
  struct Kept {
    const char* serial;
    QDate verified;   // null: kept without a verification date
    const char* savedUtc;
    const char* client;
  };
  const Kept kept[] = {
      {"A", QDate(2024, 3, 3), "2024-03-05T01:00:00Z", "甲厂"},
      {"B", {}, "2024-03-01T16:30:00Z", "乙厂"},  // 2024-03-02 00:30 in Shanghai
      {"C", QDate(2024, 3, 2), "2024-03-02T02:00:00Z", "甲厂"},
      {"D", {}, "2024-03-04T08:00:00Z", ""},
      {"E", QDate(2024, 2, 28), "2024-03-06T08:00:00Z", "丙厂"},
  };
  QList<qint64> ids;
  for (const Kept& k : kept) {
    VerificationRecord r = dbtest::SampleRecord(0);
    r.serial = QString::fromLatin1(k.serial);
    r.verificationDate = k.verified;
    r.savedAt = QDateTime::fromString(QString::fromLatin1(k.savedUtc), Qt::ISODate).toUTC();
    r.client = QString::fromUtf8(k.client);
    ids << db::SaveRecord(*database, r);
  }
  // A's notice was corrected by a certificate: the certificate is in force. C has a notice.
  db::Document draft = dbtest::DocumentDraft(ids[0], db::kNoticeKind, QDate(2024, 3, 6));
  const db::NumberFormat number = dbtest::TestNumbers(QStringLiteral("N"));
  const db::Document first = db::IssueDocument(*database, draft, number);
  draft.kind = QString::fromLatin1(db::kCertificateKind);
  draft.replaces = first.id;
  db::IssueDocument(*database, draft, number, QStringLiteral("结论有误"));
  draft.kind = QString::fromLatin1(db::kNoticeKind);
  draft.replaces = 0;
  draft.recordId = ids[2];
  db::IssueDocument(*database, draft, number);

  const QList<db::RecordListRow> all = List(*database, {});
  QStringList serials, days, shown, clients, documents;
  for (const db::RecordListRow& row : all) {
    serials << row.serial;
    days << row.day.toString(Qt::ISODate);
    shown << row.shownDay().toString(Qt::ISODate);
    clients << row.client;
    documents << row.documentNumber + QLatin1Char('/') + row.documentKind;
  }
  EXPECT_EQ(serials, (QStringList{"D", "A", "C", "B", "E"}));
  EXPECT_EQ(days, (QStringList{"2024-03-04", "2024-03-03", "2024-03-02", "2024-03-01", "2024-02-28"}));
  EXPECT_EQ(shown, (QStringList{"2024-03-04", "2024-03-03", "2024-03-02", "2024-03-02", "2024-02-28"}));
  EXPECT_EQ(clients, (QStringList{"", "甲厂", "甲厂", "乙厂", "丙厂"}));
  EXPECT_EQ(documents, (QStringList{"/", "N2024-2/certificate", "N2024-3/notice", "/", "/"}));

  struct Case {
    const char* name;
    db::RecordFilter filter;
    db::RecordOrder order;
    QStringList expected;
  };
  const Case cases[] = {
      {"the 2nd: C by its verification, B by its local saved day", {QString(), QDate(2024, 3, 2), QDate(2024, 3, 2)}, {},
       {"C", "B"}},
      {"the 1st: B was saved on the 1st in UTC only", {QString(), QDate(2024, 3, 1), QDate(2024, 3, 1)}, {}, {}},
      {"from the 3rd: A verified on the 3rd, E saved later but verified before", {QString(), QDate(2024, 3, 3), {}},
       {}, {"D", "A"}},
      {"until the 28th", {QString(), {}, QDate(2024, 2, 28)}, {}, {"E"}},
      {"oldest first", {}, {1, Qt::AscendingOrder}, {"E", "B", "C", "A", "D"}},
      {"by client", {}, {9, Qt::AscendingOrder}, {"D", "E", "B", "A", "C"}},
      {"by client, down", {}, {9, Qt::DescendingOrder}, {"C", "A", "B", "E", "D"}},
      {"by document number", {}, {10, Qt::DescendingOrder}, {"C", "A", "E", "D", "B"}},
      {"by document kind", {}, {11, Qt::AscendingOrder}, {"B", "D", "E", "A", "C"}},
      {"by saved time", {}, {12, Qt::DescendingOrder}, {"E", "A", "D", "C", "B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList listed;
    for (const db::RecordListRow& row : List(*database, c.filter, c.order, 2)) listed << row.serial;
    EXPECT_EQ(listed, c.expected);
    EXPECT_EQ(db::CountRecords(*database, c.filter), c.expected.size());
  }
}

// A database of version 4 gets the serial's search index with the records it already holds:
// found by their serial text, a record kept afterwards too, the chain intact, and every table,
// index and trigger in the shape of a new database's.
TEST_P(RecordListTest, AVersion4DatabaseGetsItsSerialSearchInTheShapeOfANewOne) {
  const VerificationRecord old = dbtest::MakeOlderDatabase(location(), 4);
  const std::unique_ptr<Database> database = Database::open(location());
  EXPECT_EQ(database->schemaVersion(), Database::currentSchemaVersion());
  EXPECT_TRUE(db::SerialSearchIndexed(*database));
  VerificationRecord later = dbtest::SampleRecord(9);
  later.serial = QStringLiteral("LATER-9");
  const qint64 laterId = db::SaveRecord(*database, later);

  db::RecordFilter filter;
  filter.serialContains = old.serial.mid(1).toLower();
  ASSERT_GE(filter.serialContains.size(), 3);
  const QList<db::RecordListRow> found = List(*database, filter);
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0].id, old.id);
  EXPECT_TRUE(found[0].voided);
  filter.serialContains = QStringLiteral("ater-");
  ASSERT_EQ(List(*database, filter).size(), 1);
  EXPECT_EQ(List(*database, filter)[0].id, laterId);
  const db::AuditResult audit = db::Audit(*database);
  EXPECT_TRUE(audit.intact) << audit.problem.toStdString();
  EXPECT_EQ(audit.entries, 3 + dbtest::RowVersions(location()));

  dbtest::Scratch fresh(GetParam());
  Database::open(fresh.location());
  dbtest::Raw migrated(location());
  dbtest::Raw created(fresh.location());
  ASSERT_EQ(migrated.Tables(), created.Tables());
  for (const QString& table : created.Tables()) {
    SCOPED_TRACE(table.toStdString());
    EXPECT_EQ(dbtest::Shape(migrated.session(), table).join(QLatin1Char('\n')).toStdString(),
              dbtest::Shape(created.session(), table).join(QLatin1Char('\n')).toStdString());
  }
  const QString search = QString::fromLatin1(db::RecordsSerialSearch().name);
  if (GetParam() == Backend::SQLite) {
    EXPECT_TRUE(created.Tables().contains(search));
    const auto definition = [&](const dbtest::Raw& raw) {
      QSqlQuery q = raw.session().Run(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {search},
                                      QStringLiteral("read"));
      return q.next() ? q.value(0).toString() : QString();
    };
    EXPECT_FALSE(definition(created).isEmpty());
    EXPECT_EQ(definition(migrated), definition(created));
  } else {
    EXPECT_TRUE(dbtest::Shape(created.session(), QStringLiteral("records")).join(' ').contains(search));
  }
}

INSTANTIATE_TEST_SUITE_P(db, RecordListTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend>& p) { return dbtest::BackendName(p.param); });

// PostgreSQL where pg_trgm cannot be had: the owner's role may create in the schema but not in the
// database (a trusted extension needs that), and nobody installed it. The schema is made without
// the index and the filter reads every record; once the extension is installed, the owner's next
// start makes the index, and the filter finds the same records through it.
TEST(RecordListPostgres, WithoutPgTrgmTheFilterReadsEveryRecordUntilTheOwnerMakesTheIndex) {
  if (!dbtest::PostgresServer()) GTEST_SKIP() << dbtest::kNoServer;
  dbtest::Scratch scratch(Backend::PostgreSQL);
  const QString owner = QStringLiteral("vestrel_list_owner_%1").arg(QCoreApplication::applicationPid());
  db::Location asOwner = scratch.location();
  asOwner.user = owner;
  {
    dbtest::Raw superuser(scratch.location());
    superuser.Exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(owner));
    superuser.Exec(QStringLiteral("GRANT CREATE, USAGE ON SCHEMA public TO %1").arg(owner));
  }
  struct DropRole {
    db::Location server;
    QString owner;
    ~DropRole() {
      dbtest::Raw superuser(server);
      superuser.Exec(QStringLiteral("DROP OWNED BY %1").arg(owner));
      superuser.Exec(QStringLiteral("DROP ROLE %1").arg(owner));
    }
  } drop{scratch.location(), owner};

  const QStringList serials = {"TRG-001", "trg-002", "OTHER-1"};
  db::RecordFilter filter;
  filter.serialContains = QStringLiteral("Trg-00");
  {
    const std::unique_ptr<Database> database = Database::open(asOwner);
    EXPECT_FALSE(db::SerialSearchIndexed(*database));
    for (const QString& serial : serials) {
      VerificationRecord r = dbtest::SampleRecord(1);
      r.serial = serial;
      db::SaveRecord(*database, r);
    }
    EXPECT_EQ(Serials(List(*database, filter)), (QStringList{"TRG-001", "trg-002"}));
  }
  {
    dbtest::Raw superuser(scratch.location());
    superuser.Exec(QStringLiteral("CREATE EXTENSION pg_trgm"));
  }
  const std::unique_ptr<Database> database = Database::open(asOwner);
  EXPECT_TRUE(db::SerialSearchIndexed(*database));
  EXPECT_EQ(Serials(List(*database, filter)), (QStringList{"TRG-001", "trg-002"}));
  EXPECT_EQ(database->schemaVersion(), Database::currentSchemaVersion());
}

}  // namespace
