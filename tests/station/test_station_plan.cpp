// The station's parts that need no instrument: the plan's checks and text form, the order of the
// readings, the watch for stability, and one thermometer verified from readings that vary row by
// row, against the engine run on the means an operator would type.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "calc/Fault.h"
#include "calc/Standard.h"
#include "calc/Tolerances.h"
#include "numbertext/NumberText.h"
#include "station/Outcome.h"
#include "station/Plan.h"
#include "station/Reading.h"
#include "station/Stability.h"
#include "verification/Engine.h"
#include "verification/Fields.h"

namespace {

using station::Plan;
using station::PlanError;
using station::Role;
using verification::Field;

Plan TwoThermometers() {
  Plan plan;
  plan.standard = verification::BuiltInStandards().front();
  plan.count = 3;
  plan.t = QStringLiteral("150");
  plan.thermometers << station::Thermometer{QStringLiteral("1"), QStringLiteral("WZP-1"), QStringLiteral("Pt100"), QStringLiteral("A")};
  plan.thermometers << station::Thermometer{QStringLiteral("102"), QStringLiteral("WZP-2"), QStringLiteral("Pt1000"), QStringLiteral("B")};
  return plan;
}

std::string Refusal(const Plan& plan) {
  try {
    station::CheckPlan(plan);
  } catch (const PlanError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(StationPlan, CheckRefusesWhatTheStationCannotRunAndSaysWhy) {
  EXPECT_EQ(Refusal(TwoThermometers()), "(accepted)");
  const struct {
    const char* what;
    void (*change)(Plan&);
    const char* says;
  } cases[] = {
      {"no thermometer", [](Plan& p) { p.thermometers.clear(); }, "the plan holds no thermometer"},
      {"21 thermometers",
       [](Plan& p) {
         for (int i = 0; i < 19; ++i)
           p.thermometers << station::Thermometer{QString::number(200 + i), QStringLiteral("X"), QStringLiteral("Pt100"), QStringLiteral("A")};
       },
       "the plan holds 21 thermometers; a bath takes 20 at most"},
      {"count 0", [](Plan& p) { p.count = 0; }, "the reading count 0 is not a whole number from 1 to 6"},
      {"count 7", [](Plan& p) { p.count = 7; }, "the reading count 7 is not a whole number from 1 to 6"},
      {"a standard channel with a space", [](Plan& p) { p.standardChannel = QStringLiteral("0 1"); }, "the standard's channel \"0 1\" is not a channel"},
      {"the standard's channel", [](Plan& p) { p.thermometers[1].channel = QStringLiteral("0"); },
       "thermometer 2 (channel 0, serial WZP-2): that is the standard's channel"},
      {"a channel twice", [](Plan& p) { p.thermometers[1].channel = QStringLiteral("1"); },
       "thermometer 2 (channel 1, serial WZP-2): the channel is thermometer 1 (channel 1, serial WZP-1)'s too"},
      {"an empty channel", [](Plan& p) { p.thermometers[0].channel.clear(); }, "thermometer 1 (channel , serial WZP-1): the channel is not one"},
      {"a command in the standard's channel", [](Plan& p) { p.standardChannel = QStringLiteral("1);*RST;ROUT:CLOS(@1"); },
       "the standard's channel \"1);*RST;ROUT:CLOS(@1\" is not a channel (1 to 16 letters, digits, '.', '_' or '-')"},
      {"a channel list", [](Plan& p) { p.thermometers[0].channel = QStringLiteral("101,102"); },
       "thermometer 1 (channel 101,102, serial WZP-1): the channel is not one (1 to 16 letters"},
      {"a channel of 17 characters", [](Plan& p) { p.thermometers[1].channel = QStringLiteral("12345678901234567"); },
       "thermometer 2 (channel 12345678901234567, serial WZP-2): the channel is not one"},
      {"a sensor without a resistance", [](Plan& p) { p.thermometers[0].sensor = QStringLiteral("Pt"); },
       "the sensor type \"Pt\" is not one of Pt10, Pt25, Pt50, Pt100, Pt500, Pt1000"},
      {"a sensor of another metal", [](Plan& p) { p.thermometers[0].sensor = QStringLiteral("Cu50"); }, "the sensor type \"Cu50\""},
      // A nominal resistance the window's list does not offer, which the batch refuses too.
      {"a sensor not in the list", [](Plan& p) { p.thermometers[1].sensor = QStringLiteral("Pt42"); },
       "thermometer 2 (channel 102, serial WZP-2): the sensor type \"Pt42\" is not one of Pt10"},
      {"an unknown class", [](Plan& p) { p.thermometers[1].accuracyClass = QStringLiteral("D"); }, "the accuracy class \"D\" is not one of AA, A, B, C"},
      {"three-wire", [](Plan& p) { p.thermometers[1].wiring = station::Wiring::ThreeWire; },
       "thermometer 2 (channel 102, serial WZP-2) is three-wire: the station reads four-wire resistances only"},
      {"t no number", [](Plan& p) { p.t = QStringLiteral("1 50"); }, "the third point \"1 50\" is not a number"},
      {"t at 100", [](Plan& p) { p.t = QStringLiteral("100.0"); }, "the third point must differ from 0 and 100"},
      {"no standard", [](Plan& p) { p.standard.serial.clear(); }, "the plan names no standard thermometer"},
      {"an Rtp of 0", [](Plan& p) { p.standard.certificate.Rtp = 0; }, "the standard 7056 has no Rtp above 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Plan plan = TwoThermometers();
    c.change(plan);
    EXPECT_NE(Refusal(plan).find(c.says), std::string::npos) << Refusal(plan);
  }
  // A profile's own channel pattern: a data-acquisition unit's card takes 101 to 120 only.
  Plan card = TwoThermometers();
  card.standardChannel = QStringLiteral("120");
  EXPECT_THROW(station::CheckPlan(card, QStringLiteral("1[01][0-9]|120")), PlanError) << "channel 1 is none of the card's";
  card.thermometers[0].channel = QStringLiteral("101");
  EXPECT_NO_THROW(station::CheckPlan(card, QStringLiteral("1[01][0-9]|120")));
  EXPECT_THROW(station::CheckPlan(card, QStringLiteral("1[01][0-9]")), PlanError) << "the standard's 120";
}

TEST(StationPlan, TextFormGivesThePlanBackWithTheCertificateBitForBit) {
  Plan plan = TwoThermometers();
  plan.standardChannel = QStringLiteral("S");
  plan.standard = verification::MakeStandardEntry("L-17", {-2.4130000000000003e-4, -2.8e-5, 0.1 + 25.2, 1.3926799999999999}, ".");
  plan.standard.certificateId = 9007199254740993;  // beyond a double's whole numbers
  plan.standard.certificateNumber = "证书 2026-001";
  plan.standard.dueDate = "2027-03-31";
  plan.thermometers[0].serial = QStringLiteral("\"quoted\", 张");
  const Plan back = station::ParsePlan(station::PlanToText(plan));
  EXPECT_EQ(back.standardChannel, plan.standardChannel);
  EXPECT_EQ(back.count, plan.count);
  EXPECT_EQ(back.t, plan.t);
  EXPECT_EQ(back.standard.serial, plan.standard.serial);
  EXPECT_EQ(std::memcmp(&back.standard.certificate, &plan.standard.certificate, sizeof plan.standard.certificate), 0);
  EXPECT_EQ(back.standard.captions, plan.standard.captions);
  EXPECT_EQ(back.standard.certificateId, plan.standard.certificateId);
  EXPECT_EQ(back.standard.certificateNumber, plan.standard.certificateNumber);
  EXPECT_EQ(back.standard.dueDate, plan.standard.dueDate);
  ASSERT_EQ(back.thermometers.size(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(back.thermometers[i].channel, plan.thermometers[i].channel);
    EXPECT_EQ(back.thermometers[i].serial, plan.thermometers[i].serial);
    EXPECT_EQ(back.thermometers[i].sensor, plan.thermometers[i].sensor);
    EXPECT_EQ(back.thermometers[i].accuracyClass, plan.thermometers[i].accuracyClass);
    EXPECT_EQ(back.thermometers[i].wiring, station::Wiring::FourWire);
  }
  for (const char* damaged : {"", "[]", "{\"count\": 3}", "{\"standard_channel\": 0}"})
    EXPECT_THROW(station::ParsePlan(QByteArray(damaged)), PlanError) << damaged;
  // A text that reads, holding a plan that CheckPlan refuses.
  QByteArray seven = station::PlanToText(plan);
  seven.replace("\"count\":3", "\"count\":7");
  EXPECT_THROW(station::ParsePlan(seven), PlanError);
}

// At each point, each thermometer in turn, each of its rows: the standard, the thermometer, the
// standard again; every step once.
TEST(StationPlan, ReadingsGoPointByPointThermometerByThermometerRowByRow) {
  const Plan plan = TwoThermometers();
  ASSERT_EQ(station::StepCount(plan), 3 * 2 * 3 * 3);
  std::set<std::tuple<int, int, int, int>> seen;
  station::Step previous{};
  for (qint64 i = 0; i < station::StepCount(plan); ++i) {
    const station::Step s = station::StepAt(plan, i);
    EXPECT_TRUE(seen.insert({s.point, s.thermometer, s.row, static_cast<int>(s.role)}).second) << i;
    if (i > 0) {
      // Never back to an earlier point, thermometer of the point, or row of the thermometer.
      const auto key = [](const station::Step& x) { return std::make_tuple(x.point, x.thermometer, x.row, static_cast<int>(x.role)); };
      EXPECT_LT(key(previous), key(s)) << i;
    }
    EXPECT_EQ(station::StepChannel(plan, s),
              s.role == Role::Thermometer ? plan.thermometers[s.thermometer].channel : plan.standardChannel);
    previous = s;
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(station::StepCount(plan)));
  const station::Step last = station::StepAt(plan, station::StepCount(plan) - 1);
  EXPECT_EQ(last.point, 2);
  EXPECT_EQ(last.thermometer, 1);
  EXPECT_EQ(last.row, 3);
  EXPECT_EQ(last.role, Role::StandardAfter);
}

TEST(StationStability, StableOnlyAfterTheWholeTimeWithinTheBand) {
  station::StabilityRule rule;  // 10 mK over 600 s
  station::StabilityWatch watch(rule);
  double t = 0;
  // The bath comes in toward 100 °C, 20 mK a minute and slowing down...
  for (; t < 300; t += 10) EXPECT_FALSE(watch.add(t, 99.9 + t / 3000)) << t;
  // ...then holds within 8 mK.
  bool stable = false;
  for (; t <= 1200 && !stable; t += 10) stable = watch.add(t, 100.0 + ((static_cast<int>(t) / 10) % 3) * 0.004);
  EXPECT_TRUE(stable);
  EXPECT_GE(t - 10, 300 + 600) << "stable before the band held for the whole time";
  EXPECT_LE(watch.spread(), 0.010);
  EXPECT_LE(watch.samples(), std::size_t{61}) << "samples older than the time are let go";
  // One sample 11 mK off breaks it until it has left the window.
  EXPECT_FALSE(watch.add(t, 100.011 + 0.004));
  EXPECT_FALSE(watch.add(t + 590, 100.004));
  EXPECT_TRUE(watch.add(t + 601, 100.004));

  station::StabilityRule quick;
  quick.overSeconds = 0;
  EXPECT_TRUE(station::StabilityWatch(quick).add(5, 20)) << "no time to wait: the first sample will do";
}

TEST(StationStability, TheRulesTextFormWithinItsBounds) {
  const station::StabilityRule rule = station::ParseStability(QStringLiteral("2.5/1.5"));
  EXPECT_EQ(rule.withinMillikelvin, 2.5);
  EXPECT_EQ(rule.overSeconds, 1.5);
  EXPECT_EQ(rule.samplePeriod(), 0.15);
  EXPECT_EQ(station::StabilityRule{}.samplePeriod(), 1.0);
  EXPECT_EQ(station::StabilityText(station::ParseStability(QStringLiteral("10/600"))), QStringLiteral("10/600"));
  for (const char* bad : {"10", "10/", "/600", "10/600/1", "ten/600", "10/1 0"})
    EXPECT_THROW(station::ParseStability(QString::fromLatin1(bad)), station::StabilityError) << bad;
  // The bounds: a band of 0.1 to 1000 mK, a time of 1 to 86,400 s, so that no rule waits for ever.
  for (const char* good : {"0.1/1", "1000/86400", "10/600"}) EXPECT_NO_THROW(station::ParseStability(QString::fromLatin1(good))) << good;
  const struct {
    const char* text;
    const char* says;
  } outside[] = {
      {"0/600", "the stability \"0/600\": the stability band 0 mK is outside its bounds, 0.1 to 1000 mK"},
      {"-1/600", "the stability band -1 mK is outside its bounds"},
      {"0.09/600", "the stability band 0.09 mK is outside"},
      {"1000.5/600", "the stability band 1000.5 mK is outside"},
      {"1/0", "the stability time 0 s is outside its bounds, 1 to 86400 s"},
      {"1/0.2", "the stability time 0.2 s is outside"},
      {"10/-1", "the stability time -1 s is outside"},
      {"1/86401", "the stability time 86401 s is outside"},
      {"1/1e308", "the stability time 1E308 s is outside"},
  };
  for (const auto& c : outside) {
    SCOPED_TRACE(c.text);
    try {
      station::ParseStability(QString::fromLatin1(c.text));
      ADD_FAILURE() << "taken";
    } catch (const station::StabilityError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

// Readings that differ from row to row, with each standard pair around its mean: the thermometer's
// sheet holds the readings' numbers as the replies wrote them and the pairs' means in the grid, and
// its results are the engine's on the means an operator would type (worked out here by hand).
// Among them, readings that do not count: a row whose thermometer answered with the standard's
// value (refused), a row a pause interrupted, a row whose standard moved; none of them changes a
// result or reaches a record. A reading the operator accepted outside its window counts and its
// record says so.
TEST(StationOutcome, EachThermometerIsVerifiedFromItsOwnRowsAndPairsAndNothingRefused) {
  const Plan plan = TwoThermometers();  // count 3
  // The readings of each point: the standard's mean, the offset of its pair, and the thermometer's
  // three replies for each thermometer.
  const double standardMean[3] = {25.9486, 36.1369, 41.2105};
  const char* replies[2][3][3] = {
      {{"100.0150", "100.0160", "100.0170"}, {"138.5310", "138.5320", "138.5330"}, {"157.3400", "157.3412", "157.3424"}},
      {{"1000.391", "1000.392", "1000.393"}, {"1385.3205", "1385.3205", "1385.3211"}, {"1573.44", "1573.45", "1573.46"}}};
  QList<station::Reading> readings;
  station::Ledger ledger(plan);
  const auto take = [&](const station::Step& s, const QByteArray& reply, const QString& refused = {}, const QString& accepted = {}) {
    station::Reading r;
    r.number = readings.size() + 1;
    r.time = QDateTime::fromMSecsSinceEpoch(1767225600000 + r.number * 1500, QTimeZone::utc());
    r.point = s.point;
    r.channel = station::StepChannel(plan, s);
    r.row = s.row;
    r.role = s.role;
    // Units after the number, as a readout sends them: the profile's pattern took the number.
    r.reply = reply + " OHM";
    r.text = reply;
    r.value = static_cast<double>(numtext::ParseReal(reply.toStdString(), "."));
    r.refused = refused;
    r.accepted = accepted;
    EXPECT_TRUE(ledger.fits(r)) << r.number;
    readings << r;
    ledger.add(readings, readings.size() - 1);
  };
  const auto standard = [&](const station::Step& s) {
    // 0.25 mΩ below the mean before, above it after, differing row by row.
    const double offset = (s.role == Role::StandardBefore ? -1 : 1) * 0.00025 * s.row;
    return QByteArray::fromStdString(numtext::RealToText(standardMean[s.point] + offset, "."));
  };
  const QString accepted = QStringLiteral("157.3424 Ω lies outside the window");
  for (qint64 i = 0; i < station::StepCount(plan); ++i) {
    const station::Step s = station::StepAt(plan, i);
    const bool rowStart = s.role == Role::StandardBefore;
    if (rowStart && s.point == 0 && s.thermometer == 0 && s.row == 2) {
      // The thermometer's reading was the standard's, refused; the row is taken again.
      take(s, standard(s));
      take(station::StepAt(plan, i + 1), "25.9486", QStringLiteral("25.9486 Ω lies outside the window"));
      // A pause after the standard's first reading: begun again.
      take(s, standard(s));
    }
    if (rowStart && s.point == 1 && s.thermometer == 1 && s.row == 3) {
      // The standard moved within the row: its reading after the thermometer is refused.
      take(s, standard(s));
      take(station::StepAt(plan, i + 1), "1385.3299");
      take(station::StepAt(plan, i + 2), "36.1500", QStringLiteral("the standard moved within the row"));
    }
    if (s.role == Role::Thermometer) {
      const bool outlier = s.thermometer == 0 && s.point == 2 && s.row == 3;
      take(s, QByteArray(replies[s.thermometer][s.point][s.row - 1]), {}, outlier ? accepted : QString());
    } else {
      take(s, standard(s));
    }
  }
  EXPECT_EQ(ledger.nextStep(), station::StepCount(plan));
  EXPECT_EQ(readings.size(), station::StepCount(plan) + 6);
  // What does not count is marked: the refused ones with their own rule, the others of their rows
  // with why the row was taken again.
  int refused = 0;
  for (const station::Reading& r : readings) refused += r.refused.isEmpty() ? 0 : 1;
  EXPECT_EQ(refused, 6);
  EXPECT_EQ(readings[3].refused, QStringLiteral("its row was taken again: reading 5 was refused: 25.9486 Ω lies outside the window"));
  EXPECT_EQ(readings[5].refused, station::InterruptedRow());
  EXPECT_EQ(readings[6].refused, QString()) << "the row begun again counts";
  const QList<qsizetype> counted = station::CountedReadings(plan, readings);
  for (qint64 step = 0; step < station::StepCount(plan); ++step) {
    ASSERT_GE(counted[step], 0) << step;
    EXPECT_EQ(readings[counted[step]].step, step);
    EXPECT_EQ(readings[counted[step]].refused, QString());
  }

  // The means as an operator would type them: the standard's pairs average back to their mean, the
  // thermometer's three replies to the middle one.
  const char* typed[2][6] = {{"25.9486", "100.016", "36.1369", "138.532", "41.2105", "157.3412"},
                             {"25.9486", "1000.392", "36.1369", "1385.3207", "41.2105", "1573.45"}};
  for (int th = 0; th < 2; ++th) {
    SCOPED_TRACE(th);
    const station::Outcome outcome = station::VerifyThermometer(plan, readings, th, QStringLiteral("王芳"), 0.5);
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.thermometer.serial, plan.thermometers[th].serial);

    verification::Engine engine({plan.standard});
    verification::TextSheet sheet;
    sheet.setText(Field::ComboBox1, plan.thermometers[th].sensor.toStdString());
    sheet.setText(Field::ComboBox2, plan.thermometers[th].accuracyClass.toStdString());
    sheet.setText(Field::ComboBox3, plan.standard.serial);
    sheet.setItemIndex(Field::ComboBox3, 0);
    const Field inputs[6] = {Field::Edit1, Field::Edit2, Field::Edit3, Field::Edit4, Field::Edit5, Field::Edit6};
    for (int i = 0; i < 6; ++i) sheet.setText(inputs[i], typed[th][i]);
    sheet.setText(Field::Edit35, "150");
    engine.LoadStandard(sheet, 0);
    engine.Button1Click(sheet);
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(numtext::ParseReal(outcome.sheet.text(inputs[i]), "."), numtext::ParseReal(typed[th][i], "."))
          << verification::FieldName(inputs[i]) << " " << outcome.sheet.text(inputs[i]);
    for (const Field f : verification::kResultFields)
      EXPECT_EQ(outcome.sheet.text(f), sheet.text(f)) << verification::FieldName(f);
    EXPECT_EQ(outcome.failed, sheet.text(Field::Edit31) != calc::kPass || sheet.text(Field::Edit17) != calc::kPass ||
                                  sheet.text(Field::Edit18) != calc::kPass || sheet.text(Field::Edit29) != calc::kPass ||
                                  sheet.text(Field::Edit30) != calc::kPass || sheet.text(Field::Edit34) != calc::kPass);

    // The grid: the thermometer's replies as they came, the standard's pairs averaged, zeros below.
    const auto& grid = verification::kFourWireGrid;
    EXPECT_EQ(outcome.sheet.text(grid[2][1]), replies[th][0][1]);
    EXPECT_EQ(outcome.sheet.text(grid[3][2]), replies[th][1][2]);
    EXPECT_EQ(numtext::ParseReal(outcome.sheet.text(grid[0][2]), "."), numtext::ParseReal("25.9486", "."));
    EXPECT_EQ(outcome.sheet.text(grid[1][3]), "0");
    EXPECT_EQ(outcome.sheet.text(Field::Edit108), "3");

    // The record: four-wire, with the grid, and every reading of this thermometer and the
    // standard's around it, once each, in order.
    ASSERT_TRUE(outcome.record.has_value());
    const record::VerificationRecord& record = *outcome.record;
    EXPECT_EQ(record.serial, plan.thermometers[th].serial);
    EXPECT_EQ(record.operatorName, QStringLiteral("王芳"));
    EXPECT_EQ(record.wiring, QStringLiteral("four-wire"));
    EXPECT_EQ(record.fields.value(QStringLiteral("Edit50")), QString::fromLatin1(replies[th][0][2]));
    EXPECT_EQ(record.fields.value(QStringLiteral("Edit108")), QStringLiteral("3"));
    EXPECT_FALSE(record.fields.contains(QStringLiteral("Edit60"))) << "no three-wire grid";
    const QJsonArray raw = QJsonDocument::fromJson(record.rawReadings.toUtf8()).array();
    ASSERT_EQ(raw.size(), 3 * 3 * 3);
    qint64 last = 0;
    for (const QJsonValue& item : raw) {
      const QJsonObject o = item.toObject();
      const qint64 number = static_cast<qint64>(o.value(QStringLiteral("number")).toDouble());
      EXPECT_GT(number, last);
      last = number;
      const station::Reading& r = readings[static_cast<qsizetype>(number - 1)];
      EXPECT_EQ(r.refused, QString()) << "a reading that does not count in the record: " << number;
      EXPECT_EQ(station::StepAt(plan, r.step).thermometer, th);
      EXPECT_EQ(o.value(QStringLiteral("reply")).toString(), QString::fromLatin1(r.reply));
      EXPECT_EQ(o.value(QStringLiteral("accepted")).toString(), r.accepted);
      EXPECT_EQ(o.value(QStringLiteral("value")).toDouble(), r.value);
      EXPECT_EQ(o.value(QStringLiteral("channel")).toString(), r.channel);
      EXPECT_EQ(o.value(QStringLiteral("point")).toString(), station::PointText(plan, r.point));
      EXPECT_EQ(o.value(QStringLiteral("reading")).toInt(), r.row);
      EXPECT_EQ(o.value(QStringLiteral("role")).toString(), station::RoleName(r.role));
      EXPECT_EQ(QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs), r.time);
    }
    // The reading accepted outside its window, in the record of its own thermometer only.
    if (th == 0) {
      EXPECT_TRUE(record.acceptedOutliers.startsWith(QStringLiteral("reading "))) << record.acceptedOutliers.toStdString();
      EXPECT_TRUE(record.acceptedOutliers.contains(QStringLiteral("(150 °C, channel 1, row 3): ") + accepted))
          << record.acceptedOutliers.toStdString();
      EXPECT_FALSE(record.acceptedOutliers.contains(QLatin1Char('\n')));
    } else {
      EXPECT_EQ(record.acceptedOutliers, QString());
    }
  }
}

}  // namespace
