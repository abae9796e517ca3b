#include "record/Words.h"

#include "calc/Tolerances.h"

namespace record {

bool Passed(const QString& verdict) {
  static const QString pass = QString::fromUtf8(calc::kPass);
  return verdict == pass;
}

bool Failed(const QString& verdict) {
  static const QString fail = QString::fromUtf8(calc::kFail);
  return verdict == fail;
}

QString WordName(const QString& word) {
  static const struct {
    const char* word;
    const char* name;
  } kNames[] = {
      {kFirstVerification, "首次检定"}, {kSubsequentVerification, "后续检定"},
      {kWireWound, "线绕"},             {kFilm, "薄膜"},
      {kFourWire, "四线制"},            {kThreeWire, "三线制"},
      {kBath, "恒温槽"},                {kIcePoint, "冰点器"},
      {kBridge, "电桥"},                {kMeter, "测温仪表"},
  };
  for (const auto& entry : kNames)
    if (word == QLatin1String(entry.word)) return QString::fromUtf8(entry.name);
  return word;
}

}  // namespace record
