// The records page and the saving of a record on an SQLite file of 100,000 kept records.
//
// The file is made once, before anything is timed: 100,000 complete records (every field text of a
// run, as the window keeps them) saved in one transaction, a minute apart, one in fifty voided.
//
//   BM_RecordsPageFirstScreen  a new records page: constructed, given the database, shown, and the
//                              event loop run until the table has painted its first rows (offscreen
//                              platform). One opening a repetition. Budget: median under 200 ms.
//   BM_SaveRecord              Database::saveRecord of one complete record (its own transaction,
//                              committed to the file). Budget: median under 50 ms.
//   BM_RecordsPageSortBySerial the shown page re-read in the other order of the serial column (a
//                              click on its header) until painted, for information.
//   BM_RecordsPageFilterSerial the shown page re-read with a serial text that matches a few records,
//                              until painted, for information.
//   BM_ExportCsv               the CSV export of all records, once, for information.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

#include "db/Database.h"
#include "ui/Platform.h"
#include "records/RecordListModel.h"
#include "records/RecordsCsv.h"
#include "records/RecordsPage.h"

namespace {

constexpr int kRecords = 100000;
constexpr int kVoidEvery = 50;
constexpr qint64 kPaintTimeoutMs = 20000;

record::VerificationRecord SampleRecord(int n, const QDateTime& savedAt) {
  record::VerificationRecord r;
  r.savedAt = savedAt;
  r.station = QStringLiteral("STATION-1");
  r.operatorName = n % 3 == 0 ? QStringLiteral("王工") : QStringLiteral("李四");
  r.serial = QStringLiteral("S%1").arg(n, 6, 10, QLatin1Char('0'));
  r.maker = QStringLiteral("某仪表厂");
  r.model = QStringLiteral("WZP-230");
  r.sensor = QStringLiteral("Pt100");
  r.accuracyClass = n % 2 == 0 ? QStringLiteral("A") : QStringLiteral("B");
  r.ambient = QStringLiteral("20.5");
  r.humidity = QStringLiteral("55");
  r.note = n % 10 == 0 ? QStringLiteral("复检") : QString();
  r.standardSerial = QStringLiteral("7056");
  r.certificateNumber = QStringLiteral("ZJ2024-0173");
  r.certificateDue = QDate(2025, 2, 28);
  r.a8 = -1.2345678901234e-4;
  r.b8 = -2.345678901234e-5;
  r.rtp = 25.5472;
  r.w100 = 1.39259668;
  // Every field of a run: the inputs, the reading grids and the results.
  for (int i = 1; i <= 109; ++i) r.fields.insert(QStringLiteral("Edit%1").arg(i), QStringLiteral("138.5010"));
  r.fields.insert(QStringLiteral("ComboBox1"), QStringLiteral("Pt100"));
  r.fields.insert(QStringLiteral("ComboBox2"), r.accuracyClass);
  r.fields.insert(QStringLiteral("ComboBox3"), QStringLiteral("7056"));
  r.fields.insert(QStringLiteral("CheckBox1"), QStringLiteral("0"));
  r.overallVerdict = n % 7 == 0 ? QStringLiteral("不合格") : QStringLiteral("合格");
  r.programVersion = QStringLiteral("2.1");
  return r;
}

// Notes the table's first paint that shows rows.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(records::RecordsPage* page) : page_(page) {
    page->findChild<QTableView*>(QStringLiteral("RecordsTable"))->viewport()->installEventFilter(this);
  }
  bool painted = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && page_->model()->rowCount() > 0) painted = true;
    return false;
  }

 private:
  records::RecordsPage* page_;
};

// Runs the event loop until the watch saw rows painted; false after the time-out.
bool WaitForRows(PaintWatch& watch) {
  QElapsedTimer clock;
  clock.start();
  while (!watch.painted) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (clock.elapsed() > kPaintTimeoutMs) return false;
  }
  return true;
}

struct Setup {
  db::Database* database = nullptr;
  QStringList* errors = nullptr;
  QString folder;
};

std::unique_ptr<records::RecordsPage> NewPage(const Setup& setup) {
  auto page = std::make_unique<records::RecordsPage>();
  page->setErrorBox([&setup](const QString& message) { *setup.errors << message; });
  page->resize(1000, 600);
  return page;
}

bool Failed(benchmark::State& state, const Setup& setup) {
  if (setup.errors->isEmpty()) return false;
  state.SkipWithError(
      ("the page reported: " + setup.errors->join(QStringLiteral(" | "))).toStdString().c_str());
  return true;
}

