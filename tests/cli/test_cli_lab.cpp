// vestrel-cli lab as a process, on an SQLite file and on the throwaway PostgreSQL server: the
// laboratory's settings shown and set (a value outside its bounds refused naming the bound, with
// nothing kept), the roster of signatories and the measurement standard sets; what one process
// keeps, the next one reads.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <optional>
#include <string>
#include <vector>

#include "db/Database.h"
#include "tests/support/Cli.h"
#include "tests/support/Database.h"

namespace {

using clitest::Result;
using clitest::RunCli;

class CliLab : public ::testing::TestWithParam<db::Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == db::Backend::PostgreSQL) {
      if (!dbtest::PostgresServer()) GTEST_SKIP() << dbtest::kNoServer;
      server_.emplace(db::Backend::PostgreSQL);
      address_ = QStringLiteral("postgresql://") + server_->location().display();
    } else {
      address_ = folder_.filePath(QStringLiteral("lab.sqlite"));
    }
    // The database as a window's first start leaves it.
    db::Database::open(db::ParseLocation(address_));
  }
  Result Lab(QStringList arguments) const {
    arguments.prepend(QStringLiteral("lab"));
    arguments << QStringLiteral("--database") << address_;
    return RunCli(arguments);
  }
  // The CSV of lab show: each key's line.
  std::string ShowLine(const char* key) const {
    const Result r = Lab({"show"});
    EXPECT_EQ(r.status, 0) << r.err;
    // RFC 4180: every line ends in CR LF.
    const std::string start = std::string("\r\n") + key + ",";
    const std::size_t at = r.out.find(start);
    if (at == std::string::npos) return "(not shown)";
    return r.out.substr(at + 2, r.out.find("\r\n", at + 2) - at - 2);
  }

  QTemporaryDir folder_;
  std::optional<dbtest::Scratch> server_;
  QString address_;
};

