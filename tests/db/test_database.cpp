// The database's behaviour, the same cases on SQLite (a file in a temporary folder) and on
// PostgreSQL (a fresh database on the test server).
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlError>
#include <QTimeZone>
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <limits>
#include <ostream>
#include <thread>
#include <vector>

#include "db/RecordList.h"
#include "db/Records.h"
#include "db/Standards.h"
#include "db/internal/ListStatement.h"
#include "db/Schema.h"
#include "calc/Standard.h"
#include "tests/support/Database.h"

namespace db {
// Test names and messages show the backend by name.
void PrintTo(Backend backend, std::ostream* out) { *out << dbtest::BackendName(backend); }
}  // namespace db

using db::Backend;
using db::Certificate;
using db::Database;
using db::DatabaseError;
using record::VerificationRecord;
using dbtest::Bits;

namespace {

// Fixture of every test below. googletest builds a new object for each test and backend, so each
// case starts from its own Scratch and sees nothing another case has saved. Tests reach the
// database through Open(), which may be called several times on the one location, and check errors
// through Refusal().
class DatabaseTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, and googletest then leaves out the test body. That is why
    // scratch_ may stay null here, although location() dereferences it without a check.
    if (GetParam() == Backend::PostgreSQL && !dbtest::PostgresServer())
      GTEST_SKIP() << dbtest::kNoServer;
    scratch_ = std::make_unique<dbtest::Scratch>(GetParam());
  }

  // Refers into scratch_, so the reference is good only while the fixture lives.
  const db::Location& location() const { return scratch_->location(); }
  // Each call makes a separate Database on the same location. Tests use this to close and reopen,
  // or to hold several open at once.
  std::unique_ptr<Database> Open() const { return Database::open(location()); }

  // Runs fn, which must throw DatabaseError; returns its message (which names the place).
  template <typename Fn>
  std::string Refusal(Fn fn) const {
    // Only DatabaseError is caught; an exception of another type passes through and fails the test
    // as unexpected. The check on the message is an EXPECT because a function that returns a value
    // cannot use ASSERT.
    try {
      fn();
    } catch (const DatabaseError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(location().display().toStdString()), std::string::npos) << message;
      return message;
    }
    // Reached only when fn returned normally. The empty string also makes a caller's search for a
    // word in the message fail, so a missing refusal cannot pass there.
    ADD_FAILURE() << "no DatabaseError";
    return {};
  }

  // The rows of the records list as the records page reads them: page after page, of a few rows
  // so that the list crosses many page boundaries, until the last.
  static QList<db::RecordListRow> List(const Database& database, const db::RecordFilter& filter,
                                       int column = 1, Qt::SortOrder order = Qt::DescendingOrder,
                                       int pageRows = 2) {
    QList<db::RecordListRow> rows;
    // A default position stands for the start of the list; after each page it is replaced by that
    // page's next. Five rows at two a page are read as 2, 2 and 1.
    db::ListPosition at;
    for (;;) {
      const db::RecordListPage page = db::ReadListPage(database, filter, {column, order}, at, pageRows);
      // Appended before more is looked at, otherwise the rows of the last page would be lost.
      rows += page.rows;
      if (!page.more) break;
      EXPECT_EQ(page.rows.size(), pageRows) << "a page before the last is full";
      // A position that did not advance would repeat the same page for ever. The bound lies above
      // the largest number of records a test here saves, 100,000, so a sound list does not reach
      // it.
      if (rows.size() > 200000) {
        ADD_FAILURE() << "the list does not end";
        break;
      }
      at = page.next;
    }
    return rows;
  }

  // Keeps the order of the rows, so comparing two results checks the order as well as the content.
  static QList<qint64> Ids(const QList<db::RecordListRow>& rows) {
    QList<qint64> ids;
    for (const db::RecordListRow& row : rows) ids << row.id;
    return ids;
  }

  // Sets the four coefficients only. Number, note and dates stay empty, so a certificate made here
  // counts as undated unless the test fills in calibrated.
  static Certificate MakeCertificate(double a8, double b8, double rtp, double w100) {
    Certificate c;
    c.a8 = a8;
    c.b8 = b8;
    c.rtp = rtp;
    c.w100 = w100;
    return c;
  }

  // Null until SetUp has run to its end, and for the whole of a skipped test.
  std::unique_ptr<dbtest::Scratch> scratch_;
};

TEST_P(DatabaseTest, SeedsTheTwoBuiltInStandardsBitForBitOnce) {
  // The first pass creates the database and the second opens the existing one, since the Database
  // of a pass is closed at its end. Seeding again on the second opening would show as a wrong
  // number of standards or certificates.
  for (int opening = 0; opening < 2; ++opening) {
    const auto database = Open();
    EXPECT_EQ(database->schemaVersion(), Database::currentSchemaVersion());
    const QList<db::StandardThermometer> standards = db::ReadStandards(*database);
    // An ASSERT, because the loop below indexes the list up to kBuiltInCount.
    ASSERT_EQ(standards.size(), calc::kBuiltInCount);
    const char* const serials[] = {"7056", "900511"};
    for (int i = 0; i < calc::kBuiltInCount; ++i) {
      SCOPED_TRACE(serials[i]);
      EXPECT_EQ(standards[i].serial, QLatin1String(serials[i]));
      EXPECT_FALSE(standards[i].retired);
      ASSERT_EQ(standards[i].certificates.size(), 1);
      const Certificate& c = *standards[i].inForce();
      const calc::StandardCertificate& built = calc::BuiltInCertificate(i);
      // Bits are compared instead of values: == would accept -0.0 for 0.0, and a tolerance would
      // hide a digit lost in storage.
      EXPECT_EQ(Bits(c.a8), Bits(built.a8));
      EXPECT_EQ(Bits(c.b8), Bits(built.b8));
      EXPECT_EQ(Bits(c.rtp), Bits(built.Rtp));
      EXPECT_EQ(Bits(c.w100), Bits(built.W100));
      EXPECT_TRUE(c.calibrated.isNull());
      EXPECT_TRUE(c.due.isNull());
      EXPECT_TRUE(c.number.isEmpty());
      EXPECT_EQ(c.standardId, standards[i].id);
      EXPECT_FALSE(c.usedByRecord);
    }
  }
}

