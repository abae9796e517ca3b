// The station's window offscreen against the real vestrel-sim on a loopback port of its own, with a
// real SQLite file: opened from the main window's menu when the station names an instrument, a
// short session run on the worker thread to its end, the results and verdicts in the table as the
// engine gives them on the simulator's truth, every record kept in one step with its raw readings
// and one opened in the main window; an instrument's fault pauses the session with its message,
// Continue goes on, and after a restart the session is continued from the list of unfinished ones;
// without a bath controller the operator is asked to move the load; the settings are remembered.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <set>

#include "db/Chain.h"
#include "db/Records.h"
#include "db/Station.h"
#include "instruments/Instrument.h"
#include "stationui/StationWindow.h"
#include "stationui/TemperatureChart.h"
#include "tests/station/Station.h"
#include "ui/Unit1.h"
#include "verification/Fields.h"

namespace {

using stationtest::kTruth;
using stationtest::Simulator;
using stationui::StationWindow;
using verification::Field;

// Generous: a session of these plans takes a few seconds.
constexpr int kWaitMs = 120000;

class StationWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.filePath(QStringLiteral("settings")));
    QSettings().clear();
    truth_ = stationtest::WriteFile(folder_, QStringLiteral("truth.csv"), kTruth);
    database_ = std::shared_ptr<db::Database>(db::Database::open(db::ParseLocation(folder_.filePath(QStringLiteral("lab.sqlite")))));
  }
  void TearDown() override { QSettings().clear(); }

  QStringList sim(const QStringList& more) const {
    return QStringList{QStringLiteral("--truth"), truth_, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} + more;
  }

  // The recorders in place of the boxes.
  void record(StationWindow& window) {
    window.setMessageBox([this](const QString& m) { messages << m; });
    window.setQuestionBox([this](const QString& q) {
      questions << q;
      return true;
    });
  }

  template <typename W>
  static W* find(const QWidget& window, const char* name) {
    W* w = window.findChild<W*>(QString::fromLatin1(name));
    if (!w) ADD_FAILURE() << "no control " << name;
    return w;
  }
  static QTableWidget* table(const StationWindow& w) { return find<QTableWidget>(w, "ChannelTable"); }
  static void click(const StationWindow& w, const char* button) { find<QPushButton>(w, button)->click(); }

  // The plan of the truth's first thermometers into the window, with the simulator's addresses, a
  // short stability rule (1 mK over 1 s) and the operator.
  static void fill(StationWindow& w, int thermometers, int count, const QString& instrument, const QString& bath) {
    const station::Plan plan = stationtest::PlanOf(kTruth, count);
    QTableWidget* t = table(w);
    for (int i = 0; i < station::kMaxThermometers; ++i) {
      const bool used = i < thermometers;
      t->item(i + 1, StationWindow::kChannel)->setText(used ? plan.thermometers[i].channel : QString::number(i + 30));
      t->item(i + 1, StationWindow::kSerial)->setText(used ? plan.thermometers[i].serial : QString());
      if (!used) continue;
      static_cast<QComboBox*>(t->cellWidget(i + 1, StationWindow::kSensor))->setCurrentText(plan.thermometers[i].sensor);
      static_cast<QComboBox*>(t->cellWidget(i + 1, StationWindow::kClass))->setCurrentText(plan.thermometers[i].accuracyClass);
    }
    t->item(0, StationWindow::kChannel)->setText(QStringLiteral("0"));
    find<QComboBox>(w, "StandardBox")->setCurrentText(QStringLiteral("7056"));
    find<QSpinBox>(w, "CountBox")->setValue(count);
    find<QLineEdit>(w, "ThirdPointEdit")->setText(plan.t);
    find<QLineEdit>(w, "InstrumentEdit")->setText(instrument);
    find<QLineEdit>(w, "BathEdit")->setText(bath);
    find<QDoubleSpinBox>(w, "StabilityBandBox")->setValue(1);
    find<QDoubleSpinBox>(w, "StabilityTimeBox")->setValue(1);
    find<QLineEdit>(w, "OperatorEdit")->setText(QStringLiteral("王芳"));
  }

  // Lets the window follow its session until the condition holds (false when it never did).
  static bool waitUntil(const std::function<bool()>& condition) {
    const QDeadlineTimer deadline(kWaitMs);
    while (!condition()) {
      if (deadline.hasExpired()) return false;
      QTest::qWait(10);
    }
    return true;
  }

  // Continues after every pause until the session finishes; the pause messages.
  QStringList continueToEnd(StationWindow& w) {
    QSignalSpy paused(&w, &StationWindow::sessionPaused);
    QSignalSpy finished(&w, &StationWindow::sessionFinished);
    QStringList pauses;
    while (finished.isEmpty() && pauses.size() < 100) {
      if (!waitUntil([&] { return !finished.isEmpty() || paused.size() > pauses.size(); })) break;
      if (paused.size() > pauses.size()) {
        pauses << w.stateText();
        EXPECT_TRUE(find<QPushButton>(w, "ResumeButton")->isEnabled());
        click(w, "ResumeButton");
      }
    }
    EXPECT_FALSE(finished.isEmpty()) << w.stateText().toStdString();
    return pauses;
  }

  // The records kept hold their thermometer's readings, each the truth of its channel at its point.
  void expectRecordsWithRawReadings(const QList<qint64>& ids, int thermometers, int count) const {
    const station::Plan plan = stationtest::PlanOf(kTruth, count);
    ASSERT_EQ(ids.size(), thermometers);
    std::set<qint64> numbers;
    for (int i = 0; i < thermometers; ++i) {
      const std::optional<record::VerificationRecord> r = db::ReadRecord(*database_, ids[i]);
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(r->serial, plan.thermometers[i].serial);
      EXPECT_EQ(r->operatorName, QStringLiteral("王芳"));
      EXPECT_EQ(r->wiring, QStringLiteral("four-wire"));
      const QJsonArray raw = QJsonDocument::fromJson(r->rawReadings.toUtf8()).array();
      EXPECT_EQ(raw.size(), station::kPointCount * count * 3);
      for (const QJsonValue& v : raw) {
        const QJsonObject o = v.toObject();
        EXPECT_TRUE(numbers.insert(static_cast<qint64>(o.value(QStringLiteral("number")).toDouble())).second);
        const QString point = o.value(QStringLiteral("point")).toString();
        const int p = point == QLatin1String("0") ? 0 : point == QLatin1String("100") ? 1 : 2;
        EXPECT_EQ(o.value(QStringLiteral("reply")).toString().toStdString(),
                  stationtest::TruthText(kTruth, o.value(QStringLiteral("channel")).toString(), p));
      }
    }
    EXPECT_EQ(static_cast<qint64>(numbers.size()), thermometers * station::kPointCount * count * 3);
    EXPECT_TRUE(db::Audit(*database_).intact);
  }

  QTemporaryDir folder_;
  QString truth_;
  std::shared_ptr<db::Database> database_;
  QStringList messages;
  QStringList questions;
};

