// The rules of what may be typed for a certificate and a new standard, and the number texts the
// form starts from when a certificate is changed.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "standards/internal/CertificateCheck.h"
#include "numbertext/NumberText.h"
#include "calc/Standard.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using standards::CertificateInput;
using standards::Field;

inline std::uint64_t Bits(double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// What the number-text rules read, rounded to double: the value a certificate must hold.
double Read(const QString& text, const QString& sep) {
  return static_cast<double>(numtext::ParseReal(text.toStdString(), sep.toStdString()));
}

// A certificate that passes every rule; the numbers carry more digits than the general text shows,
// so a value that went through a text on its way would show.
CertificateInput Good(const QString& sep = QStringLiteral(".")) {
  CertificateInput input;
  input.serial = QStringLiteral("PRT-2026-01");
  input.a8 = QStringLiteral("-1.234567890123456789E-4").replace(QLatin1Char('.'), sep);
  input.b8 = QStringLiteral("-2.345678901234567891E-5").replace(QLatin1Char('.'), sep);
  input.rtp = QStringLiteral("25.49876543210987654").replace(QLatin1Char('.'), sep);
  input.w100 = QStringLiteral("1.392598765432109876").replace(QLatin1Char('.'), sep);
  input.number = QStringLiteral("ZJ2026-0173");
  input.calibrated = QStringLiteral("2026-03-01");
  input.due = QStringLiteral("2027-02-28");
  input.note = QStringLiteral("送检：省计量院");
  return input;
}

void ExpectHolds(const CertificateInput& input, const QString& sep, const db::Certificate& c) {
  EXPECT_EQ(Bits(c.a8), Bits(Read(input.a8, sep)));
  EXPECT_EQ(Bits(c.b8), Bits(Read(input.b8, sep)));
  EXPECT_EQ(Bits(c.rtp), Bits(Read(input.rtp, sep)));
  EXPECT_EQ(Bits(c.w100), Bits(Read(input.w100, sep)));
  EXPECT_EQ(c.number, input.number);
  EXPECT_EQ(c.note, input.note);
}

TEST(CertificateCheck, AGoodCertificateIsTakenWithTheValuesTheNumberRulesRead) {
  for (const QString& sep : {QStringLiteral("."), QStringLiteral(",")}) {
    SCOPED_TRACE(sep.toStdString());
    const CertificateInput input = Good(sep);
    const standards::CertificateCheck check = standards::CheckCertificate(input, sep);
    ASSERT_TRUE(check.accepted()) << check.refusal->reason.toStdString();
    ExpectHolds(input, sep, check.certificate);
    EXPECT_EQ(check.certificate.calibrated, QDate(2026, 3, 1));
    EXPECT_EQ(check.certificate.due, QDate(2027, 2, 28));
    EXPECT_EQ(check.certificate.id, 0);
    EXPECT_FALSE(check.certificate.usedByRecord);
  }
}

TEST(CertificateCheck, DatesMayBeLeftOutAndSpacesAroundTextsDoNotCount) {
  CertificateInput input = Good();
  input.calibrated.clear();
  input.due = QStringLiteral(" 2027-02-28 ");
  input.rtp = QStringLiteral("  25.5 ");
  input.number.clear();
  input.note.clear();
  standards::CertificateCheck check = standards::CheckCertificate(input, QStringLiteral("."));
  ASSERT_TRUE(check.accepted()) << check.refusal->reason.toStdString();
  EXPECT_TRUE(check.certificate.calibrated.isNull());
  EXPECT_EQ(check.certificate.due, QDate(2027, 2, 28));
  EXPECT_EQ(check.certificate.rtp, 25.5);

  input.due.clear();
  check = standards::CheckCertificate(input, QStringLiteral("."));
  ASSERT_TRUE(check.accepted());
  EXPECT_TRUE(check.certificate.due.isNull());
}

struct RefusedCase {
  const char* what;
  std::function<void(CertificateInput&)> change;
  const char* sep;
  Field field;
  const char* says;  // part of the reason, beside the value's name
};

std::ostream& operator<<(std::ostream& out, const RefusedCase& c) { return out << c.what; }

class CertificateRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(CertificateRefused, NamesTheValueAndKeepsNothing) {
  const RefusedCase& c = GetParam();
  CertificateInput input = Good(QString::fromUtf8(c.sep));
  c.change(input);
  const standards::CertificateCheck check = standards::CheckCertificate(input, QString::fromUtf8(c.sep));
  ASSERT_FALSE(check.accepted());
  EXPECT_EQ(check.refusal->field, c.field) << check.refusal->reason.toStdString();
  EXPECT_TRUE(check.refusal->reason.contains(standards::FieldName(c.field))) << check.refusal->reason.toStdString();
  EXPECT_TRUE(check.refusal->reason.contains(QString::fromUtf8(c.says))) << check.refusal->reason.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    EveryRule, CertificateRefused,
    ::testing::Values(
        RefusedCase{"letters", [](CertificateInput& i) { i.a8 = QStringLiteral("abc"); }, ".", Field::A8, "abc"},
        RefusedCase{"empty", [](CertificateInput& i) { i.b8.clear(); }, ".", Field::B8, "不能为空"},
        RefusedCase{"blank", [](CertificateInput& i) { i.w100 = QStringLiteral("   "); }, ".", Field::W100,
                    "不能为空"},
        RefusedCase{"comma with full stop symbol", [](CertificateInput& i) { i.rtp = QStringLiteral("1,5"); },
                    ".", Field::Rtp, "1,5"},
        RefusedCase{"full stop with comma symbol", [](CertificateInput& i) { i.rtp = QStringLiteral("25.5"); },
                    ",", Field::Rtp, "25.5"},
        RefusedCase{"beyond the double range", [](CertificateInput& i) { i.a8 = QStringLiteral("1E309"); }, ".",
                    Field::A8, "1E309"},
        RefusedCase{"beyond the extended range", [](CertificateInput& i) { i.a8 = QStringLiteral("-1E5000"); },
                    ".", Field::A8, "-1E5000"},
        RefusedCase{"Rtp zero", [](CertificateInput& i) { i.rtp = QStringLiteral("0"); }, ".", Field::Rtp,
                    "大于 0"},
        RefusedCase{"Rtp negative", [](CertificateInput& i) { i.rtp = QStringLiteral("-25.5"); }, ".", Field::Rtp,
                    "大于 0"},
        // Positive as read, zero once rounded to the double that would be kept.
        RefusedCase{"Rtp below the smallest double", [](CertificateInput& i) { i.rtp = QStringLiteral("1E-400"); },
                    ".", Field::Rtp, "大于 0"},
        RefusedCase{"W100 one", [](CertificateInput& i) { i.w100 = QStringLiteral("1"); }, ".", Field::W100,
                    "大于 1"},
        RefusedCase{"W100 one once rounded",
                    [](CertificateInput& i) { i.w100 = QStringLiteral("1.00000000000000000001"); }, ".", Field::W100,
                    "大于 1"},
        RefusedCase{"W100 below one", [](CertificateInput& i) { i.w100 = QStringLiteral("0.39"); }, ".", Field::W100,
                    "大于 1"},
        RefusedCase{"b8 zero", [](CertificateInput& i) { i.b8 = QStringLiteral("0"); }, ".", Field::B8, "不能为 0"},
        RefusedCase{"b8 negative zero", [](CertificateInput& i) { i.b8 = QStringLiteral("-0,0"); }, ",", Field::B8,
                    "不能为 0"},
        RefusedCase{"b8 below the smallest double", [](CertificateInput& i) { i.b8 = QStringLiteral("-1E-330"); },
                    ".", Field::B8, "不能为 0"},
        RefusedCase{"30 February", [](CertificateInput& i) { i.calibrated = QStringLiteral("2026-02-30"); }, ".",
                    Field::Calibrated, "2026-02-30"},
        RefusedCase{"month 13", [](CertificateInput& i) { i.due = QStringLiteral("2027-13-01"); }, ".", Field::Due,
                    "2027-13-01"},
        RefusedCase{"29 February of a common year",
                    [](CertificateInput& i) { i.due = QStringLiteral("2027-02-29"); }, ".", Field::Due, "2027-02-29"},
        RefusedCase{"single-digit month", [](CertificateInput& i) { i.calibrated = QStringLiteral("2026-3-01"); },
                    ".", Field::Calibrated, "2026-3-01"},
        RefusedCase{"not a date", [](CertificateInput& i) { i.calibrated = QStringLiteral("下周"); }, ".",
                    Field::Calibrated, "下周"},
        RefusedCase{"year 0000", [](CertificateInput& i) { i.calibrated = QStringLiteral("0000-01-01"); }, ".",
                    Field::Calibrated, "0000-01-01"},
        RefusedCase{"due before calibration",
                    [](CertificateInput& i) {
                      i.calibrated = QStringLiteral("2026-03-01");
                      i.due = QStringLiteral("2026-02-28");
                    },
                    ".", Field::Due, "校准日期"},
        RefusedCase{"due on the calibration day",
                    [](CertificateInput& i) {
                      i.calibrated = QStringLiteral("2026-03-01");
                      i.due = QStringLiteral("2026-03-01");
                    },
                    ".", Field::Due, "晚于"}),
    [](const ::testing::TestParamInfo<RefusedCase>& param) {
      std::string name;
      for (const char* c = param.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

TEST(CertificateCheck, TheFirstBrokenRuleInTheOrderOfTheFormIsNamed) {
  CertificateInput input = Good();
  input.w100 = QStringLiteral("1");
  input.rtp = QStringLiteral("0");
  input.due = QStringLiteral("2026-02-30");
  EXPECT_EQ(standards::CheckCertificate(input, QStringLiteral(".")).refusal->field, Field::Rtp);
  input.serial.clear();
  EXPECT_EQ(standards::CheckNewStandard(input, QStringLiteral("."), {}).refusal->field, Field::Serial);
}

TEST(CertificateCheck, ANewSerialIsNeitherBlankNorTaken) {
  const QStringList existing = {QStringLiteral("7056"), QStringLiteral("900511"), QStringLiteral("Retired-A")};
  struct Case {
    const char* serial;
    bool refused;
  };
  const Case cases[] = {
      {"", true},         {"   ", true},         {"\t\u3000", true},  {"7056", true},  {" 7056 ", true},
      {"retired-a", true}, {"RETIRED-A", true}, {"70561", false},      {"7056-2", false}, {"新标准 01", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    CertificateInput input = Good();
    input.serial = QString::fromUtf8(c.serial);
    const standards::CertificateCheck check = standards::CheckNewStandard(input, QStringLiteral("."), existing);
    EXPECT_EQ(!check.accepted(), c.refused);
    if (c.refused) {
      EXPECT_EQ(check.refusal->field, Field::Serial);
      EXPECT_TRUE(check.refusal->reason.contains(standards::FieldName(Field::Serial)));
    } else {
      ExpectHolds(input, QStringLiteral("."), check.certificate);
    }
  }
}

// The form starts a change from these texts: saving without touching a number must keep it bit for
// bit, in either decimal symbol.
TEST(EditableNumberText, ReadsBackAsTheSameDouble) {
  std::vector<double> values = {
      0.0,
      25.5,
      0.1 + 0.2,
      -1.2345678901234567e-4,
      std::nextafter(1.3926, 2.0),
      std::numeric_limits<double>::denorm_min(),
      -std::numeric_limits<double>::min(),
      std::numeric_limits<double>::max(),
      -std::numeric_limits<double>::max(),
  };
  for (int i = 0; i < calc::kBuiltInCount; ++i) {
    const calc::StandardCertificate& c = calc::BuiltInCertificate(i);
    values.insert(values.end(), {c.a8, c.b8, c.Rtp, c.W100});
  }
  std::mt19937_64 random(20260301);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    double x = 0;
    std::memcpy(&x, &bits, sizeof x);
    if (std::isfinite(x)) values.push_back(x);
  }
  // And values near those of certificates, where the digits matter most.
  std::uniform_real_distribution<double> near(-1e-3, 1e-3);
  for (int i = 0; i < 20000; ++i) values.push_back(near(random) * (i % 2 ? 1.0 : 1e5));

  for (const QString& sep : {QStringLiteral("."), QStringLiteral(",")}) {
    int wrong = 0;
    for (const double x : values) {
      const QString text = standards::EditableNumberText(x, sep);
      double back = 0;
      try {
        back = Read(text, sep);
      } catch (const std::exception& error) {
        ADD_FAILURE() << text.toStdString() << ": " << error.what();
        continue;
      }
      if (Bits(back) != Bits(x) && ++wrong <= 5)
        ADD_FAILURE() << text.toStdString() << " reads back as another double than the shown one";
      EXPECT_FALSE(text.contains(sep == QStringLiteral(".") ? QLatin1Char(',') : QLatin1Char('.')))
          << text.toStdString();
    }
    EXPECT_EQ(wrong, 0) << sep.toStdString();
  }
}

TEST(EditableNumberText, IsTheGeneralTextWhenThatIsExact) {
  EXPECT_EQ(standards::EditableNumberText(25.5, QStringLiteral(",")), QStringLiteral("25,5"));
  EXPECT_EQ(standards::EditableNumberText(-2.413e-5, QStringLiteral(".")), QStringLiteral("-2.413E-5"));
  // 0.1 + 0.2 needs all seventeen digits.
  EXPECT_EQ(standards::EditableNumberText(0.1 + 0.2, QStringLiteral(".")), QStringLiteral("0.30000000000000004"));
}

}  // namespace
