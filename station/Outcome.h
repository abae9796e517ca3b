// What the station makes of one thermometer's readings: the window's sheet after the fill and the
// run, the maths library's reports and the error that ended the run, and the record to keep.
#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <string>

#include "calc/Standard.h"
#include "record/VerificationRecord.h"
#include "station/Plan.h"
#include "station/Reading.h"
#include "verification/Sheet.h"

namespace station {

struct Outcome {
  Thermometer thermometer;
  // The sheet as the engine left it: the inputs, the four-wire grid and the count, the means and
  // every result.
  verification::TextSheet sheet;
  std::string reports;  // the maths library's reports of the run, "; " between two
  std::string error;    // the error box's text of the error that ended the fill or the run
  bool failed = false;  // some verdict is "不合格"
  calc::StandardCertificate certificate{};  // the certificate the run used
  // The record (four-wire, with its raw readings), when the run ended without an error.
  std::optional<record::VerificationRecord> record;
};

// Verifies one thermometer of the plan from the session's readings (every one taken, in order;
// only those that count, CountedReadings, are used) on the verification engine, as the window
// would with the same readings typed:
//   - at 0 °C and 100 °C the four-wire grid: row k of the thermometer's column holds its k-th
//     reading's number as the reply wrote it; row k of the standard's column the mean of the
//     standard's readings just before and just after it, by the fill's own arithmetic
//     (Engine::WriteMean), so written by the number-text rule; rows beyond the count hold 0;
//     Edit108 the count; then the four-wire fill (Button3Click) gives Edit1 … Edit4;
//   - at t the same rows averaged the same way (Engine::WriteMean over the rows in order) into
//     Edit5 (the standard) and Edit6 (the thermometer); Edit35 = t;
//   - the sensor, the class and the standard (the only one of the engine's list), then the run
//     (Button1Click), the reports collected as vestrel-cli verify collects them.
// The record is built by record::FromRun with Readings::FourWire, wiring "four-wire", the raw
// readings of RawReadingsJson and, one a line, the readings of the thermometer the operator
// accepted outside their window; details give the operator (the serial is the thermometer's) and
// the laboratory's bath-deviation limit the session was held to.
Outcome VerifyThermometer(const Plan& plan, const QList<Reading>& readings, int thermometer, const QString& operatorName,
                          double bathDeviationLimit);

}  // namespace station
