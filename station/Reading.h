// A reading the station took, kept with everything that says what it was.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include "station/Plan.h"

namespace station {

struct Reading {
  qint64 number = 0;  // 1, 2, … in the order taken; the step StepAt(plan, number - 1)
  QDateTime time;     // when the reply came, UTC, to the millisecond
  int point = 0;      // 0: 0 °C, 1: 100 °C, 2: t
  QString channel;
  int row = 1;        // which reading of the thermometer at the point, 1 … count
  Role role = Role::StandardBefore;
  double value = 0;   // the checked number of the reply
  QByteArray reply;   // the reply as it came, without its line ending
};

// The readings of one thermometer with the standard's around them (those of its steps), in the
// order taken, as the JSON text a record keeps: a list of objects with "number", "time" (ISO 8601,
// UTC, milliseconds), "point" (the nominal temperature's text: "0", "100" or t), "channel",
// "reading" (1 … count), "role", "value" (the number, exactly) and "reply" (as it came).
QString RawReadingsJson(const Plan& plan, const QList<Reading>& readings, int thermometer);

}  // namespace station

Q_DECLARE_METATYPE(station::Reading)
