// Issued certificates and result notices in the database, the same cases on SQLite and on
// PostgreSQL: numbers per year without a gap or a repeat, refusals that issue nothing, corrections
// that supersede, the register's filters, kept rows, the chain's audit over documents, and a
// database of version 3 brought to the issuing schema.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTimeZone>
#include <functional>
#include <ostream>

#include "db/Chain.h"
#include "db/Documents.h"
#include "db/Records.h"
#include "db/Schema.h"
#include "db/Tables.h"
#include "tests/support/Database.h"

namespace db {
void PrintTo(Backend backend, std::ostream* out);
}  // namespace db

using db::Backend;
using db::Database;
using db::DatabaseError;
using db::Document;

namespace {

// The number of a year's sequence number as a test writes it: "2025/7" is not a pattern of the
// laboratory's, so nothing here depends on the certificates room.
QString Number(int year, qint64 sequence) { return QStringLiteral("T%1-%2").arg(year).arg(sequence); }

class DocumentTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::PostgreSQL && !dbtest::PostgresServer())
      GTEST_SKIP() << dbtest::kNoServer;
    scratch_ = std::make_unique<dbtest::Scratch>(GetParam());
    database_ = Database::open(scratch_->location());
  }

  const db::Location& location() const { return scratch_->location(); }

  qint64 SaveRecord(int n, const QString& client = QString(), const QString& serial = QString()) {
    record::VerificationRecord r = dbtest::SampleRecord(n);
    if (!client.isNull()) r.client = client;
    if (!serial.isNull()) r.serial = serial;
    return db::SaveRecord(*database_, r);
  }

  static Document Draft(qint64 recordId, const QDate& issuedOn) {
    Document d;
    d.kind = QString::fromLatin1(db::kNoticeKind);
    d.recordId = recordId;
    d.issuedOn = issuedOn;
    d.issuedAt = QDateTime(issuedOn, QTime(9, 30, 15, 250), QTimeZone::utc());
    d.verifier = QStringLiteral("张伟");
    d.checker = QStringLiteral("李娜");
    d.approver = QStringLiteral("王强");
    d.laboratory = QStringLiteral("市计量院 温度室");
    d.station = QStringLiteral("检定台-1");
    d.programVersion = QStringLiteral("2.1");
    return d;
  }

  Document Issue(const Document& draft, const QString& reason = QString()) {
    return db::IssueDocument(*database_, draft, Number, reason);
  }

  // Runs fn, which must throw DatabaseError naming the place; returns the message.
  template <typename Fn>
  std::string Refusal(Fn fn) {
    try {
      fn();
    } catch (const DatabaseError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(location().display().toStdString()), std::string::npos) << message;
      return message;
    }
    ADD_FAILURE() << "no DatabaseError";
    return {};
  }

  QList<qint64> Sequences(int year) {
    QList<qint64> found;
    for (const db::RegisterEntry& e : db::ReadRegister(*database_))
      if (e.document.year == year) found << e.document.sequence;
    return found;
  }

  std::unique_ptr<dbtest::Scratch> scratch_;
  std::unique_ptr<Database> database_;
};

