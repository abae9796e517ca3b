#include "certificates/Issuing.h"

#include <QSysInfo>

#include "certificates/Contents.h"
#include "certificates/Numbering.h"
#include "record/Build.h"
#include "vestrel/Version.h"

namespace certificates {
namespace {

const QString kLaboratoryKey = QStringLiteral("laboratory/name");
const QString kPrefixKey = QStringLiteral("certificates/number_prefix");
const QString kPatternKey = QStringLiteral("certificates/number_pattern");
const QString kPeriodKey = QStringLiteral("certificates/period_months");
const QString kVerifierKey = QStringLiteral("certificates/verifier");
const QString kCheckerKey = QStringLiteral("certificates/checker");
const QString kApproverKey = QStringLiteral("certificates/approver");

}  // namespace

Settings ReadSettings(const QSettings& settings) {
  Settings read;
  const QString laboratory = settings.value(kLaboratoryKey).toString().trimmed();
  if (!laboratory.isEmpty()) read.laboratory = laboratory;
  read.numberPrefix = settings.value(kPrefixKey).toString();
  const QString pattern = settings.value(kPatternKey).toString();
  if (!pattern.isEmpty()) read.numberPattern = pattern;
  const QString period = settings.value(kPeriodKey).toString().trimmed();
  if (!period.isEmpty()) {
    bool ok = false;
    read.periodMonths = period.toInt(&ok);
    if (!ok || read.periodMonths < 1 || read.periodMonths > 240)
      throw IssueError(QStringLiteral("the setting %1 (\"%2\") is not a whole number of months "
                                      "from 1 to 240")
                           .arg(kPeriodKey, period)
                           .toStdString());
  }
  return read;
}

SignatureFault CheckSignatures(const Signatures& names) {
  if (names.verifier.trimmed().isEmpty()) return SignatureFault::NoVerifier;
  if (names.checker.trimmed().isEmpty()) return SignatureFault::NoChecker;
  if (names.approver.trimmed().isEmpty()) return SignatureFault::NoApprover;
  if (record::CheckerIsVerifier(names.checker, names.verifier)) return SignatureFault::CheckerIsVerifier;
  return SignatureFault::None;
}

Signatures RememberedSignatures(const QSettings& settings) {
  return {settings.value(kVerifierKey).toString(), settings.value(kCheckerKey).toString(),
          settings.value(kApproverKey).toString()};
}

void RememberSignatures(QSettings& settings, const Signatures& names) {
  settings.setValue(kVerifierKey, names.verifier.trimmed());
  settings.setValue(kCheckerKey, names.checker.trimmed());
  settings.setValue(kApproverKey, names.approver.trimmed());
}

db::Document Issue(db::Database& database, const IssueRequest& request, const Settings& settings) {
  switch (CheckSignatures(request.names)) {
    case SignatureFault::None:
      break;
    case SignatureFault::NoVerifier:
      throw IssueError("the verifier is not named");
    case SignatureFault::NoChecker:
      throw IssueError("the checker is not named");
    case SignatureFault::NoApprover:
      throw IssueError("the approver is not named");
    case SignatureFault::CheckerIsVerifier:
      throw IssueError("the checker must be another person than the verifier");
  }
  std::optional<NumberPattern> pattern;
  try {
    pattern.emplace(settings.numberPrefix, settings.numberPattern);
  } catch (const PatternError& e) {
    throw IssueError(std::string("the number pattern cannot make numbers: ") + e.what());
  }
  const std::optional<record::VerificationRecord> record = database.record(request.recordId);
  if (!record) throw IssueError("there is no record " + std::to_string(request.recordId));
  if (record->voided) throw IssueError("record " + std::to_string(request.recordId) + " is void");

  db::Document draft;
  draft.kind = KindFor(*record);
  draft.recordId = record->id;
  draft.issuedOn = request.issuedOn.isValid() ? request.issuedOn : QDate::currentDate();
  draft.verifier = request.names.verifier.trimmed();
  draft.checker = request.names.checker.trimmed();
  draft.approver = request.names.approver.trimmed();
  if (draft.kind == QLatin1String(db::kCertificateKind))
    draft.validUntil = ValidUntil(*record, settings.periodMonths);
  draft.laboratory = settings.laboratory;
  draft.replaces = request.replaces;
  draft.station = QSysInfo::machineHostName();
  draft.programVersion = QStringLiteral(VESTREL_VERSION);
  return database.issueDocument(
      draft, [&pattern](int year, qint64 sequence) { return pattern->format(year, sequence); },
      request.reason.trimmed());
}

}  // namespace certificates
