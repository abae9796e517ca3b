// What the station's tests share: vestrel-sim as a process of the test's own on a loopback socket
// or a pseudo-terminal, a truth file for it, and the plan that matches the truth.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "station/Outcome.h"
#include "station/Plan.h"
#include "station/Reading.h"
#include "verification/Sheet.h"
#include "verification/Standards.h"

namespace stationtest {

// Six thermometers against standard 7056 in one bath with a third point of 150 °C: Pt100 of class
// A (one failing at t), Pt1000 of class B, Pt10 of class AA, Pt500 of class C, a Pt100 of class B
// on a three-digit channel; the standard on channel 0.
inline const std::string kTruth =
    "serial,sensor,class,standard,rtp,rs0,ri0,rs100,ri100,rst,rit,t,channel\n"
    "WZP-2301,Pt100,A,7056,,25.9486,100.0156,36.1369,138.5320,41.1154,157.3412,150,1\n"
    "WZP-2302,Pt100,A,7056,,25.9486,100.0011,36.1369,138.5010,41.1154,158.1800,150,2\n"
    "WZPK-118,Pt1000,B,7056,,25.9486,1000.3908,36.1369,1385.3205,41.1154,1573.4427,150,3\n"
    "WZP-10A,Pt10,AA,7056,,25.9486,10.00021,36.1369,13.85101,41.1154,15.73318,150,4\n"
    "WZP-500C,Pt500,C,7056,,25.9486,500.1210,36.1369,692.6950,41.1154,786.5320,150,5\n"
    "WZP-7788,Pt100,B,7056,,25.9486,99.9702,36.1369,138.4517,41.1154,157.2899,150,107\n";

// The truth without its channel column: the input of vestrel-cli verify for the same readings.
std::string VerifyInput(const std::string& truth);
// The plan of the truth's thermometers (PLAN.csv of vestrel-cli session).
std::string PlanCsv(const std::string& truth);
// The same plan for the station room, with the built-in standard 7056.
station::Plan PlanOf(const std::string& truth, int count);

// The truth text of a channel at a point (0, 1, 2), as the simulator answers it settled.
std::string TruthText(const std::string& truth, const QString& channel, int point);

// A file in a folder of the test's own.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const std::string& content);

// The readings of a finished session that count: one for each step of the plan, in order, each
// the truth of its channel at its point as the simulator answers it settled (so nothing refused,
// stale, or read before the bath had settled counts), its number as the reply wrote it
// (format: how the reply writes the number, "{value}" standing for it). The others are marked
// with a rule. Every reading is numbered in the order taken.
void ExpectEveryStepCountedFromTheTruth(const std::string& truth, const station::Plan& plan,
                                        const QList<station::Reading>& readings, const QString& format = QStringLiteral("{value}"));
// The engine's run on the truth's readings of one thermometer of the plan, typed into the window's
// inputs: what vestrel-cli verify gives for its row.
verification::TextSheet EngineOnTheTruth(const std::string& truth, const station::Plan& plan, int thermometer);
// Each outcome is the engine's run on the truth's readings, as vestrel-cli verify would make it.
void ExpectTheEnginesResultsOnTheTruth(const std::string& truth, const station::Plan& plan,
                                       const std::vector<station::Outcome>& outcomes);

// One run of vestrel-sim; its first line of output says where it is.
class Simulator {
 public:
  explicit Simulator(const QStringList& arguments);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // The next line of its standard output (ten seconds at most), without its line end.
  QString line();
  // The address it serves: tcp://HOST:PORT or serial:PATH.
  QString address() const { return address_; }
  // After a drop on the pseudo-terminal: the new line's address.
  QString nextAddress();

 private:
  QProcess process_;
  QString address_;
};

}  // namespace stationtest
