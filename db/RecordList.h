// The records list: the kept records filtered and ordered in the database and read a page at a
// time, each page after the last row of the one before (keyset paging): a page costs the same
// wherever it starts and the whole list is never read at once. The records page, the export and
// the command line read it.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include "db/Database.h"
#include "record/VerificationRecord.h"

namespace db {

// The filter of the records list: serial text contained in the thermometer's serial (empty: any),
// and a range of days, both ends included (a null date: open), over each record's verification
// date, or the local day it was saved for a record kept without one.
struct RecordFilter {
  QString serialContains;
  QDate from;
  QDate to;
};

// A row of the records list: what the records page shows of a record.
struct RecordListRow {
  qint64 id = 0;
  QDate day;        // the verification date; for a record without one the day of its saved time in UTC
  QString savedAt;  // as stored: UTC, ISO text with milliseconds
  bool dated = false;  // the record has a verification date
  QString serial;
  QString client;
  QString sensor;
  QString accuracyClass;
  QString standardSerial;
  QString verdict;
  QString operatorName;
  bool voided = false;
  // The document in force issued from the record (none superseded it): its number and kind
  // (db::kCertificateKind, db::kNoticeKind); empty when none is.
  QString documentNumber;
  QString documentKind;

  // The day the list shows: the verification date, else the local day of the saved time.
  QDate shownDay() const;
};

// The order of the records list: by one of its columns (0 record number, 1 day, 2 serial,
// 3 sensor, 4 class, 5 standard, 6 verdict, 7 operator, 8 void, 9 client, 10 the document's
// number, 11 its kind, 12 saved time; another number means 1), rows with equal values following
// their record number in the same direction.
struct RecordOrder {
  int column = 1;
  Qt::SortOrder direction = Qt::DescendingOrder;
};

// Where a page of the records list starts: after the row whose value in the order's column and
// record number are these. The default is the start of the list; a page says where the next one
// starts.
struct ListPosition {
  bool atStart = true;
  QVariant key;  // the value in the order's column, as the database gave it
  qint64 id = 0;
};

// A page of the records list.
template <typename Row>
struct ListPage {
  QList<Row> rows;
  bool more = false;  // rows follow in the list
  ListPosition next;  // after the last row of this page
};
using RecordListPage = ListPage<RecordListRow>;
using RecordPage = ListPage<record::VerificationRecord>;

// Newest first and by day, by saved time (both directions) and by record number walk an index; on
// SQLite by serial too. A page in another order sorts the filter's records (slower on a large
// database). The serial text is matched literally (% and _ are no wildcards) and without regard
// to case (on SQLite for Latin letters only); a text of three characters or more is looked up in
// the serial's trigram index (see SerialSearchIndexed), a shorter one reads the records. The days
// of the filter are looked up in the day's index a day wider on either side and then held to the
// verification date, or for a record without one to UTC bounds of the local days on its saved time.
// A record without a verification date is ordered by its saved day in UTC (db::RecordDayExpression).
//
// Up to limit rows (1 to 10,000) of the filter in the order, starting after `after`.
RecordListPage ReadListPage(const Database& database, const RecordFilter& filter,
                            const RecordOrder& order = {}, const ListPosition& after = {},
                            int limit = 100);
// The same, as whole records with their void's fields: for the export.
RecordPage ReadFullRecordPage(const Database& database, const RecordFilter& filter,
                              const RecordOrder& order = {}, const ListPosition& after = {},
                              int limit = 100);
// How many records the filter selects.
qint64 CountRecords(const Database& database, const RecordFilter& filter);
// Whether a serial text of three characters or more is found through an index: always on SQLite;
// on PostgreSQL when pg_trgm's index could be made (see README), else it reads every record.
bool SerialSearchIndexed(const Database& database);

}  // namespace db
