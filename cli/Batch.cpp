// The batch as a whole: the input checked, rows handed out in chunks to the workers, each on an
// engine of its own, and their output written in the order of the input.
#include "cli/Batch.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace cli {

namespace {

// Rows verified together by one worker, and their output.
struct Chunk {
  std::vector<InputRow> rows;
  std::vector<RowResult> results;
  std::string output;
  bool done = false;
};

void Verify(verification::Engine& engine, Chunk& chunk, const BatchOptions& options) {
  chunk.results.resize(chunk.rows.size());
  for (std::size_t i = 0; i < chunk.rows.size(); ++i) {
    VerifyRow(engine, chunk.rows[i], chunk.results[i], options.keepSheets || options.prepare);
    if (options.prepare) options.prepare(chunk.rows[i], chunk.results[i], engine);
    if (!options.keep) AppendOutputRow(chunk.output, chunk.rows[i], chunk.results[i], options.output);
  }
}

verification::Engine MakeEngine(const std::vector<verification::StandardEntry>& standards) {
  verification::Engine engine(standards);
  engine.setDecimalSeparator(".");
  return engine;
}

// The workers and what they share. The calling thread reads and hands out chunks; each worker takes
// the oldest one waiting, verifies it on its own engine and marks it done.
class Workers {
 public:
  Workers(unsigned count, const std::vector<verification::StandardEntry>& standards, const BatchOptions& options) {
    threads_.reserve(count);
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this, &standards, &options] { work(standards, options); });
  }
  ~Workers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
      waiting_.clear();
    }
    workReady_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  void add(Chunk* chunk) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      waiting_.push_back(chunk);
    }
    workReady_.notify_one();
  }

  // Waits until the chunk is done; rethrows what a worker failed with.
  void await(const Chunk& chunk) {
    std::unique_lock<std::mutex> lock(mutex_);
    chunkDone_.wait(lock, [&] { return chunk.done || failure_; });
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void work(const std::vector<verification::StandardEntry>& standards, const BatchOptions& options) {
    verification::Engine engine = MakeEngine(standards);
    for (;;) {
      Chunk* chunk = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        workReady_.wait(lock, [&] { return closing_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        chunk = waiting_.front();
        waiting_.pop_front();
      }
      std::exception_ptr failure;
      try {
        Verify(engine, *chunk, options);
      } catch (...) {
        failure = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        chunk->done = true;
        if (failure && !failure_) failure_ = failure;
      }
      chunkDone_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable workReady_;
  std::condition_variable chunkDone_;
  std::deque<Chunk*> waiting_;
  bool closing_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

}  // namespace

Batch::Batch(std::vector<verification::StandardEntry> standards, BatchOptions options)
    : standards_(std::move(standards)), options_(options) {
  if (options_.jobs == 0) options_.jobs = std::max(1u, std::thread::hardware_concurrency());
  options_.chunkRows = std::max<std::size_t>(1, options_.chunkRows);
}

std::size_t Batch::check(std::string_view text) const {
  csv::Reader reader(text);
  csv::Record record;
  try {
    if (!reader.next(record)) throw UsageError("the input is empty: a header row naming the columns is needed");
    try {
      ReadHeader(record);
    } catch (const UsageError& e) {
      throw UsageError("line " + std::to_string(reader.recordLine()) + ": " + e.what());
    }
    std::size_t rows = 0;
    while (reader.next(record)) {
      if (options_.maxRows > 0 && rows == options_.maxRows)
        throw UsageError("line " + std::to_string(reader.recordLine()) + ": more than " +
                         std::to_string(options_.maxRows) + " rows, more than the output holds");
      ++rows;
    }
    return rows;
  } catch (const csv::ParseError& e) {
    throw UsageError(e.what());
  }
}

Totals Batch::run(std::string_view text, const Write& write, const RowDone& rowDone, const Progress& progress) const {
  const std::size_t total = check(text);
  csv::Reader reader(text);
  csv::Record record;
  reader.next(record);
  const Header header = ReadHeader(record);

  std::string start;
  AppendOutputStart(start, options_.output);
  if (!start.empty()) write(start);

  const auto readChunk = [&]() -> std::unique_ptr<Chunk> {
    auto chunk = std::make_unique<Chunk>();
    chunk->rows.reserve(options_.chunkRows);
    while (chunk->rows.size() < options_.chunkRows && reader.next(record))
      chunk->rows.push_back(TakeRow(header, record, reader.recordLine()));
    if (chunk->rows.empty()) return nullptr;
    return chunk;
  };

  // The chunks handed out, oldest first; declared before the workers, which stop before they go.
  std::deque<std::unique_ptr<Chunk>> inFlight;
  // One job: everything on this thread.
  std::optional<verification::Engine> engine;
  std::optional<Workers> workers;
  if (options_.jobs == 1) {
    engine.emplace(MakeEngine(standards_));
  } else {
    workers.emplace(options_.jobs, standards_, options_);
  }

  Totals totals;
  const std::size_t maxInFlight = 4 * std::size_t{options_.jobs};
  bool inputDone = false;
  for (;;) {
    while (!inputDone && inFlight.size() < maxInFlight) {
      std::unique_ptr<Chunk> chunk = readChunk();
      if (!chunk) {
        inputDone = true;
        break;
      }
      if (engine) {
        Verify(*engine, *chunk, options_);
        chunk->done = true;
      } else {
        workers->add(chunk.get());
      }
      inFlight.push_back(std::move(chunk));
      if (engine) break;  // write each chunk as soon as it is done
    }
    if (inFlight.empty()) break;
    Chunk& chunk = *inFlight.front();
    if (workers) workers->await(chunk);
    if (options_.keep) {
      options_.keep(chunk.results);
      for (std::size_t i = 0; i < chunk.rows.size(); ++i)
        AppendOutputRow(chunk.output, chunk.rows[i], chunk.results[i], options_.output);
    }
    write(chunk.output);
    for (std::size_t i = 0; i < chunk.rows.size(); ++i) {
      RowResult& result = chunk.results[i];
      ++totals.rows;
      if (!result.error.empty()) {
        ++totals.errors;
      } else if (result.failed) {
        ++totals.failed;
      }
      if (rowDone) rowDone(chunk.rows[i], result);
    }
    if (progress) progress(totals.rows, total);
    inFlight.pop_front();
  }
  return totals;
}

std::string ProgressText(std::size_t done, std::size_t total, std::chrono::duration<double> elapsed) {
  const double seconds = elapsed.count();
  std::string text = std::to_string(done) + " of " + std::to_string(total) + " rows";
  if (seconds > 0 && done > 0) {
    const double rate = static_cast<double>(done) / seconds;
    text += ", " + std::to_string(static_cast<long long>(std::llround(rate))) + " rows/s";
    if (done < total) {
      const double left = static_cast<double>(total - done) / rate;
      text += ", " + std::to_string(static_cast<long long>(std::ceil(left))) + " s left";
    }
  }
  return text;
}

}  // namespace cli
