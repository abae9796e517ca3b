// vestrel-cli-pages: draws the PDFs of issued documents and of kept records for vestrel-cli, with
// the window's page parts (Qt GUI and fonts, on no screen), so that vestrel-cli itself needs Qt Core
// only.
//   vestrel-cli-pages --database LOCATION -o FOLDER [--] NUMBER...
// writes FOLDER/<number>.pdf for each issued document (a superseded one with its mark), its print kept in the database (the
// first of a document is the original, every later one a copy marked 副本 n);
//   vestrel-cli-pages --records --database LOCATION -o FOLDER [--] ID...
// writes FOLDER/检定记录<id>-<serial>.pdf for each kept record, the pages 导出PDF… writes (with the
// laboratory's name from its database); each path printed on a line of its own once it is written.
// Exit status: 0 written; 64 a usage error, a database that cannot be used or a number that was
// never issued (nothing written); 74 a file could not be written or its print not kept (no file
// is left for it).
#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "certificates/DocumentPages.h"
#include "cli/Command.h"
#include "db/Documents.h"
#include "db/Laboratory.h"
#include "db/Records.h"
#include "laboratory/Settings.h"
#include "report/Report.h"
#include "vestrel/Version.h"

namespace {

using cli::Failure;

std::string Local(const QString& text) { return text.toStdString(); }

void Print(const QString& path) {
  std::printf("%s\n", Local(QDir::toNativeSeparators(path)).c_str());
  std::fflush(stdout);
}

// The kept records' pages, every record read before the first file is written.
int WriteRecords(const db::Database& store, const QDir& folder, const QStringList& ids) {
  std::vector<record::VerificationRecord> kept;
  report::ReportOptions options;
  try {
    for (const QString& text : ids) {
      bool ok = false;
      const qint64 id = text.toLongLong(&ok);
      if (!ok || id < 1) throw Failure(cli::kExitUsage, "'" + Local(text) + "' is not the number of a record");
      std::optional<record::VerificationRecord> record = db::ReadRecord(store, id);
      if (!record) throw Failure(cli::kExitUsage, "there is no record " + std::to_string(id));
      kept.push_back(std::move(*record));
    }
    const laboratory::Values settings = db::ReadLaboratorySettings(store);
    options.laboratoryName =
        laboratory::Reader(settings).given(laboratory::Setting::LaboratoryName).value_or(options.laboratoryName);
  } catch (const db::DatabaseError& e) {
    throw Failure(cli::kExitUsage, std::string("cannot read the database: ") + e.what());
  }
  for (const record::VerificationRecord& record : kept) {
    const QString path = folder.filePath(report::PdfFileName(record));
    try {
      report::WritePdf(path, record, options);
    } catch (const std::exception& e) {
      throw Failure(cli::kExitOutput, e.what());
    }
    Print(path);
  }
  return 0;
}

int Run(const QCoreApplication& app) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Writes the PDFs of issued documents for vestrel-cli."));
  const QCommandLineOption database("database", "The laboratory's database.", "location");
  const QCommandLineOption output({"o", "output"}, "The folder of the PDFs.", "folder");
  const QCommandLineOption records("records", "Write kept records' pages, named by their numbers.");
  parser.addOptions({database, output, records});
  parser.addPositionalArgument("number", "The number of an issued document.", "NUMBER...");
  if (!parser.parse(app.arguments())) throw Failure(cli::kExitUsage, Local(parser.errorText()));
  const QStringList numbers = parser.positionalArguments();
  if (!parser.isSet(database) || !parser.isSet(output) || numbers.isEmpty())
    throw Failure(cli::kExitUsage, "usage: vestrel-cli-pages --database LOCATION -o FOLDER NUMBER...");
  const QDir folder(parser.value(output));
  const std::unique_ptr<db::Database> store = cli::OpenDatabase(parser.value(database), db::Access::ReadOnly);
  if (parser.isSet(records)) return WriteRecords(*store, folder, numbers);

  std::vector<std::pair<db::Document, record::VerificationRecord>> documents;
  try {
    for (const QString& number : numbers) {
      const std::optional<db::Document> document = db::ReadDocumentByNumber(*store, number);
      if (!document) throw Failure(cli::kExitUsage, "there is no document " + Local(number));
      const std::optional<record::VerificationRecord> record = db::ReadRecord(*store, document->recordId);
      if (!record) throw Failure(cli::kExitUsage, "the record of document " + Local(number) + " cannot be found");
      documents.emplace_back(*document, *record);
    }
  } catch (const db::DatabaseError& e) {
    throw Failure(cli::kExitUsage, std::string("cannot read the database: ") + e.what());
  }
  // Each PDF's print is kept: the database, found and read above as it is, is opened to write.
  const std::unique_ptr<db::Database> keeper = cli::OpenDatabase(parser.value(database), db::Access::ReadWrite);
  for (const auto& [document, record] : documents) {
    const QString path = folder.filePath(certificates::PdfFileName(document));
    try {
      certificates::WriteKeptPdf(*keeper, path, document, record);
    } catch (const std::exception& e) {
      throw Failure(cli::kExitOutput, e.what());
    }
    Print(path);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // What this helper writes on standard error is relayed by vestrel-cli as its message: Qt's own
  // warnings (a runtime folder it had to choose, a font it substituted) are not part of it.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  });
  // The pages are drawn with fonts, which need Qt's GUI application; no screen is ever used.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QCoreApplication::setApplicationName("vestrel-cli-pages");
  QCoreApplication::setApplicationVersion(VESTREL_VERSION);
  try {
    return Run(app);
  } catch (const Failure& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return e.status();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return cli::kExitInternal;
  }
}
