#include "report/internal/BudgetPage.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "uncertainty/Budget.h"
#include "uncertainty/Kept.h"

namespace report::budget {
namespace {

using sheet::Cell;
using uncertainty::Unit;

struct Name {
  std::string_view key;
  const char* shown;
};

// The components as the page names them.
constexpr Name kComponents[] = {
    {"standard_calibration", "标准器校准（证书）"},
    {"standard_drift", "标准器年稳定性"},
    {"standard_meter", "电测仪器（标准器读数）"},
    {"thermometer_meter", "电测仪器（被检读数）"},
    {"standard_resolution", "标准器读数分辨力"},
    {"thermometer_resolution", "被检读数分辨力"},
    {"standard_resolution_ra", "标准器读数分辨力 Ra"},
    {"standard_resolution_rb", "标准器读数分辨力 Rb"},
    {"thermometer_resolution_ra", "被检读数分辨力 Ra"},
    {"thermometer_resolution_rb", "被检读数分辨力 Rb"},
    {"bath_uniformity", "恒温槽均匀性"},
    {"bath_stability", "恒温槽波动性"},
    {"repeatability", "测量重复性"},
    {"repeatability_pooled", "测量重复性（合并样本标准差）"},
    {"self_heating", "自热"},
    {"lead_mismatch", "引线电阻不对称（三线制）"},
};

// The inputs a budget may lack, as the page names them.
constexpr Name kInputs[] = {
    {"standard_uncertainty", "标准器证书的扩展不确定度"},
    {"standard_stability", "标准器年稳定性"},
    {"meter_accuracy", "电测仪器准确度"},
    {"meter_range", "电测仪器量程"},
    {"bath_uniformity", "恒温槽均匀性"},
    {"bath_stability", "恒温槽波动性"},
    {"pooled_deviation", "重复性试验的合并样本标准差"},
    {"self_heating", "自热"},
    {"lead_mismatch", "引线电阻不对称"},
};

template <std::size_t N>
QString Shown(const Name (&names)[N], std::string_view key) {
  for (const Name& n : names)
    if (n.key == key) return QString::fromUtf8(n.shown);
  return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

// v to `digits` significant digits, the exponent written as the window writes it ("2.3E-6").
QString Number(double v, int digits) {
  if (v == 0) return QStringLiteral("0");
  QString text = QString::number(v, 'g', digits);
  text.replace(QStringLiteral("e-0"), QStringLiteral("E-"));
  text.replace(QStringLiteral("e+0"), QStringLiteral("E"));
  text.replace(QStringLiteral("e-"), QStringLiteral("E-"));
  text.replace(QStringLiteral("e+"), QStringLiteral("E"));
  return text;
}

QString UnitText(Unit unit) {
  switch (unit) {
    case Unit::Celsius: return QStringLiteral("℃");
    case Unit::Ohm: return QStringLiteral("Ω");
    case Unit::PerCelsius: return QStringLiteral("℃⁻¹");
  }
  return {};
}

QString Divisor(double d) {
  if (std::fabs(d - std::sqrt(3.0)) < 1e-12) return QStringLiteral("√3");
  return Number(d, 4);
}

QString Sensitivity(const uncertainty::Component& c) {
  if (c.unit == Unit::Celsius) return Number(c.sensitivity, 4);
  return QStringLiteral("%1 ℃/%2").arg(Number(c.sensitivity, 4), UnitText(c.unit));
}

QString PointName(const uncertainty::PointBudget& p) {
  return QStringLiteral("%1 ℃").arg(Number(p.t, 6));
}

QString Stated(const std::string& text) { return QString::fromStdString(text); }

// The JJF 1094 judgement of one limit, as a cell's text.
QString Judgement(const uncertainty::Check& check) {
  const QString limit = check.unit == Unit::Ohm ? QStringLiteral("表5") : QStringLiteral("表1");
  QString text = QStringLiteral("%1 MPE ±%2 %3：").arg(limit, Number(check.mpe, 3), UnitText(check.unit));
  if (!check.insufficient) return text + QStringLiteral("U ≤ MPE/3");
  text += QString::fromUtf8(uncertainty::kInsufficientCapability);
  if (check.refusesCertificate()) text += QStringLiteral("，偏差距限值不足 U，不能出具检定证书");
  return text;
}

class Drawer {
 public:
  Drawer(QPainter& painter, const sheet::Units& units, double left, double width)
      : p_(painter), u_(units), left_(left), width_(width) {}

  void setRowHeight(double h) { rowH_ = h; }
  void measure(bool on) { measuring_ = on; }

  double row(double y, const std::vector<Cell>& cells) {
    if (!measuring_) sheet::DrawRow(p_, u_, left_, y, rowH_, cells);
    return y + rowH_;
  }
  double line(double y, const QString& text, const QColor& color) {
    if (!measuring_) {
      p_.setPen(color);
      sheet::DrawFitted(p_, u_, u_.rect(left_ + 1, y, width_ - 2, rowH_), Qt::AlignLeft | Qt::AlignVCenter, text,
                        u_.font(8));
    }
    return y + rowH_;
  }

  // Columns: component, value, distribution, divisor, sensitivity, contribution in °C and in Ω.
  double w(int i) const {
    static constexpr double kParts[7] = {46, 24, 14, 14, 30, 25, 25};
    return kParts[i] * width_ / 178;
  }

  double point(double y, const uncertainty::PointBudget& p) {
    const double full = width_;
    const QString rows = p.rows > 1 ? QStringLiteral("，%1 组读数").arg(p.rows) : QStringLiteral("，读数直接输入");
    y = row(y, {{QStringLiteral("%1：示值偏差的不确定度%2（被检 S = %3 Ω/℃）").arg(PointName(p), rows, Number(p.slope, 6)),
                 full, Cell::Head}});
    y = row(y, {{QStringLiteral("分量"), w(0), Cell::Head},
                {QStringLiteral("值"), w(1), Cell::Head},
                {QStringLiteral("分布"), w(2), Cell::Head},
                {QStringLiteral("除数"), w(3), Cell::Head},
                {QStringLiteral("灵敏系数"), w(4), Cell::Head},
                {QStringLiteral("贡献 / ℃"), w(5), Cell::Head},
                {QStringLiteral("贡献 / Ω"), w(6), Cell::Head}});
    for (const uncertainty::Component& c : p.components) {
      y = row(y, {{Shown(kComponents, c.name), w(0), Cell::Label},
                  {QStringLiteral("%1 %2").arg(Number(c.value, 3), UnitText(c.unit)), w(1)},
                  {c.distribution == uncertainty::Distribution::Normal ? QStringLiteral("正态") : QStringLiteral("均匀"), w(2)},
                  {Divisor(c.divisor), w(3)},
                  {Sensitivity(c), w(4)},
                  {Stated(uncertainty::TwoSignificant(c.celsius())), w(5)},
                  {Stated(uncertainty::TwoSignificant(c.ohms(p.slope))), w(6)}});
    }
    if (!p.combined) return missing(y, p.missing);
    const uncertainty::Combined& c = *p.combined;
    const double label = w(0) + w(1) + w(2) + w(3) + w(4);
    y = row(y, {{QStringLiteral("合成标准不确定度 u"), label, Cell::Label},
                {Stated(uncertainty::TwoSignificant(c.celsius)), w(5)},
                {Stated(uncertainty::TwoSignificant(c.ohms)), w(6)}});
    y = row(y, {{QStringLiteral("扩展不确定度 U（k = 2）"), label, Cell::Label},
                {Stated(c.expandedCelsius), w(5), Cell::Verdict},
                {Stated(c.expandedOhms), w(6), Cell::Verdict}});
    std::vector<Cell> checks{{QStringLiteral("JJF 1094"), w(0), Cell::Label}};
    const double each = (full - w(0)) / static_cast<double>(std::max<std::size_t>(1, c.checks.size()));
    for (const uncertainty::Check& check : c.checks)
      checks.push_back({Judgement(check), each, check.insufficient ? Cell::Alert : Cell::Value});
    return row(y, checks) + 1.5;
  }

  double alpha(double y, const uncertainty::AlphaBudget& a) {
    y = row(y, {{QStringLiteral("α：由 0 ℃ 与 100 ℃ 的修正后电阻 Rt′ 求得，两点经同一标准器相关"), width_, Cell::Head}});
    const double half = width_ / 4;
    y = row(y, {{QStringLiteral("∂α/∂Rt′(0)"), half, Cell::Label},
                {QStringLiteral("%1 ℃⁻¹/Ω").arg(Number(a.sensitivity0, 4)), half},
                {QStringLiteral("∂α/∂Rt′(100)"), half, Cell::Label},
                {QStringLiteral("%1 ℃⁻¹/Ω").arg(Number(a.sensitivity100, 4)), half}});
    if (!a.result) return line(y, QStringLiteral("α 的不确定度未给出：0 ℃ 或 100 ℃ 点缺少输入。"), sheet::kFail);
    const uncertainty::AlphaResult& r = *a.result;
    y = row(y, {{QStringLiteral("相关系数 r"), half, Cell::Label},
                {Number(r.correlation, 3), half},
                {QStringLiteral("u(α)"), half, Cell::Label},
                {QStringLiteral("%1 ℃⁻¹").arg(Stated(uncertainty::TwoSignificant(r.standard))), half}});
    return row(y, {{QStringLiteral("U(α)（k = 2）"), half, Cell::Label},
                   {QStringLiteral("%1 ℃⁻¹").arg(Stated(r.expanded)), half, Cell::Verdict},
                   {QStringLiteral("JJF 1094"), half, Cell::Label},
                   {Judgement(r.check).replace(QStringLiteral("表1 "), QString()), half,
                    r.check.insufficient ? Cell::Alert : Cell::Value}});
  }

  double missing(double y, const std::vector<std::string>& names) {
    QStringList shown;
    for (const std::string& name : names) shown << QStringLiteral("%1（%2）").arg(Shown(kInputs, name), QString::fromStdString(name));
    return line(y, QStringLiteral("缺少输入，未给出合成不确定度：%1").arg(shown.join(QStringLiteral("、"))), sheet::kFail) + 1.5;
  }

 private:
  QPainter& p_;
  const sheet::Units& u_;
  double left_;
  double width_;
  double rowH_ = 4.6;
  bool measuring_ = false;
};

}  // namespace

double Draw(QPainter& painter, const sheet::Units& units, double left, double y, double width, double bottom,
            const QString& kept) {
  y = sheet::DrawHeading(painter, units, left, y, width, QStringLiteral("测量不确定度评定（JJF 1059.1）"));
  Drawer draw(painter, units, left, width);
  uncertainty::Kept budget;
  try {
    budget = uncertainty::ReadKept(kept.toStdString());
  } catch (const uncertainty::KeptFormError& e) {
    return draw.line(y, QStringLiteral("所保存的不确定度评定无法读取：%1").arg(QString::fromUtf8(e.what())), sheet::kFail);
  }
  if (!budget.evaluated)
    return draw.line(y, QStringLiteral("测量不确定度：%1（本记录保存时尚未评定）").arg(QString::fromUtf8(uncertainty::kNotEvaluated)),
                     sheet::kInk);
  // The rows are as tall as the page allows, between 3.6 mm and 4.6 mm.
  const auto all = [&](double from) {
    for (const uncertainty::PointBudget& p : budget.budget.points) from = draw.point(from, p);
    return draw.alpha(from, budget.budget.alpha);
  };
  draw.measure(true);
  draw.setRowHeight(1);
  const double perRow = all(0);
  draw.measure(false);
  draw.setRowHeight(std::clamp((bottom - y - 6) / perRow, 3.6, 4.6));
  y = all(y);
  const std::vector<std::string> missing = budget.budget.missing();
  if (!missing.empty()) y = draw.missing(y + 1, missing);
  return y;
}

}  // namespace report::budget