TEST_F(StationWindowTest, ASessionRunsToItsEndAndKeepsEveryRecordWithItsRawReadings) {
  Simulator simulator(sim({"--settle", "0.3"}));
  QSettings().setValue(QStringLiteral("station/instrument"), simulator.address());
  TForm1 form;
  form.setMessageBox([this](const QString& m) { messages << m; });
  form.useDatabase(database_);
  QStringList menus;
  for (QAction* menu : form.menuBar()->actions()) menus << menu->text();
  EXPECT_EQ(menus, (QStringList{"文件", "标准器", "检定", "帮助"}));
  const int tabs = form.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->count();
  form.findChild<QAction*>(QStringLiteral("StationAction"))->trigger();
  StationWindow* w = form.stationWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isWindow() && w->isVisible()) << "a window of its own";
  EXPECT_EQ(form.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->count(), tabs) << "no new tab";
  EXPECT_EQ(find<QLineEdit>(*w, "InstrumentEdit")->text(), simulator.address());
  record(*w);

  const int thermometers = 3;  // one of them fails at t
  const int count = 2;
  fill(*w, thermometers, count, simulator.address(), simulator.address());
  QSignalSpy finished(w, &StationWindow::sessionFinished);
  QSignalSpy kept(w, &StationWindow::recordsKept);
  click(*w, "StartButton");
  EXPECT_TRUE(w->isWorking());
  EXPECT_FALSE(find<QPushButton>(*w, "StartButton")->isEnabled());
  // The progress as the operator sees it while the session works, read each time the window has
  // shown the session's progress: every point, the standard's and every thermometer's channel, a
  // time left, the readings counted up.
  QSet<QString> pointsShown;
  QSet<QString> channelsShown;
  QSet<QString> timesLeft;
  QSet<int> readingsShown;
  const auto* progress = find<QProgressBar>(*w, "ProgressBar");
  QObject::connect(w->session(), &station::Session::progressed, w, [&] {
    pointsShown << find<QLabel>(*w, "PointLabel")->text();
    channelsShown << find<QLabel>(*w, "ChannelLabel")->text();
    timesLeft << find<QLabel>(*w, "TimeLeftLabel")->text();
    readingsShown << progress->value();
  });
  ASSERT_TRUE(finished.wait(kWaitMs)) << w->stateText().toStdString();
  ASSERT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  for (const char* point : {"0 °C（第 1 点，共 3 点）", "100 °C（第 2 点，共 3 点）", "150 °C（第 3 点，共 3 点）"})
    EXPECT_TRUE(pointsShown.contains(QString::fromUtf8(point))) << point;
  for (const char* channel : {"0", "1", "2", "3"}) EXPECT_TRUE(channelsShown.contains(QLatin1String(channel))) << channel;
  bool timeLeft = false;
  for (const QString& text : timesLeft) timeLeft |= text.startsWith(QStringLiteral("约 "));
  EXPECT_TRUE(timeLeft) << QStringList(timesLeft.values()).join(QLatin1Char('|')).toStdString();
  EXPECT_GT(readingsShown.size(), 3);
  EXPECT_EQ(progress->value(), progress->maximum());
  EXPECT_EQ(progress->maximum(), station::kPointCount * count * thermometers * 3);

  // The chart followed the standard at the last point, with the band drawn around it.
  const auto* chart = find<stationui::TemperatureChart>(*w, "TemperatureChart");
  EXPECT_GT(chart->sampleCount(), 5);
  ASSERT_EQ(chart->bandUpper().size(), 2);
  EXPECT_NEAR(chart->bandUpper()[0].y() - chart->bandLower()[0].y(), 0.001, 1e-9);
  EXPECT_NEAR(chart->bandUpper()[1].y(), 150, 2) << "the standard at t";

  // The engine's texts on the truth, failing verdicts red.
  const station::Plan plan = stationtest::PlanOf(kTruth, count);
  QTableWidget* t = table(*w);
  const std::pair<int, Field> shown[] = {{StationWindow::kTable5At0, Field::Edit17},    {StationWindow::kTable5At100, Field::Edit18},
                                         {StationWindow::kDeviationAt0, Field::Edit23}, {StationWindow::kVerdictAt0, Field::Edit29},
                                         {StationWindow::kDeviationAtT, Field::Edit25}, {StationWindow::kVerdictAtT, Field::Edit31},
                                         {StationWindow::kAlpha, Field::Edit32},        {StationWindow::kAlphaVerdict, Field::Edit34}};
  int red = 0;
  for (int i = 0; i < thermometers; ++i) {
    SCOPED_TRACE(plan.thermometers[i].serial.toStdString());
    const verification::TextSheet expected = stationtest::EngineOnTheTruth(kTruth, plan, i);
    for (const auto& [column, field] : shown) {
      const QTableWidgetItem* item = t->item(i + 1, column);
      EXPECT_EQ(item->text().toStdString(), expected.text(field)) << verification::FieldName(field);
      const bool fails = expected.text(field) == "不合格";
      EXPECT_EQ(item->foreground().color() == QColor(0xC0, 0, 0), fails) << verification::FieldName(field);
      red += fails;
    }
    bool passes = true;
    for (const Field f : verification::kVerdictFields) passes &= expected.text(f) == "合格";
    EXPECT_EQ(t->item(i + 1, StationWindow::kOverall)->text(), passes ? "合格" : "不合格");
  }
  EXPECT_GT(red, 0) << "WZP-2302 fails at t";

  // Every record kept in one step, each with its raw readings; then one opened in the main window.
  click(*w, "KeepButton");
  ASSERT_EQ(kept.size(), 1) << messages.join('|').toStdString();
  const QList<qint64> ids = kept.first().first().value<QList<qint64>>();
  expectRecordsWithRawReadings(ids, thermometers, count);
  EXPECT_EQ(t->item(3, StationWindow::kRecord)->text(), QString::number(ids[2]));
  EXPECT_FALSE(find<QPushButton>(*w, "KeepButton")->isEnabled()) << "kept once";

  t->selectRow(2);
  messages.clear();
  click(*w, "OpenButton");
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString() << " (a result differs in the main window)";
  EXPECT_EQ(form.recordInView(), ids[1]);
  EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("Edit31"))->text(), "不合格");
  EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("Edit108"))->text(), QString::number(count));
  EXPECT_TRUE(form.hasCompleteRun());
}

