// The plausibility rules: values that a standard platinum resistance thermometer's certificate or a
// verification run may well hold, but that are unlike a working one, and certificates past their
// due date. They never stop a run; the operator is told before a certificate or a record is kept,
// may go on, and the record keeps the warnings gone past. The window, the standards dialog and
// the command line all ask here.
//
// A certificate is unlike a standard platinum resistance thermometer's when
//   W100 lies outside 1.3925 ± 0.0005 (a standard's resistance ratio at 100 °C is at least
//        1.392 5, and a working one stays within a few parts in 10 000 of it),
//   |a8| or |b8| is above 1E-3 (a working standard's deviation coefficients are of order 1E-4),
//   Rtp lies more than 10 % from its nominal value: the nearest (by ratio) of 0.25 Ω, 2.5 Ω
//        (high-temperature standards), 25 Ω (the common one) and 100 Ω.
// A run is unlike a good one when a bath deviation (Edit10 at 0 °C, Edit9 at 100 °C, Edit8 at the
// third point) is larger in size than the laboratory's limit. A record's measuring capability is
// insufficient (JJF 1094) at a point whose expanded uncertainty U (k = 2) exceeds a third of the
// half-width of its limit (Table 1 in °C, Table 5 in Ω, for α the class's); its verdict stands.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "uncertainty/Budget.h"
#include "verification/Sheet.h"

namespace record {

inline constexpr double kW100Nominal = 1.3925;
inline constexpr double kW100Tolerance = 0.0005;
inline constexpr double kCoefficientLimit = 1e-3;
inline constexpr double kRtpTolerance = 0.10;  // of the nominal value
inline constexpr double kNominalRtps[] = {0.25, 2.5, 25, 100};  // Ω

// One warning: what it is about and the texts its sentence names, in order.
struct Warning {
  enum class Kind {
    W100,              // value
    A8,                // value
    B8,                // value
    Rtp,               // value, nominal
    BathDeviation,     // point (e.g. "100 ℃"), deviation as shown, limit
    StandardExpired,   // standard's serial, certificate number, due date, verification date
    EquipmentExpired,  // name, serial, certificate number, due date, verification date
    InsufficientCapability,  // point ("0 ℃", "α"), U with its unit, the limit ("表1"), its half-width with its unit
  };
  Kind kind;
  QStringList texts;
  bool operator==(const Warning& o) const { return kind == o.kind && texts == o.texts; }
};

// The points and α of a budget whose measuring capability is insufficient, each limit once, in
// the order of the budget: 0 °C, 100 °C, t (Table 1 before Table 5), α.
std::vector<Warning> CapabilityWarnings(const uncertainty::Budget& budget, const std::string& sep);

// The sentence in Chinese, as a record keeps it whatever the window's language.
QString Text(const Warning& warning);
// The sentence in the window's language (the installed translation).
QString TranslatedText(const Warning& warning);
// The sentences one per line.
QString Lines(const std::vector<Warning>& warnings, bool translated = false);

// The certificate's values against a standard platinum resistance thermometer's; the values are
// written by the number-text rules with the decimal symbol sep.
std::vector<Warning> CertificateWarnings(double a8, double b8, double rtp, double w100,
                                         const std::string& sep = ".");

// The run's bath deviations against the limit (°C), read by the number-text rules with the
// decimal symbol sep; a text that is no number (a run ended early) is passed over.
std::vector<Warning> BathWarnings(const verification::Sheet& sheet, double limit,
                                  const std::string& sep);

// The nominal Rtp a value is taken to be near: the nearest of kNominalRtps by ratio.
double NominalRtp(double rtp);

}  // namespace record
