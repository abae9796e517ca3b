/*
 * Compares budget inputs value by value, from one row of texts up to a whole Inputs, whose
 * operator reaches the others through its members, arrays and vectors. Each operator ties the
 * members of both sides into tuples of references and compares those. A member added to a struct
 * must be added to both ties, or a difference in it goes unnoticed.
 */
#include "uncertainty/Inputs.h"

#include <tuple>

namespace uncertainty {

bool operator==(const PointTexts& a, const PointTexts& b) {
  return std::tie(a.standardReading, a.thermometerReading, a.table1Deviation, a.correctedResistance) ==
         std::tie(b.standardReading, b.thermometerReading, b.table1Deviation, b.correctedResistance);
}
// Texts are compared, not the numbers they state: 100.0 and 100.00 differ.
bool operator==(const RunTexts& a, const RunTexts& b) {
  return std::tie(a.decimalSeparator, a.sensor, a.accuracyClass, a.t, a.points, a.bathDeviation0,
                  a.deltaAlpha) == std::tie(b.decimalSeparator, b.sensor, b.accuracyClass, b.t,
                                            b.points, b.bathDeviation0, b.deltaAlpha);
}
bool operator==(const Row& a, const Row& b) {
  return std::tie(a.standard, a.thermometer, a.standardB, a.thermometerB) ==
         std::tie(b.standard, b.thermometer, b.standardB, b.thermometerB);
}
bool operator==(const Certificate& a, const Certificate& b) {
  return std::tie(a.a8, a.b8, a.Rtp, a.W100, a.expanded, a.coverageFactor) ==
         std::tie(b.a8, b.b8, b.Rtp, b.W100, b.expanded, b.coverageFactor);
}
// Fields the kind does not use count too, and so does the order of the ranges.
bool operator==(const MeterAccuracy& a, const MeterAccuracy& b) {
  return std::tie(a.kind, a.ofReading, a.ofRange, a.ranges, a.ohms) ==
         std::tie(b.kind, b.ofReading, b.ofRange, b.ranges, b.ohms);
}
bool operator==(const Bath& a, const Bath& b) {
  return std::tie(a.uniformity, a.stability) == std::tie(b.uniformity, b.stability);
}
bool operator==(const Laboratory& a, const Laboratory& b) {
  return std::tie(a.standardStability, a.minimumRows, a.pooledDeviation, a.selfHeating, a.leadMismatch) ==
         std::tie(b.standardStability, b.minimumRows, b.pooledDeviation, b.selfHeating, b.leadMismatch);
}
bool operator==(const Inputs& a, const Inputs& b) {
  return std::tie(a.run, a.wiring, a.rows, a.certificate, a.meter, a.baths, a.laboratory) ==
         std::tie(b.run, b.wiring, b.rows, b.certificate, b.meter, b.baths, b.laboratory);
}

}  // namespace uncertainty
