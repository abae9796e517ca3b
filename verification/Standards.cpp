#include "verification/Standards.h"

#include <cstring>

#include "numbertext/NumberText.h"

namespace verification {
namespace {

// The designed captions of the built-in standards, in the order of the list.
constexpr std::array<std::array<const char*, 4>, calc::kBuiltInCount> kDesignedCaptions{{
    {"a8 = -2.413E-4", "b8 = -2.8E-5", "Rtp = 25.9476", "W100= 1.39267"},
    {"a8 = -2.161E-4", "b8 = -5.63E-5", "Rtp = 25.2826", "W100= 1.39268"},
}};
constexpr std::array<const char*, calc::kBuiltInCount> kBuiltInSerials{"7056", "900511"};

bool SameBits(const calc::StandardCertificate& a, const calc::StandardCertificate& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

std::vector<StandardEntry> BuiltInStandards() {
  std::vector<StandardEntry> list;
  for (int i = 0; i < calc::kBuiltInCount; ++i)
    list.push_back(MakeStandardEntry(kBuiltInSerials[static_cast<std::size_t>(i)],
                                     calc::BuiltInCertificate(i), "."));
  return list;
}

StandardEntry MakeStandardEntry(std::string serial, const calc::StandardCertificate& certificate,
                                std::string_view sep) {
  StandardEntry entry;
  entry.certificate = certificate;
  for (std::size_t i = 0; i < kBuiltInSerials.size(); ++i) {
    if (serial == kBuiltInSerials[i] &&
        SameBits(certificate, calc::BuiltInCertificate(static_cast<int>(i)))) {
      for (std::size_t k = 0; k < 4; ++k) entry.captions[k] = kDesignedCaptions[i][k];
      entry.serial = std::move(serial);
      return entry;
    }
  }
  entry.captions = {"a8 = " + numtext::RealToText(certificate.a8, sep),
                    "b8 = " + numtext::RealToText(certificate.b8, sep),
                    "Rtp = " + numtext::RealToText(certificate.Rtp, sep),
                    "W100= " + numtext::RealToText(certificate.W100, sep)};
  entry.serial = std::move(serial);
  return entry;
}

}  // namespace verification