// Without an instrument in the station's settings the main window has its menus as always; the
// window opened once (the program's --station) brings 检定 → 自动检定… before 帮助, and the menu opens the
// same window again.
TEST_F(StationWindowTest, TheMenuIsThereOnlyOnceTheStationIsUsed) {
  TForm1 form;
  form.setMessageBox([this](const QString& m) { messages << m; });
  form.useDatabase(database_);
  const auto menus = [&form] {
    QStringList shown;
    for (QAction* menu : form.menuBar()->actions()) shown << menu->text();
    return shown;
  };
  EXPECT_EQ(menus(), (QStringList{"文件", "标准器", "帮助"}));
  EXPECT_EQ(form.findChild<QAction*>(QStringLiteral("StationAction")), nullptr);
  EXPECT_EQ(form.stationWindow(), nullptr);

  form.openStation();
  StationWindow* w = form.stationWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isWindow() && w->isVisible());
  EXPECT_EQ(menus(), (QStringList{"文件", "标准器", "检定", "帮助"}));
  w->close();
  EXPECT_FALSE(w->isVisible());
  form.findChild<QAction*>(QStringLiteral("StationAction"))->trigger();
  EXPECT_EQ(form.stationWindow(), w) << "one station window";
  EXPECT_TRUE(w->isVisible());
  form.openStation();
  EXPECT_EQ(menus(), (QStringList{"文件", "标准器", "检定", "帮助"})) << "the menu made once";
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

