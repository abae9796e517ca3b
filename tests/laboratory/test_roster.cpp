// The check of a document's three names against the roster of signatories at issue: an empty
// roster accepts any names; once it holds an entry, each name must be on it, in its role, not
// retired and valid on the day of issue, else the refusal names the person and the rule.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "laboratory/Roster.h"

namespace {

using laboratory::Role;
using laboratory::Signatory;

Signatory Entry(const char* name, bool verifier, bool checker, bool approver, QDate from = {}, QDate until = {},
                bool retired = false) {
  Signatory entry;
  entry.name = QString::fromUtf8(name);
  entry.verifier = verifier;
  entry.checker = checker;
  entry.approver = approver;
  entry.validFrom = from;
  entry.validUntil = until;
  entry.retired = retired;
  return entry;
}

TEST(Roster, EachNameMustBeOnItInItsRoleAndInDate) {
  const QList<Signatory> roster = {
      Entry("张伟", true, true, false, QDate(2024, 1, 1), QDate(2026, 12, 31)),
      Entry("李娜", false, true, false),
      Entry("王强", false, false, true, QDate(2025, 3, 1)),
      Entry("赵敏", true, true, true, {}, {}, true),
  };
  const struct {
    const char* verifier;
    const char* checker;
    const char* approver;
    QDate day;
    const char* says;  // empty: accepted
  } cases[] = {
      {"张伟", "李娜", "王强", QDate(2026, 6, 1), ""},
      {" 张伟 ", "李娜", "王强", QDate(2026, 12, 31), ""},  // the last valid day, spaces typed around
      {"张伟", "李娜", "王强", QDate(2027, 1, 1), "张伟 (检定员) could sign until 2026-12-31 only, not on 2027-01-01"},
      {"张伟", "李娜", "王强", QDate(2025, 2, 28), "王强 (批准人) may sign from 2025-03-01 only, not on 2025-02-28"},
      {"李娜", "张伟", "王强", QDate(2026, 6, 1), "李娜 (检定员) may not sign as 检定员"},
      {"张伟", "李娜", "李娜", QDate(2026, 6, 1), "李娜 (批准人) may not sign as 批准人"},
      {"张伟", "孙七", "王强", QDate(2026, 6, 1), "孙七 (核验员) is not on the roster of signatories"},
      {"张伟", "李娜", "赵敏", QDate(2026, 6, 1), "赵敏 (批准人) is retired from the roster of signatories"},
      {"张 伟", "李娜", "王强", QDate(2026, 6, 1), "张 伟 (检定员) is not on the roster of signatories"},
      {"张伟", "李娜", "", QDate(2026, 6, 1), " (批准人) is not on the roster of signatories"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.verifier) + " / " + c.checker + " / " + c.approver);
    const std::optional<laboratory::RosterRefusal> refusal =
        laboratory::CheckRoster(roster, QString::fromUtf8(c.verifier), QString::fromUtf8(c.checker),
                                QString::fromUtf8(c.approver), c.day);
    if (*c.says == '\0') {
      EXPECT_FALSE(refusal.has_value()) << refusal->message().toStdString();
    } else {
      ASSERT_TRUE(refusal.has_value());
      EXPECT_EQ(refusal->message().toStdString(), c.says);
    }
  }
}

TEST(Roster, AnEmptyRosterAcceptsFreeNames) {
  EXPECT_FALSE(laboratory::CheckRoster({}, QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"),
                                       QDate(2026, 1, 1))
                   .has_value());
}

TEST(Roster, RolesAreReadInEitherLanguage) {
  const struct {
    const char* word;
    std::optional<Role> role;
  } cases[] = {{"检定员", Role::Verifier}, {"核验员", Role::Checker}, {"批准人", Role::Approver},
               {"Verifier", Role::Verifier}, {" checker ", Role::Checker}, {"approver", Role::Approver},
               {"审核员", std::nullopt}, {"", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(laboratory::RoleOf(QString::fromUtf8(c.word)), c.role) << c.word;
}

}  // namespace