TEST_P(DocumentTest, NumbersFollowEachOtherInTheirYearAndRefusalsTakeNone) {
  QList<qint64> records;
  for (int n = 1; n <= 6; ++n) records << SaveRecord(n);

  Document certificate = Draft(records[0], QDate(2025, 12, 31));
  certificate.kind = QString::fromLatin1(db::kCertificateKind);
  certificate.validUntil = QDate(2026, 12, 30);
  const Document first = Issue(certificate);
  EXPECT_EQ(first.year, 2025);
  EXPECT_EQ(first.sequence, 1);
  EXPECT_EQ(first.number, "T2025-1");
  EXPECT_EQ(Issue(Draft(records[1], QDate(2025, 3, 1))).number, "T2025-2");
  // A new year starts again from 1; the old year goes on where it was.
  EXPECT_EQ(Issue(Draft(records[2], QDate(2026, 1, 1))).number, "T2026-1");

  // Read back by id and by number: everything the draft said, as it was stored.
  for (const std::optional<Document>& stored :
       {db::ReadDocument(*database_, first.id), db::ReadDocumentByNumber(*database_, QStringLiteral("T2025-1"))}) {
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->id, first.id);
    EXPECT_EQ(stored->kind, QString::fromLatin1(db::kCertificateKind));
    EXPECT_EQ(stored->recordId, records[0]);
    EXPECT_EQ(stored->issuedOn, QDate(2025, 12, 31));
    EXPECT_EQ(stored->issuedAt, certificate.issuedAt);
    EXPECT_EQ(stored->issuedAt.timeZone(), QTimeZone::utc());
    EXPECT_EQ(stored->verifier, "张伟");
    EXPECT_EQ(stored->checker, "李娜");
    EXPECT_EQ(stored->approver, "王强");
    EXPECT_EQ(stored->validUntil, QDate(2026, 12, 30));
    EXPECT_EQ(stored->laboratory, "市计量院 温度室");
    EXPECT_EQ(stored->station, "检定台-1");
    EXPECT_EQ(stored->programVersion, "2.1");
    EXPECT_EQ(stored->replaces, 0);
    EXPECT_FALSE(stored->superseded);
  }
  EXPECT_FALSE(db::ReadDocument(*database_, first.id + 100));
  EXPECT_FALSE(db::ReadDocumentByNumber(*database_, QStringLiteral("T2025-99")));

  // Each refusal issues nothing and takes no number.
  db::VoidRecord(*database_, records[3], QStringLiteral("读数抄错"), QStringLiteral("李娜"));
  struct Case {
    const char* what;
    std::function<void()> issue;
    const char* says;
  };
  const Case cases[] = {
      {"no such record", [&] { Issue(Draft(records.back() + 50, QDate(2025, 5, 1))); }, "no record"},
      {"a void record", [&] { Issue(Draft(records[3], QDate(2025, 5, 1))); }, "is void"},
      {"a record with a document in force", [&] { Issue(Draft(records[0], QDate(2025, 5, 1))); },
       "in force already"},
      {"no verifier",
       [&] {
         Document d = Draft(records[4], QDate(2025, 5, 1));
         d.verifier = QStringLiteral("  ");
         Issue(d);
       },
       "verifier is not named"},
      {"another kind",
       [&] {
         Document d = Draft(records[4], QDate(2025, 5, 1));
         d.kind = QStringLiteral("receipt");
         Issue(d);
       },
       "kind"},
      {"no day of issue", [&] { Issue(Draft(records[4], QDate())); }, "no day of issue"},
      {"an empty number",
       [&] {
         db::IssueDocument(*database_, Draft(records[4], QDate(2025, 5, 1)),
                                  [](int, qint64) { return QStringLiteral(" "); });
       },
       "empty number"},
      {"a number given before",
       [&] {
         db::IssueDocument(*database_, Draft(records[4], QDate(2025, 5, 1)),
                                  [](int, qint64) { return QStringLiteral("T2026-1"); });
       },
       "given before"},
      {"a text with a NUL byte",
       [&] {
         Document d = Draft(records[4], QDate(2025, 5, 1));
         d.approver = QStringLiteral("王") + QChar(0) + QStringLiteral("强");
         Issue(d);
       },
       "NUL"},
  };
  for (const Case& c : cases) {
    const std::string message = Refusal(c.issue);
    EXPECT_NE(message.find(c.says), std::string::npos) << c.what << ": " << message;
  }
  EXPECT_EQ(db::ReadRegister(*database_).size(), 3) << "a refusal issued something";
  EXPECT_EQ(Issue(Draft(records[4], QDate(2025, 5, 1))).number, "T2025-3");
  EXPECT_EQ(Sequences(2025), (QList<qint64>{1, 2, 3}));
  EXPECT_EQ(Sequences(2026), (QList<qint64>{1}));
}

