// vestrel-cli lab: the laboratory's settings, its roster of signatories and its measurement
// standard sets (计量标准), read and changed in the database of --database, as the window's dialog
// 标准器 → 实验室设置… does.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

namespace cli {

struct SharedOptions;

// The lab command's own options: added to the program's parser, read from it.
class LabCommand {
 public:
  explicit LabCommand(QCommandLineParser& parser);

  // The first of the lab command's own options given, as "--name"; empty when none is (the other
  // commands refuse them).
  QString firstGiven(const QCommandLineParser& parser) const;

  // lab show | set KEY VALUE | roster list|add NAME|retire NAME | sets list|add NAME|retire NAME|
  // assign STANDARD SET. Returns 0; throws Failure with 64 (usage, a value outside its bounds, a
  // change the database refuses: no such name, a station's role) or 74 (the output could not be
  // written).
  int run(const QStringList& arguments, const QCommandLineParser& parser, const SharedOptions& shared) const;

 private:
  QCommandLineOption roles_;
  QCommandLineOption certificate_;
  QCommandLineOption validFrom_;
  QCommandLineOption validUntil_;
  QCommandLineOption range_;
  QCommandLineOption uncertainty_;
};

}  // namespace cli
