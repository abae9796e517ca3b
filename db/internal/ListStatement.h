// The statement behind ReadListPage, for the tests that look at how the database runs it.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include "db/Database.h"
#include "db/RecordList.h"

namespace db {

struct PageStatement {
  QString sql;
  QList<QVariant> values;
};

// The SELECT of a page of the records list with its bound values, as ReadListPage runs it.
PageStatement RecordPageStatement(Backend backend, const RecordFilter& filter, const RecordOrder& order,
                                  const ListPosition& after, int limit);

}  // namespace db
