#include "cli/Store.h"

#include <utility>

#include "record/Build.h"

namespace cli {

BatchOptions::Prepare RecordPreparer(QString operatorName) {
  return [operatorName = std::move(operatorName)](const InputRow& row, RowResult& result,
                                                   const verification::Engine& engine) {
    if (!result.error.empty() || !result.sheet || result.standardIndex < 0) return;
    record::Details details;
    details.serial = QString::fromStdString(row.cells[kSerial]);
    details.operatorName = operatorName;
    const auto& standard = engine.standards()[static_cast<std::size_t>(result.standardIndex)];
    result.prepared = std::make_shared<db::PreparedRecord>(record::FromRun(
        *result.sheet, &standard, result.certificate, record::Readings::Typed, details));
    result.sheet.reset();
  };
}

RecordSaver::RecordSaver(db::Database& database) : database_(database) {
  waiting_.reserve(kRowsPerTransaction);
}

void RecordSaver::add(RowResult& result) {
  if (!result.prepared.has_value()) return;
  auto prepared = std::any_cast<std::shared_ptr<db::PreparedRecord>>(std::move(result.prepared));
  result.prepared.reset();
  waiting_.push_back(std::move(*prepared));
  if (waiting_.size() >= kRowsPerTransaction) store();
}

void RecordSaver::finish() {
  if (!waiting_.empty()) store();
}

void RecordSaver::store() {
  const QList<qint64> ids = database_.saveRecords(waiting_);
  if (!ids.isEmpty()) {
    if (firstId_ == 0) firstId_ = ids.front();
    lastId_ = ids.back();
  }
  saved_ += static_cast<std::size_t>(ids.size());
  waiting_.clear();
}

std::string RecordSaver::keptText() const {
  const std::string place = database_.location().display().toStdString();
  if (saved_ == 0) return "no record was kept in " + place;
  return std::to_string(saved_) + (saved_ == 1 ? " record was" : " records were") + " kept in " +
         place + " (" + (saved_ == 1 ? "number " + std::to_string(firstId_)
                                      : "numbers " + std::to_string(firstId_) + "–" +
                                            std::to_string(lastId_)) +
         ")";
}

}  // namespace cli
