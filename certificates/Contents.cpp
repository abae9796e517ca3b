#include "certificates/Contents.h"

#include "calc/Tolerances.h"
#include "db/Documents.h"
#include "record/Words.h"

namespace certificates {
namespace {

namespace named = verification::named;

using record::Failed;
using record::Passed;

}  // namespace

QList<FailedItem> FailedItems(const record::VerificationRecord& r) {
  const auto field = [&r](verification::Field f) { return r.text(f); };
  const QString third = field(named::t).trimmed().isEmpty() ? QStringLiteral("t")
                                                            : field(named::t).trimmed();
  struct Check {
    verification::Field verdict;
    QString item, measured, limit;
  };
  const Check checks[] = {
      {named::table5_verdict_0, QStringLiteral("0 ℃ 电阻值（表5）"),
       QStringLiteral("Rt' = %1 Ω").arg(field(named::corrected_resistance_0)),
       QStringLiteral("±%1 Ω").arg(field(named::table5_tolerance_0))},
      {named::table5_verdict_100, QStringLiteral("100 ℃ 电阻值（表5）"),
       QStringLiteral("Rt' = %1 Ω").arg(field(named::corrected_resistance_100)),
       QStringLiteral("±%1 Ω").arg(field(named::table5_tolerance_100))},
      {named::table1_verdict_0, QStringLiteral("0 ℃ 温度偏差（表1）"),
       QStringLiteral("△t = %1 ℃").arg(field(named::table1_deviation_0)),
       QStringLiteral("±%1 ℃").arg(field(named::table1_tolerance_0))},
      {named::table1_verdict_100, QStringLiteral("100 ℃ 温度偏差（表1）"),
       QStringLiteral("△t = %1 ℃").arg(field(named::table1_deviation_100)),
       QStringLiteral("±%1 ℃").arg(field(named::table1_tolerance_100))},
      {named::table1_verdict_t, QStringLiteral("%1 ℃ 温度偏差（表1）").arg(third),
       QStringLiteral("△t = %1 ℃").arg(field(named::table1_deviation_t)),
       QStringLiteral("±%1 ℃").arg(field(named::table1_tolerance_t))},
      {named::alpha_verdict, QStringLiteral("电阻温度系数 α"),
       QStringLiteral("α = %1 ℃⁻¹，△α = %2 ℃⁻¹").arg(field(named::alpha), field(named::delta_alpha)),
       QStringLiteral("△α：%1 ～ %2 ℃⁻¹").arg(field(named::alpha_min), field(named::alpha_max))},
  };
  QList<FailedItem> items;
  for (const Check& check : checks)
    if (!Passed(field(check.verdict))) items.append({check.item, check.measured, check.limit});
  if (Failed(r.appearance))
    items.append({QStringLiteral("外观"),
                  r.appearanceRemark.isEmpty() ? QString::fromUtf8(calc::kFail) : r.appearanceRemark,
                  QStringLiteral("符合 JJG 229-2010 的外观要求")});
  if (Failed(r.insulationVerdict))
    items.append({QStringLiteral("绝缘电阻"), QStringLiteral("%1 MΩ").arg(r.insulation),
                  QStringLiteral("≥ %1 MΩ").arg(r.insulationLimit)});
  return items;
}

QString KindFor(const record::VerificationRecord& r) {
  const bool passed = Passed(r.overallVerdict) && FailedItems(r).isEmpty();
  return QString::fromLatin1(passed ? db::kCertificateKind : db::kNoticeKind);
}

QString KindTitle(const QString& kind) {
  return kind == QLatin1String(db::kCertificateKind) ? QStringLiteral("检定证书")
                                                     : QStringLiteral("检定结果通知书");
}

QDate VerifiedOn(const record::VerificationRecord& r) {
  return r.verificationDate.isValid() ? r.verificationDate : r.savedAt.toLocalTime().date();
}

QDate ValidUntil(const record::VerificationRecord& r, int periodMonths) {
  return VerifiedOn(r).addMonths(periodMonths).addDays(-1);
}

}  // namespace certificates
