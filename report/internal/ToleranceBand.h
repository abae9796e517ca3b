// The tolerance band of Table 1 that the record's chart draws: ±(c + k·|t|) °C over the class's
// valid temperature range for the element type.
#pragma once

#include <QString>
#include <optional>

namespace report {

struct ToleranceBand {
  double c = 0;     // °C
  double k = 0;     // °C per °C
  double low = 0;   // °C, of the element type's range
  double high = 0;  // °C

  // The half-width of the band at the nominal temperature t.
  double at(double t) const;
};

// The band of the class "AA", "A", "B" or "C" (byte for byte); none for any other text. Over the
// range for film elements when elementType is record::kFilm, else for wire-wound ones.
std::optional<ToleranceBand> Table1Band(const QString& accuracyClass, const QString& elementType = QString());

}  // namespace report
