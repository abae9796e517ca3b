// JJF 1094 before a verification certificate is issued, on a real SQLite file: a record whose
// measuring capability is insufficient at a point where its deviation lies within U of the limit
// gets no certificate, the point named and nothing numbered; the same record with a budget that
// allows it, a record kept before budgets, and a failed record (a result notice) are issued. The
// document carries 测量能力不足 where it applies, and U (k = 2) per point only when the laboratory's
// setting turned it on at the issue; read back from the PDF with pdftotext.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <string>

#include "certificates/Capability.h"
#include "certificates/Contents.h"
#include "certificates/DocumentPages.h"
#include "certificates/Issuing.h"
#include "db/Database.h"
#include "db/Documents.h"
#include "db/Records.h"
#include "record/Build.h"
#include "tests/report/PdfTools.h"
#include "tests/uncertainty/Records.h"
#include "uncertainty/Budget.h"
#include "uncertainty/Kept.h"

namespace {

// The three-wire reference record (a deviation of 0.07 °C at 0 °C against the 0.1 °C of class AA),
// kept with the budget of the given inputs.
record::VerificationRecord ThreeWireRecord(const uncertainty::Inputs& in, bool withBudget) {
  const verification::TextSheet sheet = records::Run(
      1, "Pt100", "AA", uncertainty::Wiring::ThreeWire,
      {{"25.28180", "100.0802", "25.28181", "100.1322"}, {"25.28176", "100.0800", "25.28177", "100.1321"}},
      {{"35.21140", "138.5704", "35.21141", "138.6224"}, {"35.21136", "138.5702", "35.21137", "138.6224"}},
      "40.0617", "157.3445", "150");
  record::Details d;
  d.serial = QStringLiteral("PT-J-1");
  d.operatorName = QStringLiteral("张伟");
  d.verificationDate = QDate(2026, 3, 2);
  const verification::StandardEntry standard = verification::BuiltInStandards()[1];
  record::VerificationRecord r =
      record::FromRun(sheet, &standard, calc::BuiltInCertificate(1), record::Readings::ThreeWire, d);
  // Everything else a certificate needs before it is issued: the other items judged, the checker,
  // the conditions and a numbered standard's certificate in force, so that only the capability
  // decides.
  r.appearance = QStringLiteral("合格");
  r.insulation = QStringLiteral("500");
  r.insulationLimit = QStringLiteral("100");
  r.insulationVerdict = QStringLiteral("合格");
  r.checker = QStringLiteral("李强");
  r.ambient = QStringLiteral("20.0");
  r.humidity = QStringLiteral("50");
  r.certificateNumber = QStringLiteral("ZJ2025-0311");
  r.certificateDue = QDate(2027, 3, 1);
  if (!withBudget) return r;
  // As the record builder keeps a budget: its text and the U it states.
  const uncertainty::Budget budget = uncertainty::Compute(in);
  r.uncertainty = QString::fromStdString(uncertainty::KeptText(in, budget));
  for (std::size_t p = 0; p < 3; ++p)
    if (budget.points[p].combined) r.pointUncertainty[p] = QString::fromStdString(budget.points[p].combined->expandedCelsius);
  if (budget.alpha.result) r.alphaUncertainty = QString::fromStdString(budget.alpha.result->expanded);
  return r;
}

// The three-wire record's inputs in a better laboratory: a standard known to 0.002 °C, steadier
// baths, no lead mismatch left.
uncertainty::Inputs BetterLaboratory() {
  uncertainty::Inputs in = records::ThreeWire();
  in.certificate.expanded = 0.002;
  in.baths = {{{0.001, 0.0005}, {0.002, 0.001}, {0.003, 0.0015}}};
  in.laboratory.leadMismatch = 0.0;
  in.laboratory.pooledDeviation = {0.0005, 0.001, 0.002};
  in.laboratory.standardStability = 0.001;
  in.laboratory.selfHeating = 0.001;
  return in;
}

TEST(Capability, ACertificateIsRefusedWhereUMakesTheVerdictUncertainAndOtherwiseIssued) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  auto database = db::Database::open(db::ParseLocation(folder.filePath(QStringLiteral("lab.sqlite"))));
  const uncertainty::Inputs poor = records::ThreeWire();
  const uncertainty::Inputs good = BetterLaboratory();
  {
    const uncertainty::Budget budget = uncertainty::Compute(good);
    ASSERT_TRUE(budget.points[0].combined.has_value());
    for (const uncertainty::Check& check : budget.points[0].combined->checks)
      ASSERT_FALSE(check.refusesCertificate()) << "U " << check.expanded << " of the better laboratory";
  }

  certificates::IssueRequest request;
  request.names = {QStringLiteral("张伟"), QStringLiteral("李强"), QStringLiteral("王军")};
  request.issuedOn = QDate(2026, 3, 3);
  const certificates::Settings settings;

