#include "station/Reading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace station {

QString RawReadingsJson(const Plan& plan, const QList<Reading>& readings, int thermometer) {
  QJsonArray list;
  for (const Reading& r : readings) {
    if (r.number < 1 || r.number > StepCount(plan) || StepAt(plan, r.number - 1).thermometer != thermometer) continue;
    list.append(QJsonObject{
        {QStringLiteral("number"), static_cast<double>(r.number)},
        {QStringLiteral("time"), r.time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"))},
        {QStringLiteral("point"), PointText(plan, r.point)},
        {QStringLiteral("channel"), r.channel},
        {QStringLiteral("reading"), r.row},
        {QStringLiteral("role"), RoleName(r.role)},
        {QStringLiteral("value"), r.value},
        {QStringLiteral("reply"), QString::fromUtf8(r.reply)},
    });
  }
  return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

}  // namespace station
