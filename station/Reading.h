// A reading the station took, kept with everything that says what it was, and the ledger that
// says which readings count: one for each step of the plan.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include "station/Plan.h"

namespace station {

struct Reading {
  qint64 number = 0;  // 1, 2, … in the order taken, refused ones too
  QDateTime time;     // when the reply came, UTC, to the millisecond
  int point = 0;      // 0: 0 °C, 1: 100 °C, 2: t
  QString channel;
  int row = 1;        // which reading of the thermometer at the point, 1 … count
  Role role = Role::StandardBefore;
  double value = 0;   // the checked number of the reply
  QByteArray reply;   // the reply as it came, without its line ending
  QByteArray text;    // the number as the reply wrote it (the profile's reply pattern took it)
  // Why it does not count, empty when it does: the rule it was refused by when it was taken, or,
  // for a reading of a row that was taken again, why the row was.
  QString refused;
  // Outside its window and kept all the same because the operator accepted it: the rule it was
  // accepted past; empty otherwise.
  QString accepted;
  qint64 step = -1;   // the step of the plan it was taken for, StepAt(plan, step)
};

// Which readings count. A row (the standard, the thermometer, the standard again) counts when its
// three readings were taken one after another and none was refused. A refused reading ends its
// row's attempt, and so does a pause: the row is taken again from its first standard reading, and
// the readings of the attempt that did not count are marked so (the refused one keeps its own rule).
// Readings are added in the order taken; the ledger gives each its step.
class Ledger {
 public:
  explicit Ledger(const Plan& plan) : plan_(&plan) {}

  // The step the next reading is for.
  qint64 nextStep() const { return rowStart_ + static_cast<qint64>(attempt_.size()); }
  // The readings counted so far (complete rows, and the row being taken).
  qint64 stepsDone() const { return nextStep(); }
  // Readings of the current row's attempt taken so far (0 to 2), their places in the list.
  const QList<qsizetype>& attempt() const { return attempt_; }

  // Whether a reading (point, channel, row, role) is the one taken next: the next step, or the
  // first standard reading of the current row begun again after its attempt ended.
  bool fits(const Reading& reading) const;
  // Adds readings[index] (which fits); sets its step. A reading begun again voids the attempt before
  // it, each of its readings marked "why"; a refused reading ends its attempt, the others of the
  // attempt marked with its rule.
  void add(QList<Reading>& readings, qsizetype index, const QString& why = {});
  // Ends the current row's attempt without a refused reading (a pause came between its readings):
  // its readings are marked with why, and the row is taken again from its first standard reading.
  void restartRow(QList<Reading>& readings, const QString& why);

 private:
  bool matches(const Reading& reading, qint64 step) const;
  void voidAttempt(QList<Reading>& readings, const QString& why);

  const Plan* plan_;
  qint64 rowStart_ = 0;
  QList<qsizetype> attempt_;
};

// Why a reading of an interrupted row does not count.
QString InterruptedRow();

// The readings that count, by step: for each step of the plan the place of its reading in the list,
// -1 for a step not taken yet.
QList<qsizetype> CountedReadings(const Plan& plan, const QList<Reading>& readings);

// The readings that count of one thermometer with the standard's around them (those of its
// steps), in the order taken, as the JSON text a record keeps: a list of objects with "number",
// "time" (ISO 8601, UTC, milliseconds), "point" (the nominal temperature's text: "0", "100" or t),
// "channel", "reading" (1 … count), "role", "value" (the number, exactly), "reply" (as it came)
// and, for a reading the operator accepted outside its window, "accepted" (the rule). Refused
// readings are no part of it.
QString RawReadingsJson(const Plan& plan, const QList<Reading>& readings, int thermometer);

}  // namespace station

Q_DECLARE_METATYPE(station::Reading)