TEST_P(DocumentTest, ACorrectionSupersedesTheDocumentItReplacesAndBothAreKept) {
  const qint64 wrong = SaveRecord(1);
  const qint64 right = SaveRecord(2);
  const Document original = Issue(Draft(wrong, QDate(2025, 4, 1)));

  // Another record's correction: the record of the original was wrong.
  Document draft = Draft(right, QDate(2025, 4, 2));
  draft.replaces = original.id;
  Refusal([&] { Issue(draft, QStringLiteral("  ")); });  // a reason is needed
  const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
  draft.issuedAt = QDateTime();  // the present moment
  const Document correction = Issue(draft, QStringLiteral("出厂编号抄错"));
  const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);
  EXPECT_EQ(correction.number, "T2025-2");
  EXPECT_EQ(correction.replacesNumber, original.number);

  const std::optional<Document> old = db::ReadDocument(*database_, original.id);
  ASSERT_TRUE(old);
  EXPECT_TRUE(old->superseded);
  EXPECT_EQ(old->replacedBy, correction.id);
  EXPECT_EQ(old->replacedByNumber, correction.number);
  EXPECT_EQ(old->supersedeReason, "出厂编号抄错");
  EXPECT_GE(old->supersededAt, before);
  EXPECT_LE(old->supersededAt, after);
  EXPECT_EQ(old->verifier, original.verifier);  // the superseded document itself is unchanged
  const std::optional<Document> now = db::ReadDocument(*database_, correction.id);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->replaces, original.id);
  EXPECT_EQ(now->replacesNumber, original.number);
  EXPECT_FALSE(now->superseded);

  // A superseded document is superseded once; the record whose document was replaced may get a
  // new one, and a correction of a correction replaces the one in force.
  Document again = Draft(wrong, QDate(2025, 4, 3));
  again.replaces = original.id;
  EXPECT_NE(Refusal([&] { Issue(again, QStringLiteral("再次")); }).find("superseded already"),
            std::string::npos);
  Document missing = Draft(wrong, QDate(2025, 4, 3));
  missing.replaces = correction.id + 100;
  EXPECT_NE(Refusal([&] { Issue(missing, QStringLiteral("x")); }).find("no document"), std::string::npos);
  Document sameRecord = Draft(right, QDate(2025, 4, 4));
  sameRecord.replaces = correction.id;
  const Document third = Issue(sameRecord, QStringLiteral("批准人签错"));
  EXPECT_EQ(third.number, "T2025-3");
  EXPECT_TRUE(db::ReadDocument(*database_, correction.id)->superseded);

  // The record whose document was replaced may be voided now; the one with a document in force may
  // not, for the client holds that document.
  db::VoidRecord(*database_, wrong, QStringLiteral("出厂编号抄错"), QStringLiteral("王强"));
  EXPECT_NE(Refusal([&] { db::VoidRecord(*database_, right, QStringLiteral("x"), QStringLiteral("王强")); })
                .find(third.number.toStdString()),
            std::string::npos);
  EXPECT_FALSE(db::ReadRecord(*database_, right)->voided);

  // The register shows all three, each with its state.
  const QList<db::RegisterEntry> entries = db::ReadRegister(*database_);
  ASSERT_EQ(entries.size(), 3);
  EXPECT_TRUE(entries[0].document.superseded);
  EXPECT_TRUE(entries[1].document.superseded);
  EXPECT_FALSE(entries[2].document.superseded);
  EXPECT_EQ(entries[2].document.replacesNumber, correction.number);
}

TEST_P(DocumentTest, TheRegisterFiltersByNumberClientSerialDaysAndRecord) {
  const qint64 a = SaveRecord(1, QStringLiteral("Acme 仪表 100%"), QStringLiteral("PT-A_1"));
  const qint64 b = SaveRecord(2, QStringLiteral("华东 计量"), QStringLiteral("PT-B1"));
  const qint64 c = SaveRecord(3, QStringLiteral("ACME 电厂"), QStringLiteral("XZ-9"));
  Issue(Draft(a, QDate(2025, 1, 31)));
  Issue(Draft(b, QDate(2025, 2, 1)));
  Issue(Draft(c, QDate(2025, 2, 28)));

  const auto numbers = [&](const db::DocumentFilter& filter) {
    QStringList found;
    for (const db::RegisterEntry& e : db::ReadRegister(*database_, filter)) found << e.document.number;
    return found;
  };
  db::DocumentFilter f;
  EXPECT_EQ(numbers(f), (QStringList{"T2025-1", "T2025-2", "T2025-3"}));
  f.numberContains = QStringLiteral("5-2");
  EXPECT_EQ(numbers(f), (QStringList{"T2025-2"}));
  f = {};
  f.clientContains = QStringLiteral("acme");  // case does not matter
  EXPECT_EQ(numbers(f), (QStringList{"T2025-1", "T2025-3"}));
  f.clientContains = QStringLiteral("100%");  // % and _ are themselves
  EXPECT_EQ(numbers(f), (QStringList{"T2025-1"}));
  f = {};
  f.serialContains = QStringLiteral("A_");
  EXPECT_EQ(numbers(f), (QStringList{"T2025-1"}));
  f = {};
  f.from = QDate(2025, 2, 1);
  f.to = QDate(2025, 2, 1);  // both ends included
  EXPECT_EQ(numbers(f), (QStringList{"T2025-2"}));
  f.to = QDate();
  EXPECT_EQ(numbers(f), (QStringList{"T2025-2", "T2025-3"}));
  f = {};
  f.recordId = c;
  EXPECT_EQ(numbers(f), (QStringList{"T2025-3"}));

  const QList<db::RegisterEntry> all = db::ReadRegister(*database_);
  ASSERT_EQ(all.size(), 3);
  EXPECT_EQ(all[1].client, "华东 计量");
  EXPECT_EQ(all[1].serial, "PT-B1");
}

