/*
 * Turns one truth CSV into the inputs the tests need and checks finished sessions against that
 * same text. Helpers parse the text again on each call and find cells by header name, so column
 * order does not matter. Row 0 must be the header, and PlanOf also needs a data row. Expected
 * results come from running the verification engine directly on the truth. Simulator owns the
 * child process that a session talks to and learns its address from its output.
 */
#include "tests/station/Station.h"

#include <gtest/gtest.h>

#include "csv/CsvReader.h"
#include "csv/CsvWriter.h"
#include "numbertext/NumberText.h"
#include "verification/Engine.h"
#include "verification/Fields.h"

namespace stationtest {
namespace {

std::vector<csv::Record> Rows(const std::string& truth) { return csv::ReadAll(truth); }

// A missing name fails the test but still returns 0, so the caller carries on with the first
// column.
std::size_t Column(const csv::Record& header, const std::string& name) {
  for (std::size_t i = 0; i < header.size(); ++i)
    if (header[i] == name) return i;
  ADD_FAILURE() << "no column " << name;
  return 0;
}

}  // namespace

std::string VerifyInput(const std::string& truth) {
  const std::vector<csv::Record> rows = Rows(truth);
  const std::size_t channel = Column(rows[0], "channel");
  std::string out;
  // Each row is a copy, so the cell can be erased; the header loses its cell too and stays aligned
  // with the data. The views point into this copy and must be used within the same pass.
  for (csv::Record row : rows) {
    row.erase(row.begin() + static_cast<std::ptrdiff_t>(channel));
    std::vector<std::string_view> cells(row.begin(), row.end());
    csv::AppendRecord(out, cells, false);
  }
  return out;
}

std::string PlanCsv(const std::string& truth) {
  const std::vector<csv::Record> rows = Rows(truth);
  std::string out = "channel,serial,sensor,class,standard,t\n";
  for (std::size_t r = 1; r < rows.size(); ++r) {
    std::vector<std::string_view> cells;
    // This order must match the header line written above.
    for (const char* name : {"channel", "serial", "sensor", "class", "standard", "t"})
      cells.push_back(rows[r][Column(rows[0], name)]);
    csv::AppendRecord(out, cells, false);
  }
  return out;
}

station::Plan PlanOf(const std::string& truth, int count) {
  const std::vector<csv::Record> rows = Rows(truth);
  station::Plan plan;
  plan.standard = verification::BuiltInStandards().front();
  plan.count = count;
  // One t serves the whole plan, taken from the first data row; an empty cell becomes 120.
  const std::string t = rows[1][Column(rows[0], "t")];
  plan.t = QString::fromStdString(t.empty() ? std::string("120") : t);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    station::Thermometer th;
    th.channel = QString::fromStdString(rows[r][Column(rows[0], "channel")]);
    th.serial = QString::fromStdString(rows[r][Column(rows[0], "serial")]);
    th.sensor = QString::fromStdString(rows[r][Column(rows[0], "sensor")]);
    th.accuracyClass = QString::fromStdString(rows[r][Column(rows[0], "class")]);
    plan.thermometers << th;
  }
  return plan;
}

// The point indexes the arrays unchecked, so it must be 0 to 2. In kTruth, channel 107 at point 2
// gives 157.2899.
std::string TruthText(const std::string& truth, const QString& channel, int point) {
  const std::vector<csv::Record> rows = Rows(truth);
  const char* standard[] = {"rs0", "rs100", "rst"};
  const char* thermometer[] = {"ri0", "ri100", "rit"};
  for (std::size_t r = 1; r < rows.size(); ++r) {
    // Channel 0 is the standard, whose readings repeat in every row of kTruth, so the first data
    // row answers for it.
    if (channel == QLatin1String("0")) return rows[r][Column(rows[0], standard[point])];
    if (rows[r][Column(rows[0], "channel")] == channel.toStdString()) return rows[r][Column(rows[0], thermometer[point])];
  }
  ADD_FAILURE() << "no channel " << channel.toStdString();
  return {};
}

// The file is closed, and so flushed, when f goes out of scope. By default it is deleted with dir,
// which must outlive any use of the path.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const std::string& content) {
  const QString path = dir.filePath(name);
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(content.data(), static_cast<qint64>(content.size()));
  return path;
}

