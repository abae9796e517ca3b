// The uncertainty budget of a verification record after JJF 1059.1 (the GUM law of propagation,
// first order) and the judgement of JJF 1094 on it.
//
// The measurand at each point (0 °C, 100 °C, t) is the point's deviation as the engine computes
// it: the thermometer's temperature from its corrected resistance less the standard's,
//
//   △ti = (Ri − Rnom(t)) / S(t) − (Rs / Rtp − W(t)) / W'(t)
//
// with Rnom the Callendar–Van Dusen resistance of the thermometer, S = calc::PtSlope its slope,
// W the standard's resistance ratio from its certificate (calc::StandardRatio) and
// W' = calc::StandardSlope its slope. The deviation is linear in both readings, so its sensitivity
// coefficients are exactly
//
//   ∂△ti/∂Ri = 1 / S(t)              ∂△ti/∂Rs = −1 / (Rtp · W'(t))
//
// taken from the same slopes the engine divides by: the derivatives of the certificate's ITS-90
// function and of the Callendar–Van Dusen function as the engine forms them (central differences
// over ±1 °C). No rounded textbook slope enters; against the analytic derivatives of the two
// functions at t they differ by less than a part in a million, far below the two digits a budget
// states. Quantities that are temperatures (the standard's calibration and drift, the bath,
// repeatability, self-heating) enter with a coefficient of ±1.
//
// The components, each independent of every other (the same meter reading both thermometers
// included):
//   standard_calibration   the certificate's U / k, normal, coefficient −1
//   standard_drift         the laboratory's annual stability of the standard, in full,
//                          rectangular (÷√3), coefficient −1
//   standard_meter         the meter's accuracy at the standard's reading, rectangular, ∂△ti/∂Rs
//   thermometer_meter      the same at the thermometer's reading, ∂△ti/∂Ri
//   standard_resolution    half the last digit of the standard's readings (the coarsest of them),
//   thermometer_resolution rectangular; a three-wire record's rows give one for the readings Ra
//                          (coefficient 2·∂) and one for Rb (−∂), as 2·Ra − Rb makes the resistance
//   bath_uniformity        the bath's, rectangular, coefficient 1
//   bath_stability         the bath's, rectangular, coefficient 1
//   repeatability          the standard deviation s of the rows' deviations (each row referred to
//                          its own standard reading), ÷√n; with fewer rows than the laboratory's
//                          minimum, or one, repeatability_pooled: the pooled standard deviation of
//                          the laboratory's test at that point, ÷√n
//   self_heating           the laboratory's, rectangular, coefficient 1
//   lead_mismatch          three-wire only: the laboratory's, in Ω, rectangular, ∂△ti/∂Ri
// The meter's accuracy is taken on the resistance of the point (for three-wire, 2·Ra − Rb): its
// error of gain and of offset is the same in Ra and Rb and passes through 2·Ra − Rb once.
//
// Each contribution is |c|·value/divisor in °C, and in Ω of the thermometer multiplied by S(t).
// The combined standard uncertainty is the root of the sum of their squares; U = 2·u (k = 2),
// stated to two significant digits (the exact value rounded, ties to even). While an input is
// missing no combined uncertainty is stated: a sum without it would claim a smaller uncertainty
// than the record has.
//
// α = (Rt'(100) − Rt'(0)) / (100 · Rt'(0)) from the corrected resistances the record shows:
//   u²(α) = a0²·u0² + a100²·u100² + 2·a0·a100·r·u0·u100,
//   a0 = −Rt'(100) / (100 · Rt'(0)²),  a100 = 1 / (100 · Rt'(0)),
// u0 and u100 the two points' combined uncertainties in Ω. The two points share the standard: its
// calibration and drift are taken as fully correlated between them, everything else as
// independent, which makes their correlation coefficient r = Σ(shared products) / (u0·u100).
//
// JJF 1094, with U (k = 2) taken as U95 and MPE the half-width of the limit (Table 1 in °C at every
// point, Table 5 in Ω at 0 °C and 100 °C, for α the class's half-width about the centre of its
// limits): the measuring capability is insufficient (测量能力不足) where U > MPE / 3; where in
// addition the deviation lies within U of the limit (|MPE| − U ≤ |deviation| ≤ |MPE| + U), a
// verification certificate may not be issued. The verdicts are never changed by it.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "calc/Fault.h"
#include "uncertainty/Inputs.h"