// Closing the program while a session works asks first: no keeps both windows and the session
// working; yes closes them and pauses the session, kept in the database to be continued.
TEST_F(StationWindowTest, ClosingTheProgramMidSessionAsksAndPausesTheSession) {
  Simulator simulator(sim({"--settle", "0"}));
  TForm1 form;
  form.setMessageBox([this](const QString& m) { messages << m; });
  bool answer = false;
  form.setQuestionBox([&](const QString& q) {
    questions << q;
    return answer;
  });
  form.useDatabase(database_);
  form.show();
  form.openStation();
  StationWindow* w = form.stationWindow();
  ASSERT_NE(w, nullptr);
  w->setMessageBox([this](const QString& m) { messages << m; });
  fill(*w, 1, 1, simulator.address(), simulator.address());
  find<QDoubleSpinBox>(*w, "StabilityTimeBox")->setValue(3600);  // an hour's watch: still working
  click(*w, "StartButton");
  const auto* chart = find<stationui::TemperatureChart>(*w, "TemperatureChart");
  ASSERT_TRUE(waitUntil([&] { return chart->sampleCount() > 0; })) << w->stateText().toStdString();

  EXPECT_FALSE(form.close());
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions.first().contains(QStringLiteral("暂停检定"))) << questions.first().toStdString();
  EXPECT_TRUE(form.isVisible() && w->isVisible() && w->isWorking());

  answer = true;
  QSignalSpy paused(w, &StationWindow::sessionPaused);
  EXPECT_TRUE(form.close());
  EXPECT_EQ(questions.size(), 2);
  EXPECT_FALSE(form.isVisible() || w->isVisible());
  ASSERT_TRUE(paused.wait(kWaitMs));
  EXPECT_EQ(w->session()->pause(), station::Session::Pause::Stopped);
  EXPECT_EQ(db::ReadStationSession(*database_, w->session()->id())->state, QStringLiteral("paused"));
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

