// The program: one window (and the station's window beside it when asked for), run until it
// closes. The command line chooses the laboratory's database; --help and --version answer without
// opening a window.
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "db/Database.h"
#include "translations/Language.h"
#include "calc/MathLib.h"
#include "platform/Platform.h"
#include "ui/Unit1.h"
#include "vestrel/Version.h"

namespace {

struct Options {
  QString database;
  bool station = false;  // the verification station's window opened beside the main one
  language::Language language = language::Language::Chinese;
  bool quit = false;
  int exitCode = 0;
};

// Reads the command line before any window exists, so that --help and --version also answer on a
// machine without a display.
Options ReadCommandLine(int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Verification calculator for industrial platinum resistance thermometers."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  const QCommandLineOption database(
      QStringList{QStringLiteral("database")},
      QStringLiteral("The laboratory's database: an SQLite file, or postgresql://user@host:port/dbname "
                     "(the password comes from PGPASSWORD or ~/.pgpass). Default: $VESTREL_DATABASE, "
                     "else vestrel.sqlite in the program's data folder."),
      QStringLiteral("location"));
  parser.addOption(database);
  const QCommandLineOption lang(
      QStringList{QStringLiteral("lang")},
      QStringLiteral("The window's language: en or zh. Default: English under an English locale, "
                     "else Chinese."),
      QStringLiteral("language"));
  parser.addOption(lang);
  const QCommandLineOption station(
      QStringList{QStringLiteral("station")},
      QStringLiteral("Opens the verification station's window beside the main one. Once a session "
                     "was started with an instrument's address, the menu Verification > Automatic "
                     "verification is there without this option."));
  parser.addOption(station);

  // Without an application object yet, the help text cannot know the program's name itself.
  const QString program = QFileInfo(arguments.value(0, QStringLiteral("Vestrel"))).fileName();
  const auto helpText = [&] {
    return parser.helpText().replace(QStringLiteral("<executable_name>"), program);
  };

  Options options;
  QTextStream out(stdout);
  QTextStream err(stderr);
  if (!parser.parse(arguments)) {
    err << parser.errorText() << '\n' << helpText();
    options.quit = true;
    options.exitCode = 64;
  } else if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
    out << helpText();
    options.quit = true;
  } else if (parser.isSet(version)) {
    out << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion() << '\n';
    options.quit = true;
  } else {
    options.database = parser.value(database);
    options.station = parser.isSet(station);
    try {
      options.language = language::ChooseLanguage(parser.value(lang), QLocale::system());
    } catch (const language::UnknownLanguage& error) {
      err << error.what() << '\n';
      options.quit = true;
      options.exitCode = 64;
    }
  }
  return options;
}

}  // namespace

int main(int argc, char* argv[]) {
  // The station's settings (~/.config/Vestrel/Vestrel.conf) and data folder are named by these.
  QCoreApplication::setOrganizationName(QStringLiteral("Vestrel"));
  QCoreApplication::setApplicationName(QStringLiteral("Vestrel"));
  QCoreApplication::setApplicationVersion(QStringLiteral(VESTREL_VERSION));
  const Options options = ReadCommandLine(argc, argv);
  if (options.quit) return options.exitCode;

  QApplication application(argc, argv);
  language::InstallTranslator(options.language);
  // Desktops find the program's entry and icon by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.vestrel.Vestrel"));
  return platform::RunStartUp(
      [&options] {
        platform::SetUpLookAndFeel();
        calc::SetMathErrorSink([](const std::string& text) {
          platform::ShowMathErrorBox(QString::fromStdString(text));
        });
        TForm1 Form1;
        Form1.show();
        // The database is opened once the window is up; the window works as the calculator it is
        // also when the database cannot be opened.
        QTimer::singleShot(0, &Form1, [&Form1, &options] {
          std::shared_ptr<db::Database> database;
          try {
            database = db::Database::open(db::ChooseLocation(options.database));
          } catch (const db::DatabaseError& error) {
            Form1.reportDatabaseUnavailable(QString::fromUtf8(error.what()));
          }
          if (database) Form1.useDatabase(std::move(database));
          if (options.station) Form1.openStation();
        });
        return QApplication::exec();
      },
      [](const QString& message) { platform::ShowErrorBox(nullptr, message); });
}
