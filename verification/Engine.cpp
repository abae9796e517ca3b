#include "verification/Engine.h"

#include <cstdio>

#include "calc/Fault.h"
#include "numbertext/NumberText.h"

namespace verification {
namespace {

constexpr int kMinReadings = 1;
constexpr int kMaxReadings = 6;  // rows of a reading grid

std::string Format(const char* pattern, int row, int count) {
  char text[96];
  std::snprintf(text, sizeof text, pattern, row, count);
  return text;
}

// Readings added in row order, ((r1 + r2) + r3) + …, each read just before it is added: the fill's
// sum of a column, and of a station's readings.
template <typename Read>
calc::Extended AddInOrder(std::size_t count, Read read) {
  calc::Extended sum = read(0);
  for (std::size_t row = 1; row < count; ++row) sum = sum + read(row);
  return sum;
}

}  // namespace

Engine::Engine(std::vector<StandardEntry> standards) : standards_(std::move(standards)) {}

void Engine::setDecimalSeparator(std::string sep) { sep_ = sep.empty() ? "." : std::move(sep); }

void Engine::setStandards(std::vector<StandardEntry> standards) {
  std::string loadedSerial;
  if (loadedStandard_ >= 0) loadedSerial = standards_[static_cast<std::size_t>(loadedStandard_)].serial;
  standards_ = std::move(standards);
  loadedStandard_ = -1;
  for (std::size_t i = 0; i < standards_.size() && !loadedSerial.empty(); ++i)
    if (standards_[i].serial == loadedSerial) loadedStandard_ = static_cast<int>(i);
}

// ---- number text of the fields ------------------------------------------------------------------

long double Engine::readReal(const std::string& text) const { return numtext::ParseReal(text, sep_); }

long double Engine::readReal(const Sheet& sheet, Field field) const {
  try {
    return readReal(sheet.text(field));
  } catch (const calc::ConversionError&) {
    failedField_ = field;
    throw;
  }
}

void Engine::writeReal(Sheet& sheet, Field field, calc::Extended value) const {
  sheet.setText(field, numtext::RealToText(calc::ToDouble(value), sep_));
}

void Engine::fixDecimals(Sheet& sheet, Field field, const char* picture) const {
  sheet.setText(field, numtext::FormatReal(picture, readReal(sheet, field), sep_));
}

// The reading count of the fill buttons: a whole number of rows of a grid. A negative count would
// turn every mean into a negative resistance and a count above the six rows would divide a sum of
// six readings by more, so both are refused before any reading is read.
int Engine::readCount(const Sheet& sheet) const {
  failedField_ = Field::Edit108;
  const std::int32_t n = numtext::ParseCount(sheet.text(Field::Edit108));
  if (n < kMinReadings || n > kMaxReadings)
    throw calc::InputError("Reading count must be a whole number from 1 to 6");
  failedField_.reset();
  return n;
}

// The readings of one grid column added in row order, ((((r1 + r2) + r3) + r4) + r5) + r6, each
// read just before it is added. Then the rows must match the count: a reading in every row within
// it and none beyond it, checked from row 1 to row 6, so that a mean is never taken over rows the
// operator did not mean.
calc::Extended Engine::readColumnSum(const Sheet& sheet, const std::array<Field, 6>& column,
                                     int count) const {
  std::array<long double, 6> readings{};
  const calc::Extended sum = AddInOrder(column.size(), [&](std::size_t row) {
    return readings[row] = readReal(sheet, column[row]);
  });
  for (std::size_t row = 0; row < column.size(); ++row) {
    const int number = static_cast<int>(row) + 1;
    const bool within = number <= count;
    if (within == (readings[row] == 0.0L)) {
      failedField_ = column[row];
      throw calc::InputError(
          Format(within ? "Row %d holds no reading within the reading count %d"
                        : "Row %d holds a reading beyond the reading count %d",
                 number, count));
    }
  }
  return sum;
}

// The mean of the fill: the sum divided by the reading count, written by the number-text rule.
void Engine::writeMean(Sheet& sheet, Field field, calc::Extended sum, int count) const {
  writeReal(sheet, field, sum / count);
}

void Engine::WriteMean(Sheet& sheet, Field field, const std::vector<std::string>& readings) const {
  failedField_.reset();
  const int count = static_cast<int>(readings.size());
  if (count < kMinReadings || count > kMaxReadings)
    throw calc::InputError("Reading count must be a whole number from 1 to 6");
  std::array<long double, kMaxReadings> values{};
  const calc::Extended sum = AddInOrder(readings.size(), [&](std::size_t row) {
    return values[row] = readReal(readings[row]);
  });
  for (int row = 0; row < count; ++row)
    if (values[static_cast<std::size_t>(row)] == 0.0L)
      throw calc::InputError(Format("Row %d holds no reading within the reading count %d", row + 1, count));
  writeMean(sheet, field, sum, count);
}

}  // namespace verification
