// The designed run's texts in a record, as the window keeps them (see DesignedRun.h).
#pragma once

#include <QString>

#include "record/VerificationRecord.h"
#include "tests/support/DesignedRun.h"

namespace designed {

// Puts the designed run's inputs and results into the record's fields.
inline void PutInto(record::VerificationRecord& r) {
  for (const Text& field : kInputs) r.fields.insert(record::FieldKey(field.field), QString::fromUtf8(field.text));
  for (const Text& field : kResults) r.fields.insert(record::FieldKey(field.field), QString::fromUtf8(field.text));
}

}  // namespace designed