// Not even plain SQL on the connection changes, deletes or replaces an issued document or a
// supersession.
TEST_P(DocumentTest, IssuedRowsAreNeverChangedOrDeleted) {
  const Document original = Issue(Draft(SaveRecord(1), QDate(2025, 6, 1)));
  Document draft = Draft(SaveRecord(2), QDate(2025, 6, 2));
  draft.replaces = original.id;
  Issue(draft, QStringLiteral("更正"));
  QStringList statements = {"UPDATE documents SET approver = 'x'", "DELETE FROM documents",
                            "UPDATE supersessions SET reason = 'x'", "DELETE FROM supersessions"};
  if (GetParam() == Backend::PostgreSQL)
    statements << "TRUNCATE documents CASCADE" << "TRUNCATE supersessions";
  else
    statements << QStringLiteral("INSERT OR REPLACE INTO documents SELECT * FROM documents WHERE id = %1")
                      .arg(original.id);
  for (const QString& sql : statements) {
    QSqlQuery query(database_->connection());
    EXPECT_FALSE(query.exec(sql)) << sql.toStdString();
  }
  EXPECT_EQ(db::ReadRegister(*database_).size(), 2);
  EXPECT_EQ(db::ReadDocument(*database_, original.id)->approver, original.approver);
  EXPECT_TRUE(db::Audit(*database_).intact);
}

// A print is kept only when what it put out succeeded: produce throwing keeps nothing and leaves
// the chain as it was; the next print of the document is then still the original. Prints are kept
// rows, entries of the chain, and a changed one is named by the audit.
TEST_P(DocumentTest, APrintIsKeptOnlyWhenItSucceededAndIsAKeptEntryOfTheChain) {
  const Document notice = Issue(Draft(SaveRecord(1), QDate(2025, 6, 1)));
  const qint64 entriesBefore = db::Audit(*database_).entries;
  EXPECT_THROW(db::KeepPrint(*database_, notice.id, QString::fromLatin1(db::kPdfPrint), QStringLiteral("S1"),
                             [](int) { throw std::runtime_error("disk full"); }),
               std::runtime_error);
  EXPECT_TRUE(db::ReadPrints(*database_, notice.id).isEmpty());
  EXPECT_EQ(db::Audit(*database_).entries, entriesBefore);
  EXPECT_THROW(db::KeepPrint(*database_, notice.id, QStringLiteral("fax"), QStringLiteral("S1"), [](int) {}),
               DatabaseError);
  EXPECT_THROW(db::KeepPrint(*database_, notice.id + 100, QString::fromLatin1(db::kPdfPrint), QStringLiteral("S1"),
                             [](int) {}),
               DatabaseError);

  std::vector<int> produced;
  for (const char* kind : {db::kPdfPrint, db::kPaperPrint, db::kPdfPrint})
    db::KeepPrint(*database_, notice.id, QString::fromLatin1(kind), QStringLiteral("S1"),
                  [&](int copy) { produced.push_back(copy); });
  EXPECT_EQ(produced, (std::vector<int>{0, 1, 2}));
  const QList<db::DocumentPrint> prints = db::ReadPrints(*database_, notice.id);
  ASSERT_EQ(prints.size(), 3);
  EXPECT_EQ(prints[1].kind, QLatin1String(db::kPaperPrint));
  EXPECT_EQ(prints[2].copyNumber, 2);
  EXPECT_EQ(db::Audit(*database_).entries, entriesBefore + 3);

  QStringList statements = {"UPDATE document_prints SET copy_number = 0", "DELETE FROM document_prints"};
  if (GetParam() == Backend::PostgreSQL) statements << "TRUNCATE document_prints";
  else statements << "INSERT OR REPLACE INTO document_prints SELECT * FROM document_prints WHERE copy_number = 1";
  for (const QString& sql : statements) {
    QSqlQuery query(database_->connection());
    EXPECT_FALSE(query.exec(sql)) << sql.toStdString();
  }
  {
    dbtest::Raw raw(location());
    raw.Exec(GetParam() == Backend::SQLite ? QStringLiteral("DROP TRIGGER document_prints_kept_update")
                                           : QStringLiteral("ALTER TABLE document_prints DISABLE TRIGGER USER"));
    raw.Exec(QStringLiteral("UPDATE document_prints SET station = 'S2' WHERE copy_number = 1"));
  }
  const db::AuditResult audit = db::Audit(*database_);
  EXPECT_FALSE(audit.intact);
  EXPECT_EQ(audit.kind, "print");
  EXPECT_EQ(audit.id, prints[1].id);
}