// The window drawn offscreen into the build folder, for people to look at: a session of a noisy
// bath that settles in a second and a half, watched until it stayed within 10 mK for 1.5 s.
TEST_F(StationWindowTest, RendersTheWindowToAPicture) {
  Simulator simulator(sim({"--settle", "1.5", "--noise", "0.0001", "--seed", "5"}));
  StationWindow w(database_);
  record(w);
  fill(w, 6, 2, simulator.address(), simulator.address());
  find<QDoubleSpinBox>(w, "StabilityBandBox")->setValue(10);
  find<QDoubleSpinBox>(w, "StabilityTimeBox")->setValue(1.5);
  for (int i = 7; i <= station::kMaxThermometers; ++i) table(w)->item(i, StationWindow::kChannel)->setText(QString::number(i));
  w.show();
  QSignalSpy finished(&w, &StationWindow::sessionFinished);
  click(w, "StartButton");
  ASSERT_TRUE(finished.wait(kWaitMs)) << w.stateText().toStdString();
  table(w)->clearSelection();
  const QImage image = w.grab().toImage();
  EXPECT_TRUE(image.save(QDir(QStringLiteral(VESTREL_PICTURE_DIR)).filePath(QStringLiteral("station.png"))));
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
  EXPECT_GT(colours.size(), 50) << "the picture is blank";
  EXPECT_GT(find<stationui::TemperatureChart>(w, "TemperatureChart")->sampleCount(), 10);
}

// A fault of the instrument pauses the session with the instrument's message; Continue goes on from
// the failed step. The window closed (the program ended), a new one continues the kept session from
// the list of unfinished ones, and the records hold every reading once.
TEST_F(StationWindowTest, AFaultPausesAndTheSessionGoesOnAlsoAfterARestart) {
  Simulator simulator(sim({"--settle", "0", "--fault", "drop-after=40"}));
  const int thermometers = 2;
  const int count = 2;
  qint64 id = 0;
  {
    StationWindow first(database_);
    record(first);
    fill(first, thermometers, count, simulator.address(), simulator.address());
    QSignalSpy paused(&first, &StationWindow::sessionPaused);
    click(first, "StartButton");
    ASSERT_TRUE(paused.wait(kWaitMs));
    // The instrument's message as the session gave it: the instrument, the channel and the reply.
    const QString says = first.stateText();
    EXPECT_EQ(first.session()->pause(), station::Session::Pause::Instrument);
    EXPECT_TRUE(says.contains(first.session()->pauseMessage())) << says.toStdString();
    EXPECT_TRUE(says.startsWith(QStringLiteral("仪器故障")) && says.contains(simulator.address() + QStringLiteral(", ")))
        << says.toStdString();
    EXPECT_FALSE(first.isWorking());
    EXPECT_TRUE(find<QPushButton>(first, "ResumeButton")->isEnabled());
    id = first.session()->id();
    ASSERT_NE(id, 0);
    const qsizetype before = db::ReadStationReadings(*database_, id).size();

    // Continue goes on from the failed step, until the next fault.
    click(first, "ResumeButton");
    ASSERT_TRUE(paused.wait(kWaitMs));
    EXPECT_GT(db::ReadStationReadings(*database_, id).size(), before);
  }

  StationWindow second(database_);
  record(second);
  find<QLineEdit>(second, "InstrumentEdit")->setText(simulator.address());
  find<QLineEdit>(second, "BathEdit")->setText(simulator.address());
  QList<qint64> listed;
  second.setSessionChooser([&](const QList<db::StationSessionRow>& sessions) {
    for (const db::StationSessionRow& s : sessions) listed << s.id;
    return id;
  });
  click(second, "ContinueKeptButton");
  EXPECT_EQ(listed, QList<qint64>{id});
  ASSERT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  EXPECT_EQ(table(second)->item(2, StationWindow::kSerial)->text(), stationtest::PlanOf(kTruth, count).thermometers[1].serial);
  const QStringList pauses = continueToEnd(second);
  for (const QString& p : pauses) EXPECT_TRUE(p.contains(simulator.address())) << p.toStdString();

  QSignalSpy kept(&second, &StationWindow::recordsKept);
  click(second, "KeepButton");
  ASSERT_EQ(kept.size(), 1) << messages.join('|').toStdString();
  expectRecordsWithRawReadings(kept.first().first().value<QList<qint64>>(), thermometers, count);
  EXPECT_EQ(db::ReadStationSession(*database_, id)->state, QStringLiteral("kept"));
}

