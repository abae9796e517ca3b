// The truth file of the simulator: what each channel shows at the bath's three points.
//
// It is a vestrel-cli verify input (cli/Batch.h: serial, sensor, class, standard, rtp, rs0, ri0,
// rs100, ri100, rst, rit, t) with one more column, channel, and one row per thermometer: the row's
// channel shows ri0, ri100 and rit at 0 °C, 100 °C and t. There is one bath and one standard, so
// rs0, rs100, rst and t are the same number in every row; the standard's channel shows them.
#pragma once

#include <QString>

#include "instruments/Profile.h"
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// A truth file that cannot be used; the message names the line and the column.
class TruthError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a channel shows at the three points, in the order 0 °C, 100 °C, t.
struct ChannelTruth {
  QString channel;
  std::array<std::string, 3> texts;  // as written in the file
  std::array<double, 3> values{};
};

struct Truth {
  std::array<double, 3> points{};  // 0, 100, t in °C
  std::vector<ChannelTruth> channels;  // the thermometers in file order, then the standard
};

// Reads a truth file's text; the standard shows on standardChannel. Throws TruthError for: a CSV
// fault, a column missing, unknown or named twice, no rows, a row of the wrong width, a resistance
// that is not a number above 0, a t that is not a number or is 0 or 100, a row whose rs0, rs100,
// rst or t differ from the first row's, a channel that is empty, is no channel by the profile's
// channel pattern (instruments::IsChannel), is named twice or is the standard's.
Truth ReadTruth(std::string_view text, const QString& standardChannel,
                const QString& channelPattern = QString::fromLatin1(instruments::kDefaultChannelPattern));

}  // namespace sim
