// What a station verifies in one run: one bath with a standard thermometer and up to twenty
// thermometers under test, each on a channel of the scanner, read at 0 °C, 100 °C and a third
// point t, each as many times as the reading count says; and the order in which the readings are
// taken.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <stdexcept>

#include "instruments/Profile.h"
#include "verification/Standards.h"

namespace station {

// How a thermometer is connected. The station reads four-wire resistances only; a three-wire
// thermometer is refused (see CheckPlan).
enum class Wiring { FourWire, ThreeWire };

struct Thermometer {
  QString channel;        // the scanner's channel, e.g. "3" or "101"
  QString serial;
  QString sensor;         // "Pt10" … "Pt1000", as the window's ComboBox1
  QString accuracyClass;  // "AA", "A", "B" or "C", as the window's ComboBox2
  Wiring wiring = Wiring::FourWire;
};

inline constexpr int kMaxThermometers = 20;
inline constexpr int kMinCount = 1;
inline constexpr int kMaxCount = 6;  // the rows of the window's reading grid
inline constexpr int kPointCount = 3;

struct Plan {
  QString standardChannel = QStringLiteral("0");
  // The standard thermometer with the certificate the run uses (from the database, or built in).
  verification::StandardEntry standard;
  QList<Thermometer> thermometers;
  int count = 4;  // readings of each thermometer at each point, 1 to 6
  // The third point in °C as the operator gives it (the window's Edit35), "." as the separator.
  QString t = QStringLiteral("120");
};

// A plan that cannot be run; the message names the thermometer (by its place in the plan, its
// channel and serial) and what is wrong.
class PlanError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Refuses: no thermometer or more than twenty; a count outside 1 to 6; a channel that is not one
// by the channel pattern of the meter's profile (instruments::IsChannel: never a text that could
// carry a command of its own), one named twice or the standard's; a sensor that is not "Pt" and a
// nominal resistance above 0; a class the regulation does not know; a three-wire thermometer
// (the three-wire fill needs readings Ra and Rb of each row, taken with the leads switched, which
// a channel scanner's four-wire reading does not give: verify it by hand); a t that is not a
// number, or is 0 or 100; a standard without a serial or with an Rtp that is not above 0.
void CheckPlan(const Plan& plan, const QString& channelPattern = QString::fromLatin1(instruments::kDefaultChannelPattern));

// The nominal temperature of a point (0, 100, t) in °C, and its text ("0", "100", plan.t).
double PointTemperature(const Plan& plan, int point);
QString PointText(const Plan& plan, int point);
// The nominal resistance of a thermometer's sensor ("Pt100": 100 ohm); 0 for a text that is no sensor type
// of the list.
double NominalResistance(const QString& sensor);

// The text form kept with a session: a JSON object with every field (the certificate's numbers
// exactly). ParsePlan reads it back and checks it with the channel pattern (PlanError).
QByteArray PlanToText(const Plan& plan);
Plan ParsePlan(const QByteArray& text, const QString& channelPattern = QString::fromLatin1(instruments::kDefaultChannelPattern));

// Which reading of the thermometer at a point a reading is, beside it: the standard just before,
// the thermometer, the standard just after.
enum class Role { StandardBefore, Thermometer, StandardAfter };
QString RoleName(Role role);  // "standard-before", "thermometer", "standard-after"

// The place of a reading in the run. At each point, for each thermometer in the plan's order, for
// each of its rows: the standard, the thermometer, the standard again.
struct Step {
  int point = 0;
  int thermometer = 0;  // its index in the plan
  int row = 1;          // 1 … count
  Role role = Role::StandardBefore;
};
qint64 StepCount(const Plan& plan);
// The step taken as reading number index + 1 (0 <= index < StepCount).
Step StepAt(const Plan& plan, qint64 index);
// The channel a step reads.
QString StepChannel(const Plan& plan, const Step& step);

}  // namespace station
