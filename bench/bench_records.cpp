// The records page, the serial filter, the CSV export and saving a record on a database of
// 1,000,000 kept records, on SQLite and on PostgreSQL.
//
// The databases take minutes to make, so they are made once and kept between runs:
//   SQLite      $VESTREL_BENCH_DATA/records-1000000.sqlite (VESTREL_BENCH_DATA defaults to the
//               folder bench-data beside the build's bench folder: build-bench/bench-data)
//   PostgreSQL  the database VESTREL_BENCH_POSTGRES names (postgresql://user@host:port/dbname;
//               bench/with-bench-postgres.sh starts a server of the benchmarks' own, whose data stay
//               in build-bench/bench-data/postgres, and sets it); without it the PostgreSQL cases
//               are left out.
// A database holding fewer than 1,000,000 records is filled up to that number, 10,000 records a
// transaction (so a making cut short goes on where it stopped): complete records (every field text
// of a run, as the window keeps them), serials S000000 … S999999, saved a minute apart from
// 2023-01-01 00:00 UTC, one in fifty voided. BM_SaveRecord adds its records to the same database,
// so a database used often holds a few hundred more, all newer.
//
//   BM_FirstScreen       a new records page: constructed, given the database, shown, and the event
//                        loop run until the table has painted its first rows (newest first, the
//                        default; offscreen platform). Budget: under 100 ms.
//   BM_OldestFirst       on a shown page, a click on the date header (oldest first) until the
//                        table painted the new first rows. Budget: under 100 ms.
//   BM_BySerial          the same for the serial's header, ascending; for information.
//   BM_ByOperator        the same for the operator's header (no index: the filter's records are
//                        sorted); for information.
//   BM_FilterSerial      on a shown page, a serial text typed and Enter pressed until the rows are
//                        painted: "S0" followed by four digits (10 records; budget under 100 ms),
//                        "S00" (10,000 records, the oldest), and "S0" (two characters: no index;
//                        100,000 records, the oldest; for information).
//   BM_ExportCsv         the CSV export as the page runs it (the records counted for the progress,
//                        then written a page at a time) of the 70 days from 2023-03-01 to
//                        2023-05-09: 100,800 records. Budget: under 3 s.
//   BM_SaveRecord        db::SaveRecord of one complete record. Budget: under 50 ms.
// Each benchmark reports the system's load average (counter load1) when it ended.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTimeZone>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "db/Database.h"
#include "db/RecordList.h"
#include "db/Records.h"
#include "records/RecordListModel.h"
#include "records/RecordsCsv.h"
#include "records/RecordsPage.h"
#include "platform/Platform.h"

namespace {

constexpr int kRecords = 1000000;
constexpr int kBatch = 10000;
constexpr int kVoidEvery = 50;
constexpr qint64 kPaintTimeoutMs = 120000;

const QDateTime kFirstSaved(QDate(2023, 1, 1), QTime(0, 0), QTimeZone::utc());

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

double Load() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// Fills the database up to kRecords made records; returns false (having said why) when it cannot.
bool Fill(db::Database& database, const QString& name) {
  try {
    qint64 have = db::CountRecords(database, {});
    if (have >= kRecords) {
      std::fprintf(stderr, "%s: %lld records, kept from an earlier run\n", name.toUtf8().constData(),
                   static_cast<long long>(have));
      return true;
    }
    QElapsedTimer clock;
    clock.start();
    for (int first = int(have); first < kRecords; first += kBatch) {
      QList<record::VerificationRecord> batch;
      batch.reserve(kBatch);
      for (int n = first; n < std::min(kRecords, first + kBatch); ++n)
        batch << SampleRecord(n, kFirstSaved.addSecs(60LL * n));
      const QList<qint64> ids = db::SaveRecords(database, batch);
      for (int i = 0; i < ids.size(); ++i)
        if ((first + i) % kVoidEvery == 0)
          db::VoidRecord(database, ids[i], QStringLiteral("读数录错"), QStringLiteral("王工"));
      std::fprintf(stderr, "%s: %d records made, %.0f s\n", name.toUtf8().constData(), first + int(ids.size()),
                   double(clock.elapsed()) / 1000.0);
    }
    return true;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: making the records failed: %s\n", name.toUtf8().constData(), error.what());
    return false;
  }
}

// Notes the table's first paint that shows rows.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(records::RecordsPage* page) : page_(page) {
    page->findChild<QTableView*>(QStringLiteral("RecordsTable"))->viewport()->installEventFilter(this);
  }
  ~PaintWatch() override {
    if (auto* table = page_->findChild<QTableView*>(QStringLiteral("RecordsTable")))
      table->viewport()->removeEventFilter(this);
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
  QString folder;
};

