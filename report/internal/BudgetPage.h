// The record's uncertainty budget as the last page of its printed form: per point every component
// with its value, distribution, divisor, sensitivity coefficient and contribution, the combined
// standard uncertainty, U (k = 2) as the budget stated it and the JJF 1094 judgement; α's U with the
// correlation of its two points; or the inputs the budget lacked, or "not evaluated" for a record
// kept before budgets. Only the kept budget is read; nothing is computed again.
#pragma once

#include <QPainter>
#include <QString>

#include "report/Sheet.h"

namespace report::budget {

// Draws the budget kept as the text kept (uncertainty/Kept.h) from y (mm) between left and
// left + width, its rows no lower than bottom; returns the y below it.
double Draw(QPainter& painter, const sheet::Units& units, double left, double y, double width, double bottom,
            const QString& kept);

}  // namespace report::budget
