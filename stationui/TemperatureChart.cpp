#include "stationui/TemperatureChart.h"

#include <QAreaSeries>
#include <QChart>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace stationui {

namespace {

// The chart shows the last three times the rule's time, ten seconds at least: enough to see the
// trace come into the band and stay there.
qint64 SpanMs(const station::StabilityRule& rule) {
  return std::max<qint64>(10000, std::llround(3 * rule.overSeconds * 1000));
}

const QColor kStable(0x2E, 0x9D, 0x4A);
const QColor kUnsettled(0xE0, 0x9A, 0x1B);

}  // namespace

TemperatureChart::TemperatureChart(QWidget* parent) : QChartView(parent) {
  auto* chart = new QChart;
  chart->legend()->hide();
  chart->setMargins(QMargins(4, 4, 4, 4));
  trace_ = new QLineSeries(chart);
  trace_->setPen(QPen(QColor(0x1F, 0x4E, 0x9A), 1.5));
  upper_ = new QLineSeries(chart);
  lower_ = new QLineSeries(chart);
  band_ = new QAreaSeries(upper_, lower_);
  band_->setParent(chart);
  chart->addSeries(band_);
  chart->addSeries(trace_);

  timeAxis_ = new QDateTimeAxis(chart);
  timeAxis_->setFormat(QStringLiteral("HH:mm:ss"));
  timeAxis_->setTickCount(5);
  temperatureAxis_ = new QValueAxis(chart);
  temperatureAxis_->setLabelFormat(QStringLiteral("%.4f"));
  temperatureAxis_->setTitleText(tr("标准器温度 / °C"));
  chart->addAxis(timeAxis_, Qt::AlignBottom);
  chart->addAxis(temperatureAxis_, Qt::AlignLeft);
  for (QAbstractSeries* series : {static_cast<QAbstractSeries*>(band_), static_cast<QAbstractSeries*>(trace_)}) {
    series->attachAxis(timeAxis_);
    series->attachAxis(temperatureAxis_);
  }
  setChart(chart);
  setRenderHint(QPainter::Antialiasing);
  clear();
}

TemperatureChart::~TemperatureChart() = default;

void TemperatureChart::setRule(const station::StabilityRule& rule) {
  rule_ = rule;
  redraw();
}

void TemperatureChart::startPoint(const QString& pointText) {
  pointText_ = pointText;
  samples_.clear();
  trace_->clear();
  redraw();
}

void TemperatureChart::clear() {
  startPoint(QString());
}

void TemperatureChart::add(const QDateTime& time, double celsius) {
  if (!std::isfinite(celsius)) return;
  const qint64 ms = time.toMSecsSinceEpoch();
  samples_.append({ms, celsius});
  trace_->append(static_cast<qreal>(ms), celsius);
  // Samples older than the span are let go, so a watch of many hours keeps a bounded trace.
  const qint64 oldest = ms - SpanMs(rule_);
  int gone = 0;
  while (gone < samples_.size() && samples_[gone].ms < oldest) ++gone;
  if (gone > 0) {
    samples_.remove(0, gone);
    trace_->removePoints(0, gone);
  }
  redraw();
}

int TemperatureChart::sampleCount() const { return static_cast<int>(samples_.size()); }
QList<QPointF> TemperatureChart::bandUpper() const { return upper_->points(); }
QList<QPointF> TemperatureChart::bandLower() const { return lower_->points(); }

void TemperatureChart::redraw() {
  chart()->setTitle(pointText_.isEmpty() ? QString() : tr("%1 °C 点").arg(pointText_));
  upper_->clear();
  lower_->clear();
  stable_ = false;
  if (samples_.isEmpty()) {
    const QDateTime now = QDateTime::currentDateTime();
    timeAxis_->setRange(now.addSecs(-60), now);
    temperatureAxis_->setRange(0, 1);
    return;
  }
  const qint64 last = samples_.last().ms;
  const qint64 ruleMs = std::llround(rule_.overSeconds * 1000);
  const qint64 from = last - ruleMs;
  // The band: the rule's width, centred between the extremes of the rule's time.
  double high = -INFINITY;
  double low = INFINITY;
  qint64 first = last;
  for (const Sample& s : samples_) {
    if (s.ms < from) continue;
    high = std::max(high, s.celsius);
    low = std::min(low, s.celsius);
    first = std::min(first, s.ms);
  }
  const double half = rule_.withinMillikelvin / 2000.0;
  const double middle = (high + low) / 2;
  // Stable as the watch says: the trace has been watched for the rule's time and stays in the band.
  stable_ = samples_.first().ms <= from && high - low <= 2 * half;
  const qreal start = static_cast<qreal>(std::max(first, from));
  upper_->append(start, middle + half);
  upper_->append(static_cast<qreal>(last), middle + half);
  lower_->append(start, middle - half);
  lower_->append(static_cast<qreal>(last), middle - half);
  QColor fill = stable_ ? kStable : kUnsettled;
  band_->setPen(QPen(fill, 1));
  fill.setAlpha(70);
  band_->setBrush(fill);

  // The axes: the span up to the last sample, its ticks a second apart at least (they show whole
  // seconds); the temperatures of the rule's time and the band, so that the band is seen at its own
  // scale once the bath comes near it.
  const qint64 begin = std::max(samples_.first().ms, last - SpanMs(rule_));
  const qint64 end = std::max(last, begin + 1000);
  timeAxis_->setTickCount(static_cast<int>(std::clamp<qint64>((end - begin) / 1000 + 1, 2, 5)));
  timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(begin), QDateTime::fromMSecsSinceEpoch(end));
  double top = middle + half;
  double bottom = middle - half;
  for (const Sample& s : samples_) {
    if (s.ms < from) continue;
    top = std::max(top, s.celsius);
    bottom = std::min(bottom, s.celsius);
  }
  const double room = std::max((top - bottom) * 0.15, 0.0005);
  temperatureAxis_->setRange(bottom - room, top + room);
}

}  // namespace stationui