struct Page {
  Page() : page(std::make_unique<records::RecordsPage>()) {
    page->setErrorBox([this](const QString& message) { errors << message; });
    page->resize(1000, 600);
  }
  ~Page() { page->setDatabase(nullptr); }
  QHeaderView* header() const {
    return page->findChild<QTableView*>(QStringLiteral("RecordsTable"))->horizontalHeader();
  }
  std::unique_ptr<records::RecordsPage> page;
  QStringList errors;
};

bool Failed(benchmark::State& state, const Page& page) {
  if (page.errors.isEmpty()) return false;
  state.SkipWithError(("the page reported: " + page.errors.join(QStringLiteral(" | "))).toStdString().c_str());
  return true;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_FirstScreen(benchmark::State& state, Setup setup) {
  int rowsRead = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Page page;
    PaintWatch watch(page.page.get());
    page.page->setDatabase(setup.database);
    page.page->show();
    const bool painted = WaitForRows(watch);
    state.SetIterationTime(Seconds(start));
    rowsRead = page.page->model()->rowCount();
    if (!painted) {
      state.SkipWithError("the table painted no rows");
      break;
    }
    if (Failed(state, page)) break;
  }
  state.counters["rows_read"] = rowsRead;
  state.counters["load1"] = Load();
}

// On a page shown newest first: each iteration shows the list in the column's order (timed) and
// goes back to newest first (not timed).
void BM_Order(benchmark::State& state, Setup setup, int column, Qt::SortOrder order) {
  Page page;
  page.page->setDatabase(setup.database);
  page.page->show();
  {
    PaintWatch first(page.page.get());
    if (!WaitForRows(first)) {
      state.SkipWithError("the table painted no rows");
      return;
    }
  }
  qint64 firstId = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    {
      PaintWatch watch(page.page.get());
      page.header()->setSortIndicator(column, order);
      if (!WaitForRows(watch)) {
        state.SkipWithError("the table painted no rows");
        break;
      }
    }
    state.SetIterationTime(Seconds(start));
    firstId = page.page->model()->recordId(0);
    PaintWatch back(page.page.get());
    page.header()->setSortIndicator(records::kDateColumn, Qt::DescendingOrder);
    if (!WaitForRows(back) || Failed(state, page)) break;
  }
  state.counters["first_record"] = double(firstId);
  state.counters["load1"] = Load();
}

// On a page shown newest first without a filter: each iteration types a serial text and presses
// Enter (timed until painted), then clears the filter (not timed).
void BM_FilterSerial(benchmark::State& state, Setup setup, QString text) {
  Page page;
  page.page->setDatabase(setup.database);
  page.page->show();
  auto* filter = page.page->findChild<QLineEdit*>(QStringLiteral("RecordSerialFilter"));
  int rows = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    {
      PaintWatch watch(page.page.get());
      filter->setText(text);
      emit filter->returnPressed();  // as Enter in the box does
      if (!WaitForRows(watch)) {
        state.SkipWithError("the table painted no rows");
        break;
      }
    }
    state.SetIterationTime(Seconds(start));
    rows = page.page->model()->rowCount();
    PaintWatch back(page.page.get());
    filter->clear();
    emit filter->returnPressed();  // as Enter in the box does
    if (!WaitForRows(back) || Failed(state, page)) break;
  }
  state.counters["rows_read"] = rows;
  state.counters["load1"] = Load();
}