void BM_RecordsPageFirstScreen(benchmark::State& state, Setup setup) {
  int rowsRead = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto page = NewPage(setup);
    PaintWatch watch(page.get());
    page->setDatabase(setup.database);
    page->show();
    const bool painted = WaitForRows(watch);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    rowsRead = page->model()->rowCount();
    page->setDatabase(nullptr);
    page.reset();
    QApplication::processEvents();
    if (!painted) {
      state.SkipWithError("the table painted no rows");
      break;
    }
    if (Failed(state, setup)) break;
  }
  state.counters["rows_read"] = rowsRead;
}

void BM_RecordsPageSortBySerial(benchmark::State& state, Setup setup) {
  auto page = NewPage(setup);
  page->setDatabase(setup.database);
  page->show();
  QHeaderView* header = page->findChild<QTableView*>(QStringLiteral("RecordsTable"))->horizontalHeader();
  bool up = true;
  for (auto _ : state) {
    PaintWatch watch(page.get());
    header->setSortIndicator(records::kSerialColumn, up ? Qt::AscendingOrder : Qt::DescendingOrder);
    up = !up;
    if (!WaitForRows(watch)) {
      state.SkipWithError("the table painted no rows");
      break;
    }
    if (Failed(state, setup)) break;
  }
  page->setDatabase(nullptr);
}

void BM_RecordsPageFilterSerial(benchmark::State& state, Setup setup) {
  auto page = NewPage(setup);
  page->setDatabase(setup.database);
  page->show();
  auto* filter = page->findChild<QLineEdit*>(QStringLiteral("RecordSerialFilter"));
  int n = 0;
  int rows = 0;
  for (auto _ : state) {
    PaintWatch watch(page.get());
    filter->setText(
        QStringLiteral("S0%1").arg(1234 + (n++ % 100) * 7, 4, 10, QLatin1Char('0')));  // 10 records
    page->refresh();
    if (!WaitForRows(watch)) {
      state.SkipWithError("the table painted no rows");
      break;
    }
    rows = page->model()->rowCount();
    if (Failed(state, setup)) break;
  }
  state.counters["rows"] = rows;
  page->setDatabase(nullptr);
}

void BM_SaveRecord(benchmark::State& state, Setup setup) {
  QDateTime at = QDateTime::currentDateTimeUtc();
  int n = kRecords;
  for (auto _ : state) {
    record::VerificationRecord record = SampleRecord(n++, at);
    at = at.addSecs(1);
    try {
      benchmark::DoNotOptimize(setup.database->saveRecord(record));
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      break;
    }
  }
}

void BM_ExportCsv(benchmark::State& state, Setup setup) {
  const QString path = setup.folder + QStringLiteral("/records.csv");
  qint64 written = 0;
  for (auto _ : state) {
    try {
      written = records::ExportRecordsCsv(*setup.database, {}, path);
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      break;
    }
  }
  state.counters["records"] = double(written);
  state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // Never a window on the desktop, whatever the environment says.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  platform::SetUpLookAndFeel();

  QTemporaryDir folder;
  if (!folder.isValid()) {
    std::fprintf(stderr, "no temporary folder\n");
    return 1;
  }
  std::unique_ptr<db::Database> database;
  QStringList errors;
  try {
    db::Location location;
    location.file = folder.filePath(QStringLiteral("records.sqlite"));
    database = db::Database::open(location);
    QElapsedTimer clock;
    clock.start();
    QList<record::VerificationRecord> all;
    all.reserve(kRecords);
    const QDateTime first = QDateTime::currentDateTimeUtc().addSecs(-60LL * kRecords);
    for (int n = 0; n < kRecords; ++n) all << SampleRecord(n, first.addSecs(60LL * n));
    const QList<qint64> ids = database->saveRecords(all);
    all.clear();
    for (int n = 0; n < kRecords; n += kVoidEvery)
      database->voidRecord(ids[n], QStringLiteral("读数录错"), QStringLiteral("王工"));
    std::fprintf(stderr, "made %d records (%d voided) in %.1f s, file %.0f MB\n", kRecords,
                 kRecords / kVoidEvery, double(clock.elapsed()) / 1000.0,
                 double(QFileInfo(location.file).size()) / 1e6);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "making the database failed: %s\n", error.what());
    return 1;
  }

  const Setup setup{database.get(), &errors, folder.path()};
  benchmark::RegisterBenchmark("BM_RecordsPageFirstScreen", BM_RecordsPageFirstScreen, setup)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(1)
      ->Repetitions(30);
  benchmark::RegisterBenchmark("BM_RecordsPageSortBySerial", BM_RecordsPageSortBySerial, setup)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Repetitions(10);
  benchmark::RegisterBenchmark("BM_RecordsPageFilterSerial", BM_RecordsPageFilterSerial, setup)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Repetitions(10);
  benchmark::RegisterBenchmark("BM_SaveRecord", BM_SaveRecord, setup)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Repetitions(10);
  benchmark::RegisterBenchmark("BM_ExportCsv", BM_ExportCsv, setup)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(1);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  database.reset();
  return errors.isEmpty() ? 0 : 1;
}
