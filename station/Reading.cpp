#include "station/Reading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace station {

QString InterruptedRow() {
  return QStringLiteral("its row was interrupted by a pause and taken again from its first standard reading");
}

bool Ledger::matches(const Reading& r, qint64 step) const {
  if (step < 0 || step >= StepCount(*plan_)) return false;
  const Step s = StepAt(*plan_, step);
  return r.point == s.point && r.row == s.row && r.role == s.role && r.channel == StepChannel(*plan_, s);
}

bool Ledger::fits(const Reading& reading) const {
  return matches(reading, nextStep()) || (!attempt_.isEmpty() && matches(reading, rowStart_));
}

void Ledger::voidAttempt(QList<Reading>& readings, const QString& why) {
  for (const qsizetype i : attempt_)
    if (readings[i].refused.isEmpty()) readings[i].refused = why;
  attempt_.clear();
}

void Ledger::add(QList<Reading>& readings, qsizetype index, const QString& why) {
  Reading& r = readings[index];
  if (!matches(r, nextStep())) voidAttempt(readings, why.isEmpty() ? InterruptedRow() : why);
  r.step = nextStep();
  if (!r.refused.isEmpty()) {
    voidAttempt(readings, QStringLiteral("its row was taken again: reading %1 was refused: %2").arg(r.number).arg(r.refused));
    return;
  }
  attempt_ << index;
  if (attempt_.size() == 3) {
    rowStart_ += 3;
    attempt_.clear();
  }
}

void Ledger::restartRow(QList<Reading>& readings, const QString& why) { voidAttempt(readings, why); }

QList<qsizetype> CountedReadings(const Plan& plan, const QList<Reading>& readings) {
  QList<qsizetype> counted(StepCount(plan), -1);
  for (qsizetype i = 0; i < readings.size(); ++i)
    if (readings[i].refused.isEmpty() && readings[i].step >= 0 && readings[i].step < counted.size())
      counted[readings[i].step] = i;
  return counted;
}

QString RawReadingsJson(const Plan& plan, const QList<Reading>& readings, int thermometer) {
  QJsonArray list;
  for (const Reading& r : readings) {
    if (!r.refused.isEmpty() || r.step < 0 || r.step >= StepCount(plan) || StepAt(plan, r.step).thermometer != thermometer)
      continue;
    QJsonObject item{
        {QStringLiteral("number"), static_cast<double>(r.number)},
        {QStringLiteral("time"), r.time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"))},
        {QStringLiteral("point"), PointText(plan, r.point)},
        {QStringLiteral("channel"), r.channel},
        {QStringLiteral("reading"), r.row},
        {QStringLiteral("role"), RoleName(r.role)},
        {QStringLiteral("value"), r.value},
        {QStringLiteral("reply"), QString::fromUtf8(r.reply)},
    };
    if (!r.accepted.isEmpty()) item.insert(QStringLiteral("accepted"), r.accepted);
    list.append(item);
  }
  return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

}  // namespace station
