// The plan of a station's run: its checks, its text form and the order of its readings.
#include "station/Plan.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cmath>
#include <optional>

#include "instruments/Profile.h"
#include "numbertext/NumberText.h"
#include "record/Words.h"
#include "verification/Inputs.h"

namespace station {
namespace {

[[noreturn]] void Refuse(const QString& why) { throw PlanError(why.toStdString()); }

QString Named(const Plan& plan, int index) {
  const Thermometer& t = plan.thermometers[index];
  return QStringLiteral("thermometer %1 (channel %2, serial %3)").arg(index + 1).arg(t.channel, t.serial);
}

// The third point's temperature by the number-text rules with ".", or none.
std::optional<long double> ThirdPoint(const Plan& plan) { return numtext::NumberOrNone(plan.t.toStdString(), "."); }

QString WiringName(Wiring wiring) {
  return QString::fromLatin1(wiring == Wiring::FourWire ? record::kFourWire : record::kThreeWire);
}

// Members of the text form.
const QString kStandardChannel = QStringLiteral("standard_channel");
const QString kCount = QStringLiteral("count");
const QString kT = QStringLiteral("t");
const QString kStandard = QStringLiteral("standard");
const QString kThermometers = QStringLiteral("thermometers");

QJsonValue Member(const QJsonObject& object, const QString& name, const QString& where) {
  const QJsonValue value = object.value(name);
  if (value.isUndefined()) Refuse(QStringLiteral("the plan's text: %1 has no \"%2\"").arg(where, name));
  return value;
}

QString Text(const QJsonObject& object, const QString& name, const QString& where) {
  const QJsonValue value = Member(object, name, where);
  if (!value.isString()) Refuse(QStringLiteral("the plan's text: \"%1\" of %2 is not a text").arg(name, where));
  return value.toString();
}

double Real(const QJsonObject& object, const QString& name, const QString& where) {
  const QJsonValue value = Member(object, name, where);
  if (!value.isDouble()) Refuse(QStringLiteral("the plan's text: \"%1\" of %2 is not a number").arg(name, where));
  return value.toDouble();
}

}  // namespace

double NominalResistance(const QString& sensor) {
  const verification::Sensor* known = verification::FindSensor(sensor.toStdString());
  return known ? known->r0 : 0;
}

void CheckPlan(const Plan& plan, const QString& channelPattern) {
  if (plan.thermometers.isEmpty()) Refuse(QStringLiteral("the plan holds no thermometer"));
  if (plan.thermometers.size() > kMaxThermometers)
    Refuse(QStringLiteral("the plan holds %1 thermometers; a bath takes %2 at most")
               .arg(plan.thermometers.size())
               .arg(kMaxThermometers));
  if (plan.count < kMinCount || plan.count > kMaxCount)
    Refuse(QStringLiteral("the reading count %1 is not a whole number from %2 to %3").arg(plan.count).arg(kMinCount).arg(kMaxCount));
  const QString rule = instruments::ChannelRule(channelPattern);
  if (!instruments::IsChannel(plan.standardChannel, channelPattern))
    Refuse(QStringLiteral("the standard's channel \"%1\" is not a channel (%2)").arg(plan.standardChannel, rule));
  if (plan.standard.serial.empty()) Refuse(QStringLiteral("the plan names no standard thermometer"));
  if (!(plan.standard.certificate.Rtp > 0) || !std::isfinite(plan.standard.certificate.Rtp))
    Refuse(QStringLiteral("the standard %1 has no Rtp above 0").arg(QString::fromStdString(plan.standard.serial)));
  const std::optional<long double> t = ThirdPoint(plan);
  if (!t) Refuse(QStringLiteral("the third point \"%1\" is not a number").arg(plan.t));
  if (*t == 0 || *t == 100) Refuse(QStringLiteral("the third point must differ from 0 and 100 °C"));

  for (int i = 0; i < plan.thermometers.size(); ++i) {
    const Thermometer& th = plan.thermometers[i];
    if (!instruments::IsChannel(th.channel, channelPattern))
      Refuse(QStringLiteral("%1: the channel is not one (%2)").arg(Named(plan, i), rule));
    if (th.channel == plan.standardChannel) Refuse(QStringLiteral("%1: that is the standard's channel").arg(Named(plan, i)));
    for (int j = 0; j < i; ++j)
      if (plan.thermometers[j].channel == th.channel)
        Refuse(QStringLiteral("%1: the channel is %2's too").arg(Named(plan, i), Named(plan, j)));
    if (!verification::FindSensor(th.sensor.toStdString()))
      Refuse(QStringLiteral("%1: the sensor type \"%2\" is not one of %3")
                 .arg(Named(plan, i), th.sensor, QString::fromStdString(verification::SensorList())));
    if (!verification::IsClass(th.accuracyClass.toStdString()))
      Refuse(QStringLiteral("%1: the accuracy class \"%2\" is not one of %3")
                 .arg(Named(plan, i), th.accuracyClass, QString::fromStdString(verification::ClassList())));
    if (th.wiring == Wiring::ThreeWire)
      Refuse(QStringLiteral("%1 is three-wire: the station reads four-wire resistances only, and the three-wire fill "
                            "needs two readings of each row (Ra and Rb, with the leads switched) that a scanner's "
                            "four-wire reading does not give; verify it by hand")
                 .arg(Named(plan, i)));
  }
}

double PointTemperature(const Plan& plan, int point) {
  if (point == 0) return 0;
  if (point == 1) return 100;
  return static_cast<double>(ThirdPoint(plan).value_or(0));
}

QString PointText(const Plan& plan, int point) {
  if (point == 0) return QStringLiteral("0");
  if (point == 1) return QStringLiteral("100");
  return plan.t;
}

QByteArray PlanToText(const Plan& plan) {
  const verification::StandardEntry& s = plan.standard;
  QJsonArray captions;
  for (const std::string& caption : s.captions) captions.append(QString::fromStdString(caption));
  const QJsonObject standard{
      {QStringLiteral("serial"), QString::fromStdString(s.serial)},
      {QStringLiteral("a8"), s.certificate.a8},
      {QStringLiteral("b8"), s.certificate.b8},
      {QStringLiteral("rtp"), s.certificate.Rtp},
      {QStringLiteral("w100"), s.certificate.W100},
      {QStringLiteral("captions"), captions},
      // The database's numbers, as texts so that no digit is lost.
      {QStringLiteral("certificate_id"), QString::number(s.certificateId)},
      {QStringLiteral("certificate_number"), QString::fromStdString(s.certificateNumber)},
      {QStringLiteral("due_date"), QString::fromStdString(s.dueDate)},
  };
  QJsonArray thermometers;
  for (const Thermometer& t : plan.thermometers)
    thermometers.append(QJsonObject{{QStringLiteral("channel"), t.channel},
                                    {QStringLiteral("serial"), t.serial},
                                    {QStringLiteral("sensor"), t.sensor},
                                    {QStringLiteral("class"), t.accuracyClass},
                                    {QStringLiteral("wiring"), WiringName(t.wiring)}});
  const QJsonObject object{{kStandardChannel, plan.standardChannel},
                           {kStandard, standard},
                           {kThermometers, thermometers},
                           {kCount, plan.count},
                           {kT, plan.t}};
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

Plan ParsePlan(const QByteArray& text, const QString& channelPattern) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject())
    Refuse(QStringLiteral("the plan's text is not a JSON object"));
  const QJsonObject object = document.object();
  const QString top = QStringLiteral("the plan");
  Plan plan;
  plan.standardChannel = Text(object, kStandardChannel, top);
  plan.t = Text(object, kT, top);
  const QJsonValue count = Member(object, kCount, top);
  if (!count.isDouble() || count.toDouble() != std::floor(count.toDouble()))
    Refuse(QStringLiteral("the plan's text: \"count\" is not a whole number"));
  plan.count = static_cast<int>(count.toDouble());