// The audit walks documents and supersessions with the records: a row changed behind the
// program's back (its protecting trigger dropped by hand) is named.
TEST_P(DocumentTest, TheAuditNamesAChangedDocumentOrSupersession) {
  struct Case {
    const char* table;
    const char* set;
    const char* kind;
  };
  for (const Case& c : {Case{"documents", "approver = '伪造'", "document"},
                        Case{"documents", "issued_on = '2025-06-09'", "document"},
                        Case{"supersessions", "reason = '另一原因'", "supersession"}}) {
    SCOPED_TRACE(c.table + std::string(" ") + c.set);
    database_.reset();
    scratch_ = std::make_unique<dbtest::Scratch>(GetParam());
    database_ = Database::open(scratch_->location());
    const qint64 first = SaveRecord(1);
    const Document original = Issue(Draft(first, QDate(2025, 6, 1)));
    Document draft = Draft(SaveRecord(2), QDate(2025, 6, 2));
    draft.replaces = original.id;
    const Document correction = Issue(draft, QStringLiteral("更正"));
    // Its document replaced, the wrong record is voided.
    db::VoidRecord(*database_, first, QStringLiteral("编号错"), QStringLiteral("李娜"));
    SaveRecord(3);
    db::AuditResult audit = db::Audit(*database_);
    EXPECT_TRUE(audit.intact) << audit.problem.toStdString();
    // Records, void, documents, supersession after the versions of the seeded standards.
    const qint64 versions = dbtest::RowVersions(scratch_->location());
    EXPECT_EQ(audit.entries, versions + 3 + 1 + 2 + 1);

    const qint64 changed = QString::fromLatin1(c.kind) == QLatin1String("document") ? correction.id : original.id;
    {
      dbtest::Raw raw(location());
      const QString key = QString::fromLatin1(c.table) == QLatin1String("documents") ? QStringLiteral("id")
                                                                                     : QStringLiteral("document_id");
      if (GetParam() == Backend::PostgreSQL)
        raw.Exec(QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER USER").arg(QLatin1String(c.table)));
      else
        raw.Exec(QStringLiteral("DROP TRIGGER %1_kept_update").arg(QLatin1String(c.table)));
      raw.Exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = %4")
                   .arg(QLatin1String(c.table), QString::fromUtf8(c.set), key)
                   .arg(changed));
    }
    audit = db::Audit(*database_);
    EXPECT_FALSE(audit.intact);
    EXPECT_EQ(audit.problem.toStdString(),
              QStringLiteral("%1 %2 (entry %3 of the chain) does not match its hash: it was changed after it was kept")
                  .arg(QLatin1String(c.kind))
                  .arg(changed)
                  .arg(versions + (QString::fromLatin1(c.kind) == QLatin1String("document") ? 4 : 5))
                  .toStdString());
  }
}

// The columns of a table as the database reports them: name, type, whether NULL is allowed, the
// default and whether it is the key (SQLite) or an identity (PostgreSQL).
QStringList ColumnsOf(const db::Session& s, const QString& table) {
  QStringList columns;
  if (s.backend == Backend::SQLite) {
    QSqlQuery q = s.RunPlain(QStringLiteral("PRAGMA table_info(%1)").arg(table), QStringLiteral("read"));
    while (q.next())
      columns << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                          q.value(4).toString(), q.value(5).toString());
  } else {
    QSqlQuery q = s.Run(QStringLiteral("SELECT column_name, data_type, is_nullable, column_default, is_identity "
                                       "FROM information_schema.columns WHERE table_name = ? "
                                       "ORDER BY ordinal_position"),
                        {table}, QStringLiteral("read"));
    while (q.next())
      columns << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                          q.value(3).toString(), q.value(4).toString());
  }
  // Columns added by a migration come after those made with the table; code reads them by name.
  columns.sort();
  return columns;
}

