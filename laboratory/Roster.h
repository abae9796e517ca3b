// The roster of signatories: who may sign a document as verifier (检定员), checker (核验员) and
// approver (批准人), with the verifier's certificate number for this item and the days the entry
// is valid; and the one check the issuing code asks before a document is numbered. The roster
// checks typed names against the laboratory's list; it is no electronic signature.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace laboratory {

// The roles a document is signed in, in the order the document prints them.
enum class Role { Verifier, Checker, Approver };
// The role's word on the documents: "检定员", "核验员", "批准人".
QString RoleWord(Role role);
// The role of a word given on the command line or in a form: the document's word or the English
// one ("verifier", "checker", "approver"); none for another text.
std::optional<Role> RoleOf(const QString& word);

// One person's entry in force.
struct Signatory {
  qint64 id = 0;  // the row in force
  QString name;   // never empty; the key of the entry
  bool verifier = false;
  bool checker = false;
  bool approver = false;
  QString verifierCertificate;  // the verifier's certificate number for this item
  QDate validFrom;              // null: from any day
  QDate validUntil;             // null: with no end
  bool retired = false;

  bool may(Role role) const;
};

// A name that the roster does not let sign: who, in which role, and the rule.
struct RosterRefusal {
  QString name;
  Role role = Role::Verifier;
  // "is not on the roster", "is retired from the roster", "may not sign as 核验员", "is on the
  // roster from 2025-01-01", "was on the roster until 2024-12-31"
  QString rule;
  // "王磊 (检定员) is not on the roster of signatories"
  QString message() const;
};

// The check of the three names of a document issued on day against the roster in force (retired
// entries included: a retired name is refused as such). An empty roster accepts any names; once
// it holds an entry, each name must be on it, not retired, allowed the role and valid on the day
// (from and until inclusive). The first name that fails, in the order verifier, checker, approver.
std::optional<RosterRefusal> CheckRoster(const QList<Signatory>& roster, const QString& verifier,
                                         const QString& checker, const QString& approver, const QDate& day);

}  // namespace laboratory
