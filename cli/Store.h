// The command line and the laboratory's database: the verified rows kept as verification records,
// built by the one record builder on the verifying threads and stored in transactions of many rows
// on the calling thread.
#pragma once

#include <QList>
#include <QString>
#include <cstddef>
#include <memory>
#include <vector>

#include "cli/Batch.h"
#include "db/Equipment.h"
#include "db/Records.h"
#include "laboratory/Settings.h"

namespace cli {

// How the rows are kept: who kept them, the laboratory's limits, the equipment the equipment
// column names (by serial number), and whether a plausibility warning makes the row an error.
struct RecordSettings {
  QString operatorName;
  QString insulationLimit = laboratory::DefaultText(laboratory::Setting::InsulationLimit);         // MΩ
  double bathDeviationLimit = laboratory::DefaultNumber(laboratory::Setting::BathDeviationLimit);  // °C
  // What --bath-limit and --insulation-limit said, to be compared with the laboratory's limits.
  bool bathLimitGiven = false;
  QString bathLimitText;
  bool insulationLimitGiven = false;
  QList<db::EquipmentItem> equipment;                 // those not retired
  uncertainty::Laboratory uncertaintySettings;        // what the records' budgets take
  bool strict = false;
  // Whether each row states its budget's U in the uncertainty columns (RowResult::uncertainty).
  bool stateUncertainty = false;
};

// Builds the record of a verified row (no error) on the worker thread that verified it, ready to
// store (RowResult::prepared), with the row's optional columns as its details (Batch.h): the
// verification date yyyy-MM-dd (today when empty), the kind first or subsequent, the element type
// wire-wound or film, the wiring four-wire or three-wire (each also by the name the documents print
// or an alias of the record's words, record/Words.h: 首次检定, 膜式元件, 四线 …), the appearance 合格 or
// 不合格, the insulation resistance in MΩ with a full stop, the checker
// (never the operator), the equipment as serial numbers separated by ";", the maker and the model
// as written, and the ambient temperature (°C) and humidity (%RH) as numbers with a full stop. A text that is none
// of these makes the row an error, as a row the record builder refuses does. The record's warnings
// go into RowResult::warnings; with strict they make the row an error instead and nothing is kept.
// A record whose overall verdict fails (appearance, insulation) makes the row a failed one. Rows
// with an error get no record. For BatchOptions::prepare.
BatchOptions::Prepare RecordPreparer(RecordSettings settings);

// States each verified row's uncertainty budget in its uncertainty columns without keeping it: the
// budget computed as a kept record's would be, from the standard's certificate, the equipment the
// row's equipment column names, the wiring column (four-wire when empty) and the laboratory's
// settings. An equipment serial not in the settings' equipment or a wiring none of the record's
// words makes the row an error; with strict, so does an insufficient measuring capability (JJF 1094)
// at any point. For BatchOptions::prepare when rows are not kept.
BatchOptions::Prepare UncertaintyPreparer(RecordSettings settings);

// Keeps the prepared records of the rows it is given, one transaction for each call of keep (the
// batch's chunks of kRowsPerTransaction rows when saving).
class RecordSaver {
 public:
  static constexpr std::size_t kRowsPerTransaction = 2000;

  explicit RecordSaver(db::Database& database);
  // Stores the prepared records of the rows, in their order, in one transaction and gives each
  // kept row its record's number (RowResult::record); a row without a prepared record is not kept
  // and its number stays empty. Throws db::DatabaseError when the transaction fails (what was
  // stored before stays kept). For BatchOptions::keep.
  void keep(std::vector<RowResult>& results);
  // The records kept so far and the range of their numbers.
  std::size_t saved() const { return saved_; }
  qint64 firstId() const { return firstId_; }
  qint64 lastId() const { return lastId_; }
  // "3 records were kept in <place> (numbers 17–19)", or that none were.
  std::string keptText() const;

 private:
  db::Database& database_;
  std::size_t saved_ = 0;
  qint64 firstId_ = 0;
  qint64 lastId_ = 0;
};

}  // namespace cli
