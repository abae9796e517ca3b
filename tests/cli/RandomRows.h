// Seeded random rows of readings for batch verification, to put the same thermometers through the
// command line and through the window and compare the texts. Header-only, plain C++.
//
// Every sensor type, class and standard comes up. Readings are those of a real comparison in the
// baths (the standard's resistance from its reference function, the thermometer's from its
// characteristic) with the thermometer's error spread across and beyond the tolerance of its class
// and the baths off their nominal temperatures, sometimes far outside the range of the class. Some
// rows carry a measured Rtp (sometimes 0), some a third point other than 120 °C; some cells hold
// texts an operator might type that are not numbers, or numbers with spaces.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <charconv>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testrows {

// The columns of a batch file, in this order.
inline constexpr std::array<std::string_view, 12> kColumns = {
    "serial", "sensor", "class", "standard", "rtp", "rs0", "ri0", "rs100", "ri100", "rst", "rit", "t"};

struct Row {
  std::string serial, sensor, cls, standard, rtp, rs0, ri0, rs100, ri100, rst, rit, t;

  // The cells in the order of kColumns.
  std::array<std::string, 12> cells() const { return {serial, sensor, cls, standard, rtp, rs0, ri0, rs100, ri100, rst, rit, t}; }
};

struct RandomRowsOptions {
  // The serials of the standards to choose from, with each one's Rtp (for realistic readings).
  struct Standard {
    std::string serial;
    double rtp;
  };
  std::vector<Standard> standards = {{"7056", 25.9476}, {"900511", 25.2826}};
  double badTextChance = 0.08;     // a reading replaced by a text that is not a plain number
  double badChoiceChance = 0.01;   // an unknown sensor, class or standard
  double outOfRangeChance = 0.05;  // a wild reading far outside the class
};

class RandomRows {
 public:
  explicit RandomRows(std::uint32_t seed, RandomRowsOptions options = {}) : rng_(seed), options_(std::move(options)) {}

  Row next() {
    static constexpr std::array<const char*, 6> kSensors = {"Pt10", "Pt25", "Pt50", "Pt100", "Pt500", "Pt1000"};
    static constexpr std::array<double, 6> kNominal = {10, 25, 50, 100, 500, 1000};
    static constexpr std::array<const char*, 4> kClasses = {"AA", "A", "B", "C"};
    // Tolerance at 0 °C of each class (°C): AA 0.1, A 0.15, B 0.3, C 0.6.
    static constexpr std::array<double, 4> kTolerance0 = {0.1, 0.15, 0.3, 0.6};

    Row row;
    row.serial = "T" + std::to_string(++count_);
    const std::size_t sensor = pick(kSensors.size());
    const std::size_t cls = pick(kClasses.size());
    const auto& standard = options_.standards[pick(options_.standards.size())];
    row.sensor = kSensors[sensor];
    row.cls = kClasses[cls];
    row.standard = standard.serial;
    const double r0 = kNominal[sensor];

    // The third point: mostly the default 120 °C (empty), sometimes another temperature, rarely one
    // outside every range.
    double t = 120;
    const double tKind = uniform(0, 1);
    if (tKind < 0.6) {
      row.t = "";
    } else if (tKind < 0.85) {
      row.t = "120";
    } else if (tKind < 0.97) {
      t = std::round(uniform(-50, 450));
      row.t = number(t, 0);
    } else {
      t = std::round(uniform(-260, 900));
      row.t = number(t, 0);
    }

    // Baths a little off their nominal temperatures; the thermometer off by up to twice its class's
    // tolerance (so that both verdicts come up), growing with temperature as the tolerances do.
    const double tol = kTolerance0[cls];
    const auto bath = [&](double nominal) { return nominal + uniform(-0.6, 0.6); };
    const auto error = [&](double temperature) { return uniform(-2, 2) * tol * (1 + std::fabs(temperature) / 250); };
    const double b0 = bath(0), b100 = bath(100), bt = bath(t);
    row.rs0 = number(standard.rtp * StandardRatio(b0), decimals(4, 6));
    row.rs100 = number(standard.rtp * StandardRatio(b100), decimals(4, 6));
    row.rst = number(standard.rtp * StandardRatio(bt), decimals(4, 6));
    row.ri0 = number(r0 * IndustrialRatio(b0 + error(0)), decimals(3, 5));
    row.ri100 = number(r0 * IndustrialRatio(b100 + error(100)), decimals(3, 5));
    row.rit = number(r0 * IndustrialRatio(bt + error(t)), decimals(3, 5));

    // The measured Rtp: mostly none, sometimes near the certificate's, rarely 0.
    const double rtpKind = uniform(0, 1);
    if (rtpKind < 0.25) row.rtp = number(standard.rtp + uniform(-0.002, 0.002), 5);
    else if (rtpKind < 0.28) row.rtp = "0";

    std::array<std::string*, 7> numbers = {&row.rs0, &row.ri0, &row.rs100, &row.ri100, &row.rst, &row.rit, &row.rtp};
    if (uniform(0, 1) < options_.outOfRangeChance) {
      *numbers[pick(6)] = number(uniform(-1, 1) * std::pow(10.0, uniform(-3, 6)), decimals(0, 6));
    }
    if (uniform(0, 1) < options_.badTextChance) {
      static constexpr std::array<const char*, 12> kBad = {"abc", "", "1,5", " 25.9 ", "-", ".", "1e999", "0",
                                                           "25.94.7", "１００", "25,9470", "1E-"};
      *numbers[pick(numbers.size())] = kBad[pick(kBad.size())];
    }
    if (uniform(0, 1) < options_.badChoiceChance) {
      switch (pick(3)) {
        case 0: row.sensor = "Pt200"; break;
        case 1: row.cls = "D"; break;
        default: row.standard = "123"; break;
      }
    }
    return row;
  }

  // The rows as a CSV text with a header, LF line ends (no cell needs quoting).
  static std::string Csv(const std::vector<Row>& rows) {
    std::string text;
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
      if (i > 0) text += ',';
      text += kColumns[i];
    }
    text += '\n';
    for (const Row& row : rows) {
      const auto cells = row.cells();
      for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) text += ',';
        const bool quote = cells[i].find_first_of(",\"\r\n") != std::string::npos;
        if (quote) text += '"';
        for (const char c : cells[i]) {
          if (c == '"') text += '"';
          text += c;
        }
        if (quote) text += '"';
      }
      text += '\n';
    }
    return text;
  }

  std::vector<Row> take(std::size_t n) {
    std::vector<Row> rows;
    rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) rows.push_back(next());
    return rows;
  }

 private:
  // Resistance ratios near enough to the real ones for realistic readings.
  static double StandardRatio(double t) { return 1 + 3.9848e-3 * t - 5.870e-7 * t * t; }
  static double IndustrialRatio(double t) {
    double r = 1 + 3.9083e-3 * t - 5.775e-7 * t * t;
    if (t < 0) r += -4.183e-12 * (t - 100) * t * t * t;
    return r;
  }

  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
  int decimals(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  static std::string number(double x, int decimals) {
    // Locale-independent: a full stop whatever the C library's locale.
    char text[512];
    const auto end = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, decimals).ptr;
    return std::string(text, end);
  }

  std::mt19937 rng_;
  RandomRowsOptions options_;
  std::size_t count_ = 0;
};

}  // namespace testrows
