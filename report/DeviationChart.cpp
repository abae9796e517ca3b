#include "report/internal/DeviationChart.h"

#include <QFontMetricsF>
#include <QPolygonF>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "report/Sheet.h"
#include "report/internal/ToleranceBand.h"
#include "numbertext/NumberText.h"
#include "record/Words.h"
#include "verification/Fields.h"

namespace report {
namespace {

using sheet::Units;
namespace named = verification::named;

const QColor kBandFill(0x2e, 0x7d, 0x32, 38);
const QColor kBandEdge(0x2e, 0x7d, 0x32);
const QColor kGrid(0xdd, 0xdd, 0xdd);
const QColor kPointPass(0x1f, 0x4e, 0x9c);

// A stored text read as a number for drawing only, by the number-text rules: with a full stop first,
// then with a comma as the decimal symbol (the window follows the regional settings).
std::optional<double> NumberOf(const QString& text) {
  const std::string utf8 = text.toStdString();
  std::optional<long double> value = numtext::NumberOrNone(utf8, ".");
  if (!value) value = numtext::NumberOrNone(utf8, ",");
  if (!value) return std::nullopt;
  return static_cast<double>(*value);
}

struct Axis {
  double lo = 0;
  double hi = 1;
  double step = 1;
};

// An axis over [lo, hi] widened to whole steps of 1, 2, 2.5 or 5 times a power of ten, with about
// `target` steps.
Axis NiceAxis(double lo, double hi, int target) {
  if (!(hi > lo)) {
    lo -= 1;
    hi += 1;
  }
  const double raw = (hi - lo) / target;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double f = raw / magnitude;
  const double step = (f <= 1 ? 1 : f <= 2 ? 2 : f <= 2.5 ? 2.5 : f <= 5 ? 5 : 10) * magnitude;
  return {std::floor(lo / step + 1e-9) * step, std::ceil(hi / step - 1e-9) * step, step};
}

QString TickText(double v, double step) {
  int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
  const double scaled = step * std::pow(10.0, decimals);
  if (std::fabs(scaled - std::round(scaled)) > 1e-6) ++decimals;  // 2.5, 0.25 …
  if (std::fabs(v) < step * 1e-6) v = 0;
  return QString::number(v, 'f', decimals);
}

QString Coefficient(double v) { return QString::number(v, 'g', 6); }

struct Point {
  double t;
  double deviation;
  QString text;
  bool red;
};

}  // namespace

void DrawDeviationChart(QPainter& painter, const QRectF& area, double unit,
                        const record::VerificationRecord& record) {
  const Units u(unit);
  painter.save();

  const std::optional<ToleranceBand> band = Table1Band(record.accuracyClass, record.elementType);

  // The three points: nominal temperature, stored deviation and its stored verdict.
  struct Source {
    std::optional<double> t;
    verification::Field deviation;
    verification::Field verdict;
  };
  const std::array<Source, 3> sources{
      {{0.0, named::table1_deviation_0, named::table1_verdict_0},
       {100.0, named::table1_deviation_100, named::table1_verdict_100},
       {NumberOf(record.text(named::t)), named::table1_deviation_t, named::table1_verdict_t}}};
  std::vector<Point> points;
  for (const Source& s : sources) {
    const QString text = record.text(s.deviation).trimmed();
    const std::optional<double> deviation = NumberOf(text);
    if (!s.t || !deviation) continue;
    const bool failed = record::Failed(record.text(s.verdict));
    const bool outside = band && std::fabs(*deviation) > band->at(*s.t);
    points.push_back({*s.t, *deviation, text, failed || outside});
  }

  // Extent: the band's range and every point.
  double xLo = band ? band->low : -50.0;
  double xHi = band ? band->high : 150.0;
  double yMax = 0;
  if (band) yMax = std::max(band->at(xLo), band->at(xHi));
  for (const Point& p : points) {
    xLo = std::min(xLo, p.t);
    xHi = std::max(xHi, p.t);
    yMax = std::max(yMax, std::fabs(p.deviation));
  }
  if (!(yMax > 0)) yMax = 1;
  const Axis xAxis = NiceAxis(xLo, xHi, 6);
  const Axis yHalf = NiceAxis(0, yMax * 1.12, 3);
  const Axis yAxis{-yHalf.hi, yHalf.hi, yHalf.step};

  // Frame, title and legend.
  painter.setPen(u.pen(sheet::kRule, 0.25));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(area);
  const double left = area.left() + u.mm(2.5);
  const double innerWidth = area.width() - u.mm(5);
  painter.setPen(sheet::kInk);
  sheet::DrawFitted(painter, u, QRectF(left, area.top() + u.mm(1.2), innerWidth * 0.5, u.mm(5.5)),
                    Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("表1 偏差 △ti 与允差带"),
                    u.font(9, true));
  const QString classText =
      band ? QStringLiteral("%1 级 · %2 %3～%4 ℃")
                 .arg(record.accuracyClass,
                      record::WordName(QString::fromLatin1(record.elementType == QLatin1String(record::kFilm)
                                                               ? record::kFilm
                                                               : record::kWireWound)),
                      Coefficient(band->low), Coefficient(band->high))
           : QStringLiteral("等级“%1”无允差").arg(record.accuracyClass);
  painter.setPen(sheet::kMuted);
  sheet::DrawFitted(
      painter, u,
      QRectF(left + innerWidth * 0.5, area.top() + u.mm(1.2), innerWidth * 0.5, u.mm(5.5)),
      Qt::AlignRight | Qt::AlignVCenter, classText, u.font(7.5));

  const double legendY = area.top() + u.mm(7.2);
  const double legendH = u.mm(4.2);
  double lx = left;
  painter.setFont(u.font(7));
  const QFontMetricsF legendMetrics(painter.font(), painter.device());
  auto legendText = [&](const QString& text) {
    painter.setPen(sheet::kInk);
    const double w = legendMetrics.horizontalAdvance(text);
    sheet::DrawText(painter, QRectF(lx, legendY, w + u.mm(1), legendH),
                    Qt::AlignLeft | Qt::AlignVCenter, text);
    lx += w + u.mm(4);
  };
  auto legendMarker = [&](const QColor& color) {
    painter.setPen(u.pen(Qt::white, 0.2));
    painter.setBrush(color);
    painter.drawEllipse(QPointF(lx + u.mm(1.3), legendY + legendH / 2), u.mm(1.2), u.mm(1.2));
    painter.setBrush(Qt::NoBrush);
    lx += u.mm(3.3);
  };
  if (band) {
    painter.setPen(u.pen(kBandEdge, 0.35));
    painter.setBrush(kBandFill);
    painter.drawRect(QRectF(lx, legendY + u.mm(0.9), u.mm(6), legendH - u.mm(1.8)));
    painter.setBrush(Qt::NoBrush);
    lx += u.mm(7.5);
    legendText(
        QStringLiteral("允差 ±(%1 + %2·|t|) ℃").arg(Coefficient(band->c), Coefficient(band->k)));
  }
  legendMarker(kPointPass);
  legendText(QStringLiteral("在允差内"));
  legendMarker(sheet::kFail);
  legendText(QStringLiteral("超差"));

  // The plot.
  const QRectF plot(area.left() + u.mm(15), area.top() + u.mm(13.5), area.width() - u.mm(19),
                    area.height() - u.mm(23.5));
  auto X = [&](double t) {
    return plot.left() + (t - xAxis.lo) / (xAxis.hi - xAxis.lo) * plot.width();
  };
  auto Y = [&](double d) {
    return plot.bottom() - (d - yAxis.lo) / (yAxis.hi - yAxis.lo) * plot.height();
  };

  // Grid and tick labels.
  painter.setFont(u.font(6.5));
  const QFontMetricsF tickMetrics(painter.font(), painter.device());
  const int xSteps = static_cast<int>(std::lround((xAxis.hi - xAxis.lo) / xAxis.step));
  for (int i = 0; i <= xSteps; ++i) {
    const double t = xAxis.lo + i * xAxis.step;
    const double x = X(t);
    painter.setPen(u.pen(kGrid, 0.15));
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    painter.setPen(u.pen(sheet::kRule, 0.2));
    painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + u.mm(1)));
    painter.setPen(sheet::kInk);
    sheet::DrawText(painter, QRectF(x - u.mm(8), plot.bottom() + u.mm(1.2), u.mm(16), u.mm(3.5)),
                    Qt::AlignHCenter | Qt::AlignTop, TickText(t, xAxis.step));
  }
  const int ySteps = static_cast<int>(std::lround((yAxis.hi - yAxis.lo) / yAxis.step));
  for (int i = 0; i <= ySteps; ++i) {
    const double d = yAxis.lo + i * yAxis.step;
    const double y = Y(d);
    painter.setPen(u.pen(kGrid, 0.15));
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    painter.setPen(u.pen(sheet::kRule, 0.2));
    painter.drawLine(QPointF(plot.left() - u.mm(1), y), QPointF(plot.left(), y));
    painter.setPen(sheet::kInk);
    sheet::DrawText(
        painter,
        QRectF(area.left() + u.mm(5), y - u.mm(2), plot.left() - area.left() - u.mm(6.5), u.mm(4)),
        Qt::AlignRight | Qt::AlignVCenter, TickText(d, yAxis.step));
  }

  // Axis captions.
  painter.setFont(u.font(7));
  painter.setPen(sheet::kInk);
  sheet::DrawText(painter, QRectF(plot.left(), plot.bottom() + u.mm(4.8), plot.width(), u.mm(4)),
                  Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("温度 t / ℃"));
  painter.save();
  painter.translate(area.left() + u.mm(2.2), plot.center().y());
  painter.rotate(-90);
  sheet::DrawText(painter, QRectF(-plot.height() / 2, -u.mm(2), plot.height(), u.mm(4.5)),
                  Qt::AlignCenter, QStringLiteral("偏差 △ti / ℃"));
  painter.restore();

  painter.save();
  painter.setClipRect(plot);
  // Zero deviation.
  painter.setPen(u.pen(sheet::kMuted, 0.25));
  painter.drawLine(QPointF(plot.left(), Y(0)), QPointF(plot.right(), Y(0)));

  // The band: ±(c + k·|t|), a corner at 0 °C when the range spans it.
  if (band) {
    std::vector<double> corners{band->low};
    if (band->low < 0 && band->high > 0) corners.push_back(0);
    corners.push_back(band->high);
    QPolygonF upper;
    QPolygonF lower;
    for (double t : corners) {
      upper << QPointF(X(t), Y(band->at(t)));
      lower << QPointF(X(t), Y(-band->at(t)));
    }
    QPolygonF bandArea;
    bandArea << upper;
    for (auto it = lower.crbegin(); it != lower.crend(); ++it) bandArea << *it;
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBandFill);
    painter.drawPolygon(bandArea);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(u.pen(kBandEdge, 0.35));
    painter.drawPolyline(upper);
    painter.drawPolyline(lower);
    // The ends of the valid range.
    painter.setPen(u.pen(kBandEdge, 0.2, Qt::DashLine));
    painter.drawLine(QPointF(X(band->low), plot.top()), QPointF(X(band->low), plot.bottom()));
    painter.drawLine(QPointF(X(band->high), plot.top()), QPointF(X(band->high), plot.bottom()));
  }
  painter.restore();

  // The points with their stored texts; a text goes where it covers no other text or point.
  painter.setFont(u.font(6.5, true));
  const QFontMetricsF labelMetrics(painter.font(), painter.device());
  const double radius = u.mm(1.3);
  std::vector<QRectF> taken;
  for (const Point& p : points) {
    const QPointF centre(X(p.t), Y(p.deviation));
    taken.emplace_back(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
  }
  for (const Point& p : points) {
    const QColor color = p.red ? sheet::kFail : kPointPass;
    const QPointF centre(X(p.t), Y(p.deviation));
    painter.setPen(u.pen(Qt::white, 0.25));
    painter.setBrush(color);
    painter.drawEllipse(centre, radius, radius);
    painter.setBrush(Qt::NoBrush);

    const double w = labelMetrics.horizontalAdvance(p.text) + u.mm(0.8);
    const double h = u.mm(3.2);
    const double d = u.mm(1.4);
    std::vector<QRectF> candidates;
    for (int k = 0; k < 4; ++k) {
      const double up = centre.y() - d - h - k * h;
      const double down = centre.y() + d + k * h;
      candidates.emplace_back(centre.x() + d, up, w, h);
      candidates.emplace_back(centre.x() + d, down, w, h);
      candidates.emplace_back(centre.x() - d - w, up, w, h);
      candidates.emplace_back(centre.x() - d - w, down, w, h);
    }
    auto fits = [&](const QRectF& r, bool free) {
      if (!plot.contains(r)) return false;
      if (!free) return true;
      return std::none_of(taken.cbegin(), taken.cend(),
                          [&](const QRectF& t) { return t.intersects(r); });
    };
    QRectF label = candidates.front();
    for (bool free : {true, false}) {
      const auto found = std::find_if(candidates.cbegin(), candidates.cend(),
                                      [&](const QRectF& r) { return fits(r, free); });
      if (found != candidates.cend()) {
        label = *found;
        break;
      }
    }
    taken.push_back(label);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 210));
    painter.drawRect(label);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(color);
    sheet::DrawText(painter, label, Qt::AlignCenter, p.text);
  }

  painter.setPen(u.pen(sheet::kRule, 0.25));
  painter.drawRect(plot);
  painter.restore();
}

}  // namespace report