TEST_P(DatabaseTest, DoublesRoundTripBitForBit) {
  // Values that a detour through short decimal text would change: a neighbour made by nextafter
  // needs up to 17 significant digits to come back the same. The last literal, 2^53 + 1, has no
  // double of its own and is already 9007199254740992 when it reaches the array; 5E-324 * 3 is
  // three times the smallest subnormal.
  const double awkward[] = {0.1,
                            -2.413E-4,
                            1.0 / 3.0,
                            std::numeric_limits<double>::denorm_min(),
                            -std::numeric_limits<double>::denorm_min(),
                            2.2250738585072009E-308,  // the largest subnormal
                            DBL_MIN,
                            DBL_MAX,
                            -DBL_MAX,
                            std::nextafter(25.9476, 100.0),
                            std::nextafter(1.39267, 0.0),
                            std::nextafter(-2.8E-5, -1.0),
                            DBL_EPSILON,
                            1.0 + DBL_EPSILON,
                            123456789.12345678,
                            1E300,
                            -0.0,
                            0.0,
                            5E-324 * 3,
                            9007199254740993.0};
  const int count = int(std::size(awkward));
  const auto database = Open();
  const qint64 standard =
      db::AddStandard(*database, QStringLiteral("bits"), MakeCertificate(1, 2, 3, 4));
  QList<qint64> records;
  for (int i = 0; i < count; ++i) {
    // The index shifts by one for each column and wraps at the end, so each of the 20 values
    // passes through all four columns. For i = 19, a8 takes the last value and b8, rtp and w100
    // take those at 0, 1 and 2.
    const double a8 = awkward[i], b8 = awkward[(i + 1) % count], rtp = awkward[(i + 2) % count],
                 w100 = awkward[(i + 3) % count];
    db::AddCertificate(*database, standard, MakeCertificate(a8, b8, rtp, w100));
    VerificationRecord r = dbtest::SampleRecord(i);
    // The same four values go into a record, because records keep their own copy of the
    // coefficients and that copy has to survive as exactly as the certificate's.
    r.a8 = a8, r.b8 = b8, r.rtp = rtp, r.w100 = w100;
    records << db::SaveRecord(*database, r);
  }
  const QList<db::StandardThermometer> standards = db::ReadStandards(*database);
  // Looked up by id, since the list also holds the two built-in standards.
  const auto it = std::find_if(standards.begin(), standards.end(),
                               [&](const db::StandardThermometer& s) { return s.id == standard; });
  ASSERT_NE(it, standards.end());
  // One more than count: AddStandard stored the certificate 1, 2, 3, 4 first. This is also why the
  // loop reads certificates[i + 1].
  ASSERT_EQ(it->certificates.size(), count + 1);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    const Certificate& c = it->certificates[i + 1];  // all undated: the order of addition
    EXPECT_EQ(Bits(c.a8), Bits(awkward[i]));
    EXPECT_EQ(Bits(c.b8), Bits(awkward[(i + 1) % count]));
    EXPECT_EQ(Bits(c.rtp), Bits(awkward[(i + 2) % count]));
    EXPECT_EQ(Bits(c.w100), Bits(awkward[(i + 3) % count]));
    const std::optional<VerificationRecord> r = db::ReadRecord(*database, records[i]);
    ASSERT_TRUE(r);
    EXPECT_EQ(Bits(r->a8), Bits(awkward[i]));
    EXPECT_EQ(Bits(r->b8), Bits(awkward[(i + 1) % count]));
    EXPECT_EQ(Bits(r->rtp), Bits(awkward[(i + 2) % count]));
    EXPECT_EQ(Bits(r->w100), Bits(awkward[(i + 3) % count]));
  }
}

TEST_P(DatabaseTest, StandardsCertificatesAndRetiring) {
  const auto database = Open();
  Certificate first = MakeCertificate(-2.2E-4, -3.1E-5, 25.51, 1.39259);
  first.number = QStringLiteral("ZS-2023-018");
  first.calibrated = QDate(2023, 5, 1);
  first.due = QDate(2024, 4, 30);
  first.note = QStringLiteral("中国计量院");
  const qint64 id = db::AddStandard(*database, QStringLiteral("S-1"), first);

  QList<db::StandardThermometer> standards = db::ReadStandards(*database);
  // The two built-in standards and the new one, which comes last; the indexes [2] below rest on
  // this order.
  ASSERT_EQ(standards.size(), 3);
  EXPECT_EQ(standards[2].id, id);
  EXPECT_EQ(standards[2].serial, QStringLiteral("S-1"));
  ASSERT_EQ(standards[2].certificates.size(), 1);
  const Certificate stored = standards[2].certificates[0];
  EXPECT_EQ(stored.standardId, id);
  EXPECT_EQ(stored.number, first.number);
  EXPECT_EQ(stored.calibrated, first.calibrated);
  EXPECT_EQ(stored.due, first.due);
  EXPECT_EQ(stored.note, first.note);
  EXPECT_EQ(Bits(stored.rtp), Bits(first.rtp));

  Certificate second = first;
  second.number = QStringLiteral("ZS-2024-022");
  second.calibrated = QDate(2024, 5, 2);
  // A null date must come back null and not as some default date. The later calibration, 2 May
  // 2024 against 1 May 2023, is what puts this certificate in force.
  second.due = QDate();
  const qint64 secondId = db::AddCertificate(*database, id, second);
  standards = db::ReadStandards(*database);
  ASSERT_EQ(standards[2].certificates.size(), 2);
  EXPECT_EQ(standards[2].inForce()->id, secondId);
  EXPECT_TRUE(standards[2].inForce()->due.isNull());

  // Retiring hides the standard from the plain list but deletes nothing: with true as second
  // argument ReadStandards still returns it, flagged and with both certificates.
  db::RetireStandard(*database, id);
  EXPECT_EQ(db::ReadStandards(*database).size(), 2);
  const QList<db::StandardThermometer> all = db::ReadStandards(*database, true);
  ASSERT_EQ(all.size(), 3);
  EXPECT_TRUE(all[2].retired);
  EXPECT_EQ(all[2].certificates.size(), 2);

  // Serials that cannot be used, also that of the retired standard; nothing is added.
  for (const QString& serial :
       {QString(), QStringLiteral("  "), QStringLiteral("7056"), QStringLiteral("S-1")}) {
    SCOPED_TRACE(serial.toStdString());
    // The null and the blank serial name nothing, 7056 belongs to a built-in standard, and S-1 is
    // still held by the retired one. A serial therefore stays taken after its standard is retired.
    Refusal([&] { db::AddStandard(*database, serial, first); });
  }
  // The plain list no longer shows S-1, so the message has to say that a retired standard holds
  // the serial; a user could not find out otherwise.
  EXPECT_NE(Refusal([&] { db::AddStandard(*database, QStringLiteral("S-1"), first); }).find("retired"),
            std::string::npos);
  EXPECT_EQ(db::ReadStandards(*database, true).size(), 3);
  // An id that matches no row has to be an error, not a silent change of nothing.
  Refusal([&] { db::AddCertificate(*database, id + 1000, first); });
  Refusal([&] { db::RetireStandard(*database, id + 1000); });
}