TEST_P(CliLab, SettingsAreShownAndSetWithinTheirBounds) {
  EXPECT_EQ(ShowLine("limits/insulation_mohm"), "limits/insulation_mohm,100,no,number,MΩ,100,above 0");
  EXPECT_EQ(ShowLine("conditions/humidity_max_pct"), "conditions/humidity_max_pct,80,no,number,%RH,80,above 0 and at most 100");
  EXPECT_EQ(ShowLine("certificates/period_months"), "certificates/period_months,12,no,whole,months,12,from 1 to 240");
  EXPECT_EQ(ShowLine("certificates/checker"), "(not shown)") << "a station's own setting";

  const struct {
    QStringList arguments;
    int status;
    const char* says;  // in the message
  } cases[] = {
      {{"set", "limits/insulation_mohm", "0"}, 64, "the setting limits/insulation_mohm (\"0\") is not a number of MΩ above 0"},
      {{"set", "conditions/ambient_high_c", "61"}, 64, "is not a number of °C from -40 to 60"},
      {{"set", "limits/no_such", "1"}, 64, "there is no laboratory setting limits/no_such"},
      {{"set", "certificates/approver", "王强"}, 64, "there is no laboratory setting certificates/approver"},
      {{"set", "limits/insulation_mohm"}, 64, "lab set takes a key and its value"},
      {{"set", "limits/insulation_mohm", "500", "--roles", "检定员"}, 64, "--roles is not used with lab set"},
      {{"show", "--format", "xlsx"}, 64, "lab takes --format csv or jsonl"},
      {{"set", "limits/insulation_mohm", " 500 "}, 0, ""},
      {{"set", "laboratory/name", "市计量测试院, \"温度室\""}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
    const Result r = Lab(c.arguments);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // Each refused value left nothing; the next process reads what the earlier ones kept.
  EXPECT_EQ(ShowLine("limits/insulation_mohm"), "limits/insulation_mohm,500,yes,number,MΩ,100,above 0");
  EXPECT_EQ(ShowLine("conditions/ambient_high_c"), "conditions/ambient_high_c,35,no,number,°C,35,from -40 to 60");
  EXPECT_EQ(ShowLine("laboratory/name"), "laboratory/name,\"市计量测试院, \"\"温度室\"\"\",yes,text,,温度计量实验室,");
  const Result jsonl = Lab({"show", "--format", "jsonl"});
  EXPECT_NE(jsonl.out.find("{\"key\":\"laboratory/name\",\"value\":\"市计量测试院, \\\"温度室\\\"\",\"set\":\"yes\""),
            std::string::npos)
      << jsonl.out;
  // An empty value gives the key its default back.
  EXPECT_EQ(Lab({"set", "limits/insulation_mohm", ""}).status, 0);
  EXPECT_EQ(ShowLine("limits/insulation_mohm"), "limits/insulation_mohm,100,no,number,MΩ,100,above 0");
}

TEST_P(CliLab, TheRosterAndTheStandardSetsAreKeptAndListed) {
  const struct {
    QStringList arguments;
    int status;
    const char* says;
  } cases[] = {
      {{"roster", "add", "张伟", "--roles", "检定员,checker", "--certificate-number", "JDY-01", "--valid-from",
        "2025-01-01", "--valid-until", "2028-12-31", "--operator", "主任"},
       0, ""},
      {{"roster", "add", "李娜", "--roles", "核验员"}, 0, ""},
      {{"roster", "add", "王强", "--roles", "批准人"}, 0, ""},
      {{"roster", "add", "赵敏", "--roles", "审核员"}, 64, "--roles: \"审核员\" is none of 检定员, 核验员, 批准人"},
      {{"roster", "add", "赵敏"}, 64, "lab roster add needs --roles"},
      {{"roster", "add", "赵敏", "--roles", "批准人", "--valid-until", "2025-13-01"}, 64,
       "--valid-until takes a day as YYYY-MM-DD, not \"2025-13-01\""},
      {{"roster", "add", "赵敏", "--roles", "批准人", "--valid-from", "2026-01-02", "--valid-until", "2026-01-01"}, 64,
       "the validity ends (2026-01-01) before it begins (2026-01-02)"},
      {{"roster", "retire", "李娜"}, 0, ""},
      {{"roster", "retire", "李娜"}, 64, "the name is not on the roster"},
      {{"sets", "add", "二等铂电阻温度计标准装置", "--certificate-number", "[2019]国量标计证字第 123 号", "--valid-until",
        "2027-04-30", "--range", "(0～420) ℃", "--uncertainty", "U = 0.05 ℃, k = 2"},
       0, ""},
      {{"sets", "assign", "7056", "二等铂电阻温度计标准装置"}, 0, ""},
      {{"sets", "assign", "900511", "无此装置"}, 64, "there is no such set in force"},
      {{"sets", "assign", "S-404", "二等铂电阻温度计标准装置"}, 64, "there is no such standard"},
      {{"sets", "add", "装置", "--roles", "检定员"}, 64, "--roles is not used with lab sets add"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
    const Result r = Lab(c.arguments);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  const Result roster = Lab({"roster", "list"});
  EXPECT_EQ(roster.status, 0) << roster.err;
  EXPECT_EQ(roster.out,
            "name,roles,verifier_certificate,valid_from,valid_until,retired\r\n"
            "张伟,\"检定员,核验员\",JDY-01,2025-01-01,2028-12-31,no\r\n"
            "李娜,核验员,,,,yes\r\n"
            "王强,批准人,,,,no\r\n");
  const Result sets = Lab({"sets", "list", "--format", "jsonl"});
  EXPECT_EQ(sets.status, 0) << sets.err;
  EXPECT_EQ(sets.out,
            "{\"name\":\"二等铂电阻温度计标准装置\",\"certificate_number\":\"[2019]国量标计证字第 123 号\","
            "\"valid_from\":\"\",\"valid_until\":\"2027-04-30\",\"range\":\"(0～420) ℃\","
            "\"uncertainty\":\"U = 0.05 ℃, k = 2\",\"standards\":\"7056\",\"retired\":\"no\"}\n");
}

INSTANTIATE_TEST_SUITE_P(cli, CliLab, ::testing::Values(db::Backend::SQLite, db::Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<db::Backend>& p) { return dbtest::BackendName(p.param); });

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
