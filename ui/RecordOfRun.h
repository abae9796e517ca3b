// A verification record from the texts of a complete run, and the inputs of a record back into the
// window's fields. Only texts move: the record keeps what the engine wrote, and reopening hands the
// inputs to the engine to run again.
#pragma once

#include <QString>
#include <QStringList>

#include "verification/Engine.h"
#include "verification/Sheet.h"
#include "record/VerificationRecord.h"

namespace records_binding {

// What the operator says about a verification when it is saved.
struct SaveDetails {
  QString serial, maker, model, operatorName, ambient, humidity, note;
};

// The record of the run the sheet shows, made with the certificate the engine used: every field
// text, the standard and certificate (the measured Rtp when it was used), the overall verdict
// ("合格" only when every verdict is), the time (UTC), the station and the program's version.
record::VerificationRecord RecordOfRun(const verification::Sheet& sheet, const verification::Engine& engine,
                                   const SaveDetails& details);

// The result fields whose text in the sheet differs from the record's: "Edit12: 138.4997 → 138.4998".
QStringList DifferingResults(const verification::Sheet& sheet, const record::VerificationRecord& record);

}  // namespace records_binding