TEST_P(DatabaseTest, RefusesNumbersThatAreNotFinite) {
  const auto database = Open();
  const qint64 standard = db::ReadStandards(*database).front().id;
  // Copied by value, so it outlasts the temporary list it is read from and can be compared with
  // the stored row at the end.
  const Certificate seeded = *db::ReadStandards(*database).front().inForce();
  const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
  // One field at a time is made bad while the other three stay finite, so a check that forgot a
  // single field would be noticed. Four fields, three values and four calls make 48 refusals.
  for (int field = 0; field < 4; ++field) {
    for (const double value : bad) {
      SCOPED_TRACE(testing::Message() << "field " << field << " value " << value);
      Certificate c = MakeCertificate(1, 2, 3, 4);
      VerificationRecord r = dbtest::SampleRecord(1);
      // Both arrays list the fields in the same order, so one index spoils the same coefficient in
      // the certificate and in the record.
      double* targets[] = {&c.a8, &c.b8, &c.rtp, &c.w100};
      double* recordTargets[] = {&r.a8, &r.b8, &r.rtp, &r.w100};
      *targets[field] = value;
      *recordTargets[field] = value;
      Refusal([&] { db::AddStandard(*database, QStringLiteral("NF"), c); });
      Refusal([&] { db::AddCertificate(*database, standard, c); });
      // The id of an existing certificate that no record uses, so that the number is the only
      // reason left to refuse the update.
      c.id = seeded.id;
      Refusal([&] { db::UpdateCertificate(*database, c); });
      Refusal([&] { db::SaveRecord(*database, r); });
    }
  }
  // Refusing is not enough: no standard, certificate or record may have been left behind, and the
  // built-in certificate must still hold its old bits.
  EXPECT_EQ(db::ReadStandards(*database, true).size(), 2);
  EXPECT_EQ(db::ReadStandards(*database).front().certificates.size(), 1);
  EXPECT_EQ(Bits(db::ReadStandards(*database).front().inForce()->a8), Bits(seeded.a8));
  EXPECT_TRUE(List(*database, {}).isEmpty());
}

// Which certificate is in force: the latest calibration date, undated ones oldest, ties by the
// order of addition.
TEST_P(DatabaseTest, NewestCertificateIsInForce) {
  struct Case {
    const char* name;
    // The first date goes in with the standard itself, the others through AddCertificate, so a
    // case needs at least one date.
    QList<QDate> dates;    // in the order of addition; null: undated
    const char* expected;  // the order oldest first, by the index of addition
  };
  // In "mixed" the undated 1 and 4 come first in their order of addition, then 2 from 2021, then 0
  // and 3, which share 1 January 2023. That gives 1 4 2 0 3, and certificate 3 is in force.
  const Case cases[] = {
      {"dated after undated", {QDate(), QDate(2020, 1, 1)}, "0 1"},
      {"undated after dated", {QDate(2020, 1, 1), QDate()}, "1 0"},
      {"older date added later", {QDate(2021, 6, 1), QDate(2019, 6, 1)}, "1 0"},
      {"same date", {QDate(2022, 2, 2), QDate(2022, 2, 2)}, "0 1"},
      {"all undated", {QDate(), QDate(), QDate()}, "0 1 2"},
      {"mixed",
       {QDate(2023, 1, 1), QDate(), QDate(2021, 1, 1), QDate(2023, 1, 1), QDate()},
       "1 4 2 0 3"},
  };
  const auto database = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Certificate certificate = MakeCertificate(1, 2, 3, 4);
    // The certificate number carries the index of addition, so joining the numbers as they are
    // read gives the text to compare with expected.
    certificate.number = QStringLiteral("0");
    certificate.calibrated = c.dates[0];
    // The case name doubles as the serial. All cases share one database and serials must be
    // unique, so two cases may not have the same name.
    const qint64 standard = db::AddStandard(*database, QString::fromLatin1(c.name), certificate);
    for (int i = 1; i < c.dates.size(); ++i) {
      certificate.number = QString::number(i);
      certificate.calibrated = c.dates[i];
      db::AddCertificate(*database, standard, certificate);
    }
    for (const db::StandardThermometer& s : db::ReadStandards(*database)) {
      if (s.id != standard) continue;
      QStringList order;
      for (const Certificate& k : s.certificates) order << k.number;
      EXPECT_EQ(order.join(QLatin1Char(' ')), QLatin1String(c.expected));
      // The list runs from oldest to newest, and inForce() has to agree with its last entry.
      EXPECT_EQ(s.inForce()->number, order.back());
    }
  }
}

TEST_P(DatabaseTest, CertificateUsedByARecordCannotBeChanged) {
  const auto database = Open();
  Certificate c = MakeCertificate(-2.0E-4, -2.0E-5, 25.0, 1.3926);
  c.number = QStringLiteral("old");
  const qint64 standard = db::AddStandard(*database, QStringLiteral("U-1"), c);
  // back() is the standard just added, as new standards are listed after the built-in ones. The
  // copy read here carries the id by which UpdateCertificate finds the row.
  Certificate stored = db::ReadStandards(*database).back().certificates.front();

  stored.number = QStringLiteral("corrected");
  stored.rtp = 25.001;
  stored.calibrated = QDate(2024, 1, 9);
  stored.due = QDate(2025, 1, 8);
  stored.note = QStringLiteral("typo in Rtp");
  // Allowed because no record uses the certificate yet: a typing mistake can still be put right in
  // all its fields.
  db::UpdateCertificate(*database, stored);
  Certificate after = db::ReadStandards(*database).back().certificates.front();
  EXPECT_EQ(after.number, stored.number);
  EXPECT_EQ(Bits(after.rtp), Bits(25.001));
  EXPECT_EQ(after.calibrated, stored.calibrated);
  EXPECT_EQ(after.due, stored.due);
  EXPECT_EQ(after.note, stored.note);
  EXPECT_EQ(after.standardId, standard);
  EXPECT_FALSE(after.usedByRecord);

  VerificationRecord r = dbtest::WithCertificate(dbtest::SampleRecord(1), stored);
  r.standardSerial = QStringLiteral("U-1");
  // From here on the certificate is evidence for a kept record. The test sees this in
  // usedByRecord, which is read back together with the standards.
  db::SaveRecord(*database, r);
  after = db::ReadStandards(*database).back().certificates.front();
  EXPECT_TRUE(after.usedByRecord);

  // Starts from the stored certificate and alters rtp alone, so the refusal can only come from its
  // use by a record. The message has to say so.
  Certificate change = after;
  change.rtp = 99.0;
  EXPECT_NE(Refusal([&] { db::UpdateCertificate(*database, change); }).find("record"),
            std::string::npos);
  EXPECT_EQ(Bits(db::ReadStandards(*database).back().certificates.front().rtp), Bits(25.001));
  // With an unknown id the update would touch no row, and that too must be reported.
  change.id = stored.id + 1000;
  Refusal([&] { db::UpdateCertificate(*database, change); });
}

