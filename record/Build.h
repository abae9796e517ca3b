// The one builder of a verification record from a finished run, whichever program keeps it: the
// window after its run, vestrel-cli for each verified row, the station for each thermometer.
#pragma once

#include <QString>

#include "calc/Standard.h"
#include "record/VerificationRecord.h"
#include "verification/Sheet.h"
#include "verification/Standards.h"

namespace record {

// How the inputs of the 0 °C and 100 °C rows came about: typed, or averaged by a fill from the
// readings of the four-wire grid or of the two three-wire grids.
enum class Readings { Typed, FourWire, ThreeWire };

// What the operator says about a verification when it is kept.
struct Details {
  QString serial, maker, model, operatorName, ambient, humidity, note;
};

// The record of the run the sheet shows: every field text as the engine left it, with the readings
// and the reading count only of the grid that produced the inputs (none when they were typed), so
// that a record's grid, count and inputs always belong together, and the measured Rtp only when
// the run used it; the standard (its serial and the
// certificate in force, none for a built-in one) and the certificate the run used (its Rtp the
// measured one when the run used it); the overall verdict; the time (UTC), the station's host name
// and the program's version.
VerificationRecord FromRun(const verification::Sheet& sheet,
                           const verification::StandardEntry* standard,
                           const calc::StandardCertificate& used, Readings readings,
                           const Details& details);

// "合格" when every verdict of the sheet is "合格", else "不合格".
QString OverallVerdict(const verification::Sheet& sheet);

}  // namespace record
