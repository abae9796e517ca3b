// The records list: filtered and ordered in the database and read a page at a time, each page
// starting after the last row of the page before (keyset paging), by the records page, the export
// and the tests.
#include "db/RecordList.h"

#include <QSqlError>
#include <algorithm>

#include "db/Tables.h"
#include "db/internal/Connection.h"
#include "db/internal/ListStatement.h"
#include "db/internal/StoredRows.h"

namespace db {
namespace {

// The columns of the records list, each stated once: its place is its number in RecordOrder; its
// expression, over "records r LEFT JOIN voids v", is what the SELECT reads, the ORDER BY sorts and
// the keyset compares (none: the records' day, RecordDayExpression, which differs by backend); its
// name is its alias in the SELECT; read puts its value into a row. The document in force is read
// by a subquery per row of a page (documents_record and the supersessions' key serve it); a record
// has one at most, as issuing keeps it.
#define VESTREL_IN_FORCE(column)                                                                   \
  "COALESCE((SELECT d." column " FROM documents d WHERE d.record_id = r.id AND NOT EXISTS "        \
  "(SELECT 1 FROM supersessions s WHERE s.document_id = d.id) ORDER BY d.id DESC LIMIT 1), '')"
struct ListColumn {
  const char* expression;
  const char* name;
  void (*read)(RecordListRow& row, const QVariant& value);
};
constexpr ListColumn kListColumns[] = {
    {"r.id", "id", [](RecordListRow& row, const QVariant& v) { row.id = v.toLongLong(); }},
    {nullptr, "day", [](RecordListRow& row, const QVariant& v) { row.day = DateFrom(v); }},
    {"r.serial", "serial", [](RecordListRow& row, const QVariant& v) { row.serial = v.toString(); }},
    {"r.sensor", "sensor", [](RecordListRow& row, const QVariant& v) { row.sensor = v.toString(); }},
    {"r.accuracy_class", "class", [](RecordListRow& row, const QVariant& v) { row.accuracyClass = v.toString(); }},
    {"r.standard_serial", "standard", [](RecordListRow& row, const QVariant& v) { row.standardSerial = v.toString(); }},
    {"r.overall_verdict", "verdict", [](RecordListRow& row, const QVariant& v) { row.verdict = v.toString(); }},
    {"r.operator_name", "operator", [](RecordListRow& row, const QVariant& v) { row.operatorName = v.toString(); }},
    {"CASE WHEN v.record_id IS NULL THEN 0 ELSE 1 END", "voided",
     [](RecordListRow& row, const QVariant& v) { row.voided = v.toInt() != 0; }},
    {"r.client", "client", [](RecordListRow& row, const QVariant& v) { row.client = v.toString(); }},
    {VESTREL_IN_FORCE("number"), "document_number",
     [](RecordListRow& row, const QVariant& v) { row.documentNumber = v.toString(); }},
    {VESTREL_IN_FORCE("kind"), "document_kind",
     [](RecordListRow& row, const QVariant& v) { row.documentKind = v.toString(); }},
    {"r.saved_at", "saved_at", [](RecordListRow& row, const QVariant& v) { row.savedAt = v.toString(); }},
    {"CASE WHEN r.verification_date IS NULL THEN 0 ELSE 1 END", "dated",
     [](RecordListRow& row, const QVariant& v) { row.dated = v.toInt() != 0; }},
};
#undef VESTREL_IN_FORCE
constexpr int kListColumnCount = int(sizeof kListColumns / sizeof kListColumns[0]);
// The record number: every order's last key, after the order's own column, so that rows with equal
// values keep one order and a page can start after any row.
constexpr int kNumberColumn = 0;
// The order of a number that names no column: the day.
constexpr int kDefaultOrderColumn = 1;
// The local day and the UTC day of a moment differ by one day at most.
constexpr int kDayMargin = 1;

QString Expression(const ListColumn& column, Backend backend) {
  return column.expression ? QLatin1String(column.expression) : RecordDayExpression(backend);
}
constexpr int kLargestPage = 10000;
// The trigram index finds texts of three characters (code points) or more.
constexpr int kSearchedLength = 3;

// A pattern for LIKE/ILIKE that matches the person's text anywhere and only itself: the escape
// character, % and _ escaped.
QString LikeContaining(const QString& text, QChar escape) {
  QString escaped;
  escaped.reserve(text.size() + 2);
  for (const QChar c : text) {
    if (c == escape || c == QLatin1Char('%') || c == QLatin1Char('_')) escaped += escape;
    escaped += c;
  }
  return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// An FTS5 phrase of the text: inside double quotes every character stands for itself, a double
// quote written twice.
QString Phrase(const QString& text) {
  QString quoted = text;
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

struct Statement {
  QStringList conditions;
  QList<QVariant> values;

  QString where() const {
    return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
  }
};

Statement FilterConditions(Backend backend, const RecordFilter& filter) {
  Statement s;
  const QString& serial = filter.serialContains;
  if (!serial.isEmpty()) {
    if (backend == Backend::PostgreSQL) {
      // ILIKE ignores case for every letter. The pattern escapes with a backslash, ILIKE's own
      // escape character, so that pg_trgm's index serves it as it is.
      s.conditions << QStringLiteral("r.serial ILIKE ?");
      s.values << LikeContaining(serial, QLatin1Char('\\'));
    } else {
      // SQLite's LIKE ignores the case of Latin letters. A text long enough for trigrams is first
      // looked up in the FTS5 table (which ignores the case of every letter, so it finds a few
      // more than LIKE at most); LIKE then keeps exactly the records it matches.
      if (serial.toUcs4().size() >= kSearchedLength) {
        s.conditions << QStringLiteral("r.id IN (SELECT rowid FROM %1 WHERE %1 MATCH ?)")
                            .arg(QLatin1String(RecordsSerialSearch().name));
        s.values << Phrase(serial);
      }
      s.conditions << QStringLiteral("r.serial LIKE ? ESCAPE '!'");
      s.values << LikeContaining(serial, QLatin1Char('!'));
    }
  }
  // Days, both ends included: the day's index gives the records a day wider on either side; the
  // verification date, or for a record without one the local days as UTC bounds on the saved time,
  // keep exactly the filter's.
  const QString day = RecordDayExpression(backend);
  if (filter.from.isValid()) {
    s.conditions << QStringLiteral("%1 >= ?").arg(day)
                 << QStringLiteral("(r.verification_date >= ? OR (r.verification_date IS NULL AND r.saved_at >= ?))");
    s.values << DateOrNull(filter.from.addDays(-kDayMargin)) << DateOrNull(filter.from)
             << UtcText(QDateTime(filter.from, QTime(0, 0)));
  }
  if (filter.to.isValid()) {
    s.conditions << QStringLiteral("%1 <= ?").arg(day)
                 << QStringLiteral("(r.verification_date <= ? OR (r.verification_date IS NULL AND r.saved_at < ?))");
    s.values << DateOrNull(filter.to.addDays(kDayMargin)) << DateOrNull(filter.to)
             << UtcText(QDateTime(filter.to.addDays(1), QTime(0, 0)));
  }
  return s;
}

// The query of a page: the columns asked for and the order's value as list_key, the filter, the
// rows after the position, in the order, one row more than the page holds (it tells whether more
// follow).
PageStatement BuildPage(Backend backend, const QString& columns, const RecordFilter& filter,
                        const RecordOrder& order, const ListPosition& after, int limit) {
  const int column =
      order.column >= 0 && order.column < kListColumnCount ? order.column : kDefaultOrderColumn;
  const bool down = order.direction == Qt::DescendingOrder;
  const QString key = Expression(kListColumns[column], backend);
  const QString number = Expression(kListColumns[kNumberColumn], backend);
  const QString direction = down ? QStringLiteral("DESC") : QStringLiteral("ASC");
  const QString beyond = down ? QStringLiteral("<") : QStringLiteral(">");

  Statement s = FilterConditions(backend, filter);
  if (!after.atStart) {
    if (column == kNumberColumn) {
      s.conditions << QStringLiteral("%1 %2 ?").arg(number, beyond);
      s.values << after.id;
    } else {
      s.conditions << QStringLiteral("(%1, %2) %3 (?, ?)").arg(key, number, beyond);
      s.values << after.key << after.id;
    }
  }
  PageStatement page;
  page.sql = QStringLiteral("SELECT %1, %2 AS list_key FROM records r LEFT JOIN voids v ON v.record_id = r.id%3 "
                            "ORDER BY %2 %4")
                 .arg(columns, key, s.where(), direction);
  if (column != kNumberColumn) page.sql += QStringLiteral(", %1 %2").arg(number, direction);
  page.sql += QStringLiteral(" LIMIT ?");
  page.values = s.values;
  page.values << std::clamp(limit, 1, kLargestPage) + 1;
  return page;
}

QString ListColumns(Backend backend) {
  QStringList columns;
  for (const ListColumn& column : kListColumns)
    columns << QStringLiteral("%1 AS %2").arg(Expression(column, backend), QLatin1String(column.name));
  return columns.join(QStringLiteral(", "));
}

// Reads the rows of a page with read(columns) and says where the next one starts.
template <typename Row, typename Read>
ListPage<Row> ReadPage(const Session& session, QSqlQuery& q, int limit, const QString& doing, Read read) {
  limit = std::clamp(limit, 1, kLargestPage);
  ListPage<Row> page;
  const Columns c(q);
  while (q.next()) {
    if (page.rows.size() == limit) {
      page.more = true;
      break;
    }
    page.rows << read(c);
    page.next.atStart = false;
    page.next.key = c["list_key"];
    page.next.id = c[kListColumns[kNumberColumn].name].toLongLong();
  }
  if (q.lastError().isValid()) session.Fail(doing, q.lastError());
  return page;
}

}  // namespace

PageStatement RecordPageStatement(Backend backend, const RecordFilter& filter, const RecordOrder& order,
                                  const ListPosition& after, int limit) {
  return BuildPage(backend, ListColumns(backend), filter, order, after, limit);
}

RecordListPage ReadListPage(const Database& database, const RecordFilter& filter, const RecordOrder& order,
                            const ListPosition& after, int limit) {
  const Action action(database);
  const Session& s = action.session();
  const QString doing = QStringLiteral("read the records list");
  const PageStatement statement = RecordPageStatement(s.backend, filter, order, after, limit);
  QSqlQuery q = s.Run(statement.sql, statement.values, doing);
  return ReadPage<RecordListRow>(s, q, limit, doing, [](const Columns& c) {
    RecordListRow row;
    for (const ListColumn& column : kListColumns) column.read(row, c[column.name]);
    return row;
  });
}

RecordPage ReadFullRecordPage(const Database& database, const RecordFilter& filter,
                              const RecordOrder& order, const ListPosition& after, int limit) {
  const Action action(database);
  const Session& s = action.session();
  const QString doing = QStringLiteral("read the records");
  const PageStatement statement =
      BuildPage(s.backend, ColumnList(RecordsTable(), QStringLiteral("r")) + QStringLiteral(", ") + VoidColumnList(),
                filter, order, after, limit);
  QSqlQuery q = s.Run(statement.sql, statement.values, doing);
  return ReadPage<VerificationRecord>(s, q, limit, doing,
                                      [&](const Columns& c) { return RecordWithVoidFrom(c, s, doing); });
}

qint64 CountRecords(const Database& database, const RecordFilter& filter) {
  const Action action(database);
  const Session& s = action.session();
  const QString doing = QStringLiteral("count the records");
  const Statement where = FilterConditions(s.backend, filter);
  QSqlQuery q = s.Run(QStringLiteral("SELECT COUNT(*) FROM records r") + where.where(), where.values, doing);
  if (!q.next()) s.Fail(doing, q.lastError());
  return q.value(0).toLongLong();
}

bool SerialSearchIndexed(const Database& database) { return Action::Of(database).serialSearchIndexed; }

QDate RecordListRow::shownDay() const {
  if (dated) return day;
  const QDateTime saved = QDateTime::fromString(savedAt, Qt::ISODateWithMs);
  return saved.isValid() ? saved.toLocalTime().date() : day;
}

}  // namespace db