void BM_ExportCsv(benchmark::State& state, Setup setup) {
  const QString path = setup.folder + QStringLiteral("/export.csv");
  db::RecordFilter filter;
  filter.from = QDate(2023, 3, 1);
  filter.to = QDate(2023, 5, 9);
  qint64 written = 0;
  for (auto _ : state) {
    try {
      written = records::ExportRecordsCsv(*setup.database, filter, path, {},
                                          [](qint64, qint64) { return true; });
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      break;
    }
  }
  state.counters["records"] = double(written);
  state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
  state.counters["load1"] = Load();
  QFile::remove(path);
}

void BM_SaveRecord(benchmark::State& state, Setup setup) {
  QDateTime at = QDateTime::currentDateTimeUtc();
  int n = kRecords;
  for (auto _ : state) {
    record::VerificationRecord record = SampleRecord(n++, at);
    at = at.addSecs(1);
    try {
      benchmark::DoNotOptimize(db::SaveRecord(*setup.database, record));
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      break;
    }
  }
  state.counters["load1"] = Load();
}

void Register(const std::string& backend, const Setup& setup) {
  const auto name = [&](const char* what) { return std::string(what) + "/" + backend; };
  const auto manual = [](benchmark::internal::Benchmark* b, int repetitions) {
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(repetitions);
  };
  manual(benchmark::RegisterBenchmark(name("BM_FirstScreen").c_str(), BM_FirstScreen, setup), 20);
  manual(benchmark::RegisterBenchmark(name("BM_OldestFirst").c_str(), BM_Order, setup, int(records::kDateColumn),
                                      Qt::AscendingOrder),
         10);
  manual(benchmark::RegisterBenchmark(name("BM_BySerial").c_str(), BM_Order, setup, int(records::kSerialColumn),
                                      Qt::AscendingOrder),
         5);
  manual(benchmark::RegisterBenchmark(name("BM_ByOperator").c_str(), BM_Order, setup,
                                      int(records::kOperatorColumn), Qt::AscendingOrder),
         3);
  manual(benchmark::RegisterBenchmark(name("BM_FilterSerial/S01234").c_str(), BM_FilterSerial, setup,
                                      QStringLiteral("S01234")),
         10);
  manual(benchmark::RegisterBenchmark(name("BM_FilterSerial/S00").c_str(), BM_FilterSerial, setup,
                                      QStringLiteral("S00")),
         5);
  manual(benchmark::RegisterBenchmark(name("BM_FilterSerial/S0").c_str(), BM_FilterSerial, setup,
                                      QStringLiteral("S0")),
         3);
  benchmark::RegisterBenchmark(name("BM_ExportCsv").c_str(), BM_ExportCsv, setup)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1)
      ->Repetitions(3);
  benchmark::RegisterBenchmark(name("BM_SaveRecord").c_str(), BM_SaveRecord, setup)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(20)
      ->Repetitions(5);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // Never a window on the desktop, whatever the environment says.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  platform::SetUpLookAndFeel();

  QString folder = qEnvironmentVariable("VESTREL_BENCH_DATA");
  if (folder.isEmpty()) folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../bench-data");
  folder = QDir(folder).absolutePath();
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "cannot make the folder %s\n", folder.toUtf8().constData());
    return 1;
  }

  std::vector<std::pair<std::string, std::unique_ptr<db::Database>>> databases;
  try {
    db::Location file;
    file.file = folder + QStringLiteral("/records-1000000.sqlite");
    databases.emplace_back("SQLite", db::Database::open(file));
    const QString server = qEnvironmentVariable("VESTREL_BENCH_POSTGRES");
    if (!server.isEmpty()) {
      databases.emplace_back("PostgreSQL", db::Database::open(db::ParseLocation(server)));
    } else {
      std::fprintf(stderr, "VESTREL_BENCH_POSTGRES is not set: the PostgreSQL cases are left out "
                           "(bench/with-bench-postgres.sh sets it)\n");
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "opening a database failed: %s\n", error.what());
    return 1;
  }
  for (auto& [name, database] : databases) {
    if (!Fill(*database, QString::fromStdString(name))) return 1;
    Register(name, Setup{database.get(), folder});
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  databases.clear();
  return 0;
}
