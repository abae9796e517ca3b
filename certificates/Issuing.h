// Issuing a certificate or a result notice from a kept verification record, and issuing a
// corrected one in place of a document already issued; the station's settings that shape them.
#pragma once

#include <QDate>
#include <QSettings>
#include <QString>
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
enum class SignatureFault { None, NoVerifier, NoChecker, NoApprover, CheckerIsVerifier };
// Each must be named (blanks around a name do not count), and the checker is another person than
// the verifier (record::CheckerIsVerifier).
SignatureFault CheckSignatures(const Signatures& names);
Signatures RememberedSignatures(const QSettings& settings);
void RememberSignatures(QSettings& settings, const Signatures& names);

struct IssueRequest {
  qint64 recordId = 0;
  Signatures names;         // trimmed before they are stored
  QDate issuedOn;           // null: today
  qint64 replaces = 0;      // the document a correction replaces, 0 when none
  QString reason;           // why it is replaced
};

// Issues the document the record gets (see KindFor), numbered by the settings' pattern, valid (a
// certificate) for the settings' period, naming the laboratory, this station and program version.
// Throws IssueError for names that may not sign, a number pattern that cannot make numbers, a
// record that does not exist or is void, and a verification certificate JJF 1094 refuses
// (CapabilityRefusal, naming the points); db::DatabaseError as db::IssueDocument does.
db::Document Issue(db::Database& database, const IssueRequest& request, const Settings& settings);

}  // namespace certificates