void ExpectEveryStepCountedFromTheTruth(const std::string& truth, const station::Plan& plan,
                                        const QList<station::Reading>& readings, const QString& format) {
  const QList<qsizetype> counted = station::CountedReadings(plan, readings);
  for (qint64 step = 0; step < station::StepCount(plan); ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    // A negative index means no reading counts for this step; the assertion leaves the function
    // before it is used as an index.
    ASSERT_GE(counted[step], 0);
    const station::Reading& r = readings[counted[step]];
    const station::Step s = station::StepAt(plan, step);
    EXPECT_EQ(r.step, step);
    EXPECT_EQ(r.point, s.point);
    EXPECT_EQ(r.row, s.row);
    EXPECT_EQ(r.role, s.role);
    EXPECT_EQ(r.channel, station::StepChannel(plan, s));
    EXPECT_EQ(r.text.toStdString(), TruthText(truth, r.channel, r.point)) << "reading " << r.number;
    // replace() changes the string in place, so each step starts from a fresh copy of the format.
    QString reply = format;
    EXPECT_EQ(r.reply, reply.replace(QStringLiteral("{value}"), QString::fromLatin1(r.text)).toUtf8());
    EXPECT_EQ(r.value, static_cast<double>(numtext::ParseReal(r.text.toStdString(), ".")));
  }
  for (qsizetype i = 0; i < readings.size(); ++i) {
    EXPECT_EQ(readings[i].number, i + 1);
    if (i > 0) {
      EXPECT_GE(readings[i].time, readings[i - 1].time);
    }
    // A reading that counts for no step must carry the reason it was refused.
    if (counted.indexOf(i) < 0) {
      EXPECT_FALSE(readings[i].refused.isEmpty()) << "reading " << i + 1 << " neither counts nor says why";
    }
  }
}

namespace {
using verification::Field;
constexpr Field kInputs[6] = {Field::Edit1, Field::Edit2, Field::Edit3, Field::Edit4, Field::Edit5, Field::Edit6};
}  // namespace

verification::TextSheet EngineOnTheTruth(const std::string& truth, const station::Plan& plan, int thermometer) {
  const station::Thermometer& th = plan.thermometers[thermometer];
  verification::Engine engine({plan.standard});
  verification::TextSheet sheet;
  sheet.setText(Field::ComboBox1, th.sensor.toStdString());
  sheet.setText(Field::ComboBox2, th.accuracyClass.toStdString());
  sheet.setText(Field::ComboBox3, plan.standard.serial);
  sheet.setItemIndex(Field::ComboBox3, 0);
  // Even k is the standard, odd k the thermometer, and k / 2 the point: k = 3 puts ri100 into
  // Edit4.
  for (int k = 0; k < 6; ++k) sheet.setText(kInputs[k], TruthText(truth, k % 2 == 0 ? plan.standardChannel : th.channel, k / 2));
  sheet.setText(Field::Edit35, plan.t.toStdString());
  // Index 0 is the only standard this engine was given. The sheet is filled before either call,
  // since both work from it.
  engine.LoadStandard(sheet, 0);
  engine.Button1Click(sheet);
  return sheet;
}

void ExpectTheEnginesResultsOnTheTruth(const std::string& truth, const station::Plan& plan,
                                       const std::vector<station::Outcome>& outcomes) {
  ASSERT_EQ(outcomes.size(), static_cast<std::size_t>(plan.thermometers.size()));
  for (int i = 0; i < plan.thermometers.size(); ++i) {
    SCOPED_TRACE(plan.thermometers[i].serial.toStdString());
    const station::Outcome& outcome = outcomes[static_cast<std::size_t>(i)];
    const verification::TextSheet sheet = EngineOnTheTruth(truth, plan, i);
    const auto& inputs = kInputs;
    // Inputs are compared as numbers, so their spelling may differ; the result fields below must
    // match as text.
    for (int k = 0; k < 6; ++k)
      EXPECT_EQ(numtext::ParseReal(outcome.sheet.text(inputs[k]), "."), numtext::ParseReal(sheet.text(inputs[k]), "."));
    for (const Field f : verification::kResultFields) EXPECT_EQ(outcome.sheet.text(f), sheet.text(f)) << verification::FieldName(f);
    EXPECT_EQ(outcome.error, "");
    EXPECT_TRUE(outcome.record.has_value());
  }
}

Simulator::Simulator(const QStringList& arguments) {
  process_.start(QStringLiteral(VESTREL_SIM), arguments);
  EXPECT_TRUE(process_.waitForStarted(10000));
  const QString first = line();
  if (first.startsWith(QStringLiteral("listening on ")))
    address_ = QStringLiteral("tcp://") + first.mid(13);
  else if (first.startsWith(QLatin1Char('/')))
    address_ = QStringLiteral("serial:") + first;
  else
    ADD_FAILURE() << "vestrel-sim said: " << first.toStdString() << process_.readAllStandardError().toStdString();
}

Simulator::~Simulator() {
  if (process_.state() != QProcess::NotRunning) {
    process_.terminate();
    // Asks the process to end first and kills it only after ten seconds; the second wait lets it
    // finish before process_ is destroyed.
    if (!process_.waitForFinished(10000)) {
      process_.kill();
      process_.waitForFinished(10000);
    }
  }
}

QString Simulator::line() {
  // One deadline covers the whole loop, so output arriving in pieces cannot extend the wait. On
  // timeout or exit the result may be empty or a partial line.
  const QDeadlineTimer deadline(10000);
  while (!process_.canReadLine() && process_.state() == QProcess::Running && !deadline.hasExpired())
    process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
  return QString::fromLocal8Bit(process_.readLine()).trimmed();
}

// Takes the next unread output line, so any earlier line must have been read already.
QString Simulator::nextAddress() {
  const QString path = line();
  EXPECT_TRUE(path.startsWith(QLatin1Char('/'))) << path.toStdString();
  address_ = QStringLiteral("serial:") + path;
  return address_;
}

}  // namespace stationtest