TEST_P(DatabaseTest, RecordRoundTripAndVoid) {
  const auto database = Open();
  const qint64 certificate = db::ReadStandards(*database).front().inForce()->id;

  VerificationRecord full =
      dbtest::WithCertificate(dbtest::SampleRecord(7), *db::ReadStandards(*database).front().inForce());
  VerificationRecord bare;  // every text empty or null, no certificate row, no dates
  bare.savedAt = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
  // The ids come back in the order of the list passed in, which is how each record is matched with
  // its number below.
  const QList<qint64> ids = db::SaveRecords(*database, {full, bare});
  ASSERT_EQ(ids.size(), 2);
  EXPECT_LT(ids[0], ids[1]);

  // The database gives out the numbers, so they are filled into the expected records before the
  // comparison.
  full.id = ids[0];
  bare.id = ids[1];
  std::optional<VerificationRecord> loaded = db::ReadRecord(*database, ids[0]);
  ASSERT_TRUE(loaded);
  dbtest::ExpectSameRecord(*loaded, full);  // the +08:00 time comes back as the same moment in UTC
  EXPECT_EQ(loaded->savedAt.toString(Qt::ISODateWithMs),
            QStringLiteral("2024-03-05T05:21:22.678Z"));
  loaded = db::ReadRecord(*database, ids[1]);
  ASSERT_TRUE(loaded);
  dbtest::ExpectSameRecord(*loaded, bare);
  // An unknown number is an ordinary answer for ReadRecord, an empty optional, unlike the calls
  // that write, which throw.
  EXPECT_FALSE(db::ReadRecord(*database, ids[1] + 1000));

  // A record naming a certificate that does not exist is refused (foreign keys are on).
  VerificationRecord dangling = full;
  dangling.certificateId = certificate + 1000;
  Refusal([&] { db::SaveRecord(*database, dangling); });

  // Voiding keeps the record and adds who, why and when.
  const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
  db::VoidRecord(*database, ids[0], QStringLiteral("读数抄错"), QStringLiteral("李娜"));
  const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);
  loaded = db::ReadRecord(*database, ids[0]);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->voided);
  EXPECT_EQ(loaded->voidReason, QStringLiteral("读数抄错"));
  EXPECT_EQ(loaded->voidedBy, QStringLiteral("李娜"));
  EXPECT_GE(loaded->voidedAt, before);
  EXPECT_LE(loaded->voidedAt, after);
  EXPECT_EQ(loaded->voidedAt.timeZone(), QTimeZone::utc());
  // Takes the void's details from the loaded record, as they were checked just above; everything
  // else must still equal what was saved.
  VerificationRecord expected = full;
  expected.voided = true;
  expected.voidReason = loaded->voidReason;
  expected.voidedBy = loaded->voidedBy;
  expected.voidedAt = loaded->voidedAt;
  dbtest::ExpectSameRecord(*loaded, expected);

  // A record can be voided only once, needs a reason that is more than blanks, and must exist.
  Refusal([&] { db::VoidRecord(*database, ids[0], QStringLiteral("again"), QStringLiteral("李娜")); });
  Refusal([&] { db::VoidRecord(*database, ids[1], QStringLiteral(" "), QStringLiteral("李娜")); });
  Refusal(
      [&] { db::VoidRecord(*database, ids[1] + 1000, QStringLiteral("x"), QStringLiteral("李娜")); });

  // Not even plain SQL on the connection changes or deletes a kept record or its void.
  for (const char* sql : {"UPDATE records SET serial = 'changed'", "DELETE FROM records",
                          "DELETE FROM voids", "UPDATE voids SET reason = 'changed'"}) {
    // There are two records and one void by now, so each of these statements has a row to act on.
    // The rule therefore has to be kept by the database itself and not only by the functions in
    // db.
    QSqlQuery query(database->connection());
    EXPECT_FALSE(query.exec(QString::fromLatin1(sql))) << sql;
  }
  loaded = db::ReadRecord(*database, ids[0]);
  ASSERT_TRUE(loaded);
  dbtest::ExpectSameRecord(*loaded, expected);
  const QList<db::RecordListRow> rows = List(*database, {});
  ASSERT_EQ(rows.size(), 2);
  // The day decides the order and not the number: the bare record has the higher id but is listed
  // under 1 January 2024, so it comes second.
  EXPECT_EQ(Ids(rows), (QList<qint64>{ids[0], ids[1]}));  // newest first
  EXPECT_TRUE(rows[0].voided);
  EXPECT_FALSE(rows[1].voided);
}