  const QJsonValue standardValue = Member(object, kStandard, top);
  if (!standardValue.isObject()) Refuse(QStringLiteral("the plan's text: \"standard\" is not an object"));
  const QJsonObject standard = standardValue.toObject();
  const QString where = QStringLiteral("the standard");
  verification::StandardEntry& s = plan.standard;
  s.serial = Text(standard, QStringLiteral("serial"), where).toStdString();
  s.certificate = {Real(standard, QStringLiteral("a8"), where), Real(standard, QStringLiteral("b8"), where),
                   Real(standard, QStringLiteral("rtp"), where), Real(standard, QStringLiteral("w100"), where)};
  const QJsonArray captions = Member(standard, QStringLiteral("captions"), where).toArray();
  if (captions.size() != 4) Refuse(QStringLiteral("the plan's text: the standard has not four captions"));
  for (int i = 0; i < 4; ++i) s.captions[static_cast<std::size_t>(i)] = captions[i].toString().toStdString();
  bool ok = false;
  s.certificateId = Text(standard, QStringLiteral("certificate_id"), where).toLongLong(&ok);
  if (!ok) Refuse(QStringLiteral("the plan's text: the standard's \"certificate_id\" is not a number"));
  s.certificateNumber = Text(standard, QStringLiteral("certificate_number"), where).toStdString();
  s.dueDate = Text(standard, QStringLiteral("due_date"), where).toStdString();

