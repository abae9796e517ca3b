/*
 * Works out the measurement uncertainty of a run at its three points and of its α, and judges the
 * run's deviations against their tolerances. Compute validates the inputs, turns the run's texts
 * into numbers and gives each point a frame of readings and sensitivities, from which a
 * PointBuilder collects the components. An optional input that is absent is listed as missing
 * rather than refused, and a point with anything missing keeps its components but gets no combined
 * result. Alpha comes last, because it needs the combined results at 0 °C and 100 °C and the
 * components of the standard that both points share. Input that cannot be used ends in an
 * InputError naming it.
 */
#include "uncertainty/Budget.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <system_error>
#include <tuple>

#include "calc/Industrial.h"
#include "calc/MathLib.h"
#include "calc/Standard.h"
#include "calc/Tolerances.h"
#include "numbertext/NumberText.h"

namespace uncertainty {
namespace {

// Indexed by Index(Point), and in Compute by the position in Inputs::rows, so the order here must
// stay that of the points.
const char* const kPointNames[] = {"0 °C", "100 °C", "t"};

// The standard's components: the two points share them (α's correlation).
constexpr std::string_view kStandardCalibration = "standard_calibration";
// Alpha finds the shared components by these two names; standard() has to add them under the same
// constants, or the covariance cannot be formed.
constexpr std::string_view kStandardDrift = "standard_drift";

// Divisor that turns the half-width of a rectangular distribution into a standard uncertainty: a
// half-width of 0.03 gives 0.03/1.732 = 0.0173.
const double kSqrt3 = std::sqrt(3.0);

// Where a text of the run stands, for the message that names it (made only when it is needed).
struct Place {
  // Neither pointer is owned; a Place is meant to live only for the call it is passed to.
  const char* what;
  const Point* point = nullptr;
  std::size_t row = 0;  // 1, 2, …; 0: not a row
  // With a point and a row the name reads, for example, "the standard's reading at 100 °C, row 2".
  std::string name() const {
    std::string text = what;
    if (point) text += std::string(" at ") + kPointNames[Index(*point)];
    if (row) text += ", row " + std::to_string(row);
    return text;
  }
};

// A number text of the run, read by the window's number-text rules; what() names the input.
double Read(const std::string& text, const std::string& sep, const Place& place) {
  try {
    return static_cast<double>(numtext::ParseReal(text, sep));
  } catch (const calc::Error& error) {
    throw InputError(place.name() + ": " + error.what());
  }
}

// The value of a text TwoSignificant wrote.
double Stated(const std::string& text) {
  // from_chars takes a decimal point whatever the locale or the run's separator, which matches
  // what TwoSignificant writes.
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

void RequireFinite(double value, const Place& place) {
  if (!std::isfinite(value)) throw InputError(place.name() + " is not a finite number");
}

// An absent value passes here, since the builder reports it later as missing. Finiteness is tested
// before the sign because NaN < 0 is false and a NaN would slip through the second test alone.
void RequireNotNegative(const std::optional<double>& value, const Place& place) {
  if (!value) return;
  RequireFinite(*value, place);
  if (*value < 0) throw InputError(place.name() + " must not be negative");
}

// Covers the inputs that arrive as numbers; the run's texts are checked when Read parses them. It
// must run first, as the builder divides by the coverage factor and takes the half-widths as they
// are.
void Validate(const Inputs& in) {
  const Certificate& cert = in.certificate;
  for (double v : {cert.a8, cert.b8, cert.Rtp, cert.W100}) RequireFinite(v, {"the certificate's coefficients"});
  RequireNotNegative(cert.expanded, {"the certificate's expanded uncertainty"});
  if (cert.coverageFactor) {
    RequireFinite(*cert.coverageFactor, {"the certificate's coverage factor"});
    // Zero is refused as well as a negative factor, because the expanded uncertainty is divided by
    // it.
    if (!(*cert.coverageFactor > 0)) throw InputError("the certificate's coverage factor must be above 0");
  }
  if (in.meter) {
    const MeterAccuracy& m = *in.meter;
    RequireNotNegative(m.ofReading, {"the meter's accuracy (ppm of reading)"});
    RequireNotNegative(m.ofRange, {"the meter's accuracy (ppm of range)"});
    RequireNotNegative(m.ohms, {"the meter's accuracy (Ω)"});
    for (double range : m.ranges) {
      RequireFinite(range, {"a range of the meter"});
      if (!(range > 0)) throw InputError("a range of the meter must be above 0 Ω");
    }
  }
  for (const Point& p : kPoints) {
    RequireNotNegative(in.baths[Index(p)].uniformity, {"the bath's uniformity", &p});
    RequireNotNegative(in.baths[Index(p)].stability, {"the bath's stability", &p});
    RequireNotNegative(in.laboratory.pooledDeviation[Index(p)], {"the pooled standard deviation", &p});
  }
  const Laboratory& lab = in.laboratory;
  RequireNotNegative(lab.standardStability, {"the standard's stability"});
  RequireNotNegative(lab.selfHeating, {"the self-heating"});
  RequireNotNegative(lab.leadMismatch, {"the lead-resistance mismatch"});
  // A minimum of 1 is accepted, but repeatability() still wants two rows before it computes a
  // spread.
  if (lab.minimumRows && *lab.minimumRows < 1)
    throw InputError("the minimum number of rows must be at least 1");
}

// The resistances of one row: the readings themselves, or 2·Ra − Rb for three wires.
struct RowValues {
  double standard;
  double thermometer;
};

// Everything the point's components are worked out from.
struct PointFrame {
  Point point;
  double t;
  double R0;
  // Parsed from the run's own reading texts, not from the rows; they set the meter's accuracy and
  // the Table 1 tolerance.
  double rs, ri;       // the point's readings
  double slope;        // S(t)
  double cStandard;    // ∂△ti/∂Rs
  double cThermometer; // ∂△ti/∂Ri
};

// Builds the budget of one point and is good for a single build(), which moves the result out. It
// refers to the Inputs without copying them, so they must outlive it; Compute makes it and uses it
// within one expression.
class PointBuilder {
 public:
  PointBuilder(const Inputs& in, const PointFrame& frame) : in_(in), f_(frame) {
    budget_.point = frame.point;
    budget_.t = frame.t;
    budget_.slope = frame.slope;
    budget_.standardSensitivity = frame.cStandard;
    budget_.thermometerSensitivity = frame.cThermometer;
  }

  // The value goes in as given, in its own unit. Divisor and sensitivity are kept beside it, so
  // that Component::celsius() can derive the standard uncertainty and Alpha can still use the
  // sign.
  void add(std::string_view name, double value, Unit unit, Distribution distribution,
           double divisor, double sensitivity) {
    budget_.components.push_back({name, value, unit, distribution, divisor, sensitivity});
  }

  // Names each input once, in the order first met. A single entry is enough to keep the point from
  // being combined.
  void lack(std::string_view input) {
    if (std::find(budget_.missing.begin(), budget_.missing.end(), input) == budget_.missing.end())
      budget_.missing.emplace_back(input);
  }

  PointBudget build() {
    // Without rows the run's own pair of readings counts as one measurement, the same n that
    // repeatability() uses.
    budget_.rows = rows().empty() ? 1 : static_cast<int>(rows().size());
    // Enough for the longest case, a three-wire point with rows: 2 from the standard, 2 from the
    // meter, 4 from the resolution, 2 from the bath, 1 for repeatability and 2 from the laboratory
    // make 13.
    budget_.components.reserve(16);
    // Every row read first, so that a reading that is no number is named by its row.
    for (std::size_t j = 0; j < rows().size(); ++j) values_.push_back(valuesOf(rows()[j], j + 1));
    // The order of these calls is the order of the components and of the missing names, and the
    // comparison of two budgets depends on it.
    standard();
    meter();
    resolution();
    bath();
    repeatability();
    laboratory();
    // Leaving out a component would understate the uncertainty, so the sum is formed only when
    // nothing is missing.
    if (budget_.missing.empty()) combine();
    return std::move(budget_);
  }

 private:
  const std::vector<Row>& rows() const { return in_.rows[Index(f_.point)]; }
  const std::string& sep() const { return in_.run.decimalSeparator; }
  bool threeWire() const { return in_.wiring == Wiring::ThreeWire; }

  void standard() {
    const Certificate& cert = in_.certificate;
    // Both figures are needed: an expanded uncertainty of 0.01 °C with a factor of 2 enters as
    // 0.005 °C. The sensitivity is −1 because the deviation falls when the standard's temperature
    // rises.
    if (cert.expanded && cert.coverageFactor)
      add(kStandardCalibration, *cert.expanded, Unit::Celsius, Distribution::Normal,
          *cert.coverageFactor, -1);
    else
      lack("standard_uncertainty");
    if (in_.laboratory.standardStability)
      add(kStandardDrift, *in_.laboratory.standardStability, Unit::Celsius,
          Distribution::Rectangular, kSqrt3, -1);
    else
      lack("standard_stability");
  }

  // The meter's half-width at a reading; none when no range of the meter holds it.
  std::optional<double> meterAt(double reading) const {
    // Dereferences the optional meter, so meter() has to test it first.
    const MeterAccuracy& m = *in_.meter;
    if (m.kind == MeterAccuracy::Kind::Ohms) return m.ohms;
    long double range = 0;
    // The ranges matter only when part of the accuracy is stated against the range; otherwise a
    // reading beyond them all still gets a half-width.
    if (m.ofRange != 0) {
      std::optional<double> fit;
      // Picks the smallest range that holds the reading, whatever order the ranges come in. With
      // ranges of 100 and 400 Ω a reading of 138.5 Ω takes 400.
      for (double r : m.ranges)
        if (r >= reading && (!fit || r < *fit)) fit = r;
      if (!fit) return std::nullopt;
      range = *fit;
    }
    // Both terms are in ppm. For 100 ppm of reading and 20 ppm of range, 138.5 Ω on the 400 Ω
    // range gives (13850 + 8000)·1e-6 = 0.02185 Ω.
    return static_cast<double>((static_cast<long double>(m.ofReading) * reading + m.ofRange * range) * 1e-6L);
  }

  void meter() {
    if (!in_.meter) {
      lack("meter_accuracy");
      return;
    }
    const std::optional<double> atStandard = meterAt(f_.rs);
    const std::optional<double> atThermometer = meterAt(f_.ri);
    if (atStandard)
      add("standard_meter", *atStandard, Unit::Ohm, Distribution::Rectangular, kSqrt3, f_.cStandard);
    if (atThermometer)
      add("thermometer_meter", *atThermometer, Unit::Ohm, Distribution::Rectangular, kSqrt3,
          f_.cThermometer);
    // A reading that did fit a range keeps its component in the list, although the point as a
    // whole stays uncombined.
    if (!atStandard || !atThermometer) lack("meter_range");
  }

  // Half the last digit of the coarsest of the rows' readings in one column.
  double coarsest(std::string Row::*column) const {
    // The row with the fewest places decides: readings 100.012 and 100.01 have halves of 0.0005
    // and 0.005, and 0.005 is returned.
    double half = 0;
    for (const Row& row : rows()) half = std::max(half, HalfLastDigit(row.*column, sep()));
    return half;
  }

  void resolution() {
    auto line = [&](std::string_view name, double half, double sensitivity) {
      add(name, half, Unit::Ohm, Distribution::Rectangular, kSqrt3, sensitivity);
    };
    // With no rows the run's reading texts stand in, one line for each instrument, even for three
    // wires, since there is no separate Rb to look at.
    if (rows().empty()) {
      const PointTexts& texts = in_.run.points[Index(f_.point)];
      line("standard_resolution", HalfLastDigit(texts.standardReading, sep()), f_.cStandard);
      line("thermometer_resolution", HalfLastDigit(texts.thermometerReading, sep()), f_.cThermometer);
    } else if (!threeWire()) {
      line("standard_resolution", coarsest(&Row::standard), f_.cStandard);
      line("thermometer_resolution", coarsest(&Row::thermometer), f_.cThermometer);
    } else {
      // The resistance is 2·Ra − Rb, so an error in Ra counts twice and one in Rb once with the
      // opposite sign. Each is rounded by itself, which is why they are separate components.
      line("standard_resolution_ra", coarsest(&Row::standard), 2 * f_.cStandard);
      line("standard_resolution_rb", coarsest(&Row::standardB), -f_.cStandard);
      line("thermometer_resolution_ra", coarsest(&Row::thermometer), 2 * f_.cThermometer);
      line("thermometer_resolution_rb", coarsest(&Row::thermometerB), -f_.cThermometer);
    }
  }

  void bath() {
    const Bath& bath = in_.baths[Index(f_.point)];
    if (bath.uniformity)
      add("bath_uniformity", *bath.uniformity, Unit::Celsius, Distribution::Rectangular, kSqrt3, 1);
    else
      lack("bath_uniformity");
    if (bath.stability)
      add("bath_stability", *bath.stability, Unit::Celsius, Distribution::Rectangular, kSqrt3, 1);
    else
      lack("bath_stability");
  }

  // Turns a row's texts into its two resistances. For three wires, Ra = 101.5 and Rb = 103 give
  // 2·101.5 − 103 = 100. Rb is read only there; Compute has already made sure that it is present.
  RowValues valuesOf(const Row& row, std::size_t number) const {
    const Point* at = &f_.point;
    const double s = Read(row.standard, sep(), {"the standard's reading", at, number});
    const double i = Read(row.thermometer, sep(), {"the thermometer's reading", at, number});
    if (!threeWire()) return {s, i};
    const double sB = Read(row.standardB, sep(), {"the standard's reading Rb", at, number});
    const double iB = Read(row.thermometerB, sep(), {"the thermometer's reading Rb", at, number});
    return {static_cast<double>(2.0L * s - sB), static_cast<double>(2.0L * i - iB)};
  }

  void repeatability() {
    const std::size_t n = rows().empty() ? 1 : rows().size();
    // The result rests on the mean of n rows, so the deviation of a single row is divided by √n.
    const double divisor = std::sqrt(static_cast<double>(n));
    const std::optional<int>& minimum = in_.laboratory.minimumRows;
    // A spread needs at least two rows (n − 1 is a divisor below) and, where the laboratory sets a
    // minimum, at least that many.
    const bool fromRows = n >= 2 && (!minimum || n >= static_cast<std::size_t>(*minimum));
    if (fromRows) {
      // Each row's deviation referred to its own standard reading. The engine's deviation is linear in
      // the two readings, so a row's deviation differs from the first row's by
      // ∂△ti/∂Ri·(Ri − Ri1) + ∂△ti/∂Rs·(Rs − Rs1): the spread of the deviations the engine would give
      // row by row, without evaluating the standard's function for every row.
      const RowValues& first = values_[0];
      // The first row's entry is 0 and the others are relative to it; the constant offset drops
      // out with the mean. Deviations of 0, 0.002 and 0.004 °C have the mean 0.002 and squares
      // summing to 8e-6, so s = √(8e-6/2) = 0.002 °C, and the component counts as 0.002/√3 =
      // 0.00115 °C.
      std::vector<long double> deviations;
      long double sum = 0;
      for (const RowValues& v : values_) {
        const long double dRi = static_cast<long double>(v.thermometer) - first.thermometer;
        const long double dRs = static_cast<long double>(v.standard) - first.standard;
        deviations.push_back(f_.cThermometer * dRi + f_.cStandard * dRs);
        sum += deviations.back();
      }
      const long double mean = sum / static_cast<long double>(n);
      long double squares = 0;
      for (long double d : deviations) squares += (d - mean) * (d - mean);
      const double s = static_cast<double>(std::sqrt(squares / static_cast<long double>(n - 1)));
      add("repeatability", s, Unit::Celsius, Distribution::Normal, divisor, 1);
      return;
    }
    // Too few rows: the laboratory's pooled deviation replaces the spread, still divided by √n for
    // the rows there are. With one measurement it counts in full.
    const std::optional<double>& pooled = in_.laboratory.pooledDeviation[Index(f_.point)];
    if (pooled)
      add("repeatability_pooled", *pooled, Unit::Celsius, Distribution::Normal, divisor, 1);
    else
      lack("pooled_deviation");
  }

  void laboratory() {
    const Laboratory& lab = in_.laboratory;
    if (lab.selfHeating)
      add("self_heating", *lab.selfHeating, Unit::Celsius, Distribution::Rectangular, kSqrt3, 1);
    else
      lack("self_heating");
    // Four-wire readings have no lead mismatch to account for, so its absence must not be reported
    // as missing there.
    if (!threeWire()) return;
    if (lab.leadMismatch)
      add("lead_mismatch", *lab.leadMismatch, Unit::Ohm, Distribution::Rectangular, kSqrt3,
          f_.cThermometer);
    else
      lack("lead_mismatch");
  }

  // Adds the components as independent ones, by the root of the sum of squares in °C; components
  // given in Ω are converted by their sensitivity. The signs vanish in the squares.
  void combine() {
    long double squares = 0;
    for (const Component& c : budget_.components) {
      const long double u = c.celsius();
      squares += u * u;
    }
    Combined combined;
    combined.celsius = static_cast<double>(std::sqrt(squares));
    combined.ohms = static_cast<double>(static_cast<long double>(combined.celsius) * f_.slope);
    // Expanded with a factor of 2. The Ω figure is rounded from its own unrounded value and not
    // converted from the rounded °C figure, which would round twice.
    combined.expandedCelsius = TwoSignificant(2 * combined.celsius);
    combined.expandedOhms = TwoSignificant(2 * combined.ohms);

    const RunTexts& run = in_.run;
    const PointTexts& texts = run.points[Index(f_.point)];
    const double deviation = Read(texts.table1Deviation, sep(), {"the Table 1 deviation", &f_.point});
    // The check takes the expanded uncertainty back from its rounded text, so the verdict agrees
    // with the figure that is stated.
    combined.checks.push_back(Judge(Unit::Celsius, calc::Table1Tolerance(run.accuracyClass, f_.ri, f_.R0),
                                    0, deviation, Stated(combined.expandedCelsius)));
    // Only the two fixed points are also judged in Ω: the corrected resistance less the nominal
    // resistance at 0 or 100 °C, against the Table 5 tolerance.
    if (f_.point != Point::Third) {
      const double corrected = Read(texts.correctedResistance, sep(), {"the corrected resistance", &f_.point});
      const double ohms = static_cast<double>(static_cast<long double>(corrected) -
                                              calc::PtResistance(f_.R0, f_.t));
      combined.checks.push_back(Judge(Unit::Ohm, calc::Table5Tolerance(run.accuracyClass, f_.t, f_.R0),
                                      0, ohms, Stated(combined.expandedOhms)));
    }
    budget_.combined = std::move(combined);
  }

  const Inputs& in_;
  const PointFrame f_;
  std::vector<RowValues> values_;
  PointBudget budget_;
};

// A component's signed contribution in Ω of the thermometer.
long double SignedOhms(const Component& c, double slope) {
  // Unlike Component::celsius() this keeps the sensitivity's sign, which a covariance needs. The
  // slope must be that of the component's own point.
  return static_cast<long double>(c.sensitivity) * c.value / c.divisor * slope;
}

// Uncertainty of α = (R100 − R0)/(100·R0). The sensitivities are filled in whenever the two
// corrected resistances can be read; the result stays empty unless both points are combined.
AlphaBudget Alpha(const Inputs& in, const std::array<PointBudget, 3>& points) {
  const RunTexts& run = in.run;
  const std::string& sep = run.decimalSeparator;
  const char* const what = "the corrected resistance";
  const long double r0 = Read(run.points[0].correctedResistance, sep, {what, &kPoints[0]});
  const long double r100 = Read(run.points[1].correctedResistance, sep, {what, &kPoints[1]});
  AlphaBudget alpha;
  // The partial derivatives of α by R0 and by R100. For 100 Ω and 138.51 Ω they are −1.3851e-4 and
  // 1e-4 per °C and Ω.
  alpha.sensitivity0 = static_cast<double>(-r100 / (100 * r0 * r0));
  alpha.sensitivity100 = static_cast<double>(1 / (100 * r0));
  const PointBudget& p0 = points[0];
  const PointBudget& p100 = points[1];
  if (!p0.combined || !p100.combined) return alpha;

  // The same standard serves at both points, so its calibration and drift errors move together.
  // Every other component is taken as independent between the points and adds nothing here.
  long double covariance = 0;
  for (std::string_view shared : {kStandardCalibration, kStandardDrift}) {
    auto find = [&](const PointBudget& p) {
      return std::find_if(p.components.begin(), p.components.end(),
                          [&](const Component& c) { return c.name == shared; });
    };
    const auto at0 = find(p0);
    const auto at100 = find(p100);
    if (at0 == p0.components.end() || at100 == p100.components.end()) return alpha;
    covariance += SignedOhms(*at0, p0.slope) * SignedOhms(*at100, p100.slope);
  }
  const long double u0 = p0.combined->ohms;
  const long double u100 = p100.combined->ohms;
  const long double a0 = alpha.sensitivity0;
  const long double a100 = alpha.sensitivity100;
  // The two sensitivities have opposite signs, so a positive covariance makes the variance
  // smaller: a shared error partly cancels in the difference R100 − R0.
  const long double variance = a0 * a0 * u0 * u0 + a100 * a100 * u100 * u100 + 2 * a0 * a100 * covariance;

  AlphaResult result;
  result.correlation = static_cast<double>(covariance / (u0 * u100));
  result.standard = static_cast<double>(std::sqrt(variance));
  result.expanded = TwoSignificant(2 * result.standard);
  const double x = Read(run.bathDeviation0, sep, {"the bath deviation", &kPoints[0]});
  const long double max = calc::AlphaToleranceMax(run.accuracyClass, x);
  const long double min = calc::AlphaToleranceMin(run.accuracyClass, x);
  // The tolerance of α need not lie evenly about 0, so Judge gets its half-width and its middle.
  // Limits of +0.006 and −0.004 would become 0.005 about a centre of 0.001.
  result.check = Judge(Unit::PerCelsius, static_cast<double>((max - min) / 2),
                       static_cast<double>((max + min) / 2), Read(run.deltaAlpha, sep, {"△α"}),
                       Stated(result.expanded));
  alpha.result = std::move(result);
  return alpha;
}

}  // namespace

// Flags an uncertainty above a third of the tolerance, and a deviation so close to a limit that
// the uncertainty reaches across it. For a tolerance of 0.15 about 0, a U of 0.04 is sufficient
// (0.15/3 = 0.05), but a deviation of 0.12 is near the limit, as it lies between 0.11 and 0.19.
// Both ends of that band count as near.
Check Judge(Unit unit, double mpe, double centre, double deviation, double expanded) {
  Check check{unit, mpe, centre, deviation, expanded};
  const long double limit = std::fabs(static_cast<long double>(mpe));
  const long double U = expanded;
  check.insufficient = U > limit / 3;
  const long double distance = std::fabs(static_cast<long double>(deviation) - centre);
  check.nearLimit = distance >= limit - U && distance <= limit + U;
  return check;
}

// Runs the whole budget in its required order: numbers validated, rows matched to the wiring,
// points built, then α. A reading or coefficient that cannot be used throws; optional data that is
// absent only shows in missing().
Budget Compute(const Inputs& in) {
  Validate(in);
  const RunTexts& run = in.run;
  const std::string& sep = run.decimalSeparator;
  const bool threeWire = in.wiring == Wiring::ThreeWire;
  for (std::size_t p = 0; p < in.rows.size(); ++p)
    for (const Row& row : in.rows[p]) {
      // The wiring decides whether Rb is read at all, so a row of the other kind is refused here;
      // otherwise a stray Rb would be ignored without a word.
      if (threeWire && (row.standardB.empty() || row.thermometerB.empty()))
        throw InputError(std::string("a three-wire row at ") + kPointNames[p] + " lacks its reading Rb");
      if (!threeWire && (!row.standardB.empty() || !row.thermometerB.empty()))
        throw InputError(std::string("a four-wire row at ") + kPointNames[p] + " holds a reading Rb");
    }

  // The nominal resistance is the number after "Pt" in the sensor type, as the run reads it.
  const double R0 = Read(run.sensor.size() > 2 ? run.sensor.substr(2) : std::string(), sep,
                         {"the sensor type"});
  const calc::StandardCertificate cert{in.certificate.a8, in.certificate.b8, in.certificate.Rtp,
                                       in.certificate.W100};

  // A report of the maths library would mean a slope or deviation the budget cannot stand on.
  std::string reports;
  Budget budget;
  {
    // The collector lives only inside this block, around all the calculations, and the text it
    // gathered is looked at after the block has ended.
    calc::MathReportsInto collect(reports);
    try {
      for (Point p : kPoints) {
        const PointTexts& texts = run.points[Index(p)];
        PointFrame frame{};
        frame.point = p;
        // The first two points are calculated at exactly 0 and 100 °C; only the third takes its
        // temperature from the run.
        frame.t = p == Point::Zero ? 0.0 : p == Point::Hundred ? 100.0 : Read(run.t, sep, {"t"});
        frame.R0 = R0;
        frame.rs = Read(texts.standardReading, sep, {"the standard's reading", &kPoints[Index(p)]});
        frame.ri = Read(texts.thermometerReading, sep, {"the thermometer's reading", &kPoints[Index(p)]});
        frame.slope = calc::PtSlope(R0, frame.t);
        // A slope of 0.39 Ω/°C gives about 2.56 °C for each Ω.
        frame.cThermometer = static_cast<double>(1.0L / frame.slope);
        // Rtp times the slope of the standard's function is its slope in Ω/°C. With 25 Ω and 0.004
        // per °C that is 0.1 Ω/°C, hence a sensitivity of −10 °C/Ω; it is negative because a
        // higher reading of the standard lowers the deviation.
        frame.cStandard = static_cast<double>(
            -1.0L / (static_cast<long double>(cert.Rtp) * calc::StandardSlope(cert, frame.t)));
        // A slope of zero would show here as an infinite sensitivity and is refused before it can
        // spread through the components.
        RequireFinite(frame.cThermometer, {"the thermometer's sensitivity", &kPoints[Index(p)]});
        RequireFinite(frame.cStandard, {"the standard's sensitivity", &kPoints[Index(p)]});
        budget.points[Index(p)] = PointBuilder(in, frame).build();
      }
      budget.alpha = Alpha(in, budget.points);
    } catch (const InputError&) {
      // Passed on unchanged, as its message already names the input at fault.
      throw;
    } catch (const calc::Error& error) {
      throw InputError(std::string("the uncertainty budget: ") + error.what());
    }
  }
  // A report counts as a failure even when nothing was thrown, so no budget is returned from such
  // a calculation.
  if (!reports.empty()) throw InputError("the uncertainty budget: " + reports);
  return budget;
}

// An input lacking at several points is named once, in the order of the points and then of their
// own lists.
std::vector<std::string> Budget::missing() const {
  std::vector<std::string> all;
  for (const PointBudget& p : points)
    for (const std::string& input : p.missing)
      if (std::find(all.begin(), all.end(), input) == all.end()) all.push_back(input);
  return all;
}

// Writes a number with two significant digits, always with a decimal point. Rounding is left to
// to_chars, so a carry moves the exponent correctly: 0.0996 becomes 1.0e-01 and then "0.10", with
// the final zero kept.
std::string TwoSignificant(double x) {
  if (x == 0) return "0";
  char buffer[40];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific, 1);
  if (ec != std::errc()) return "NAN";
  // "d.de±XX"
  const std::string text(buffer, end);
  const std::size_t e = text.find('e');
  const bool negative = text[0] == '-';
  const std::string mantissa = text.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
  const int exponent = std::stoi(text.substr(e + 1));
  const std::string digits{mantissa[0], mantissa[2]};
  std::string out = negative ? "-" : "";
  // Very small values keep the exponent form: 0.000012 is written "1.2E-5".
  if (exponent < -4) return out + mantissa + "E" + std::to_string(exponent);
  // Zeros fill the places after the second digit: 234 gives the digits 23 and exponent 2, hence
  // "230", while 23.4 gives "23".
  if (exponent >= 1) return out + digits + std::string(static_cast<std::size_t>(exponent - 1), '0');
  if (exponent == 0) return out + mantissa;
  // One zero fewer than the size of the exponent follows the point: 0.0234 has exponent −2 and
  // becomes "0.023".
  return out + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
}

// Half a unit of the last digit written, which is the most that rounding to that digit can hide.
// It works on the text because trailing zeros count: "100.010" gives 0.0005, where the number
// 100.01 alone would suggest 0.005.
double HalfLastDigit(std::string_view text, std::string_view sep) {
  // The text is cut down while it is parsed; this copy of the view keeps the whole of it for the
  // error message.
  const std::string_view whole = text;
  auto refuse = [&]() -> InputError {
    return InputError("'" + std::string(whole) + "' is not a reading");
  };
  if (sep.empty()) sep = ".";
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t at = 0;
  std::size_t digits = 0;
  while (at < text.size() && isDigit(text[at])) ++at, ++digits;
  int decimals = 0;
  if (text.substr(at, sep.size()) == sep) {
    at += sep.size();
    while (at < text.size() && isDigit(text[at])) ++at, ++decimals, ++digits;
  }
  // ".5" and "5." both pass, but a sign or a separator with no digit does not.
  if (digits == 0) throw refuse();
  long exponent = 0;
  if (at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
    ++at;
    const bool minus = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    for (; at < text.size() && isDigit(text[at]); ++at) {
      exponent = exponent * 10 + (text[at] - '0');
      // Checked after every digit, so that a long exponent cannot overflow the sum.
      if (exponent > 999) throw refuse();
    }
    if (minus) exponent = -exponent;
  }
  if (at != text.size()) throw refuse();
  // 0.5 · 10^(exponent − decimals) = 5E<k>, as the nearest double: the compiler's reading of the
  // literal for the usual places, else the decimal text read.
  static constexpr double kHalves[] = {5e-21, 5e-20, 5e-19, 5e-18, 5e-17, 5e-16, 5e-15, 5e-14, 5e-13,
                                       5e-12, 5e-11, 5e-10, 5e-9,  5e-8,  5e-7,  5e-6,  5e-5,  5e-4,
                                       5e-3,  5e-2,  5e-1,  5e0,   5e1,   5e2,   5e3,   5e4,   5e5};
  constexpr long kFirst = -21;
  // The extra −1 comes from 0.5 = 5·10^−1. "100.012" has 3 decimals and no exponent, so k = −4 and
  // the result is 5e-4; "1.20E2" gives 2 − 2 − 1 = −1 and so 0.5.
  const long k = exponent - decimals - 1;
  if (k >= kFirst && k < kFirst + static_cast<long>(std::size(kHalves)))
    return kHalves[static_cast<std::size_t>(k - kFirst)];
  const std::string half = "5E" + std::to_string(k);
  double value = 0;
  std::from_chars(half.data(), half.data() + half.size(), value);
  return value;
}

// The standard uncertainty in °C, without a sign. A half-width of 0.005 Ω with a sensitivity of
// 2.56 °C/Ω and the divisor √3 gives 0.0074 °C.
double Component::celsius() const {
  return static_cast<double>(std::fabs(static_cast<long double>(sensitivity)) * value / divisor);
}

// Goes by way of °C, so components of the standard also come out in Ω of the thermometer; the
// slope has to be that of the component's point.
double Component::ohms(double slope) const {
  return static_cast<double>(static_cast<long double>(celsius()) * slope);
}

// This comparison and those below are exact, with no tolerance on the doubles, and a NaN makes two
// budgets unequal. A field added to one of these types must be added to both of its ties, or a
// difference in it goes unseen.
bool operator==(const Component& a, const Component& b) {
  return std::tie(a.name, a.value, a.unit, a.distribution, a.divisor, a.sensitivity) ==
         std::tie(b.name, b.value, b.unit, b.distribution, b.divisor, b.sensitivity);
}
bool operator==(const Check& a, const Check& b) {
  return std::tie(a.unit, a.mpe, a.centre, a.deviation, a.expanded, a.insufficient, a.nearLimit) ==
         std::tie(b.unit, b.mpe, b.centre, b.deviation, b.expanded, b.insufficient, b.nearLimit);
}
bool operator==(const Combined& a, const Combined& b) {
  return std::tie(a.celsius, a.ohms, a.expandedCelsius, a.expandedOhms, a.checks) ==
         std::tie(b.celsius, b.ohms, b.expandedCelsius, b.expandedOhms, b.checks);
}
bool operator==(const PointBudget& a, const PointBudget& b) {
  return std::tie(a.point, a.t, a.slope, a.standardSensitivity, a.thermometerSensitivity, a.rows,
                  a.components, a.missing, a.combined) ==
         std::tie(b.point, b.t, b.slope, b.standardSensitivity, b.thermometerSensitivity, b.rows,
                  b.components, b.missing, b.combined);
}
bool operator==(const AlphaResult& a, const AlphaResult& b) {
  return std::tie(a.correlation, a.standard, a.expanded, a.check) ==
         std::tie(b.correlation, b.standard, b.expanded, b.check);
}
bool operator==(const AlphaBudget& a, const AlphaBudget& b) {
  return std::tie(a.sensitivity0, a.sensitivity100, a.result) ==
         std::tie(b.sensitivity0, b.sensitivity100, b.result);
}
bool operator==(const Budget& a, const Budget& b) {
  return std::tie(a.points, a.alpha) == std::tie(b.points, b.alpha);
}

}  // namespace uncertainty
