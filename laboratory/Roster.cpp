/*
 * Decides whether three typed names may sign a document on a given day. CheckRoster finds each
 * name's entry, asks Signatory::may about the role and returns the first refusal, whose message is
 * built with RoleWord. RoleOf goes the other way, from a typed word to a role.
 */
#include "laboratory/Roster.h"

namespace laboratory {

QString RoleWord(Role role) {
  switch (role) {
    case Role::Verifier:
      return QStringLiteral("检定员");
    case Role::Checker:
      return QStringLiteral("核验员");
    case Role::Approver:
      return QStringLiteral("批准人");
  }
  return {};
}

// The document's words are compared through RoleWord, so the two directions cannot drift apart;
// the English words match in any case, so " Checker " gives Role::Checker.
std::optional<Role> RoleOf(const QString& word) {
  const QString text = word.trimmed();
  for (const Role role : {Role::Verifier, Role::Checker, Role::Approver}) {
    if (text == RoleWord(role)) return role;
  }
  if (text.compare(QLatin1String("verifier"), Qt::CaseInsensitive) == 0) return Role::Verifier;
  if (text.compare(QLatin1String("checker"), Qt::CaseInsensitive) == 0) return Role::Checker;
  if (text.compare(QLatin1String("approver"), Qt::CaseInsensitive) == 0) return Role::Approver;
  return std::nullopt;
}

// Looks at the role's flag alone; retirement and dates are left to CheckRoster.
bool Signatory::may(Role role) const {
  switch (role) {
    case Role::Verifier:
      return verifier;
    case Role::Checker:
      return checker;
    case Role::Approver:
      return approver;
  }
  return false;
}

QString RosterRefusal::message() const {
  // One arg call fills all three places in a single pass, so a "%2" inside a name stays as typed.
  return QStringLiteral("%1 (%2) %3").arg(name, RoleWord(role), rule);
}

std::optional<RosterRefusal> CheckRoster(const QList<Signatory>& roster, const QString& verifier,
                                         const QString& checker, const QString& approver, const QDate& day) {
  if (roster.isEmpty()) return std::nullopt;
  // The typed names are trimmed because the comparison with the roster is exact, including case.
  const std::pair<Role, QString> names[] = {
      {Role::Verifier, verifier.trimmed()}, {Role::Checker, checker.trimmed()}, {Role::Approver, approver.trimmed()}};
  for (const auto& [role, name] : names) {
    const Signatory* entry = nullptr;
    // The search runs to the end, so the last entry decides if a name occurs twice.
    for (const Signatory& s : roster)
      if (s.name == name) entry = &s;
    auto refuse = [&, r = role, n = name](const QString& rule) { return RosterRefusal{n, r, rule}; };
    if (!entry) return refuse(QStringLiteral("is not on the roster of signatories"));
    if (entry->retired) return refuse(QStringLiteral("is retired from the roster of signatories"));
    if (!entry->may(role)) return refuse(QStringLiteral("may not sign as %1").arg(RoleWord(role)));
    // A null date sets no limit. With validFrom 2025-01-01, that day passes and 2024-12-31 is
    // refused.
    if (entry->validFrom.isValid() && day < entry->validFrom)
      return refuse(QStringLiteral("may sign from %1 only, not on %2")
                        .arg(entry->validFrom.toString(Qt::ISODate), day.toString(Qt::ISODate)));
    if (entry->validUntil.isValid() && day > entry->validUntil)
      return refuse(QStringLiteral("could sign until %1 only, not on %2")
                        .arg(entry->validUntil.toString(Qt::ISODate), day.toString(Qt::ISODate)));
  }
  return std::nullopt;
}

}  // namespace laboratory