TEST_P(DatabaseTest, SaveRecordsIsOneTransaction) {
  const auto database = Open();
  QList<VerificationRecord> batch = {dbtest::SampleRecord(1), dbtest::SampleRecord(2),
                                     dbtest::SampleRecord(3)};
  // The bad record is the last one on purpose: the first two inserts have already gone through
  // when the third fails, so the empty list afterwards shows that they were rolled back.
  batch[2].certificateId = 424242;  // no such certificate: the third insert fails
  Refusal([&] { db::SaveRecords(*database, batch); });
  EXPECT_TRUE(List(*database, {}).isEmpty());

  // Zero stands for no certificate, so the foreign key has nothing to check, and the same batch
  // now goes in whole.
  batch[2].certificateId = 0;
  const QList<qint64> ids = db::SaveRecords(*database, batch);
  ASSERT_EQ(ids.size(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(db::ReadRecord(*database, ids[i])->serial, batch[i].serial);
}

TEST_P(DatabaseTest, HostileTextIsStoredVerbatim) {
  QString longText;
  // The running number makes the repeated pieces differ, so a piece lost or swapped inside the
  // long text would be noticed. The last piece may overshoot, hence the cut to exactly 10,000.
  for (int i = 0; longText.size() < 10000; ++i) longText += QStringLiteral("'\";%1 温度 ").arg(i);
  longText.truncate(10000);
  const QStringList texts = {
      QStringLiteral("O'Brien \"quoted\""),
      QStringLiteral("a;b;c;"),
      QStringLiteral("'); DROP TABLE standards; --"),
      QStringLiteral("\"); DROP TABLE records; --"),
      QStringLiteral("back\\slash\\'"),
      QStringLiteral("100% _under_ !bang"),
      QStringLiteral("? ?1 $1 :name @p"),
      QStringLiteral("标准铂电阻温度计 第七号"),
      QStringLiteral("tab\tnew\nline\r\n"),
      longText,
  };
  const auto database = Open();
  QList<qint64> records;
  for (const QString& text : texts) {
    Certificate c = MakeCertificate(1, 2, 3, 4);
    c.number = text;
    c.note = text;
    // The text is used as serial, number and note here, and below also as a key and a value of
    // fields, so each way a string takes into the database is tried with each text.
    db::AddStandard(*database, text, c);
    VerificationRecord r = dbtest::SampleRecord(1);
    r.serial = text;
    r.note = text;
    r.operatorName = text;
    r.fields[QStringLiteral("Edit1")] = text;
    r.fields[text] = text;
    records << db::SaveRecord(*database, r);
  }
  const QList<db::StandardThermometer> standards = db::ReadStandards(*database);
  ASSERT_EQ(standards.size(), 2 + texts.size());
  for (int i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    // The built-in standards take the first two places and the new ones follow in the order of
    // addition.
    const db::StandardThermometer& s = standards[2 + i];
    EXPECT_EQ(s.serial, texts[i]);
    EXPECT_EQ(s.inForce()->number, texts[i]);
    EXPECT_EQ(s.inForce()->note, texts[i]);
    const std::optional<VerificationRecord> r = db::ReadRecord(*database, records[i]);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->serial, texts[i]);
    EXPECT_EQ(r->note, texts[i]);
    EXPECT_EQ(r->operatorName, texts[i]);
    EXPECT_EQ(r->fields.value(QStringLiteral("Edit1")), texts[i]);
    EXPECT_EQ(r->fields.value(texts[i]), texts[i]);
    // Searching for the text finds its own record.
    db::RecordFilter filter;
    // Finding exactly one record also shows that % and _ in the search text are taken literally,
    // since as wildcards they could match other serials.
    filter.serialContains = texts[i];
    EXPECT_EQ(Ids(List(*database, filter)), QList<qint64>{records[i]});
  }
  EXPECT_EQ(texts[9].size(), 10000);
}

TEST_P(DatabaseTest, RecordListFiltersAndOrders) {
  // The tests run with TZ=Asia/Shanghai (UTC+8): local days start at 16:00 UTC the day before.
  struct Saved {
    const char* serial;
    QDate day;
    QTime time;  // local
  };
  // The first four sit on the edges of local days. Entry 0, midnight on the 10th, is 16:00 UTC on
  // the 9th; entry 1 is one millisecond earlier and still belongs to the local 9th. Entries 2 and
  // 3 do the same around the start of the 12th.
  const Saved saved[] = {
      {"AB%1", QDate(2024, 3, 10), QTime(0, 0)},
      {"ABx1", QDate(2024, 3, 9), QTime(23, 59, 59, 999)},
      {"AB_2", QDate(2024, 3, 11), QTime(23, 59, 59, 999)},
      {"ABy2", QDate(2024, 3, 12), QTime(0, 0)},
      {"ab!3", QDate(2024, 3, 10), QTime(12, 0)},
      {"XYZ", QDate(2024, 3, 10), QTime(12, 0)},
  };
  const auto database = Open();
  QList<qint64> id;
  for (int i = 0; i < int(std::size(saved)); ++i) {
    VerificationRecord r = dbtest::SampleRecord(i);
    r.serial = QLatin1String(saved[i].serial);
    // Built without a time zone, so it is local time, and the UTC day it is stored under may be
    // the day before.
    r.savedAt = QDateTime(saved[i].day, saved[i].time);
    // Kept without a verification date: listed by the local day it was saved.
    r.verificationDate = QDate();
    // Client, sensor, class, verdict and operator take only two or three values over six records.
    // The equal values force the ordering checks below to rely on the id.
    r.client = QStringList{QStringLiteral("乙"), QStringLiteral("甲")}[i % 2];
    r.sensor = i % 2 ? QStringLiteral("Pt100") : QStringLiteral("Pt1000");
    r.accuracyClass =
        QStringList{QStringLiteral("AA"), QStringLiteral("A"), QStringLiteral("B")}[i % 3];
    r.standardSerial = i < 3 ? QStringLiteral("7056") : QStringLiteral("900511");
    r.overallVerdict = i % 3 ? QStringLiteral("合格") : QStringLiteral("不合格");
    r.operatorName =
        QStringList{QStringLiteral("Li"), QStringLiteral("Wang"), QStringLiteral("Zhao")}[i % 3];
    id << db::SaveRecord(*database, r);
  }
  // Makes the voided column differ for one record, and shows that a voided record stays in the
  // list.
  db::VoidRecord(*database, id[2], QStringLiteral("wrong class"), QStringLiteral("Li"));

  struct FilterCase {
    const char* name;
    // Given as serial text, first day, last day. A null date leaves that end open, and both days
    // are included.
    db::RecordFilter filter;
    // Indexes into saved, newest first: by the UTC day of the saved time (these records have no
    // verification date), then the record number.
    QList<int> expected;
  };
  const QDate d9(2024, 3, 9), d10(2024, 3, 10), d11(2024, 3, 11), d12(2024, 3, 12);
  // Days are filtered by local day but ordered by UTC day. Entry 0 falls within 10 to 11 since it
  // was saved on the local 10th, yet it is listed last because its UTC day is the 9th. In "b_2", a
  // wildcard would also match ABy2.
  const FilterCase cases[] = {
      {"everything", {}, {3, 2, 5, 4, 1, 0}},
      {"local days 10 to 11", {QString(), d10, d11}, {2, 5, 4, 0}},
      {"from the 12th", {QString(), d12, QDate()}, {3}},
      {"up to the 9th", {QString(), QDate(), d9}, {1}},
      {"one day", {QString(), d10, d10}, {5, 4, 0}},
      {"percent is literal", {QStringLiteral("%"), {}, {}}, {0}},
      {"underscore is literal", {QStringLiteral("_"), {}, {}}, {2}},
      {"b_2 does not match By2", {QStringLiteral("b_2"), {}, {}}, {2}},
      {"escape character is literal", {QStringLiteral("!"), {}, {}}, {4}},
      {"case is ignored", {QStringLiteral("ab"), {}, {}}, {3, 2, 4, 1, 0}},
      {"serial and days", {QStringLiteral("AB"), QDate(), d10}, {4, 1, 0}},
      {"nothing", {QStringLiteral("AB%1x"), {}, {}}, {}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    QList<qint64> expected;
    for (const int i : c.expected) expected << id[i];
    EXPECT_EQ(Ids(List(*database, c.filter)), expected);
  }

  const QList<db::RecordListRow> rows = List(*database, {});
  ASSERT_EQ(rows.size(), int(std::size(saved)));
  EXPECT_EQ(rows[5].savedAt, QStringLiteral("2024-03-09T16:00:00.000Z"));
  EXPECT_EQ(rows[5].day, QDate(2024, 3, 9));         // its UTC day, by which it is ordered
  EXPECT_EQ(rows[5].shownDay(), QDate(2024, 3, 10));  // the local day it was saved
  EXPECT_TRUE(rows[1].voided);  // the voided one
  // What each row shows of its record.
  for (int i = 0; i < rows.size(); ++i) {
    // Leads from a row back to its entry in saved; indexOf gives -1 for a row that none of the
    // saves made.
    const int n = int(id.indexOf(rows[i].id));
    ASSERT_GE(n, 0);
    SCOPED_TRACE(saved[n].serial);
    const std::optional<VerificationRecord> r = db::ReadRecord(*database, rows[i].id);
    ASSERT_TRUE(r);
    EXPECT_EQ(rows[i].serial, r->serial);
    EXPECT_EQ(rows[i].savedAt, db::UtcText(r->savedAt));
    EXPECT_EQ(rows[i].sensor, r->sensor);
    EXPECT_EQ(rows[i].accuracyClass, r->accuracyClass);
    EXPECT_EQ(rows[i].standardSerial, r->standardSerial);
    EXPECT_EQ(rows[i].verdict, r->overallVerdict);
    EXPECT_EQ(rows[i].operatorName, r->operatorName);
    EXPECT_EQ(rows[i].voided, r->voided);
    EXPECT_EQ(rows[i].client, r->client);
    EXPECT_FALSE(rows[i].dated);
  }

  // Every column orders both ways, with the id breaking ties in the same direction; read two
  // rows a page, so that pages end between equal values.
  const auto value = [](const db::RecordListRow& row, int column) -> QVariant {
    switch (column) {
      case 0: return row.id;
      // ISO dates sort the same as text and as dates, so days can go through the plain string
      // comparison.
      case 1: return row.day.toString(Qt::ISODate);
      case 2: return row.serial;
      case 3: return row.sensor;
      case 4: return row.accuracyClass;
      case 5: return row.standardSerial;
      case 6: return row.verdict;
      case 7: return row.operatorName;
      case 8: return int(row.voided);
      case 9: return row.client;
      case 10: return row.documentNumber;
      case 11: return row.documentKind;
      default: return row.savedAt;
    }
  };
  for (int column = 0; column <= 12; ++column) {
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
      SCOPED_TRACE(testing::Message() << "column " << column
                                      << (order == Qt::AscendingOrder ? " asc" : " desc"));
      const QList<db::RecordListRow> sorted = List(*database, {}, column, order);
      ASSERT_EQ(sorted.size(), rows.size());
      for (int i = 1; i < sorted.size(); ++i) {
        const QVariant a = value(sorted[i - 1], column), b = value(sorted[i], column);
        // Ids and the voided flag are compared as numbers, since as text 10 would come before 9.
        // The rest are compared by code unit, which holds both backends to the same order: a sort
        // by language rules could put "ab!3" among the capitals.
        const int cmp = column == 0 || column == 8
                            ? (a.toLongLong() > b.toLongLong()) - (a.toLongLong() < b.toLongLong())
                            : QString::compare(a.toString(), b.toString());
        const qint64 idA = sorted[i - 1].id, idB = sorted[i].id;
        // Strict on the id: a row read twice at a page boundary compares equal to itself and
        // fails. A row left out is caught by the size check above.
        const bool inOrder = order == Qt::AscendingOrder ? cmp < 0 || (cmp == 0 && idA < idB)
                                                         : cmp > 0 || (cmp == 0 && idA > idB);
        EXPECT_TRUE(inOrder) << i;
      }
    }
  }
}

// A schema change is one more entry of the migration list: it applies in one transaction, or not
// at all; a database at a later version than the program's is refused and left untouched.
TEST_P(DatabaseTest, MigrationsAreOneTransactionAndNewerSchemaIsRefused) {
  // Creates the database at the program's own version with one record in it, and closes it again
  // at the end of the statement, before the raw connections are opened.
  db::SaveRecord(*Open(), dbtest::SampleRecord(1));
  const int current = Database::currentSchemaVersion();
  const int next = current + 1;

  const QString extra =
      QStringLiteral("CREATE TABLE shelf (id INTEGER PRIMARY KEY, label TEXT NOT NULL)");
  QList<db::Migration> failing = db::Migrations();
  // Creating the same table twice makes the first statement succeed and the second fail. If the
  // step were not one transaction, the shelf table would remain.
  failing.append({next, {extra, extra}, {extra, extra}, nullptr});  // the second statement fails
  {
    dbtest::Raw raw(location());
    EXPECT_THROW(db::Migrate(raw.session(), failing), DatabaseError);
    EXPECT_EQ(db::SchemaVersionOf(raw.session(), 99), current);
    EXPECT_FALSE(raw.Tables().contains(QStringLiteral("shelf")));
  }

  // Starts again from the program's list, as the failing entry has the same version number and
  // must not be in it.
  QList<db::Migration> following = db::Migrations();
  following.append(
      {next,
       {extra,
        QStringLiteral("ALTER TABLE records ADD COLUMN shelf_id INTEGER REFERENCES shelf (id)")},
       {extra,
        QStringLiteral("ALTER TABLE records ADD COLUMN shelf_id INTEGER REFERENCES shelf (id)")},
       [](const db::Session& s) {
         // The function of a migration runs after its statements, so the shelf table is there to
         // be filled.
         s.Run(QStringLiteral("INSERT INTO shelf (id, label) VALUES (?, ?)"),
               {1, QStringLiteral("A")}, QStringLiteral("fill the shelves"));
       }});
  {
    dbtest::Raw raw(location());
    EXPECT_EQ(db::Migrate(raw.session(), following), next);
    EXPECT_EQ(db::SchemaVersionOf(raw.session(), 99), next);
    // The second run returns the same version without applying the step again; a repeat would fail
    // on the existing table. The single row counted below confirms it.
    EXPECT_EQ(db::Migrate(raw.session(), following), next);  // nothing left to do
    QSqlQuery shelves = raw.session().Run(QStringLiteral("SELECT COUNT(*) FROM shelf"), {},
                                          QStringLiteral("count"));
    ASSERT_TRUE(shelves.next());
    EXPECT_EQ(shelves.value(0).toInt(), 1);
  }

  // The next version is newer than this program: refused, naming both versions, nothing changed.
  const QByteArray before = location().kind == db::Location::Kind::SQLite
                                ? dbtest::FileBytes(location().file)
                                : QByteArray();
  // Open() goes by the program's own migrations, which end at current, while the database now
  // stands at next.
  const std::string message = Refusal([&] { Open(); });
  EXPECT_NE(message.find("version " + std::to_string(next)), std::string::npos) << message;
  EXPECT_NE(message.find("version " + std::to_string(current)), std::string::npos) << message;
  // Only SQLite has a file to compare byte by byte; on PostgreSQL the version read at the end has
  // to do.
  if (location().kind == db::Location::Kind::SQLite) {
    EXPECT_EQ(dbtest::FileBytes(location().file), before);
  }
  dbtest::Raw raw(location());
  EXPECT_EQ(db::SchemaVersionOf(raw.session(), 99), next);
}

// A database that holds tables of something else is not ours: refused, left as it is.
TEST_P(DatabaseTest, ForeignDatabaseIsLeftAsItIs) {
  if (location().kind == db::Location::Kind::SQLite) {
    // SQLite creates a missing file but not a missing folder, and this test writes to the place
    // before any Open().
    ASSERT_TRUE(QDir().mkpath(QFileInfo(location().file).path()));
  }
  {
    // The block closes this connection before the file's bytes are taken, so that what is compared
    // later is the finished file.
    dbtest::Raw raw(location());
    raw.Exec(QStringLiteral("CREATE TABLE patients (id INTEGER PRIMARY KEY, name TEXT)"));
    raw.Exec(QStringLiteral("INSERT INTO patients (id, name) VALUES (1, 'Ada')"));
  }
  const QByteArray before = location().kind == db::Location::Kind::SQLite
                                ? dbtest::FileBytes(location().file)
                                : QByteArray();
  // The message must name a table found there, so that the user can tell which database was chosen
  // by mistake.
  const std::string message = Refusal([&] { Open(); });
  EXPECT_NE(message.find("not a Vestrel database"), std::string::npos) << message;
  EXPECT_NE(message.find("patients"), std::string::npos) << message;
  if (location().kind == db::Location::Kind::SQLite) {
    EXPECT_EQ(dbtest::FileBytes(location().file), before);
  }
  dbtest::Raw raw(location());
  // Comparing the whole list shows both that patients is still there and that no table of the
  // program was added beside it.
  EXPECT_EQ(raw.Tables(), QStringList{QStringLiteral("patients")});
  QSqlQuery names =
      raw.session().Run(QStringLiteral("SELECT name FROM patients"), {}, QStringLiteral("read"));
  ASSERT_TRUE(names.next());
  EXPECT_EQ(names.value(0).toString(), QStringLiteral("Ada"));
}

// Each Database works in the thread that opened it; several at once on one database (two
// windows, or a window and a saving thread) each get their own connection.
TEST_P(DatabaseTest, DatabasesOpenedInOtherThreadsWorkSideBySide) {
  constexpr int kThreads = 3, kEach = 20;
  std::vector<std::thread> threads;
  std::atomic<int> saved{0};
  // Sized before the threads start and not resized after. Each thread writes only its own element,
  // so no lock is needed.
  std::vector<std::string> failures(kThreads);
  // Opened before the threads start, so the tables and the built-in standards are already in place
  // when they connect.
  const auto here = Open();  // one more, in this thread, open all along
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // An exception that leaves a thread's function ends the whole program, so the message is
      // kept and checked after the join.
      try {
        // Has to be opened inside the thread: Qt allows an SQL connection to be used only in the
        // thread that created it.
        const auto database = Open();
        for (int i = 0; i < kEach; ++i) {
          db::SaveRecord(*database, dbtest::SampleRecord(t * 100 + i));
          ++saved;
        }
        if (db::ReadStandards(*database).size() != 2) failures[t] = "standards";
      } catch (const DatabaseError& error) {
        failures[t] = error.what();
      }
    });
  }
  // Saves in this thread while the others are saving, so four connections write to the same
  // database.
  for (int i = 0; i < kEach; ++i) db::SaveRecord(*here, dbtest::SampleRecord(1000 + i));
  // The joins come before failures and saved are read; they make the threads' writes visible here.
  for (std::thread& thread : threads) thread.join();
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
  EXPECT_EQ(saved, kThreads * kEach);
  // Three threads and this one with 20 records each: 80 rows, none lost, as seen from the
  // connection that was open throughout.
  EXPECT_EQ(List(*here, {}).size(), (kThreads + 1) * kEach);
}

