// Keeping records: the transaction of SaveRecords, which keeping a station's records extends with
// work of its own before the commit.
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <vector>

#include "db/Records.h"
#include "db/internal/Connection.h"

namespace db {

// Inside the action: keeps the records in one transaction as the next entries of the chain, runs
// then(ids) in the same transaction, and commits; returns the records' ids in order.
QList<qint64> SaveRecordsThen(const Action& action, const std::vector<PreparedRecord>& records,
                              const QString& doing,
                              const std::function<void(const QList<qint64>& ids)>& then);

}  // namespace db