// Without a bath controller the window asks the operator to move the load at each point and goes
// on when told; Pause stops the session at its next step and Continue goes on. The inputs are
// remembered for the next window.
TEST_F(StationWindowTest, WithoutABathControllerTheOperatorMovesTheLoadAndPausesAtWill) {
  Simulator simulator(sim({"--settle", "0"}));
  const int count = 1;
  {
    StationWindow w(database_);
    record(w);
    fill(w, 1, count, simulator.address(), QString());
    // A second's watch, long enough to pause in.
    find<QDoubleSpinBox>(w, "StabilityTimeBox")->setValue(1);
    find<QSpinBox>(w, "SettleTimeoutBox")->setValue(7);
    find<QSpinBox>(w, "RetriesBox")->setValue(1);
    QSignalSpy awaited(&w, &StationWindow::loadAwaited);
    QSignalSpy paused(&w, &StationWindow::sessionPaused);
    QSignalSpy finished(&w, &StationWindow::sessionFinished);
    const auto* chart = find<stationui::TemperatureChart>(w, "TemperatureChart");
    click(w, "StartButton");
    const double points[] = {0, 100, 150};
    for (int point = 0; point < 3; ++point) {
      ASSERT_TRUE(awaited.wait(kWaitMs)) << w.stateText().toStdString();
      EXPECT_TRUE(w.stateText().contains(station::PointText(w.session()->plan(), point) + QStringLiteral(" °C")))
          << w.stateText().toStdString();
      EXPECT_TRUE(find<QPushButton>(w, "ResumeButton")->isEnabled());
      // The operator's bath (the simulator's) is brought to the point by hand.
      instruments::Instrument(instruments::ParseAddress(simulator.address()), w.session()->station().profile)
          .setSetPoint(points[point]);
      click(w, "ResumeButton");
      if (point == 1) {
        // Paused once the standard is being watched, it goes on when continued.
        ASSERT_TRUE(waitUntil([&] { return chart->sampleCount() > 0; }));
        click(w, "PauseButton");
        ASSERT_TRUE(paused.wait(kWaitMs));
        EXPECT_EQ(w.session()->pause(), station::Session::Pause::Stopped);
        click(w, "ResumeButton");
      }
    }
    ASSERT_TRUE(finished.wait(kWaitMs)) << w.stateText().toStdString();
    EXPECT_EQ(awaited.size(), 3);
    EXPECT_EQ(w.session()->readings().size(), station::StepCount(w.session()->plan()));
  }

  StationWindow again(database_);
  EXPECT_EQ(find<QLineEdit>(again, "InstrumentEdit")->text(), simulator.address());
  EXPECT_EQ(find<QLineEdit>(again, "BathEdit")->text(), QString());
  EXPECT_EQ(find<QSpinBox>(again, "CountBox")->value(), count);
  EXPECT_EQ(find<QDoubleSpinBox>(again, "StabilityTimeBox")->value(), 1);
  EXPECT_EQ(find<QSpinBox>(again, "SettleTimeoutBox")->value(), 7);
  EXPECT_EQ(find<QSpinBox>(again, "RetriesBox")->value(), 1);
  EXPECT_EQ(find<QComboBox>(again, "BathProfileBox")->currentIndex(), 0) << "the meter's profile";
  EXPECT_EQ(find<QLineEdit>(again, "OperatorEdit")->text(), QStringLiteral("王芳"));
  EXPECT_EQ(table(again)->item(1, StationWindow::kSerial)->text(), QStringLiteral("WZP-2301"));
  EXPECT_EQ(table(again)->item(2, StationWindow::kSerial)->text(), QString());
}

