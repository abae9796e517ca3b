// Every refusal before a document is issued, on a real SQLite file and on the PostgreSQL server of
// scripts/with-postgres.sh: each names the item, and leaves the register, the chain and the year's
// sequence of numbers as they were. The correction of another thermometer, the record's own names,
// the roster, the dates, the items judged, the traceability of every certificate (a record run on a
// built-in certificate issued with the standard's numbered one) and the verification conditions.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "certificates/IssueChecks.h"
#include "certificates/Issuing.h"
#include "db/Chain.h"
#include "db/Database.h"
#include "db/Documents.h"
#include "db/Laboratory.h"
#include "db/Records.h"
#include "db/Standards.h"
#include "tests/db/BackendTest.h"
#include "tests/support/Database.h"

namespace db {
void PrintTo(Backend backend, std::ostream* out) { *out << dbtest::BackendName(backend); }
}  // namespace db

namespace {

using db::Backend;
using record::VerificationRecord;

const QDate kIssueDay(2024, 3, 10);  // the records were verified on 2024-03-04

class IssueChecks : public dbtest::BackendTest {
 protected:
  void SetUp() override {
    dbtest::BackendTest::SetUp();
    if (IsSkipped()) return;
    database_ = db::Database::open(location());
  }

  qint64 Save(const VerificationRecord& record) { return db::SaveRecord(*database_, record); }

  certificates::IssueRequest Request(qint64 recordId) const {
    certificates::IssueRequest request;
    request.recordId = recordId;
    request.names = {QString(), QString(), QStringLiteral("王强")};
    request.issuedOn = kIssueDay;
    return request;
  }

  db::Document Issue(const certificates::IssueRequest& request) {
    return certificates::Issue(*database_, request, certificates::ReadSettings(*database_));
  }

  // Issuing the request is refused with a message holding says; the register, the chain's head
  // and the documents' numbering are as they were.
  void ExpectRefused(const certificates::IssueRequest& request, const std::string& says) {
    const QList<db::RegisterEntry> before = db::ReadRegister(*database_);
    const db::AuditResult chain = db::Audit(*database_);
    try {
      Issue(request);
      ADD_FAILURE() << "issued, expected a refusal saying " << says;
    } catch (const certificates::IssueError& e) {
      EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
    }
    EXPECT_EQ(db::ReadRegister(*database_).size(), before.size());
    const db::AuditResult after = db::Audit(*database_);
    EXPECT_TRUE(after.intact) << after.problem.toStdString();
    EXPECT_EQ(after.head.number, chain.head.number);
    EXPECT_EQ(after.head.hash, chain.head.hash);
  }