  const QJsonValue list = Member(object, kThermometers, top);
  if (!list.isArray()) Refuse(QStringLiteral("the plan's text: \"thermometers\" is not a list"));
  for (const QJsonValue& item : list.toArray()) {
    const QJsonObject o = item.toObject();
    const QString at = QStringLiteral("thermometer %1").arg(plan.thermometers.size() + 1);
    Thermometer t;
    t.channel = Text(o, QStringLiteral("channel"), at);
    t.serial = Text(o, QStringLiteral("serial"), at);
    t.sensor = Text(o, QStringLiteral("sensor"), at);
    t.accuracyClass = Text(o, QStringLiteral("class"), at);
    const QString wiring = Text(o, QStringLiteral("wiring"), at);
    if (wiring == WiringName(Wiring::FourWire))
      t.wiring = Wiring::FourWire;
    else if (wiring == WiringName(Wiring::ThreeWire))
      t.wiring = Wiring::ThreeWire;
    else
      Refuse(QStringLiteral("the plan's text: %1 has the wiring \"%2\"").arg(at, wiring));
    plan.thermometers << t;
  }
  CheckPlan(plan, channelPattern);
  return plan;
}

QString RoleName(Role role) {
  switch (role) {
    case Role::StandardBefore: return QStringLiteral("standard-before");
    case Role::Thermometer: return QStringLiteral("thermometer");
    case Role::StandardAfter: return QStringLiteral("standard-after");
  }
  return {};
}

qint64 StepCount(const Plan& plan) {
  return qint64{kPointCount} * plan.thermometers.size() * plan.count * 3;
}

Step StepAt(const Plan& plan, qint64 index) {
  const qint64 perRow = 3;
  const qint64 perThermometer = perRow * plan.count;
  const qint64 perPoint = perThermometer * plan.thermometers.size();
  Step step;
  step.point = static_cast<int>(index / perPoint);
  const qint64 inPoint = index % perPoint;
  step.thermometer = static_cast<int>(inPoint / perThermometer);
  const qint64 inThermometer = inPoint % perThermometer;
  step.row = static_cast<int>(inThermometer / perRow) + 1;
  step.role = static_cast<Role>(inThermometer % perRow);
  return step;
}

QString StepChannel(const Plan& plan, const Step& step) {
  return step.role == Role::Thermometer ? plan.thermometers[step.thermometer].channel : plan.standardChannel;
}

}  // namespace station
