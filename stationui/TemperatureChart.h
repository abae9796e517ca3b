// The live chart of a session: the standard's temperature at the point, as the session reports it,
// with the stability band over its last stretch of time. The band is as wide as the rule's band and
// centred between the highest and the lowest temperature of the rule's time, so the trace lies
// inside it exactly when the bath is stable by the rule; green then, amber while it is not.
#pragma once

#include <QChartView>
#include <QDateTime>
#include <QString>
#include <QVector>

#include "station/Stability.h"

class QAreaSeries;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

namespace stationui {

class TemperatureChart : public QChartView {
  Q_OBJECT

 public:
  explicit TemperatureChart(QWidget* parent = nullptr);
  ~TemperatureChart() override;

  // The rule whose band is drawn.
  void setRule(const station::StabilityRule& rule);
  // A new point: the trace starts again, titled with the point's temperature text ("0", "100", t).
  void startPoint(const QString& pointText);
  // The standard's temperature at a moment, appended to the trace.
  void add(const QDateTime& time, double celsius);
  // Everything cleared, no point.
  void clear();

  // What is drawn: the samples of the trace and the band's edges (two points each, at the start and
  // the end of the rule's time), empty before the first sample.
  int sampleCount() const;
  QList<QPointF> bandUpper() const;
  QList<QPointF> bandLower() const;
  // Whether the last sample lies in a stable stretch by the rule.
  bool bandStable() const { return stable_; }

 private:
  struct Sample {
    qint64 ms;
    double celsius;
  };
  void redraw();

  station::StabilityRule rule_;
  QString pointText_;
  QVector<Sample> samples_;
  bool stable_ = false;
  QLineSeries* trace_ = nullptr;
  QLineSeries* upper_ = nullptr;
  QLineSeries* lower_ = nullptr;
  QAreaSeries* band_ = nullptr;
  QDateTimeAxis* timeAxis_ = nullptr;
  QValueAxis* temperatureAxis_ = nullptr;
};

}  // namespace stationui
