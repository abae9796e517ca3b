// The standard thermometers the operator chooses from: their serial numbers, the certificate in force
// of each, and the four captions the window shows for it. The list is data: the two built-in
// standards, or the laboratory's database.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/Standard.h"

namespace verification {

struct StandardEntry {
  std::string serial;
  calc::StandardCertificate certificate{};
  // The texts of Label27 … Label30: a8, b8, Rtp and W100.
  std::array<std::string, 4> captions;
  // What the database knows of the certificate in force; 0 and empty for a built-in certificate.
  std::int64_t certificateId = 0;
  std::string certificateNumber;
  std::string dueDate;  // ISO 8601 (yyyy-mm-dd), empty when none
  std::string calibratedDate;  // the day the certificate was calibrated, ISO 8601; empty when none
  // The standard's grade as the laboratory keeps it (e.g. "二等标准铂电阻温度计"), empty when none.
  std::string grade;
  // The expanded uncertainty the certificate in force states (°C) with its coverage factor; none
  // for a built-in certificate or one that states none.
  std::optional<double> expandedUncertainty;
  std::optional<double> coverageFactor;
};

// "7056" and "900511" with their certificates and their designed captions.
std::vector<StandardEntry> BuiltInStandards();

// The entry of a standard with the certificate in force: the designed captions when serial and
// certificate are one of the built-in pair (bit for bit), otherwise the four values written by the
// number-text rule with the separator sep ("a8 = -2.413E-4", ..., "W100= 1.39267").
StandardEntry MakeStandardEntry(std::string serial, const calc::StandardCertificate& certificate,
                                std::string_view sep);

}  // namespace verification
