// Reading the simulator's truth file with the project's CSV reader, the batch input's column names
// and the number-text rules.
#include "sim/internal/Truth.h"

#include <cstddef>
#include <optional>

#include "csv/CsvReader.h"
#include "instruments/Profile.h"
#include "numbertext/NumberText.h"
#include "verification/Inputs.h"

namespace sim {

namespace {

namespace input = verification::input;

constexpr std::string_view kChannelColumn = "channel";
constexpr std::size_t kColumnCount = input::kInputColumnCount + 1;
constexpr std::size_t kChannel = input::kInputColumnCount;  // its place after the input columns

std::string_view ColumnName(std::size_t column) {
  return column == kChannel ? kChannelColumn : input::kInputColumns[column];
}

[[noreturn]] void Refuse(std::size_t line, const std::string& why) {
  throw TruthError("truth file line " + std::to_string(line) + ": " + why);
}

// A cell's number by the number-text rules, above 0 for a resistance.
double Number(const std::string& text, std::size_t line, std::size_t column, bool resistance) {
  const std::string where = "column " + std::string(ColumnName(column)) + ": \"" + text + "\"";
  const std::optional<long double> number = numtext::NumberOrNone(text, ".");
  if (!number) Refuse(line, where + " is not a number");
  const double value = static_cast<double>(*number);
  if (resistance && !(value > 0)) Refuse(line, where + " is not a resistance above 0");
  return value;
}

QString Channel(const std::string& text, std::size_t line, const QString& pattern) {
  const QString channel = QString::fromStdString(text);
  if (channel.isEmpty()) Refuse(line, "column channel is empty");
  if (!instruments::IsChannel(channel, pattern))
    Refuse(line, "column channel: \"" + text + "\" is not a channel (" + instruments::ChannelRule(pattern).toStdString() + ")");
  return channel;
}

}  // namespace

Truth ReadTruth(std::string_view text, const QString& standardChannel, const QString& channelPattern) {
  Truth truth;
  if (!instruments::IsChannel(standardChannel, channelPattern))
    throw TruthError("the standard's channel \"" + standardChannel.toStdString() + "\" is not a channel (" +
                     instruments::ChannelRule(channelPattern).toStdString() + ")");
  ChannelTruth standard;
  standard.channel = standardChannel;
  std::size_t firstLine = 0;
  std::string firstT;
  try {
    csv::Reader reader(text);
    csv::Record record;
    if (!reader.next(record)) throw TruthError("the truth file is empty");
    const std::size_t headerLine = reader.recordLine();
    const std::size_t width = record.size();
    std::array<std::optional<std::size_t>, kColumnCount> position{};
    for (std::size_t cell = 0; cell < record.size(); ++cell) {
      std::optional<std::size_t> column;
      for (std::size_t c = 0; c < kColumnCount; ++c)
        if (record[cell] == ColumnName(c)) column = c;
      if (!column)
        Refuse(headerLine, "unknown column \"" + record[cell] +
                               "\" (the columns are those of vestrel-cli verify and channel)");
      if (position[*column]) Refuse(headerLine, "column " + record[cell] + " is named twice");
      position[*column] = cell;
    }
    for (std::size_t c = 0; c < kColumnCount; ++c)
      if (!position[c]) Refuse(headerLine, "no column " + std::string(ColumnName(c)));
    const auto cell = [&](std::size_t column) -> const std::string& { return record[*position[column]]; };

    // The standard's columns and the thermometer's for each of the three points.
    const std::array<std::size_t, 3> standardColumns = {input::kRs0, input::kRs100, input::kRst};
    const std::array<std::size_t, 3> thermometerColumns = {input::kRi0, input::kRi100, input::kRit};
    while (reader.next(record)) {
      const std::size_t line = reader.recordLine();
      if (record.size() != width)
        Refuse(line, std::to_string(record.size()) + " cells, the header has " + std::to_string(width));
      ChannelTruth row;
      row.channel = Channel(cell(kChannel), line, channelPattern);
      if (row.channel == standardChannel)
        Refuse(line, "channel " + cell(kChannel) + " is the standard's channel (--standard-channel)");
      for (const ChannelTruth& earlier : truth.channels)
        if (earlier.channel == row.channel) Refuse(line, "channel " + cell(kChannel) + " is named twice");
      for (std::size_t p = 0; p < 3; ++p) {
        row.texts[p] = cell(thermometerColumns[p]);
        row.values[p] = Number(row.texts[p], line, thermometerColumns[p], true);
      }

      const std::string tText = cell(input::kT).empty() ? std::string(verification::kDefaultT) : cell(input::kT);
      const double t = Number(tText, line, input::kT, false);
      if (t == 0 || t == 100) Refuse(line, "column t: the third point must differ from 0 and 100 °C");
      std::array<double, 3> rs{};
      for (std::size_t p = 0; p < 3; ++p) rs[p] = Number(cell(standardColumns[p]), line, standardColumns[p], true);

      if (truth.channels.empty()) {
        firstLine = line;
        truth.points = {0, 100, t};
        firstT = tText;
        for (std::size_t p = 0; p < 3; ++p) {
          standard.texts[p] = cell(standardColumns[p]);
          standard.values[p] = rs[p];
        }
      } else {
        // One bath and one standard: the same numbers in every row.
        const auto same = [&](std::size_t column, double value, double first, const std::string& firstText) {
          if (value != first)
            Refuse(line, "column " + std::string(ColumnName(column)) + ": \"" + cell(column) + "\" differs from \"" +
                             firstText + "\" on line " + std::to_string(firstLine) +
                             " (one bath and one standard serve every row)");
        };
        for (std::size_t p = 0; p < 3; ++p) same(standardColumns[p], rs[p], standard.values[p], standard.texts[p]);
        same(input::kT, t, truth.points[2], firstT);
      }
      truth.channels.push_back(row);
    }
  } catch (const csv::ParseError& e) {
    throw TruthError("truth file " + std::string(e.what()));
  }
  if (truth.channels.empty()) throw TruthError("the truth file has no thermometer rows");
  truth.channels.push_back(standard);
  return truth;
}

}  // namespace sim
