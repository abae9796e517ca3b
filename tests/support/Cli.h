// What the tests of vestrel-cli as a process share: running the real program (VESTREL_CLI) on
// standard input, its status and both outputs, the input header and the window's readings, and
// the output rows by column name.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <string>
#include <vector>

namespace clitest {

inline const std::string kHeader = "serial,sensor,class,standard,rtp,rs0,ri0,rs100,ri100,rst,rit,t";
// The window's default readings: every verdict passes but the Table-1 verdict at t.
inline const std::string kDefaultReadings = "25.9470,100.0011,36.1368,138.5010,37.65855,146.2800,";
// The same with the thermometer right at t: every verdict passes.
inline const std::string kPassingReadings = "25.9470,100.0011,36.1368,138.5010,37.65855,144.2434,";

struct Result {
  int status = -1;  // -1: the program did not end normally
  std::string out;
  std::string err;
};

Result RunProgram(const QString& program, const QStringList& arguments, const std::string& input = {},
                  const QString& workingDir = {});
Result RunCli(const QStringList& arguments, const std::string& input = {}, const QString& workingDir = {});

using Row = std::map<std::string, std::string>;

// The rows of a CSV output by column name; checks the header has the 42 columns (43 with the
// warnings of kept rows).
std::vector<Row> ParseCsv(const std::string& output, std::size_t columns = 42);

// n input rows of passing readings, serials prefix-1 … prefix-n, after the header.
std::string PassingRows(int n, const std::string& prefix);

}  // namespace clitest
