// The verification station's window: a window of its own beside the main window, on the station
// room's session (the same engine, the same records; never a second way of reading or verifying).
//
// The operator fills the table of channels (the standard's channel and the standard thermometer
// from the database's list; up to twenty thermometers with channel, serial, sensor, class and
// wiring), the reading count, the third point t, the instrument's and the bath controller's
// addresses with their profiles, the stability rule (mK over seconds), the settle time-out, the
// retries of a row whose standard moved, and the operator, and starts.
// The session runs on a worker thread; the window follows its signals: the bath being set (or the
// operator asked to move the load and continue), the standard's temperature on a live chart with
// the stability band, the point, the channel and the time left. Pause stops it at its next step;
// an instrument's fault, a refused reading or a bath that does not settle pauses it with the
// message; Continue goes on from the step that failed (on the addresses the window holds then);
// after a thermometer's reading outside its window, Accept keeps its readings outside their window
// instead (a badly drifted thermometer still gets its record and notice). With the laboratory's database the session
// and its readings are kept as they are taken, so after a restart it is continued from the list of
// unfinished sessions.
//
// When every point is read the table shows each thermometer's results and verdicts (the engine's
// texts, failing verdicts red); the operator keeps them all as records in one step (each record
// with its raw readings), or asks for any one to be opened in the main window (openRecordRequested:
// the kept record once the records were kept, else the record built from the session).
//
// The window's inputs are remembered in the station's settings (QSettings, group "station") when a
// session is started.
#pragma once

#include <QList>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "db/Station.h"
#include "instruments/Address.h"
#include "record/VerificationRecord.h"
#include "station/Session.h"
#include "verification/Standards.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace stationui {

class TemperatureChart;

class StationWindow : public QWidget {
  Q_OBJECT

 public:
  // The columns of the table of channels. Row 0 is the standard (its channel and the standard
  // thermometer); rows 1 to 20 the thermometers, those with a serial belong to the plan.
  enum Column {
    kChannel,
    kSerial,
    kSensor,
    kClass,
    kWiring,
    kTable5At0,      // Edit17
    kTable5At100,    // Edit18
    kDeviationAt0,   // Edit23
    kVerdictAt0,     // Edit29
    kDeviationAt100, // Edit24
    kVerdictAt100,   // Edit30
    kDeviationAtT,   // Edit25
    kVerdictAtT,     // Edit31
    kAlpha,          // Edit32
    kAlphaVerdict,   // Edit34
    kOverall,        // the record's overall verdict
    kRecord,         // the number of the kept record
    kNote,           // the error that ended the run, or the maths library's reports
    kColumnCount
  };

  // database: the main window's (its standards, profiles and sessions; where sessions and records
  // are kept); none: the built-in standards and profiles, nothing kept.
  explicit StationWindow(std::shared_ptr<db::Database> database, QWidget* parent = nullptr);
  ~StationWindow() override;

  void setDatabase(std::shared_ptr<db::Database> database);

  // The boxes that wait for the operator; tests put recorders or answers in their place.
  using MessageBox = std::function<void(const QString& message)>;
  using QuestionBox = std::function<bool(const QString& question)>;
  // Picks one of the unfinished sessions; 0 for none.
  using SessionChooser = std::function<qint64(const QList<db::StationSessionRow>& sessions)>;
  void setMessageBox(MessageBox box) { messageBox_ = std::move(box); }
  void setQuestionBox(QuestionBox box) { questionBox_ = std::move(box); }
  void setSessionChooser(SessionChooser choose) { chooseSession_ = std::move(choose); }

  // The buttons' actions.
  void start();          // a new session from the window's inputs
  void pause();          // asks the working session to pause at its next step
  void resume();         // goes on after a pause, or after the operator moved the load
  // After a pause on a thermometer's reading outside its window: its readings outside their window
  // are accepted from now on (each marked so in its record), and the session goes on.
  void acceptOutliers();
  void continueKept();   // picks an unfinished session kept in the database and goes on with it
  void keepRecords();    // keeps every thermometer's record, in one step
  void openSelected();   // asks for the selected thermometer's record to be opened in the main window
  void newSession();     // leaves the session (a kept one stays continuable) for a new plan
  void manageProfiles(); // the instrument profiles dialog

