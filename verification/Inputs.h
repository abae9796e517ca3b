// The words a verification starts from, as the window offers them: the sensor types with their
// nominal resistance, the accuracy classes, the third point's temperature when none is given, and
// the columns a batch of thermometers is typed in. The batch program, the station, its window and
// the simulator check a thermometer against these lists, so that each accepts what the others do.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "verification/Fields.h"

namespace verification {

// A sensor type of the window's list (ComboBox1) and its nominal resistance R0 at 0 °C.
struct Sensor {
  std::string_view name;  // "Pt100"
  double r0;              // Ω
};
inline constexpr std::array<Sensor, 6> kSensors{
    {{"Pt10", 10}, {"Pt25", 25}, {"Pt50", 50}, {"Pt100", 100}, {"Pt500", 500}, {"Pt1000", 1000}}};
// The accuracy classes of the window's list (ComboBox2).
inline constexpr std::array<std::string_view, 4> kClasses{"AA", "A", "B", "C"};
// What the window shows before the operator chooses.
inline constexpr std::string_view kDefaultSensor = "Pt100";
inline constexpr std::string_view kDefaultClass = "A";
// The third point's temperature in °C when a row gives none.
inline constexpr std::string_view kDefaultT = "120";

// The sensor type of that name, compared byte for byte; none for any other text.
constexpr const Sensor* FindSensor(std::string_view name) {
  for (const Sensor& sensor : kSensors)
    if (sensor.name == name) return &sensor;
  return nullptr;
}
// Whether a text is one of the accuracy classes, byte for byte.
constexpr bool IsClass(std::string_view text) {
  for (const std::string_view c : kClasses)
    if (c == text) return true;
  return false;
}
// The lists as a message names them: "Pt10, Pt25, Pt50, Pt100, Pt500, Pt1000" and "AA, A, B, C".
std::string SensorList();
std::string ClassList();

namespace input {

// The columns of a batch's input, in the order its output repeats them, and the field of the run
// each one fills (the serial fills none).
enum InputColumn : std::size_t { kSerial, kSensor, kClass, kStandard, kRtp, kRs0, kRi0, kRs100, kRi100, kRst, kRit, kT };
struct InputColumnEntry {
  std::string_view name;
  std::optional<Field> field;
};
inline constexpr InputColumnEntry kInputColumnTable[] = {
    {"serial", std::nullopt}, {"sensor", named::sensor}, {"class", named::accuracy_class},
    {"standard", named::standard}, {"rtp", named::rtp},   {"rs0", named::rs0},
    {"ri0", named::ri0},          {"rs100", named::rs100}, {"ri100", named::ri100},
    {"rst", named::rst},          {"rit", named::rit},     {"t", named::t}};
inline constexpr std::size_t kInputColumnCount = std::size(kInputColumnTable);
static_assert(kInputColumnCount == kT + 1, "a column of the input without its place");
inline constexpr std::array<std::string_view, kInputColumnCount> kInputColumns = [] {
  std::array<std::string_view, kInputColumnCount> names{};
  for (std::size_t c = 0; c < kInputColumnCount; ++c) names[c] = kInputColumnTable[c].name;
  return names;
}();

// Whether an input column holds a number: a reading or the third point.
constexpr bool HoldsNumber(InputColumn column) {
  const std::optional<Field>& field = kInputColumnTable[column].field;
  return field && verification::HoldsNumber(*field);
}

}  // namespace input

}  // namespace verification