// A thermometer drifted far: its first reading outside its window pauses the session with the
// rule, and the operator may only continue (to take the row again) or accept its outliers; accepted,
// the session goes on to its end and the record says which readings were accepted.
TEST_F(StationWindowTest, ADriftedThermometerIsRefusedUntilTheOperatorAcceptsItsOutliers) {
  std::string drifted = kTruth;
  const std::string row = "WZP-2302,Pt100,A,7056,,25.9486,100.0011,36.1369,138.5010,41.1154,158.1800,150,2\n";
  ASSERT_NE(drifted.find(row), std::string::npos);
  drifted.replace(drifted.find(row), row.size(), "WZP-2302,Pt100,A,7056,,25.9486,101.5011,36.1369,140.0010,41.1154,159.6800,150,2\n");
  Simulator simulator({"--truth", stationtest::WriteFile(folder_, QStringLiteral("drifted.csv"), drifted), "--listen", "127.0.0.1:0",
                       "--settle", "0"});
  StationWindow w(database_);
  record(w);
  fill(w, 2, 1, simulator.address(), simulator.address());
  QSignalSpy paused(&w, &StationWindow::sessionPaused);
  QSignalSpy finished(&w, &StationWindow::sessionFinished);
  EXPECT_FALSE(find<QPushButton>(w, "AcceptButton")->isEnabled());
  click(w, "StartButton");
  ASSERT_TRUE(paused.wait(kWaitMs)) << w.stateText().toStdString();
  EXPECT_EQ(w.session()->pause(), station::Session::Pause::Refused);
  EXPECT_TRUE(w.stateText().startsWith(QStringLiteral("读数不可信，检定已暂停：") + simulator.address() + QStringLiteral(", channel 2: ")))
      << w.stateText().toStdString();
  EXPECT_TRUE(w.stateText().contains(QStringLiteral("101.5011 Ω lies outside the window"))) << w.stateText().toStdString();
  EXPECT_TRUE(find<QPushButton>(w, "ResumeButton")->isEnabled());
  EXPECT_TRUE(find<QPushButton>(w, "AcceptButton")->isEnabled());

  // Continued, the row is taken again and refused again: only the operator can let it through.
  click(w, "ResumeButton");
  ASSERT_TRUE(paused.wait(kWaitMs)) << w.stateText().toStdString();
  EXPECT_EQ(w.session()->outlierThermometer(), 1);
  click(w, "AcceptButton");
  EXPECT_FALSE(find<QPushButton>(w, "AcceptButton")->isEnabled());
  ASSERT_TRUE(finished.wait(kWaitMs)) << w.stateText().toStdString();
  EXPECT_EQ(paused.size(), 2) << "no pause once accepted";
  EXPECT_EQ(table(w)->item(2, StationWindow::kOverall)->text(), QStringLiteral("不合格"));

  QSignalSpy kept(&w, &StationWindow::recordsKept);
  click(w, "KeepButton");
  ASSERT_EQ(kept.size(), 1) << messages.join('|').toStdString();
  const QList<qint64> ids = kept.first().first().value<QList<qint64>>();
  ASSERT_EQ(ids.size(), 2);
  EXPECT_EQ(db::ReadRecord(*database_, ids[0])->acceptedOutliers, QString());
  const QStringList accepted = db::ReadRecord(*database_, ids[1])->acceptedOutliers.split(QLatin1Char('\n'));
  EXPECT_EQ(accepted.size(), 3) << "its reading at each point";
  for (const QString& line : accepted) EXPECT_TRUE(line.contains(QStringLiteral(", channel 2, row 1): "))) << line.toStdString();
}

}  // namespace
