// Issuing a certificate or a result notice from a kept verification record, and issuing a
// corrected one in place of a document already issued; the station's settings that shape them.
#pragma once

#include <QDate>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <stdexcept>

#include "certificates/Numbering.h"
#include "db/Documents.h"
#include "laboratory/Settings.h"

namespace certificates {

// A document cannot be issued for a reason of its own (not the database's); the message says why.
class IssueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The laboratory's settings that shape a document (laboratory/Settings.h): the laboratory's name
// on it, the text in front of every number, the number pattern (see NumberPattern) and the period
// of verification in months (a certificate is valid until the day before the verification day plus
// the period); the names given at the last issue are remembered beside them.
struct Settings {
  QString laboratory = ::laboratory::DefaultText(::laboratory::Setting::LaboratoryName);
  QString numberPrefix;
  QString numberPattern = QString::fromLatin1(kDefaultPattern);
  int periodMonths = static_cast<int>(::laboratory::DefaultNumber(::laboratory::Setting::PeriodMonths));
  // A certificate states U (k = 2) per point (certificates/uncertainty = 1; default: it does not).
  bool statesUncertainty = false;
  // The verification conditions a record must have been kept within: ambient °C, humidity %RH.
  double ambientLow = ::laboratory::DefaultNumber(::laboratory::Setting::AmbientLow);
  double ambientHigh = ::laboratory::DefaultNumber(::laboratory::Setting::AmbientHigh);
  double humidityMax = ::laboratory::DefaultNumber(::laboratory::Setting::HumidityLimit);
};
// The settings read through the laboratory's reader; a missing or empty one takes its default. A
// period that is not a whole number from 1 to 240 is refused with IssueError (the reader's message).
Settings ReadSettings(const laboratory::Source& source);
// From the laboratory's database, the values every station shares (DatabaseError when it cannot be
// read).
Settings ReadSettings(const db::Database& database);
// From a station's settings file: a station without its database.
Settings ReadSettings(const QSettings& settings);

// The three people who sign a document.
struct Signatures {
  QString verifier;  // 检定员
  QString checker;   // 核验员
  QString approver;  // 批准人
};
enum class SignatureFault { None, NoVerifier, NoChecker, NoApprover, CheckerIsVerifier, ApproverIsVerifier };
// Each must be named (blanks around a name do not count), and the checker and the approver are
// other persons than the verifier (record::CheckerIsVerifier); the approver may be the checker.
SignatureFault CheckSignatures(const Signatures& names);
Signatures RememberedSignatures(const QSettings& settings);
void RememberSignatures(QSettings& settings, const Signatures& names);

struct IssueRequest {
  qint64 recordId = 0;
  // The verifier and the checker are the record's: either may be left empty, and one given must be
  // the record's; a record kept with no checker takes the checker given. Trimmed before they are
  // stored.
  Signatures names;
  QDate issuedOn;           // null: today
  qint64 replaces = 0;      // the document a correction replaces, 0 when none
  QString reason;           // why it is replaced
  // The items (kCorrectionItems of IssueChecks.h) the operator confirmed a correction changes: they
  // must be exactly the ones that differ from the replaced document's record.
  QStringList changed;
};

// Issues the document the record gets (see KindFor), numbered by the settings' pattern, valid (a
// certificate) for the settings' period, naming the laboratory, this station and program version.
// Throws IssueError for whatever CheckIssue refuses (IssueChecks.h, JJF 1094's CapabilityRefusal among them) and a number pattern that cannot
// make numbers, before anything is numbered; db::DatabaseError as db::IssueDocument does.
db::Document Issue(db::Database& database, const IssueRequest& request, const Settings& settings);

}  // namespace certificates