  // The session shown, none before the first start.
  const station::Session* session() const { return session_; }
  // Whether the session's run() is working now on the worker thread.
  bool isWorking() const { return working_; }
  // What the window says of the session now (the state, the operator's task, the pause's message).
  QString stateText() const;

 signals:
  void openRecordRequested(const record::VerificationRecord& record);
  void recordsKept(const QList<qint64>& ids);
  // The session stopped working: it paused (the message says why), waits for the load to be moved,
  // or finished.
  void sessionPaused(const QString& message);
  void loadAwaited(const QString& message);
  void sessionFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildTable();
  void fillStandards();
  void fillProfiles(const QString& select);
  void loadSettings();
  void saveSettings() const;
  bool readInputs(station::Plan& plan, station::Station& where, station::Session::Options& options);
  bool readAddresses(station::Station& where);
  void adopt(std::unique_ptr<station::Session> session);
  void showPlan(const station::Plan& plan);
  void run();
  void setEditing(bool editing);
  void updateButtons();
  void showState(station::Session::State state);
  void showStateText();
  void showProgress(const station::Progress& progress);
  void showPause(station::Session::Pause why, const QString& message);
  void showAwaitingLoad(int point, const QString& message);
  void showResults();
  void clearResults();
  void dropSession();
  int thermometerRow(int index) const;

  std::shared_ptr<db::Database> database_;
  MessageBox messageBox_;
  QuestionBox questionBox_;
  SessionChooser chooseSession_;

  QThread worker_;
  station::Session* session_ = nullptr;  // lives on worker_
  bool working_ = false;
  bool pauseAsked_ = false;  // a pause was asked for and the session has not paused yet
  // What the session said last (its state and progress), as its signals brought them.
  station::Session::State lastState_ = station::Session::State::Ready;
  station::Progress lastProgress_;
  int shownPoint_ = -1;  // the point the chart shows
  // The standards to choose from: the database's (numbers written with "."), else the built-in ones.
  std::vector<verification::StandardEntry> standards_;
  // The table row of each thermometer of the session's plan.
  QList<int> planRows_;

  QTableWidget* table_ = nullptr;
  QComboBox* standardBox_ = nullptr;
  QSpinBox* countBox_ = nullptr;
  QLineEdit* tEdit_ = nullptr;
  QLineEdit* instrumentEdit_ = nullptr;
  QLineEdit* bathEdit_ = nullptr;
  QComboBox* profileBox_ = nullptr;
  QComboBox* bathProfileBox_ = nullptr;  // first item: the meter's profile
  QDoubleSpinBox* bandBox_ = nullptr;
  QDoubleSpinBox* timeBox_ = nullptr;
  QSpinBox* settleTimeoutBox_ = nullptr;  // minutes
  QSpinBox* retriesBox_ = nullptr;
  QLineEdit* operatorEdit_ = nullptr;
  QPushButton* startButton_ = nullptr;
  QPushButton* pauseButton_ = nullptr;
  QPushButton* resumeButton_ = nullptr;
  QPushButton* acceptButton_ = nullptr;
  QPushButton* continueKeptButton_ = nullptr;
  QPushButton* keepButton_ = nullptr;
  QPushButton* openButton_ = nullptr;
  QPushButton* newButton_ = nullptr;
  QPushButton* profilesButton_ = nullptr;
  QLabel* stateLabel_ = nullptr;
  QLabel* pointLabel_ = nullptr;
  QLabel* channelLabel_ = nullptr;
  QLabel* timeLeftLabel_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  TemperatureChart* chart_ = nullptr;
};

}  // namespace stationui
