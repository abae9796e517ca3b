#include "certificates/IssueChecks.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include "certificates/Capability.h"
#include "certificates/Contents.h"
#include "db/Laboratory.h"
#include "db/Records.h"
#include "db/Standards.h"
#include "laboratory/Roster.h"
#include "record/Build.h"
#include "record/Words.h"
#include "verification/Fields.h"

namespace certificates {
namespace {

namespace named = verification::named;

[[noreturn]] void Refuse(const QString& message) { throw IssueError(message.toStdString()); }

QString Day(const QDate& day) { return day.toString(Qt::ISODate); }

// The thermometer's texts a correction compares, in the order of kCorrectionItems.
QString ItemText(const record::VerificationRecord& r, std::size_t item) {
  switch (item) {
    case 0:
      return r.serial.trimmed();
    case 1:
      return r.client.trimmed();
    case 2:
      return r.sensor.trimmed();
    default:
      return r.accuracyClass.trimmed();
  }
}

// A condition's text as a number ("20.5", "20,5" is no number); none when it is not one.
std::optional<double> Number(const QString& text) {
  bool ok = false;
  const double value = QLocale::c().toDouble(text.trimmed(), &ok);
  if (!ok) return std::nullopt;
  return value;
}

// The verifier and the checker are the record's own: a name given must be the same; a record kept
// before the checker was asked takes the checker given at issue.
Signatures ResolveNames(const record::VerificationRecord& r, const Signatures& given) {
  const QString operatorName = r.operatorName.trimmed();
  const QString keptChecker = r.checker.trimmed();
  Signatures names{given.verifier.trimmed(), given.checker.trimmed(), given.approver.trimmed()};
  if (!operatorName.isEmpty()) {
    if (!names.verifier.isEmpty() && names.verifier != operatorName)
      Refuse(QStringLiteral("the verifier (检定员) is the record's operator %1, not %2").arg(operatorName, names.verifier));
    names.verifier = operatorName;
  }
  if (!keptChecker.isEmpty()) {
    if (!names.checker.isEmpty() && names.checker != keptChecker)
      Refuse(QStringLiteral("the checker (核验员) is the record's checker %1, not %2").arg(keptChecker, names.checker));
    names.checker = keptChecker;
  }
  switch (CheckSignatures(names)) {
    case SignatureFault::None:
      break;
    case SignatureFault::NoVerifier:
      Refuse(QStringLiteral("the verifier (检定员) is not named"));
    case SignatureFault::NoChecker:
      Refuse(QStringLiteral("record %1 was kept with no checker (核验员): name the checker").arg(r.id));
    case SignatureFault::NoApprover:
      Refuse(QStringLiteral("the approver (批准人) is not named"));
    case SignatureFault::CheckerIsVerifier:
      Refuse(QStringLiteral("the checker (核验员) %1 must be another person than the verifier (检定员) %2")
                 .arg(names.checker, names.verifier));
    case SignatureFault::ApproverIsVerifier:
      Refuse(QStringLiteral("the approver (批准人) %1 must be another person than the verifier (检定员)")
                 .arg(names.approver));
  }
  return names;
}

void CheckCorrection(const record::VerificationRecord& corrected, const record::VerificationRecord& replaced,
                     const db::Document& document, const QStringList& confirmed, CheckedIssue& checked) {
  checked.changes = CorrectionChanges(replaced, corrected);
  QSet<QString> differing;
  for (const CorrectionChange& change : checked.changes) differing.insert(change.item);
  if (differing.contains(QStringLiteral("serial")) && differing.contains(QStringLiteral("client")))
    Refuse(QStringLiteral("record %1 is another thermometer of another client than document %2 (%3): "
                          "a correction cannot change both serial and client")
               .arg(corrected.id)
               .arg(document.number, DescribeChanges(checked.changes)));
  QSet<QString> named;
  for (const QString& item : confirmed) named.insert(item.trimmed());
  if (named == differing) return;
  if (differing.isEmpty())
    Refuse(QStringLiteral("the correction of %1 changes no item, yet %2 was confirmed as changed")
               .arg(document.number, confirmed.join(QLatin1Char(','))));
  Refuse(QStringLiteral("the correction of %1 changes %2: confirm exactly these items as changed (%3)")
             .arg(document.number, DescribeChanges(checked.changes),
                  QStringList(differing.begin(), differing.end()).join(QLatin1Char(','))));
}

// Every item the regulation lists for the record's kind of verification is judged (a certificate),
// or an item was judged failed (a notice). A result notice states the items that did not pass; a
// single failed item decides that the thermometer is not fit, and the verification may stop there,
// so the items not judged do not stop a notice. But a notice that names no item judged 不合格
// would state no reason at all, and is refused.
void CheckItemsJudged(const record::VerificationRecord& r, const QString& kind) {
  const bool first = r.verificationKind == QLatin1String(record::kFirstVerification);
  const bool subsequent = r.verificationKind == QLatin1String(record::kSubsequentVerification);
  if (kind == QLatin1String(db::kCertificateKind)) {
    for (std::size_t i = 0; i < kVerificationItemCount; ++i) {
      const VerificationItem& item = kVerificationItems[i];
      // A record that did not keep its kind of verification answers for the items of either kind.
      const bool listed = first ? item.first : subsequent ? item.subsequent : item.first || item.subsequent;
      if (listed && ItemVerdict(r, i).trimmed().isEmpty())
        Refuse(QStringLiteral("record %1 did not judge %2, which a %3 needs").arg(r.id).arg(
            QString::fromUtf8(item.name), KindTitle(kind)));
    }
    return;
  }
  for (std::size_t i = 0; i < kVerificationItemCount; ++i)
    if (record::Failed(ItemVerdict(r, i))) return;
  Refuse(QStringLiteral("record %1 judged no item 不合格: a %2 has no item to state").arg(r.id).arg(KindTitle(kind)));
}

// The certificates the record ran with: the standard's, or the standard's numbered certificate of
// the same values for a record run on a built-in one; each equipment item's.
void CheckTraceability(const db::Database& database, const record::VerificationRecord& r, CheckedIssue& checked) {
  const QDate day = VerifiedOn(r);
  const QString standard = QStringLiteral("the standard %1").arg(r.standardSerial);
  // A certificate with neither number nor due date is a built-in one (kept as such, or as the
  // seeded row of the database that holds the built-in values).
  if (r.certificateNumber.trimmed().isEmpty() && !r.certificateDue.isValid()) {
    // A built-in certificate: the standard's numbered one with the very values the run used.
    for (const db::StandardThermometer& s : db::ReadStandards(database, true)) {
      if (s.serial != r.standardSerial) continue;
      for (const db::Certificate& c : s.certificates) {
        if (c.a8 != r.a8 || c.b8 != r.b8 || c.w100 != r.w100) continue;
        if (!r.measuredRtpUsed && c.rtp != r.rtp) continue;
        if (c.number.trimmed().isEmpty() || !c.calibrated.isValid() || !c.due.isValid()) continue;
        if (c.calibrated > day || record::Expired(c.due, day)) continue;
        checked.traceNumber = c.number.trimmed();
        checked.traceCalibrated = c.calibrated;
        checked.traceDue = c.due;
      }
    }
    if (checked.traceNumber.isEmpty())
      Refuse(QStringLiteral("%1 ran on a built-in certificate, and the standard has no numbered certificate of "
                            "the same a8, b8, Rtp and W100 calibrated by %2 and due after it: add one in the "
                            "standards dialog (标准器)")
                 .arg(standard, Day(day)));
  } else {
    if (r.certificateNumber.trimmed().isEmpty())
      Refuse(QStringLiteral("%1's certificate has no number").arg(standard));
    if (!r.certificateDue.isValid())
      Refuse(QStringLiteral("%1's certificate %2 has no due date").arg(standard, r.certificateNumber));
    if (r.standardExpired || record::Expired(r.certificateDue, day))
      Refuse(QStringLiteral("%1's certificate %2 was due %3 and had expired on the verification date %4")
                 .arg(standard, r.certificateNumber, Day(r.certificateDue), Day(day)));
  }
  for (const record::VerificationRecord::Equipment& e : r.equipment) {
    const QString name = QStringLiteral("the %1 %2")
                             .arg(record::WordName(e.kind),
                                  QStringList{e.name, e.model, e.serial}.filter(QRegularExpression(QStringLiteral("\\S"))).join(QLatin1Char(' ')));
    if (e.certificateNumber.trimmed().isEmpty()) Refuse(QStringLiteral("%1 has no certificate number").arg(name));
    if (!e.due.isValid()) Refuse(QStringLiteral("%1's certificate %2 has no due date").arg(name, e.certificateNumber));
    if (!e.inForce || record::Expired(e.due, day))
      Refuse(QStringLiteral("%1's certificate %2 was due %3 and had expired on the verification date %4")
                 .arg(name, e.certificateNumber, Day(e.due), Day(day)));
  }
}

// The environment of the verification: kept, and within the laboratory's limits (the verification
// conditions of JJG 229-2010, 检定条件: 15 °C to 35 °C, at most 80 %RH by default).
void CheckConditions(const record::VerificationRecord& r, const Settings& settings) {
  if (r.ambient.trimmed().isEmpty()) Refuse(QStringLiteral("record %1 kept no ambient temperature").arg(r.id));
  if (r.humidity.trimmed().isEmpty()) Refuse(QStringLiteral("record %1 kept no humidity").arg(r.id));
  const std::optional<double> ambient = Number(r.ambient);
  if (!ambient) Refuse(QStringLiteral("record %1's ambient temperature '%2' is no number").arg(r.id).arg(r.ambient));
  const std::optional<double> humidity = Number(r.humidity);
  if (!humidity) Refuse(QStringLiteral("record %1's humidity '%2' is no number").arg(r.id).arg(r.humidity));
  if (*ambient < settings.ambientLow || *ambient > settings.ambientHigh)
    Refuse(QStringLiteral("record %1's ambient temperature %2 °C is outside the laboratory's conditions (%3 °C to %4 °C)")
               .arg(r.id)
               .arg(r.ambient.trimmed())
               .arg(settings.ambientLow)
               .arg(settings.ambientHigh));
  if (*humidity > settings.humidityMax)
    Refuse(QStringLiteral("record %1's humidity %2 %RH is above the laboratory's limit (%3 %RH)")
               .arg(r.id)
               .arg(r.humidity.trimmed())
               .arg(settings.humidityMax));
}

}  // namespace

// The items a verification judges, as JJG 229-2010 lists them for 首次检定 and 后续检定: the
// appearance, the insulation resistance, the resistance at 0 °C and 100 °C against Table 5, the
// temperature deviation against Table 1 and the temperature coefficient α.
const VerificationItem kVerificationItems[] = {
    {"外观", true, true},
    {"绝缘电阻", true, true},
    {"0 ℃ 电阻值（表5）", true, true},
    {"100 ℃ 电阻值（表5）", true, true},
    {"0 ℃ 温度偏差（表1）", true, true},
    {"100 ℃ 温度偏差（表1）", true, true},
    {"t ℃ 温度偏差（表1）", true, true},
    {"电阻温度系数 α", true, true},
};
const std::size_t kVerificationItemCount = std::size(kVerificationItems);

QString ItemVerdict(const record::VerificationRecord& r, std::size_t i) {
  // In the order of kVerificationItems.
  switch (i) {
    case 0:
      return r.appearance;
    case 1:
      return r.insulationVerdict;
    case 2:
      return r.text(named::table5_verdict_0);
    case 3:
      return r.text(named::table5_verdict_100);
    case 4:
      return r.text(named::table1_verdict_0);
    case 5:
      return r.text(named::table1_verdict_100);
    case 6:
      return r.text(named::table1_verdict_t);
    case 7:
      return r.text(named::alpha_verdict);
    default:
      return {};
  }
}

QList<CorrectionChange> CorrectionChanges(const record::VerificationRecord& replaced,
                                          const record::VerificationRecord& corrected) {
  QList<CorrectionChange> changes;
  for (std::size_t i = 0; i < std::size(kCorrectionItems); ++i) {
    const QString before = ItemText(replaced, i);
    const QString after = ItemText(corrected, i);
    if (before != after) changes.append({QString::fromLatin1(kCorrectionItems[i]), before, after});
  }
  return changes;
}

QString DescribeChanges(const QList<CorrectionChange>& changes) {
  QStringList parts;
  for (const CorrectionChange& c : changes) parts << QStringLiteral("%1 %2 → %3").arg(c.item, c.before, c.after);
  return parts.join(QStringLiteral(", "));
}

CheckedIssue CheckIssue(const db::Database& database, const IssueRequest& request, const Settings& settings) {
  CheckedIssue checked;
  const std::optional<record::VerificationRecord> record = db::ReadRecord(database, request.recordId);
  if (!record) Refuse(QStringLiteral("there is no record %1").arg(request.recordId));
  if (record->voided) Refuse(QStringLiteral("record %1 is void").arg(request.recordId));
  checked.record = *record;
  checked.issuedOn = request.issuedOn.isValid() ? request.issuedOn : QDate::currentDate();

  if (request.replaces != 0) {
    checked.replaced = db::ReadDocument(database, request.replaces);
    if (!checked.replaced) Refuse(QStringLiteral("there is no document %1 to replace").arg(request.replaces));
    if (checked.replaced->superseded)
      Refuse(QStringLiteral("document %1 was superseded already by %2")
                 .arg(checked.replaced->number, checked.replaced->replacedByNumber));
    const std::optional<record::VerificationRecord> before = db::ReadRecord(database, checked.replaced->recordId);
    if (!before) Refuse(QStringLiteral("the record of document %1 cannot be read").arg(checked.replaced->number));
    CheckCorrection(*record, *before, *checked.replaced, request.changed, checked);
  } else if (!request.changed.isEmpty()) {
    Refuse(QStringLiteral("items confirmed as changed (%1) belong to a correction only")
               .arg(request.changed.join(QLatin1Char(','))));
  }

  checked.names = ResolveNames(*record, request.names);
  const QList<laboratory::Signatory> roster = db::ReadRoster(database, true);
  if (const std::optional<laboratory::RosterRefusal> refusal = laboratory::CheckRoster(
          roster, checked.names.verifier, checked.names.checker, checked.names.approver, checked.issuedOn))
    Refuse(refusal->message());

  const QDate verified = VerifiedOn(*record);
  if (verified > checked.issuedOn)
    Refuse(QStringLiteral("record %1 was verified on %2, after the issue day %3")
               .arg(record->id)
               .arg(Day(verified), Day(checked.issuedOn)));
  CheckItemsJudged(*record, KindFor(*record));
  // JJF 1094: a certificate whose deviation lies within U of its limit where U exceeds a third of it.
  if (KindFor(*record) == QLatin1String(db::kCertificateKind))
    if (const std::optional<std::string> refusal = CapabilityRefusal(*record)) throw IssueError(*refusal);
  CheckTraceability(database, *record, checked);
  CheckConditions(*record, settings);
  return checked;
}

}  // namespace certificates
