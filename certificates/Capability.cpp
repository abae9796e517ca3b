#include "certificates/Capability.h"

#include <cstdio>
#include <vector>

#include <QStringList>

#include "numbertext/NumberText.h"
#include "uncertainty/Budget.h"
#include "uncertainty/Kept.h"
#include "verification/Fields.h"

namespace certificates {
namespace {

const char* UnitText(uncertainty::Unit unit) {
  switch (unit) {
    case uncertainty::Unit::Celsius: return " ℃";
    case uncertainty::Unit::Ohm: return " Ω";
    case uncertainty::Unit::PerCelsius: return " ℃⁻¹";
  }
  return "";
}

// A value to four significant digits, the exponent written as the window writes it: "0.1001",
// "-3.278E-6".
std::string Short(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4G", v);
  std::string s = text;
  const std::size_t e = s.find('E');
  if (e == std::string::npos) return s;
  std::string exponent = s.substr(e + 1);
  const bool negative = exponent[0] == '-';
  exponent.erase(0, exponent.find_first_not_of("+-0"));
  return s.substr(0, e) + "E" + (negative ? "-" : "") + exponent;
}

// "0 ℃ (表1): U = 0.060 ℃, deviation 0.07 ℃ within U of the limit ±0.1001 ℃".
std::string Named(const std::string& point, const uncertainty::Check& check) {
  const char* unit = UnitText(check.unit);
  return point + ": U = " + uncertainty::TwoSignificant(check.expanded) + unit + ", deviation " +
         Short(check.deviation) + unit + " within U of the limit " +
         (check.centre != 0 ? Short(check.centre) + " " : std::string()) + "±" + Short(check.mpe) + unit;
}

}  // namespace

std::optional<std::string> CapabilityRefusal(const record::VerificationRecord& record) {
  uncertainty::Kept kept;
  try {
    kept = uncertainty::ReadKept(record.uncertainty.toStdString());
  } catch (const uncertainty::KeptFormError& e) {
    return std::string("the record's uncertainty budget cannot be read: ") + e.what();
  }
  if (!kept.evaluated) return std::nullopt;
  std::vector<std::string> points;
  for (const uncertainty::PointBudget& p : kept.budget.points) {
    if (!p.combined) continue;
    for (const uncertainty::Check& check : p.combined->checks)
      if (check.refusesCertificate())
        points.push_back(Named(numtext::RealToText(p.t, ".") + " ℃ (" +
                                   (check.unit == uncertainty::Unit::Ohm ? "表5" : "表1") + ")",
                               check));
  }
  if (kept.budget.alpha.result && kept.budget.alpha.result->check.refusesCertificate())
    points.push_back(Named("α", kept.budget.alpha.result->check));
  if (points.empty()) return std::nullopt;
  std::string text = "a verification certificate cannot be issued: the measuring capability is insufficient "
                     "(" + std::string(uncertainty::kInsufficientCapability) + ", JJF 1094) at ";
  for (std::size_t i = 0; i < points.size(); ++i) text += (i ? "; " : "") + points[i];
  return text;
}

QString StatedUncertaintyText(const db::Document& document, const record::VerificationRecord& record) {
  if (!document.statesUncertainty) return {};
  const QString third = record.text(verification::named::t).trimmed();
  const QString points[3] = {QStringLiteral("0 ℃"), QStringLiteral("100 ℃"),
                             third.isEmpty() ? QStringLiteral("t") : third + QStringLiteral(" ℃")};
  QStringList parts;
  const auto stated = [](const QString& u, const QString& unit) {
    return u.isEmpty() ? QStringLiteral("—") : u + unit;
  };
  for (std::size_t p = 0; p < 3; ++p)
    parts << QStringLiteral("%1：%2").arg(points[p], stated(record.pointUncertainty[p], QStringLiteral(" ℃")));
  parts << QStringLiteral("α：%1").arg(stated(record.alphaUncertainty, QStringLiteral(" ℃⁻¹")));
  return parts.join(QStringLiteral("；"));
}

QString InsufficientCapabilityText(const record::VerificationRecord& record) {
  uncertainty::Kept kept;
  try {
    kept = uncertainty::ReadKept(record.uncertainty.toStdString());
  } catch (const uncertainty::KeptFormError&) {
    return {};
  }
  if (!kept.evaluated) return {};
  QStringList points;
  for (const uncertainty::PointBudget& p : kept.budget.points) {
    if (!p.combined) continue;
    QStringList limits;
    for (const uncertainty::Check& check : p.combined->checks)
      if (check.insufficient) limits << (check.unit == uncertainty::Unit::Ohm ? QStringLiteral("表5") : QStringLiteral("表1"));
    if (!limits.isEmpty())
      points << QStringLiteral("%1 ℃（%2）").arg(QString::fromStdString(numtext::RealToText(p.t, ".")),
                                                limits.join(QStringLiteral("、")));
  }
  if (kept.budget.alpha.result && kept.budget.alpha.result->check.insufficient) points << QStringLiteral("α");
  return points.join(QStringLiteral("、"));
}

}  // namespace certificates