  std::unique_ptr<db::Database> database_;
};

// One fault at a time in a record that may be issued, or in what is asked of it; then the record
// without faults is issued with the year's first number: nothing refused took one.
TEST_P(IssueChecks, EachRefusalNamesItsItemAndLeavesEverythingAsItWas) {
  struct Case {
    const char* what;
    std::function<void(VerificationRecord&)> record;
    std::function<void(certificates::IssueRequest&)> request;
    const char* says;
  };
  const auto none = [](VerificationRecord&) {};
  const auto asked = [](certificates::IssueRequest&) {};
  const Case cases[] = {
      {"a verifier not the record's", none, [](auto& q) { q.names.verifier = QStringLiteral("王丽"); },
       "the verifier (检定员) is the record's operator 张伟, not 王丽"},
      {"a checker not the record's", none, [](auto& q) { q.names.checker = QStringLiteral("王丽"); },
       "the checker (核验员) is the record's checker 李娜, not 王丽"},
      {"no checker kept and none given", [](auto& r) { r.checker.clear(); }, asked, "was kept with no checker"},
      {"an approver who is the verifier", none, [](auto& q) { q.names.approver = QStringLiteral(" 张伟"); },
       "the approver (批准人) 张伟 must be another person than the verifier"},
      {"no approver", none, [](auto& q) { q.names.approver.clear(); }, "the approver (批准人) is not named"},
      {"verified after the issue day", [](auto& r) { r.verificationDate = kIssueDay.addDays(1); }, asked,
       "was verified on 2024-03-11, after the issue day 2024-03-10"},
      {"the appearance not judged", [](auto& r) { r.appearance.clear(); }, asked, "did not judge 外观"},
      {"the insulation not judged", [](auto& r) { r.insulationVerdict.clear(); }, asked, "did not judge 绝缘电阻"},
      {"a notice with no item failed", [](auto& r) { r.overallVerdict = QStringLiteral("不合格"); }, asked,
       "judged no item 不合格"},
      {"the standard's certificate without a number", [](auto& r) { r.certificateNumber.clear(); }, asked,
       "the standard 7056's certificate has no number"},
      {"the standard's certificate without a due date", [](auto& r) { r.certificateDue = QDate(); }, asked,
       "certificate JZ-2024-0117 has no due date"},
      {"the standard's certificate expired on the day", [](auto& r) { r.certificateDue = QDate(2024, 3, 3); }, asked,
       "was due 2024-03-03 and had expired on the verification date 2024-03-04"},
      {"the standard marked expired", [](auto& r) { r.standardExpired = true; }, asked, "had expired"},
      {"an equipment item without a certificate number", [](auto& r) { r.equipment[1].certificateNumber.clear(); },
       asked, "the 电桥 测温电桥 F-700 E-2 has no certificate number"},
      {"an equipment item without a due date", [](auto& r) { r.equipment[0].due = QDate(); }, asked,
       "certificate JZ-2023-88 has no due date"},
      {"an equipment item expired", [](auto& r) { r.equipment[0].due = QDate(2024, 3, 1); }, asked,
       "the 恒温槽 恒温油槽 RTS-300 B-17's certificate JZ-2023-88 was due 2024-03-01"},
      {"a built-in certificate with no numbered one",
       [](auto& r) {
         r.certificateNumber.clear();
         r.certificateDue = QDate();
       },
       asked, "add one in the standards dialog (标准器)"},
      {"no ambient temperature", [](auto& r) { r.ambient = QStringLiteral(" "); }, asked, "kept no ambient temperature"},
      {"no humidity", [](auto& r) { r.humidity.clear(); }, asked, "kept no humidity"},
      {"an ambient temperature that is no number", [](auto& r) { r.ambient = QStringLiteral("二十"); }, asked,
       "ambient temperature '二十' is no number"},
      {"too cold", [](auto& r) { r.ambient = QStringLiteral("14.9"); }, asked,
       "ambient temperature 14.9 °C is outside the laboratory's conditions (15 °C to 35 °C)"},
      {"too warm", [](auto& r) { r.ambient = QStringLiteral("35.1"); }, asked, "35.1 °C is outside"},
      {"too humid", [](auto& r) { r.humidity = QStringLiteral("80.5"); }, asked,
       "humidity 80.5 %RH is above the laboratory's limit (80 %RH)"},
      {"items confirmed as changed without a correction", none,
       [](auto& q) { q.changed = QStringList{QStringLiteral("serial")}; }, "belong to a correction only"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VerificationRecord record = dbtest::IssuableRecord(++n);
    c.record(record);
    certificates::IssueRequest request = Request(Save(record));
    c.request(request);
    ExpectRefused(request, c.says);
  }
  // The limits are the laboratory's: the same record within them once they are widened, and on the
  // bounds themselves.
  db::SetLaboratorySetting(*database_, laboratory::Setting::AmbientLow, QStringLiteral("10"), QStringLiteral("t"));
  VerificationRecord cool = dbtest::IssuableRecord(++n);
  cool.ambient = QStringLiteral("10");
  cool.humidity = QStringLiteral("80");
  const db::Document first = Issue(Request(Save(cool)));
  EXPECT_EQ(first.number, "2024-00001");
  EXPECT_EQ(first.verifier, "张伟");
  EXPECT_EQ(first.checker, "李娜");
  EXPECT_EQ(first.approver, "王强");
}

// The names given are the record's, trimmed; a record kept with no checker takes the one given,
// kept with the document; the approver may be the checker.
TEST_P(IssueChecks, TheNamesAreTheRecordsAndAMissingCheckerIsTheOneGiven) {
  certificates::IssueRequest request = Request(Save(dbtest::IssuableRecord(1)));
  request.names = {QStringLiteral(" 张伟 "), QStringLiteral("李娜"), QStringLiteral("李娜")};
  const db::Document same = Issue(request);
  EXPECT_EQ(same.verifier, "张伟");
  EXPECT_EQ(same.approver, "李娜");

  VerificationRecord unchecked = dbtest::IssuableRecord(2);
  unchecked.checker.clear();
  request = Request(Save(unchecked));
  request.names.checker = QStringLiteral(" 赵敏 ");
  const db::Document given = Issue(request);
  EXPECT_EQ(db::ReadDocument(*database_, given.id)->checker, "赵敏");
  // The checker given may not be the verifier either.
  unchecked.serial = QStringLiteral("PT-3");
  request = Request(Save(unchecked));
  request.names.checker = QStringLiteral("张伟");
  ExpectRefused(request, "the checker (核验员) 张伟 must be another person than the verifier (检定员) 张伟");
}

// Once the roster holds an entry, the three names must be on it, in their role and in date.
TEST_P(IssueChecks, TheRosterIsCheckedOnTheIssueDay) {
  laboratory::Signatory verifier{0, QStringLiteral("张伟"), true, false, false, QStringLiteral("JD-001"),
                                 QDate(2024, 1, 1), QDate(2024, 12, 31), false};
  db::EnterSignatory(*database_, verifier, QStringLiteral("t"));
  const qint64 id = Save(dbtest::IssuableRecord(1));
  ExpectRefused(Request(id), "李娜 (核验员) is not on the roster of signatories");
  db::EnterSignatory(*database_, {0, QStringLiteral("李娜"), false, true, true, {}, {}, {}, false}, QStringLiteral("t"));
  db::EnterSignatory(*database_, {0, QStringLiteral("王强"), false, true, false, {}, {}, {}, false}, QStringLiteral("t"));
  ExpectRefused(Request(id), "王强 (批准人) may not sign as 批准人");
  certificates::IssueRequest late = Request(id);
  late.issuedOn = QDate(2025, 1, 2);
  late.names.approver = QStringLiteral("李娜");
  ExpectRefused(late, "张伟 (检定员) could sign until 2024-12-31 only, not on 2025-01-02");
  certificates::IssueRequest byChecker = Request(id);
  byChecker.names.approver = QStringLiteral("李娜");
  EXPECT_EQ(Issue(byChecker).approver, "李娜");
}

// A correction whose record is another thermometer goes through only with exactly the items it
// changes confirmed; serial and client both changed never.
TEST_P(IssueChecks, ACorrectionOfAnotherThermometerNeedsItsChangesConfirmed) {
  VerificationRecord wrong = dbtest::IssuableRecord(1);
  const db::Document original = Issue(Request(Save(wrong)));

  VerificationRecord otherClient = wrong;
  otherClient.serial = QStringLiteral("PT-999");
  otherClient.client = QStringLiteral("另一家公司");
  certificates::IssueRequest request = Request(Save(otherClient));
  request.replaces = original.id;
  request.reason = QStringLiteral("编号抄错");
  request.changed = QStringList{QStringLiteral("serial"), QStringLiteral("client")};
  ExpectRefused(request, "a correction cannot change both serial and client");

  VerificationRecord corrected = wrong;
  corrected.serial = QStringLiteral("PT-000001A");
  corrected.sensor = QStringLiteral("Pt1000");
  corrected.accuracyClass = QStringLiteral("B");
  request.recordId = Save(corrected);
  const std::string changes = "changes serial PT-000001 → PT-000001A, sensor Pt100 → Pt1000, class A → B";
  for (const QStringList& confirmed :
       {QStringList{}, QStringList{QStringLiteral("serial")},
        QStringList{QStringLiteral("serial"), QStringLiteral("sensor"), QStringLiteral("class"), QStringLiteral("client")}}) {
    SCOPED_TRACE(confirmed.join(QLatin1Char(',')).toStdString());
    request.changed = confirmed;
    ExpectRefused(request, changes);
  }
  request.changed = QStringList{QStringLiteral("class"), QStringLiteral(" serial"), QStringLiteral("sensor")};
  const db::Document correction = Issue(request);
  EXPECT_EQ(correction.replaces, original.id);
  EXPECT_TRUE(db::ReadDocument(*database_, original.id)->superseded);

  // The same thermometer again: nothing to confirm, and nothing may be confirmed.
  request = Request(Save(corrected));
  request.replaces = correction.id;
  request.reason = QStringLiteral("批准人有误");
  request.changed = QStringList{QStringLiteral("serial")};
  ExpectRefused(request, "changes no item");
  request.changed.clear();
  EXPECT_EQ(Issue(request).replaces, correction.id);
}

// A record run on a built-in certificate (no number, no dates) is issued with the standard's
// numbered certificate of the very same values, calibrated by the verification date and due after
// it; the document keeps its number and dates.
TEST_P(IssueChecks, ABuiltInCertificateIsIssuedWithTheStandardsNumberedOne) {
  VerificationRecord builtIn = dbtest::IssuableRecord(1);
  builtIn.certificateNumber.clear();
  builtIn.certificateDue = QDate();
  builtIn.measuredRtpUsed = false;
  const qint64 id = Save(builtIn);
  qint64 standard = 0;
  for (const db::StandardThermometer& s : db::ReadStandards(*database_))
    if (s.serial == QLatin1String("7056")) standard = s.id;
  ASSERT_NE(standard, 0);
  db::Certificate c;
  c.a8 = builtIn.a8;
  c.b8 = builtIn.b8;
  c.rtp = builtIn.rtp;
  c.w100 = builtIn.w100;
  // Calibrated after the verification, another W100, due before it: none of them is the one.
  c.number = QStringLiteral("LATE");
  c.calibrated = QDate(2024, 3, 5);
  c.due = QDate(2025, 3, 4);
  db::AddCertificate(*database_, standard, c);
  db::Certificate other = c;
  other.number = QStringLiteral("OTHER");
  other.calibrated = QDate(2023, 6, 1);
  other.w100 = std::nextafter(builtIn.w100, 2.0);
  db::AddCertificate(*database_, standard, other);
  db::Certificate old = c;
  old.number = QStringLiteral("OLD");
  old.calibrated = QDate(2022, 3, 1);
  old.due = QDate(2024, 3, 3);
  db::AddCertificate(*database_, standard, old);
  ExpectRefused(Request(id), "has no numbered certificate of the same a8, b8, Rtp and W100 calibrated by 2024-03-04");

  db::Certificate right = c;
  right.number = QStringLiteral("JZ-2023-0456");
  right.calibrated = QDate(2023, 3, 6);
  right.due = QDate(2024, 3, 5);
  db::AddCertificate(*database_, standard, right);
  const db::Document document = Issue(Request(id));
  const std::optional<db::Document> kept = db::ReadDocument(*database_, document.id);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->traceNumber, "JZ-2023-0456");
  EXPECT_EQ(kept->traceCalibrated, QDate(2023, 3, 6));
  EXPECT_EQ(kept->traceDue, QDate(2024, 3, 5));
  const db::AuditResult audit = db::Audit(*database_);
  EXPECT_TRUE(audit.intact) << audit.problem.toStdString();

  // A record that kept its numbered certificate leaves the columns empty.
  const db::Document own = Issue(Request(Save(dbtest::IssuableRecord(2))));
  EXPECT_TRUE(db::ReadDocument(*database_, own.id)->traceNumber.isEmpty());
  EXPECT_FALSE(db::ReadDocument(*database_, own.id)->traceDue.isValid());
}

VESTREL_ON_BOTH_BACKENDS(IssueChecks);

}  // namespace
