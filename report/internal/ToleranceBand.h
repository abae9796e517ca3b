// The tolerance band of Table 1 that the record's chart draws: ±(c + k·|t|) °C over the class's
// valid temperature range for wire-wound elements.
#pragma once

#include <QString>
#include <optional>

namespace report {

struct ToleranceBand {
  double c = 0;     // °C
  double k = 0;     // °C per °C
  double low = 0;   // °C, wire-wound elements
  double high = 0;  // °C

  // The half-width of the band at the nominal temperature t.
  double at(double t) const;
};

// The band of the class "AA", "A", "B" or "C" (byte for byte); none for any other text.
std::optional<ToleranceBand> Table1Band(const QString& accuracyClass);

}  // namespace report