  const record::VerificationRecord refused = ThreeWireRecord(poor, true);
  ASSERT_EQ(certificates::KindFor(refused), QString::fromLatin1(db::kCertificateKind)) << "every verdict passes";
  request.recordId = db::SaveRecord(*database, refused);
  try {
    certificates::Issue(*database, request, settings);
    ADD_FAILURE() << "issued";
  } catch (const certificates::IssueError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("a verification certificate cannot be issued"), std::string::npos) << message;
    EXPECT_NE(message.find("测量能力不足"), std::string::npos) << message;
    EXPECT_NE(message.find("at 0 ℃ (表1): U = 0.060 ℃, deviation 0.07 ℃ within U of the limit ±0.1001 ℃"),
              std::string::npos)
        << message;
    EXPECT_EQ(message.find("150 ℃"), std::string::npos) << "a point far from its limit named: " << message;
  }
  EXPECT_TRUE(db::ReadRegister(*database).isEmpty()) << "a number was taken";

  for (const auto& [what, r] : {std::pair{"a budget that allows it", ThreeWireRecord(good, true)},
                                std::pair{"kept before budgets", ThreeWireRecord(poor, false)}}) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(certificates::CapabilityRefusal(r).has_value());
    request.recordId = db::SaveRecord(*database, r);
    const db::Document document = certificates::Issue(*database, request, settings);
    EXPECT_EQ(document.kind, QString::fromLatin1(db::kCertificateKind));
  }

  // A failed record gets its result notice whatever its budget says.
  record::VerificationRecord failed = ThreeWireRecord(poor, true);
  failed.appearance = QStringLiteral("不合格");
  failed.overallVerdict = QStringLiteral("不合格");
  ASSERT_EQ(certificates::KindFor(failed), QString::fromLatin1(db::kNoticeKind));
  request.recordId = db::SaveRecord(*database, failed);
  EXPECT_EQ(certificates::Issue(*database, request, settings).kind, QString::fromLatin1(db::kNoticeKind));

  // A kept text this program did not write is no budget to certify on.
  record::VerificationRecord unreadable = ThreeWireRecord(poor, false);
  unreadable.uncertainty = QStringLiteral("{\"not\":\"ours\"}");
  const std::optional<std::string> refusal = certificates::CapabilityRefusal(unreadable);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_NE(refusal->find("cannot be read"), std::string::npos) << *refusal;
}

// U (k = 2) on a certificate only when the laboratory turned it on when it was issued; the
// document states 测量能力不足 where the kept budget found the capability insufficient, a result
// notice too.
TEST(Capability, TheDocumentStatesUOnlyWhenTurnedOnAndNamesInsufficientCapability) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  auto database = db::Database::open(db::ParseLocation(folder.filePath(QStringLiteral("lab.sqlite"))));
  // The better laboratory's budget, which allows a certificate.
  const uncertainty::Inputs in = BetterLaboratory();
  const record::VerificationRecord r = ThreeWireRecord(in, true);
  const QString insufficient = certificates::InsufficientCapabilityText(r);
  ASSERT_FALSE(certificates::CapabilityRefusal(r).has_value());
  ASSERT_FALSE(r.alphaUncertainty.isEmpty());

  certificates::IssueRequest request;
  request.names = {QStringLiteral("张伟"), QStringLiteral("李强"), QStringLiteral("王军")};
  request.issuedOn = QDate(2026, 3, 3);
  request.recordId = db::SaveRecord(*database, r);
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on);
    certificates::Settings settings;
    settings.statesUncertainty = on;
    const db::Document issued = certificates::Issue(*database, request, settings);
    const std::optional<db::Document> kept = db::ReadDocumentByNumber(*database, issued.number);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->statesUncertainty, on);
    const QString pdf = folder.filePath(QStringLiteral("%1.pdf").arg(on));
    certificates::WritePdf(pdf, *kept, *db::ReadRecord(*database, request.recordId));
    const QString text = pdftest::CompactText(pdf);
    // The row's caption and its value (the text reads them apart where the row sits beside another).
    const QString stated = QStringLiteral("0℃：%1℃；100℃：%2℃；150℃：%3℃；α：%4℃⁻¹")
                               .arg(r.pointUncertainty[0], r.pointUncertainty[1], r.pointUncertainty[2], r.alphaUncertainty);
    EXPECT_EQ(text.contains(QStringLiteral("U（k=2）")), on) << text.toStdString();
    EXPECT_EQ(text.contains(stated), on) << stated.toStdString() << "\n" << text.toStdString();
    EXPECT_EQ(text.contains(QStringLiteral("测量能力不足")), !insufficient.isEmpty());
    // The next issue from the record replaces this one.
    request.replaces = issued.id;
    request.reason = QStringLiteral("重新出具");
  }

  // A result notice names it too.
  record::VerificationRecord failed = ThreeWireRecord(records::ThreeWire(), true);
  failed.appearance = QStringLiteral("不合格");
  failed.overallVerdict = QStringLiteral("不合格");
  ASSERT_FALSE(certificates::InsufficientCapabilityText(failed).isEmpty());
  certificates::IssueRequest notice = request;
  notice.replaces = 0;
  notice.reason.clear();
  notice.recordId = db::SaveRecord(*database, failed);
  const db::Document issued = certificates::Issue(*database, notice, {});
  const QString pdf = folder.filePath(QStringLiteral("notice.pdf"));
  certificates::WritePdf(pdf, issued, failed);
  const QString text = pdftest::CompactText(pdf);
  EXPECT_TRUE(text.contains(QStringLiteral("测量能力不足：0℃（表1、表5）"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("U（k=2）")));
}

}  // namespace
