// The records list: the query the records page, the CSV export and the tests read, filtered and
// ordered in the database.
#include "db/internal/Connection.h"

namespace db {
namespace {


// The columns of the records list, in the order of Database::ListQuery, with their names.
struct ListColumn {
  const char* expression;
  const char* name;
};
constexpr ListColumn kListColumns[] = {
    {"r.id", "id"},
    {"r.saved_at", "saved_at"},
    {"r.serial", "serial"},
    {"r.sensor", "sensor"},
    {"r.accuracy_class", "class"},
    {"r.standard_serial", "standard"},
    {"r.overall_verdict", "verdict"},
    {"r.operator_name", "operator"},
    {"CASE WHEN v.record_id IS NULL THEN 0 ELSE 1 END", "voided"},
};
constexpr int kListColumnCount = int(sizeof kListColumns / sizeof kListColumns[0]);

}  // namespace

Database::ListQuery Database::recordListQuery(const RecordFilter& filter, int orderColumn,
                                              Qt::SortOrder order) const {
  ListQuery list;
  QStringList columns;
  for (const ListColumn& column : kListColumns)
    columns << QStringLiteral("%1 AS %2")
                   .arg(QLatin1String(column.expression), QLatin1String(column.name));
  list.sql = QStringLiteral("SELECT %1 FROM records r LEFT JOIN voids v ON v.record_id = r.id")
                 .arg(columns.join(QStringLiteral(", ")));

  QStringList conditions;
  if (!filter.serialContains.isEmpty()) {
    // Case is ignored: SQLite's LIKE for Latin letters, PostgreSQL's ILIKE for all.
    conditions << impl_->session.Containing(QStringLiteral("r.serial"));
    list.values << LikeContaining(filter.serialContains);
  }
  // Local calendar days, both ends included, as UTC bounds on the saved time.
  if (filter.from.isValid()) {
    conditions << QStringLiteral("r.saved_at >= ?");
    list.values << UtcText(QDateTime(filter.from, QTime(0, 0)));
  }
  if (filter.to.isValid()) {
    conditions << QStringLiteral("r.saved_at < ?");
    list.values << UtcText(QDateTime(filter.to.addDays(1), QTime(0, 0)));
  }
  if (!conditions.isEmpty())
    list.sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));

  if (orderColumn < 0 || orderColumn >= kListColumnCount) orderColumn = 1;
  const QString direction =
      order == Qt::DescendingOrder ? QStringLiteral("DESC") : QStringLiteral("ASC");
  list.sql += QStringLiteral(" ORDER BY %1 %2")
                  .arg(QLatin1String(kListColumns[orderColumn].expression), direction);
  if (orderColumn != 0) list.sql += QStringLiteral(", r.id %1").arg(direction);
  return list;
}

}  // namespace db
