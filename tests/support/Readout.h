// A thermometry readout as its manual has it, for the tests that speak to one (through the
// exchange, the station or vestrel-cli): CR LF after every command and reply, a unit after every
// number ("100.01234 OHM"), its channel in the reading command, and the wait and the readings
// thrown away after a switch that the test gives.
#pragma once

#include <QString>

#include "instruments/Profile.h"

namespace readouttest {

inline instruments::Profile ReadoutWithUnit(const QString& name, int switchDelayMs, int discard) {
  instruments::Profile readout = *instruments::BuiltInProfile(QStringLiteral("scpi-thermometry-readout"));
  readout.name = name;
  readout.commandEnd = instruments::LineEnding::CrLf;
  readout.replyEnd = instruments::LineEnding::CrLf;
  readout.replyPattern = QStringLiteral(R"(^\s*(\S+)\s+OHM$)");
  readout.switchDelayMs = switchDelayMs;
  readout.discard = discard;
  return readout;
}

}  // namespace readouttest
