// The record's chart: the Table-1 deviation at 0 °C, 100 °C and the third point against the
// tolerance band of the thermometer's class over the class's valid range for its element type
// (wire-wound unless the record says film), so that one sees at a glance how close the
// thermometer came to its limit.
#pragma once

#include <QPainter>
#include <QRectF>

#include "record/VerificationRecord.h"

namespace report {

// Draws the chart with its frame, title, axes and legend into area (device units); unit is device
// units per mm. The deviations are the stored texts of Edit23, Edit24 and Edit25 at the nominal
// temperatures 0, 100 and Edit35, read as numbers for their place only. A point is red when its
// stored verdict is "不合格" or when it lies outside the band drawn; a text that is no number is
// left out of the chart.
void DrawDeviationChart(QPainter& painter, const QRectF& area, double unit,
                        const record::VerificationRecord& record);

}  // namespace report