namespace uncertainty {

// The word for a point or α whose expanded uncertainty exceeds a third of its MPE.
inline constexpr char kInsufficientCapability[] = "测量能力不足";

// An input the budget cannot be computed from (a negative uncertainty, a reading that is no
// number, a three-wire row without its second reading); what() names it.
class InputError : public calc::InputError {
 public:
  using calc::InputError::InputError;
};

enum class Unit { Celsius, Ohm, PerCelsius };
enum class Distribution { Normal, Rectangular };

// The names of the components, in the order a budget lists them.
inline constexpr std::string_view kComponentNames[] = {
    "standard_calibration",      "standard_drift",         "standard_meter",
    "thermometer_meter",         "standard_resolution",    "thermometer_resolution",
    "standard_resolution_ra",    "standard_resolution_rb", "thermometer_resolution_ra",
    "thermometer_resolution_rb", "bath_uniformity",        "bath_stability",
    "repeatability",             "repeatability_pooled",   "self_heating",
    "lead_mismatch"};

// One line of a point's budget.
struct Component {
  std::string_view name;  // one of kComponentNames

  double value = 0;  // the half-width, the expanded uncertainty or the standard deviation, in unit
  Unit unit = Unit::Celsius;
  Distribution distribution = Distribution::Rectangular;
  double divisor = 1;
  double sensitivity = 0;  // °C per unit

  // The contribution |sensitivity|·value/divisor, °C; and the same in Ω of a thermometer of the
  // slope S(t). Always worked out from the three numbers above in this one way, whether the budget
  // was just computed or read back from a record.
  double celsius() const;
  double ohms(double slope) const;
};

// The JJF 1094 judgement of one limit.
struct Check {
  Unit unit = Unit::Celsius;
  double mpe = 0;        // the half-width of the limit
  double centre = 0;     // the middle of the limit (0 but for α)
  double deviation = 0;  // as the record shows it
  double expanded = 0;   // U as stated
  bool insufficient = false;  // U > MPE / 3
  bool nearLimit = false;     // the deviation within U of the limit
  bool refusesCertificate() const { return insufficient && nearLimit; }
};

// Judges a deviation against a limit centre ± mpe with the expanded uncertainty U.
Check Judge(Unit unit, double mpe, double centre, double deviation, double expanded);

// What a complete budget states at a point.
struct Combined {
  double celsius = 0;  // combined standard uncertainty, °C
  double ohms = 0;     // the same in Ω of the thermometer
  std::string expandedCelsius;  // U (k = 2), two significant digits, a full stop as separator
  std::string expandedOhms;
  // Table 1 in °C; at 0 °C and 100 °C then Table 5 in Ω.
  std::vector<Check> checks;
};

struct PointBudget {
  Point point = Point::Zero;
  double t = 0;      // the nominal temperature, °C
  double slope = 0;  // S(t), Ω/°C of the thermometer
  double standardSensitivity = 0;     // ∂△ti/∂Rs, °C/Ω
  double thermometerSensitivity = 0;  // ∂△ti/∂Ri, °C/Ω
  int rows = 1;      // the rows the readings came from (1: typed)
  std::vector<Component> components;
  // The inputs the budget lacks here, by name: standard_uncertainty, standard_stability,
  // meter_accuracy, meter_range (no range of the meter holds the reading), bath_uniformity,
  // bath_stability, pooled_deviation, self_heating, lead_mismatch.
  std::vector<std::string> missing;
  std::optional<Combined> combined;  // none while an input is missing
};

struct AlphaResult {
  double correlation = 0;  // r between the two points through the shared standard
  double standard = 0;     // u(α), 1/°C
  std::string expanded;    // U (k = 2), two significant digits
  Check check;
};

struct AlphaBudget {
  double sensitivity0 = 0;    // ∂α/∂Rt'(0), 1/(°C·Ω)
  double sensitivity100 = 0;  // ∂α/∂Rt'(100)
  std::optional<AlphaResult> result;  // none while either point lacks an input
};

struct Budget {
  std::array<PointBudget, 3> points;
  AlphaBudget alpha;

  // Every input missing anywhere, each once, in the order the points name them.
  std::vector<std::string> missing() const;
};

// The budget of a record. Throws InputError naming an input it cannot use.
Budget Compute(const Inputs& inputs);

// x ≥ 0 to two significant digits, the exact value rounded with ties to even: "0.0046", "0.013",
// "1.2", "13"; below 1E-4 "2.3E-6"; zero "0".
std::string TwoSignificant(double x);

// Half a unit of the last digit of a reading's text ("25.9470" → 0.00005, "100" → 0.5,
// "1.5E2" → 5) in the decimal symbol sep. Throws InputError for a text that is no plain number.
double HalfLastDigit(std::string_view text, std::string_view sep);

bool operator==(const Component& a, const Component& b);
bool operator==(const Check& a, const Check& b);
bool operator==(const Combined& a, const Combined& b);
bool operator==(const PointBudget& a, const PointBudget& b);
bool operator==(const AlphaResult& a, const AlphaResult& b);
bool operator==(const AlphaBudget& a, const AlphaBudget& b);
bool operator==(const Budget& a, const Budget& b);

}  // namespace uncertainty
