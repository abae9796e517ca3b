// vestrel-cli session: a verification station's session run headless, from a plan of thermometers
// in one bath to one output row per thermometer with the columns of vestrel-cli verify; and
// vestrel-cli profile, the instrument profiles it speaks.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

// Exit status of a session paused on an instrument's fault, a refused reading or a bath that did not
// settle (EX_TEMPFAIL): it can be continued.
inline constexpr int kExitPaused = 75;

// A session that ended with an exit status other than its results'; the message says why.
class CommandFailure : public std::runtime_error {
 public:
  CommandFailure(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// The options vestrel-cli shares between its commands, as given.
struct SharedOptions {
  QString output;  // "-": standard output
  QString format;
  bool spreadsheet = false;
  bool database = false;
  QString databaseText;
  bool save = false;
  bool operatorGiven = false;
  QString operatorName;
};

// The session's own options: added to the program's parser, read from it.
class SessionCommand {
 public:
  explicit SessionCommand(QCommandLineParser& parser);

  // The first of the session's own options given, as "--name"; empty when none is (verify and
  // audit refuse them).
  QString firstGiven(const QCommandLineParser& parser) const;

  // Runs the session; returns the exit status of its results (0, 1, 2). Throws CommandFailure with
  // 64 (usage, a setting outside its bounds), 74 (the output or the database could not be
  // written) or 75 (paused on an instrument's fault, a refused reading or a bath that did not
  // settle).
  int run(const QCommandLineParser& parser, const SharedOptions& shared) const;

  // vestrel-cli profile list|show NAME|import FILE|export NAME: the instrument profiles, built-in
  // and the laboratory's (with --database), in the text form the window's profiles dialog reads and
  // writes too. Returns 0; throws CommandFailure with 64 (usage, a profile that cannot be used or
  // found, a built-in name to import) or 74 (the output or the database could not be written).
  static int profiles(const QStringList& arguments, const SharedOptions& shared);

 private:
  QCommandLineOption instrument_;
  QCommandLineOption bath_;
  QCommandLineOption profile_;
  QCommandLineOption bathProfile_;
  QCommandLineOption plan_;
  QCommandLineOption standardChannel_;
  QCommandLineOption count_;
  QCommandLineOption stability_;
  QCommandLineOption settleTimeout_;
  QCommandLineOption retries_;
  QCommandLineOption acceptOutliers_;
  QCommandLineOption resume_;
};

}  // namespace cli
