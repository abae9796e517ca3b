#include "verification/Inputs.h"

namespace verification {
namespace {

template <typename List, typename Name>
std::string Joined(const List& list, Name name) {
  std::string text;
  for (const auto& entry : list) {
    if (!text.empty()) text += ", ";
    text += name(entry);
  }
  return text;
}

}  // namespace

std::string SensorList() {
  return Joined(kSensors, [](const Sensor& sensor) { return sensor.name; });
}

std::string ClassList() {
  return Joined(kClasses, [](std::string_view c) { return c; });
}

}  // namespace verification
