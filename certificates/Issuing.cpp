#include "certificates/Issuing.h"

#include <QSysInfo>

#include "certificates/Contents.h"
#include "certificates/IssueChecks.h"
#include "certificates/LaboratoryItems.h"
#include "certificates/Numbering.h"
#include "db/Laboratory.h"
#include "db/Records.h"
#include "record/Build.h"
#include "vestrel/Version.h"

namespace certificates {
namespace {

using laboratory::Setting;

QString Key(Setting setting) { return QString::fromUtf8(laboratory::KeyOf(setting).name); }

}  // namespace

Settings ReadSettings(const QSettings& settings) {
  return ReadSettings(laboratory::SettingsFileSource(settings));
}

Settings ReadSettings(const db::Database& database) { return ReadSettings(db::ReadLaboratorySettings(database)); }

Settings ReadSettings(const laboratory::Source& source) {
  const laboratory::Reader reader(source);
  Settings read;
  try {
    read.laboratory = reader.text(Setting::LaboratoryName);
    read.numberPrefix = reader.text(Setting::NumberPrefix);
    read.numberPattern = reader.text(Setting::NumberPattern);
    read.periodMonths = reader.whole(Setting::PeriodMonths);
    read.statesUncertainty = reader.whole(Setting::CertificateUncertainty) == 1;
    read.ambientLow = reader.number(Setting::AmbientLow);
    read.ambientHigh = reader.number(Setting::AmbientHigh);
    read.humidityMax = reader.number(Setting::HumidityLimit);
  } catch (const laboratory::SettingError& e) {
    throw IssueError(e.what());
  }
  return read;
}

SignatureFault CheckSignatures(const Signatures& names) {
  if (names.verifier.trimmed().isEmpty()) return SignatureFault::NoVerifier;
  if (names.checker.trimmed().isEmpty()) return SignatureFault::NoChecker;
  if (names.approver.trimmed().isEmpty()) return SignatureFault::NoApprover;
  if (record::CheckerIsVerifier(names.checker, names.verifier)) return SignatureFault::CheckerIsVerifier;
  if (record::CheckerIsVerifier(names.approver, names.verifier)) return SignatureFault::ApproverIsVerifier;
  return SignatureFault::None;
}

Signatures RememberedSignatures(const QSettings& settings) {
  const laboratory::SettingsFileSource source(settings);
  const laboratory::Reader reader(source);
  return {reader.text(Setting::Verifier), reader.text(Setting::Checker), reader.text(Setting::Approver)};
}

void RememberSignatures(QSettings& settings, const Signatures& names) {
  settings.setValue(Key(Setting::Verifier), names.verifier.trimmed());
  settings.setValue(Key(Setting::Checker), names.checker.trimmed());
  settings.setValue(Key(Setting::Approver), names.approver.trimmed());
}

db::Document Issue(db::Database& database, const IssueRequest& request, const Settings& settings) {
  std::optional<NumberPattern> pattern;
  try {
    pattern.emplace(settings.numberPrefix, settings.numberPattern);
  } catch (const PatternError& e) {
    throw IssueError(std::string("the number pattern cannot make numbers: ") + e.what());
  }
  const CheckedIssue checked = CheckIssue(database, request, settings);
  const record::VerificationRecord& record = checked.record;

  db::Document draft;
  draft.kind = KindFor(record);
  draft.recordId = record.id;
  draft.issuedOn = checked.issuedOn;
  draft.verifier = checked.names.verifier;
  draft.checker = checked.names.checker;
  draft.approver = checked.names.approver;
  if (draft.kind == QLatin1String(db::kCertificateKind)) {
    draft.validUntil = ValidUntil(record, settings.periodMonths);
    draft.statesUncertainty = settings.statesUncertainty;
  }
  draft.laboratory = settings.laboratory;
  // What the document prints of the laboratory is kept with it, as it stands today.
  LaboratoryItems items = CurrentItems(database, record);
  items.name = settings.laboratory;
  draft.laboratoryItems = ItemsJson(items);
  draft.replaces = request.replaces;
  draft.station = QSysInfo::machineHostName();
  draft.programVersion = QStringLiteral(VESTREL_VERSION);
  draft.traceNumber = checked.traceNumber;
  draft.traceCalibrated = checked.traceCalibrated;
  draft.traceDue = checked.traceDue;
  return db::IssueDocument(
      database, draft, [&pattern](int year, qint64 sequence) { return pattern->format(year, sequence); },
      request.reason.trimmed());
}

}  // namespace certificates
