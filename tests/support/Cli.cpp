#include "tests/support/Cli.h"

#include <gtest/gtest.h>

#include <QProcess>

#include "csv/CsvReader.h"

namespace clitest {

Result RunProgram(const QString& program, const QStringList& arguments, const std::string& input,
                  const QString& workingDir) {
  QProcess process;
  if (!workingDir.isEmpty()) process.setWorkingDirectory(workingDir);
  process.start(program, arguments);
  EXPECT_TRUE(process.waitForStarted());
  process.write(input.data(), static_cast<qint64>(input.size()));
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished(120000));
  Result r;
  r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  r.out = process.readAllStandardOutput().toStdString();
  r.err = process.readAllStandardError().toStdString();
  return r;
}

Result RunCli(const QStringList& arguments, const std::string& input, const QString& workingDir) {
  return RunProgram(QStringLiteral(VESTREL_CLI), arguments, input, workingDir);
}

std::vector<Row> ParseCsv(const std::string& output, std::size_t columns) {
  const std::vector<csv::Record> records = csv::ReadAll(output);
  EXPECT_FALSE(records.empty());
  if (records.empty()) return {};
  EXPECT_EQ(records[0].size(), columns);
  std::vector<Row> rows;
  for (std::size_t r = 1; r < records.size(); ++r) {
    EXPECT_EQ(records[r].size(), records[0].size()) << "row " << r;
    Row row;
    for (std::size_t c = 0; c < records[0].size() && c < records[r].size(); ++c) row[records[0][c]] = records[r][c];
    rows.push_back(row);
  }
  return rows;
}

std::string PassingRows(int n, const std::string& prefix) {
  std::string text = kHeader + "\n";
  for (int i = 1; i <= n; ++i) text += prefix + "-" + std::to_string(i) + ",Pt100,A,7056,," + kPassingReadings + "\n";
  return text;
}

}  // namespace clitest
