#include "record/Plausibility.h"

#include <QCoreApplication>
#include <cmath>
#include <optional>

#include "numbertext/NumberText.h"
#include "verification/Fields.h"

namespace record {
namespace {

// The sentences, by kind; %1, %2 … are the warning's texts in order.
const char* const kContext = "record::Warnings";
const char* Source(Warning::Kind kind) {
  switch (kind) {
    case Warning::Kind::W100:
      return QT_TRANSLATE_NOOP("record::Warnings",
                               "W100 = %1，不在标准铂电阻温度计的 1.3925 ± 0.0005 之内");
    case Warning::Kind::A8:
      return QT_TRANSLATE_NOOP("record::Warnings", "a8 = %1，绝对值大于 1E-3");
    case Warning::Kind::B8:
      return QT_TRANSLATE_NOOP("record::Warnings", "b8 = %1，绝对值大于 1E-3");
    case Warning::Kind::Rtp:
      return QT_TRANSLATE_NOOP("record::Warnings", "Rtp = %1 Ω，与标称值 %2 Ω 相差超过 10%");
    case Warning::Kind::BathDeviation:
      return QT_TRANSLATE_NOOP("record::Warnings", "%1 点的槽温偏差 %2 ℃ 超过限值 ±%3 ℃");
    case Warning::Kind::StandardExpired:
      return QT_TRANSLATE_NOOP("record::Warnings",
                               "标准器 %1 的证书 %2 有效期至 %3，检定日期 %4 时已过期");
    case Warning::Kind::EquipmentExpired:
      return QT_TRANSLATE_NOOP("record::Warnings",
                               "配套设备 %1（编号 %2）的证书 %3 有效期至 %4，检定日期 %5 时已过期");
    case Warning::Kind::InsufficientCapability:
      return QT_TRANSLATE_NOOP("record::Warnings", "%1 测量能力不足：扩展不确定度 U = %2，超过%3允许误差 ±%4 的三分之一（JJF 1094）");
  }
  return "";
}

QString Fill(QString sentence, const QStringList& texts) {
  for (const QString& text : texts) sentence = sentence.arg(text);
  return sentence;
}

QString Number(double value, const std::string& sep) {
  return QString::fromStdString(numtext::RealToText(value, sep));
}

}  // namespace

QString Text(const Warning& warning) { return Fill(QString::fromUtf8(Source(warning.kind)), warning.texts); }

QString TranslatedText(const Warning& warning) {
  return Fill(QCoreApplication::translate(kContext, Source(warning.kind)), warning.texts);
}

QString Lines(const std::vector<Warning>& warnings, bool translated) {
  QStringList lines;
  for (const Warning& warning : warnings) lines << (translated ? TranslatedText(warning) : Text(warning));
  return lines.join(QLatin1Char('\n'));
}

double NominalRtp(double rtp) {
  double nearest = kNominalRtps[0];
  for (const double nominal : kNominalRtps)
    if (std::fabs(std::log(rtp / nominal)) < std::fabs(std::log(rtp / nearest))) nearest = nominal;
  return nearest;
}

std::vector<Warning> CertificateWarnings(double a8, double b8, double rtp, double w100,
                                         const std::string& sep) {
  std::vector<Warning> warnings;
  if (!(std::fabs(w100 - kW100Nominal) <= kW100Tolerance))
    warnings.push_back({Warning::Kind::W100, {Number(w100, sep)}});
  if (!(std::fabs(a8) <= kCoefficientLimit)) warnings.push_back({Warning::Kind::A8, {Number(a8, sep)}});
  if (!(std::fabs(b8) <= kCoefficientLimit)) warnings.push_back({Warning::Kind::B8, {Number(b8, sep)}});
  if (!(rtp > 0)) {
    warnings.push_back({Warning::Kind::Rtp, {Number(rtp, sep), Number(kNominalRtps[2], sep)}});
  } else {
    const double nominal = NominalRtp(rtp);
    if (!(std::fabs(rtp - nominal) <= kRtpTolerance * nominal))
      warnings.push_back({Warning::Kind::Rtp, {Number(rtp, sep), Number(nominal, sep)}});
  }
  return warnings;
}

std::vector<Warning> BathWarnings(const verification::Sheet& sheet, double limit,
                                  const std::string& sep) {
  using verification::Field;
  namespace named = verification::named;
  std::string third = sheet.text(named::t);
  while (!third.empty() && third.front() == ' ') third.erase(third.begin());
  while (!third.empty() && third.back() == ' ') third.pop_back();
  const struct {
    Field field;
    QString point;
  } points[] = {{named::bath_deviation_0, QStringLiteral("0 ℃")},
                {named::bath_deviation_100, QStringLiteral("100 ℃")},
                {named::bath_deviation_t, third.empty() ? QStringLiteral("t") : QString::fromStdString(third) + QStringLiteral(" ℃")}};
  std::vector<Warning> warnings;
  for (const auto& point : points) {
    const std::string text = sheet.text(point.field);
    const std::optional<long double> deviation = numtext::NumberOrNone(text, sep);
    if (!deviation) continue;
    if (std::fabs(*deviation) > static_cast<long double>(limit))
      warnings.push_back({Warning::Kind::BathDeviation,
                          {point.point, QString::fromStdString(text), Number(limit, sep)}});
  }
  return warnings;
}

std::vector<Warning> CapabilityWarnings(const uncertainty::Budget& budget, const std::string& sep) {
  const auto unit = [](uncertainty::Unit u) {
    return u == uncertainty::Unit::Ohm ? QStringLiteral(" Ω") : u == uncertainty::Unit::Celsius ? QStringLiteral(" ℃") : QStringLiteral(" ℃⁻¹");
  };
  const auto stated = [&sep](double expanded) {
    return QString::fromStdString(uncertainty::TwoSignificant(expanded)).replace(QLatin1Char('.'), QString::fromStdString(sep));
  };
  std::vector<Warning> warnings;
  const auto judge = [&](const QString& point, const uncertainty::Check& check, const QString& limit) {
    if (!check.insufficient) return;
    warnings.push_back({Warning::Kind::InsufficientCapability,
                        {point, stated(check.expanded) + unit(check.unit), limit,
                         QString::fromStdString(numtext::RealToText(check.mpe, sep)) + unit(check.unit)}});
  };
  for (const uncertainty::PointBudget& p : budget.points) {
    if (!p.combined) continue;
    const QString point = QString::fromStdString(numtext::RealToText(p.t, sep)) + QStringLiteral(" ℃");
    for (const uncertainty::Check& check : p.combined->checks)
      judge(point, check, check.unit == uncertainty::Unit::Ohm ? QStringLiteral("表5") : QStringLiteral("表1"));
  }
  if (budget.alpha.result) judge(QStringLiteral("α"), budget.alpha.result->check, QStringLiteral("α 的"));
  return warnings;
}

}  // namespace record
