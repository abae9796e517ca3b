// What the uncertainty budget of a verification record is computed from: the run's texts as the
// engine left them, the readings row by row, the standard's certificate with its uncertainty, the
// meter and the baths as the laboratory's equipment describes them, and the laboratory's settings.
// Every value the laboratory may not have given is optional; the budget names the ones it lacks
// and never puts a value of its own in their place.
//
// Units: temperatures and their uncertainties in °C, resistances in Ω, the meter's accuracy in
// parts per million. Every uncertainty given here is the half-width of its distribution (±a), but
// the certificate's, an expanded uncertainty U with its coverage factor k, and the pooled
// repeatability, a standard deviation.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace uncertainty {

// The three points of a verification, in the order of the budget.
enum class Point { Zero, Hundred, Third };
inline constexpr std::array<Point, 3> kPoints{Point::Zero, Point::Hundred, Point::Third};
inline constexpr std::size_t Index(Point point) { return static_cast<std::size_t>(point); }

// How the thermometer under test is connected: four wires, or three wires read twice with the
// leads switched (the three-wire fill's 2·Ra − Rb).
enum class Wiring { FourWire, ThreeWire };

// The texts of one point as the engine left them, in the decimal symbol of the run.
struct PointTexts {
  std::string standardReading;     // Ri*标准 (rs0, rs100, rst)
  std::string thermometerReading;  // Ri被检 (ri0, ri100, rit)
  std::string table1Deviation;     // 表1△ti, °C: the deviation the Table 1 verdict judged
  std::string correctedResistance; // Rt', Ω
};

// The run's texts the budget reads.
struct RunTexts {
  std::string decimalSeparator = ".";
  std::string sensor;         // "Pt100": the nominal resistance is the number after "Pt"
  std::string accuracyClass;  // "AA", "A", "B", "C"
  std::string t;              // the third point's nominal temperature, °C
  std::array<PointTexts, 3> points;
  std::string bathDeviation0;  // △ti* at 0 °C: the α limits move with it
  std::string deltaAlpha;      // △α, 1/°C
};

// One row of readings at a point, as typed into a grid or acquired by a station, in the decimal
// symbol of the run. Four-wire: the standard's and the thermometer's reading. Three-wire: the
// readings taken first (Ra) in standard and thermometer, and those taken with the leads switched
// (Rb) in standardB and thermometerB; the row's resistance is 2·Ra − Rb.
struct Row {
  std::string standard;
  std::string thermometer;
  std::string standardB;
  std::string thermometerB;
};

// The standard's certificate as the run used it (Rtp the measured one when the run used that).
struct Certificate {
  double a8 = 0, b8 = 0, Rtp = 0, W100 = 0;
  // Its expanded uncertainty (°C) and the coverage factor the certificate states with it.
  std::optional<double> expanded;
  std::optional<double> coverageFactor;
};

// The meter's accuracy, from its equipment entry: ± (ppm of reading + ppm of range), the range
// being the smallest of the meter's ranges that holds the reading, or ± a fixed number of ohms.
struct MeterAccuracy {
  enum class Kind { PartsPerMillion, Ohms };
  Kind kind = Kind::PartsPerMillion;
  double ofReading = 0;        // ppm
  double ofRange = 0;          // ppm
  std::vector<double> ranges;  // Ω, the full scale of each range
  double ohms = 0;             // Ω, for Kind::Ohms
};

// A bath (or the ice point) at one point, from its equipment entry: ± °C each.
struct Bath {
  std::optional<double> uniformity;
  std::optional<double> stability;
};

// The laboratory's settings.
struct Laboratory {
  // The standard's stated stability over a year, ± °C; taken in full whatever the time since its
  // calibration.
  std::optional<double> standardStability;
  // The fewest rows from which the laboratory takes repeatability from the record itself; none:
  // two rows are enough.
  std::optional<int> minimumRows;
  // The pooled standard deviation of the laboratory's repeatability test at each point, °C.
  std::array<std::optional<double>, 3> pooledDeviation;
  // The thermometer's self-heating, ± °C.
  std::optional<double> selfHeating;
  // The lead-resistance mismatch a three-wire connection leaves, ± Ω.
  std::optional<double> leadMismatch;
};

struct Inputs {
  RunTexts run;
  Wiring wiring = Wiring::FourWire;
  // The rows at each point; none where the point's readings were typed as they are.
  std::array<std::vector<Row>, 3> rows;
  Certificate certificate;
  std::optional<MeterAccuracy> meter;
  std::array<Bath, 3> baths;
  Laboratory laboratory;
};

// Equal when every value is the same (the kept form reads back what was computed).
bool operator==(const PointTexts& a, const PointTexts& b);
bool operator==(const RunTexts& a, const RunTexts& b);
bool operator==(const Row& a, const Row& b);
bool operator==(const Certificate& a, const Certificate& b);
bool operator==(const MeterAccuracy& a, const MeterAccuracy& b);
bool operator==(const Bath& a, const Bath& b);
bool operator==(const Laboratory& a, const Laboratory& b);
bool operator==(const Inputs& a, const Inputs& b);

}  // namespace uncertainty
