#include "ToleranceBand.h"

#include <cmath>

namespace report {
namespace {

struct BandRow {
  const char* name;
  ToleranceBand band;
};

// LOCAL COPY of the calculations' class table (calc/Tolerances.cpp): Table 1's c and k and the
// wire-wound range. The calculations hand out only the tolerance of a reading and the range as
// display text, not these numbers; the tests compare this copy with them, class by class.
constexpr BandRow kBands[] = {
    {"AA", {0.10, 0.0017, -50, 250}},
    {"A", {0.15, 0.002, -100, 450}},
    {"B", {0.30, 0.005, -196, 600}},
    {"C", {0.60, 0.01, -196, 600}},
};

}  // namespace

double ToleranceBand::at(double t) const { return c + k * std::fabs(t); }

std::optional<ToleranceBand> Table1Band(const QString& accuracyClass) {
  for (const BandRow& row : kBands) {
    if (accuracyClass == QLatin1String(row.name)) return row.band;
  }
  return std::nullopt;
}

}  // namespace report