// 100,000 records: the first page of the list in each order and filter, and the whole list of a
// filter read a page at a time, hold the records they should in the order they should. On SQLite
// the pages newest first, by serial and after a position walk an index, and a serial text of three
// characters or more is looked up in the serial's trigram table. (The time they take is measured
// in bench/bench_records.cpp.)
TEST_P(DatabaseTest, FirstPageOfAHundredThousandRecords) {
  const auto database = Open();
  QList<VerificationRecord> many;
  many.reserve(100000);
  // One record serves as a template: each round changes its serial and dates and appends a copy.
  // The two entries in fields keep the 100,000 copies small.
  VerificationRecord r = dbtest::SampleRecord(0);
  r.fields = {{QStringLiteral("Edit1"), QStringLiteral("100.01")},
              {QStringLiteral("Edit7"), QStringLiteral("合格")}};
  const QDateTime start = QDateTime(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC);
  for (int i = 0; i < 100000; ++i) {
    // Five digits with leading zeros, repeating after 5000 records: i = 420 and i = 5420 both give
    // PT-00420. Each serial occurs 20 times, so the order by serial has many ties.
    r.serial = QStringLiteral("PT-%1").arg(i % 5000, 5, 10, QLatin1Char('0'));
    // Ten minutes apart, 144 a day, which spreads the records from 1 January 2020 to 25 November
    // 2021. The time rises with i, and the sort below depends on that.
    r.savedAt = start.addSecs(qint64(i) * 600);
    // Every other record was verified three days before it was kept; the others were kept without
    // a verification date and are listed by the day they were saved.
    r.verificationDate = i % 2 == 1 ? r.savedAt.date().addDays(-3) : QDate();
    many << r;
  }
  const QList<qint64> ids = db::SaveRecords(*database, many);
  ASSERT_EQ(ids.size(), 100000);

  struct Page {
    const char* name;
    db::RecordFilter filter;
    int column;
  };
  const Page pages[] = {
      {"newest first", {}, 1},
      {"by serial", {}, 2},
      {"serial contains 0420", {QStringLiteral("0420"), {}, {}}, 1},  // PT-00420, PT-04200 … PT-04209
      {"serial contains 42", {QStringLiteral("42"), {}, {}}, 1},      // too short for the index
      {"one month", {QString(), QDate(2021, 2, 1), QDate(2021, 2, 28)}, 1},
      {"by saved time", {}, 12},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    // What the list holds, worked out from the records saved: their numbers in the list's order.
    QList<int> expected;
    // Filters in plain C++, independently of the SQL. The filter's day for an undated record is
    // the local day it was saved, while the order uses the UTC day: one saved at 16:00 UTC on 31
    // January counts as 1 February here but is sorted under 31 January.
    for (int i = 0; i < many.size(); ++i) {
      const db::RecordFilter& f = page.filter;
      const QDate day = many[i].verificationDate.isValid() ? many[i].verificationDate
                                                           : many[i].savedAt.toLocalTime().date();
      if (!many[i].serial.contains(f.serialContains, Qt::CaseInsensitive)) continue;
      if ((f.from.isValid() && day < f.from) || (f.to.isValid() && day > f.to)) continue;
      expected << i;
    }
    // The list's day: the verification date, else the UTC day of the saved time.
    const auto listDay = [&](int i) {
      return many[i].verificationDate.isValid() ? many[i].verificationDate : many[i].savedAt.toUTC().date();
    };
    // Mirrors the descending order of the list: first the column's value, then the higher number.
    // Saved time needs no case of its own, because a later index always has a later time.
    std::sort(expected.begin(), expected.end(), [&](int a, int b) {
      if (page.column == 2 && many[a].serial != many[b].serial) return many[a].serial > many[b].serial;
      if (page.column == 1 && listDay(a) != listDay(b)) return listDay(a) > listDay(b);
      return a > b;  // saved in the order of their times: newest first is the highest number first
    });
    // Without this a filter that matched nothing would let the comparisons below pass with nothing
    // compared.
    ASSERT_FALSE(expected.isEmpty());

    const db::RecordListPage first = db::ReadListPage(*database, page.filter, {page.column, Qt::DescendingOrder}, {}, 50);
    // std::min is given its type because the literal is an int and size() returns qsizetype.
    ASSERT_EQ(first.rows.size(), std::min<qsizetype>(50, expected.size()));
    EXPECT_EQ(first.more, expected.size() > 50);
    for (int k = 0; k < first.rows.size(); ++k) {
      EXPECT_EQ(first.rows[k].id, ids[expected[k]]) << k;
      EXPECT_EQ(first.rows[k].serial, many[expected[k]].serial) << k;
    }
    // Applies to the three filtered cases: 0420 matches 11 serials, so 220 records, 42 matches
    // 3980 and the month 4032. The unfiltered lists hold all 100,000 and are checked by their
    // first page only.
    if (expected.size() <= 5000) {
      const QList<db::RecordListRow> all = List(*database, page.filter, page.column, Qt::DescendingOrder, 100);
      ASSERT_EQ(all.size(), expected.size());
      // ASSERT stops at the first difference; one shifted row would otherwise report thousands of
      // failures.
      for (int k = 0; k < all.size(); ++k) ASSERT_EQ(all[k].id, ids[expected[k]]) << k;
    }
    // The count is asked for separately from the pages, so it has to apply the same filter to
    // agree.
    EXPECT_EQ(db::CountRecords(*database, page.filter), expected.size());
  }

  // EXPLAIN QUERY PLAN and the index names looked for are SQLite's, so PostgreSQL is left out
  // here.
  if (GetParam() == Backend::SQLite) {
    // How SQLite runs the pages: an index walked, nothing sorted; a serial text looked up in the
    // trigram table.
    struct Plan {
      const char* name;
      db::RecordFilter filter;
      int column;
      bool afterARow;
      // The index or search table whose name must appear in the plan.
      const char* uses;
    };
    const Plan plans[] = {
        {"newest first", {}, 1, false, "records_day"},
        {"oldest first, a later page", {}, 1, true, "records_day"},
        {"a month", {QString(), QDate(2021, 2, 1), QDate(2021, 2, 28)}, 1, false, "records_day"},
        {"by saved time, a later page", {}, 12, true, "records_saved_at"},
        {"by serial", {}, 2, false, "records_serial"},
        {"by serial, a later page", {}, 2, true, "records_serial"},
        {"serial text", {QStringLiteral("0420"), {}, {}}, 1, false, "records_serial_search"},
    };
    for (const Plan& plan : plans) {
      SCOPED_TRACE(plan.name);
      db::ListPosition after;
      // A later page needs a real position, taken from a first page of ten rows. It is read with
      // the same filter, column and order as the statement below, since a position only makes
      // sense within its own order.
      if (plan.afterARow) after = db::ReadListPage(*database, plan.filter, {plan.column, Qt::AscendingOrder}, {}, 10).next;
      const db::PageStatement statement =
          db::RecordPageStatement(Backend::SQLite, plan.filter, {plan.column, Qt::AscendingOrder}, after, 50);
      // Runs on the test's own connection, so the plan is made for the database with its 100,000
      // records.
      QSqlQuery explain(database->connection());
      ASSERT_TRUE(explain.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + statement.sql));
      // The statement has positional placeholders, so the values must be bound in the order they
      // are listed.
      for (const QVariant& value : statement.values) explain.addBindValue(value);
      ASSERT_TRUE(explain.exec()) << explain.lastError().text().toStdString();
      // Column 3 of the plan's rows holds the text that describes the step; the ones before it are
      // numbers.
      QString steps;
      while (explain.next()) steps += explain.value(3).toString() + QLatin1Char('\n');
      EXPECT_TRUE(steps.contains(QLatin1String(plan.uses))) << steps.toStdString();
      // TEMP B-TREE is how SQLite reports a separate sort. It is ruled out only without a serial
      // text: the trigram table finds rows by their text and not in the list's order, so those may
      // have to be sorted.
      if (plan.filter.serialContains.isEmpty()) {
        EXPECT_FALSE(steps.contains(QLatin1String("TEMP B-TREE"))) << steps.toStdString();
      }
    }
  }
}

// Runs each TEST_P above once for each backend. The function supplies the end of the test's name,
// which googletest requires to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(db, DatabaseTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend>& p) {
                           return dbtest::BackendName(p.param);
                         });

}  // namespace