// A database of version 3, as the program before issuing left it (made by its statements: the first
// schema and the migrations up to 3), with a record, is brought to the issuing schema when opened:
// the same columns as a new database, the record kept and still chained, and documents issued.
TEST_P(DocumentTest, AVersionThreeDatabaseIsBroughtForwardAndKeepsItsRecords) {
  database_.reset();
  scratch_ = std::make_unique<dbtest::Scratch>(GetParam());
  if (GetParam() == Backend::SQLite) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(location().file).path()));
  }
  {
    dbtest::Raw raw(location());
    const db::Session& s = raw.session();
    for (const QString& statement : db::VersionOneStatements(s.backend)) raw.Exec(statement);
    s.Run(QStringLiteral("INSERT INTO records (id, saved_at, station, operator_name, serial, maker, model, "
                         "sensor, accuracy_class, ambient, humidity, note, standard_serial, certificate_id, "
                         "certificate_number, certificate_due, a8, b8, rtp, w100, measured_rtp_used, fields, "
                         "overall_verdict, program_version) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                         "?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          {1, QStringLiteral("2024-02-03T04:05:06.007Z"), QStringLiteral("台"), QStringLiteral("张伟"),
           QStringLiteral("OLD-1"), QString(""), QString(""), QStringLiteral("Pt100"), QStringLiteral("A"),
           QString(""), QString(""), QString(""), QStringLiteral("7056"),
           QVariant(QMetaType::fromType<qint64>()), QString(""), QVariant(QMetaType::fromType<QString>()),
           s.Real(-2.413E-4), s.Real(-2.8E-5), s.Real(25.9476), s.Real(1.39267), 0,
           QStringLiteral("{\"Edit17\":\"合格\"}"), QStringLiteral("合格"), QStringLiteral("2.0")},
          QStringLiteral("keep a record"));
    // As opening does before it migrates: the triggers go, and are made again from the
    // descriptions afterwards.
    db::DropTriggers(s, QStringLiteral("drop the triggers"));
    for (const db::Migration& m : db::Migrations()) {
      if (m.version > 3) break;
      for (const QString& statement : s.backend == Backend::SQLite ? m.sqlite : m.postgres) raw.Exec(statement);
      if (m.rows) m.rows(s);
    }
    raw.Exec(QStringLiteral("INSERT INTO vestrel_schema (version) VALUES (3)"));
    if (s.backend == Backend::SQLite)
      raw.Exec(QStringLiteral("PRAGMA application_id = %1").arg(db::kSqliteApplicationId));
  }

  database_ = Database::open(location());
  EXPECT_EQ(database_->schemaVersion(), Database::currentSchemaVersion());
  const std::optional<record::VerificationRecord> kept = db::ReadRecord(*database_, 1);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->serial, "OLD-1");
  EXPECT_TRUE(db::Audit(*database_).intact) << db::Audit(*database_).problem.toStdString();
  EXPECT_EQ(Issue(Draft(1, QDate(2025, 1, 2))).number, "T2025-1");
  EXPECT_TRUE(db::Audit(*database_).intact);

  dbtest::Scratch fresh(GetParam());
  Database::open(fresh.location());
  dbtest::Raw migrated(location());
  dbtest::Raw created(fresh.location());
  for (const db::Table* table : db::Tables()) {
    const QString name = QString::fromLatin1(table->name);
    EXPECT_EQ(ColumnsOf(migrated.session(), name).join(QLatin1Char('\n')).toStdString(),
              ColumnsOf(created.session(), name).join(QLatin1Char('\n')).toStdString())
        << table->name;
    EXPECT_FALSE(ColumnsOf(created.session(), name).isEmpty()) << table->name;
  }
}

INSTANTIATE_TEST_SUITE_P(db, DocumentTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend>& param) {
                           return dbtest::BackendName(param.param);
                         });

}  // namespace
