#include "report/internal/ToleranceBand.h"

#include <cmath>

#include "calc/Tolerances.h"
#include "record/Words.h"

namespace report {

double ToleranceBand::at(double t) const { return c + k * std::fabs(t); }

// The calculations' own class table, so the chart's band is the one the verdicts are judged by.
std::optional<ToleranceBand> Table1Band(const QString& accuracyClass, const QString& elementType) {
  const std::optional<calc::Table1Band> band = calc::Table1BandOf(accuracyClass.toStdString());
  if (!band) return std::nullopt;
  if (elementType == QLatin1String(record::kFilm))
    return ToleranceBand{band->c, band->k, band->filmLow, band->filmHigh};
  return ToleranceBand{band->c, band->k, band->wireLow, band->wireHigh};
}

}  // namespace report
