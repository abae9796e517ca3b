#include "certificates/Contents.h"

#include "calc/Tolerances.h"
#include "db/Database.h"

namespace certificates {
namespace {

bool Passed(const QString& verdict) { return verdict == QString::fromUtf8(calc::kPass); }
bool Failed(const QString& verdict) { return verdict == QString::fromUtf8(calc::kFail); }

}  // namespace

QList<FailedItem> FailedItems(const record::VerificationRecord& r) {
  const auto field = [&r](const char* name) { return r.fields.value(QString::fromLatin1(name)); };
  const QString third = field("Edit35").trimmed().isEmpty() ? QStringLiteral("t")
                                                            : field("Edit35").trimmed();
  struct Check {
    const char* verdict;
    QString item, measured, limit;
  };
  const Check checks[] = {
      {"Edit17", QStringLiteral("0 ℃ 电阻值（表5）"),
       QStringLiteral("Rt' = %1 Ω").arg(field("Edit11")),
       QStringLiteral("±%1 Ω").arg(field("Edit14"))},
      {"Edit18", QStringLiteral("100 ℃ 电阻值（表5）"),
       QStringLiteral("Rt' = %1 Ω").arg(field("Edit12")),
       QStringLiteral("±%1 Ω").arg(field("Edit15"))},
      {"Edit29", QStringLiteral("0 ℃ 温度偏差（表1）"),
       QStringLiteral("△t = %1 ℃").arg(field("Edit23")),
       QStringLiteral("±%1 ℃").arg(field("Edit26"))},
      {"Edit30", QStringLiteral("100 ℃ 温度偏差（表1）"),
       QStringLiteral("△t = %1 ℃").arg(field("Edit24")),
       QStringLiteral("±%1 ℃").arg(field("Edit27"))},
      {"Edit31", QStringLiteral("%1 ℃ 温度偏差（表1）").arg(third),
       QStringLiteral("△t = %1 ℃").arg(field("Edit25")),
       QStringLiteral("±%1 ℃").arg(field("Edit28"))},
      {"Edit34", QStringLiteral("电阻温度系数 α"),
       QStringLiteral("α = %1 ℃⁻¹，△α = %2 ℃⁻¹").arg(field("Edit32"), field("Edit19")),
       QStringLiteral("△α：%1 ～ %2 ℃⁻¹").arg(field("Edit16"), field("Edit33"))},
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
