// The laboratory's database: the standard thermometers with their calibration certificates, the
// kept verification records, and the certificates and result notices issued from them. SQLite (one file, the default) or PostgreSQL (shared by several
// verification stations), through Qt SQL. The schema carries a version and is created or migrated
// forward when the database is opened, in one transaction.
//
// Every statement is prepared with bound values. A password never appears in a message: it comes
// from libpq's own ways (PGPASSWORD, ~/.pgpass).
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <QVariant>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "db/Station.h"
#include "record/VerificationRecord.h"

namespace db {

using record::VerificationRecord;

// A database action that failed. The message says what and why, and names the file or the server
// (user@host:port/dbname), never a password.
class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the database is.
struct Location {
  enum class Kind { SQLite, PostgreSQL };
  Kind kind = Kind::SQLite;
  QString file;  // SQLite: the file
  // PostgreSQL: postgresql://user@host:port/dbname (user, port optional; a host starting with "/" is a
  // socket folder)
  QString user;
  QString host;
  int port = 0;  // 0: libpq's default
  QString databaseName;

  // The file, or user@host:port/dbname: what messages and the status bar name.
  QString display() const;
};

// Reads "--database" text: a postgresql:// (or postgres://) address, anything else a file path.
// Refused with DatabaseError, whose message never repeats the text (a password may be anywhere in
// it): an address with a password (user:password@, or password= anywhere), a libpq key=value string
// ("host=… dbname=…"), a "postgresql:" or "postgres:" address without "//", and an address that
// does not parse.
Location ParseLocation(const QString& text);

// The location to use: the option's text when given, else the environment variable VESTREL_DATABASE
// when set and not empty, else the default file vestrel.sqlite under QStandardPaths::AppDataLocation.
Location ChooseLocation(const QString& optionText);

// A calibration certificate of a standard thermometer.
struct Certificate {
  qint64 id = 0;
  qint64 standardId = 0;
  double a8 = 0, b8 = 0, rtp = 0, w100 = 0;  // stored bit for bit
  QString number;                            // certificate number, may be empty
  QDate calibrated;                          // may be null (the two seeded certificates)
  QDate due;                                 // may be null
  QString note;
  bool usedByRecord = false;  // some saved record used it: it can no longer be edited
};

// A standard thermometer with its certificates, oldest first; the last is the one in force.
//
// The newest certificate is in force. Newest means the latest calibration date; a certificate
// without a calibration date counts as older than every dated one; certificates with the same
// date (or all undated ones) are ordered as they were added, the one added last being the newest.
// So the two seeded certificates, which carry no date, give way to the first dated one added.
struct StandardThermometer {
  qint64 id = 0;
  QString serial;
  QString grade;  // e.g. "二等标准铂电阻温度计"; empty when none was given
  bool retired = false;
  QList<Certificate> certificates;
  const Certificate* inForce() const { return certificates.isEmpty() ? nullptr : &certificates.back(); }
};

// An item of the other equipment a verification uses (a bath, the ice point, a bridge or a meter)
// with the calibration certificate it holds now. Items are retired, never deleted; a new
// certificate replaces the number and due date (each record keeps what it used).
struct EquipmentItem {
  qint64 id = 0;
  QString kind;  // record::kBath, kIcePoint, kBridge, kMeter (record/Words.h) or another word
  QString name;  // never empty
  QString model;
  QString serial;  // never empty, not taken by another item (retired ones included)
  QString certificateNumber;
  QDate due;  // may be null
  bool retired = false;
};

// The filter of the records list: serial text contained in the thermometer's serial (empty: any),
// and a range of local dates, both ends included (a null date: open).
struct RecordFilter {
  QString serialContains;
  QDate from;
  QDate to;
};

// ---- issued documents ----

// What a laboratory hands its client, as Document::kind stores it.
inline const char* const kCertificateKind = "certificate";  // 检定证书: the thermometer passed
inline const char* const kNoticeKind = "notice";            // 检定结果通知书: it did not

// An issued verification certificate or result notice. Issued documents are never changed or
// deleted; a correction issues a new one that names the one it replaces, and the replaced one is
// marked superseded by a row of its own.
struct Document {
  qint64 id = 0;
  QString number;        // as printed, e.g. "2025-00017"
  int year = 0;          // the year of the issue day
  qint64 sequence = 0;   // the number's place in its year: 1, 2, 3 … with no gap
  QString kind;          // kCertificateKind or kNoticeKind
  qint64 recordId = 0;   // the verification record it was issued from
  QDate issuedOn;        // the day of issue
  QDateTime issuedAt;    // the moment of issue, UTC
  QString verifier;      // 检定员
  QString checker;       // 核验员, never the verifier
  QString approver;      // 批准人
  QDate validUntil;      // a certificate's 有效期至; null for a notice
  QString laboratory;    // the laboratory's name as printed
  qint64 replaces = 0;   // the document this one replaces, 0 when none
  QString station;       // the host name of the issuing station
  QString programVersion;

  // Read back with the document, never stored in its row.
  QString replacesNumber;  // the number of the document it replaces
  bool superseded = false;
  qint64 replacedBy = 0;
  QString replacedByNumber;
  QString supersedeReason;
  QDateTime supersededAt;  // UTC
};

// The register's filter: texts contained in the number, the record's client and the record's
// serial (matched literally, without regard to case, on SQLite for Latin letters only), a range of
// issue days, both ends included (a null date: open), and one record's documents (0: any).
struct DocumentFilter {
  QString numberContains;
  QString clientContains;
  QString serialContains;
  QDate from;
  QDate to;
  qint64 recordId = 0;
};

// A line of the register (台账): the document with the client and serial of its record.
struct RegisterEntry {
  Document document;
  QString client;
  QString serial;
};

// The number of a year's sequence number, written in the laboratory's pattern.
using NumberFormat = std::function<QString(int year, qint64 sequence)>;
// A row of the records list: what the records page shows of a record.
struct RecordListRow {
  qint64 id = 0;
  QString savedAt;  // as stored: UTC, ISO text with milliseconds
  QString serial;
  QString sensor;
  QString accuracyClass;
  QString standardSerial;
  QString verdict;
  QString operatorName;
  bool voided = false;
};

// The order of the records list: by one of its columns (0 record number, 1 saved time, 2 serial,
// 3 sensor, 4 class, 5 standard, 6 verdict, 7 operator, 8 void; another number means 1), rows with
// equal values following their record number in the same direction.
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
using RecordPage = ListPage<VerificationRecord>;

class Action;

// How a database is opened.
enum class Access {
  // Created when missing, migrated to the program's schema; the window and keeping records.
  ReadWrite,
  // Read only, nothing ever written (a read-only file is enough): the file must exist and its
  // schema must be the program's.
  ReadOnly,
};
struct OpenOptions {
  Access access = Access::ReadWrite;
  // PostgreSQL: the time the server may take to answer a statement before the connection is
  // dropped as one that stopped answering, which ends the action; 0: the environment variable
  // VESTREL_DATABASE_TIMEOUT (seconds) when set, else 15 s.
  int actionTimeoutMs = 0;
};

// The outcome of checking the tamper-evident chain of records, voids, documents and supersessions.
struct AuditResult {
  bool intact = true;
  qint64 entries = 0;  // entries checked
  QString problem;     // the first entry that does not match, in words; empty when intact
  // That entry: its kind ("record", "void", …) and id (a void's id is its record's).
  QString kind;
  qint64 id = 0;
  bool stopped = false;  // asked to stop before the end: intact says nothing of the entries left
};

// A record made ready to keep on any thread: its stored values and their digest. Making them is
// the expensive part of keeping a record; the batch program does it beside the verification.
class PreparedRecord {
 public:
  // The record's saved time is set to the present moment when it has none.
  explicit PreparedRecord(VerificationRecord record);
  ~PreparedRecord();
  PreparedRecord(PreparedRecord&&) noexcept;
  PreparedRecord& operator=(PreparedRecord&&) noexcept;
  const VerificationRecord& record() const;

 private:
  friend class Database;
  struct Data;
  std::unique_ptr<Data> data_;
};

class Database {
 public:
  // Opens (creating the SQLite file and its folder when they do not exist yet) and creates or
  // migrates the schema. Each Database has a connection of its own, usable in the thread that
  // opened it (destroy it there too); several may be open on one database at once.
  // Throws DatabaseError when the database cannot be used: a folder that cannot be written, a file
  // that is not a database of ours or is corrupt (left exactly as it is), a server that does not
  // answer, a schema newer than this program.
  // ReadOnly: a missing SQLite file is an error naming it (nothing is created), and a schema older
  // than the program's is refused with a message saying how to update it.
  static std::unique_ptr<Database> open(const Location& location, const OpenOptions& options = {});
  ~Database();

  const Location& location() const;
  int schemaVersion() const;
  // The schema version this program writes.
  static int currentSchemaVersion();

  // ---- standards and certificates ----
  // The standards in the order they were added (the two seeded ones first); retired ones only when
  // asked for.
  QList<StandardThermometer> standards(bool includeRetired = false) const;
  // Adds a standard with its first certificate and its grade; returns the standard's id. A serial
  // that is empty or taken (also by a retired standard) throws DatabaseError.
  qint64 addStandard(const QString& serial, const Certificate& first, const QString& grade = QString());
  // Sets the grade of a standard (retired ones too).
  void setStandardGrade(qint64 standardId, const QString& grade);
  // Adds a certificate to a standard; it becomes the one in force unless another certificate of
  // the standard carries a later calibration date, or it is undated and a dated one exists (see
  // StandardThermometer). Returns its id. A value that is not a finite number throws DatabaseError
  // (here, in addStandard and in updateCertificate); the dialog checks the values' ranges.
  qint64 addCertificate(qint64 standardId, const Certificate& certificate);
  // Changes a certificate that no saved record uses yet (throws DatabaseError otherwise).
  void updateCertificate(const Certificate& certificate);
  // Retires a standard: kept, no longer listed.
  void retireStandard(qint64 standardId);

  // ---- the other equipment ----
  // The items in the order they were added; retired ones only when asked for.
  QList<EquipmentItem> equipment(bool includeRetired = false) const;
  // Adds an item (its id and retired flag are ignored); returns its id. An empty name or serial, a
  // serial taken by another item (retired ones included) throws DatabaseError.
  qint64 addEquipment(const EquipmentItem& item);
  // Changes every value of an item but its id and retired flag (a new certificate, a corrected
  // name), under the same rules as addEquipment.
  void updateEquipment(const EquipmentItem& item);
  // Retires an item: kept, no longer offered.
  void retireEquipment(qint64 id);

  // ---- verification records ----
  // Stores a record as it is (its id and void fields are ignored; a null savedAt is stored as the
  // present moment) as the next entry of the chain; returns the new id. Refused: a coefficient that
  // is not a finite number, a text with a NUL byte, and a record whose certificate no longer holds
  // the values the record keeps (changed after the run loaded it).
  qint64 saveRecord(const VerificationRecord& record);
  // Stores many records in one transaction; returns their ids in order.
  QList<qint64> saveRecords(const QList<VerificationRecord>& records);
  QList<qint64> saveRecords(const std::vector<PreparedRecord>& records);
  // Marks a record void with a reason and who voided it; the record itself stays unchanged. A
  // record with an issued document in force is refused (its correction replaces the document first).
  void voidRecord(qint64 id, const QString& reason, const QString& voidedBy);
  std::optional<VerificationRecord> record(qint64 id) const;

  // ---- issued documents ----
  // Issues a document from draft (its kind, record, issue day, names, validity, laboratory,
  // station, version and the document it replaces; a null issuedAt is the present moment) as the
  // next entry of the chain, in one transaction that gives it its number: the next sequence number
  // of the issue day's year, written by format, so that numbers follow each other without a gap
  // and are never given twice, also when several stations issue at once. With draft.replaces set,
  // the replaced document is marked superseded, with the reason, in the same transaction.
  // Refused (nothing issued): a record that does not exist or is void, a record that has a
  // document in force other than the one replaced, a replaced document that does not exist or is
  // superseded already, an empty name or reason, a number that format leaves empty or that was
  // given before. Returns the document as stored.
  Document issueDocument(const Document& draft, const NumberFormat& format,
                         const QString& supersedeReason = QString());
  std::optional<Document> document(qint64 id) const;
  std::optional<Document> documentByNumber(const QString& number) const;
  // The register of the filter's documents, in the order of their numbers (year, then sequence).
  QList<RegisterEntry> documentRegister(const DocumentFilter& filter = {}) const;

  // ---- the verification station ----
  // The laboratory's instrument profiles, by name.
  QList<InstrumentProfileRow> instrumentProfiles() const;
  // Adds a profile, or replaces the text of the one of that name.
  void saveInstrumentProfile(const QString& name, const QByteArray& text);
  // A new session, "running", begun now on this station; returns its number.
  qint64 addStationSession(const QString& plan, const QString& settings, const QString& operatorName);
  // Where a session stands: "running", "paused" (with the message why) or "finished". A session
  // whose records were kept ("kept") is not changed any more (DatabaseError).
  void setStationSessionState(qint64 id, const QString& state, const QString& message);
  // Keeps one reading of a session. Refused: a session that does not exist or whose records were
  // kept, a number that is not the next one (the readings are numbered 1, 2, … without gaps).
  void addStationReading(qint64 sessionId, const StationReadingRow& reading);
  std::optional<StationSessionRow> stationSession(qint64 id) const;
  // The sessions whose records were not kept yet (running, paused or finished), newest first: the
  // ones a station may continue.
  QList<StationSessionRow> openStationSessions() const;
  // A session's readings in the order taken.
  QList<StationReadingRow> stationReadings(qint64 sessionId) const;
  // Keeps the records of a session in one transaction with its state ("kept") and the records'
  // numbers, which it returns. Refused when the session's records were kept before, and as
  // saveRecords refuses.
  QList<qint64> keepStationRecords(qint64 sessionId, const std::vector<PreparedRecord>& records);

  // Checks the whole chain of records, voids, documents and supersessions, in the order they were
  // kept: each entry's stored values against its hash, and each hash against the one before. A
  // long chain takes a while (a million records, minutes): when stop is given and becomes true
  // (from another thread), the check ends at the next entry.
  AuditResult audit(const std::atomic<bool>* stop = nullptr) const;

  // ---- the records list ----
  // The list is read a page at a time, each page after the last row of the one before (keyset
  // paging): a page costs the same wherever it starts and the whole list is never read at once.
  // Newest first and by saved time (both directions), and by record number, walk an index; on
  // SQLite by serial too. A page in another order sorts the filter's records (slower on a large
  // database). The serial text is matched literally (% and _ are no wildcards) and without regard
  // to case (on SQLite for Latin letters only); a text of three characters or more is looked up in
  // the serial's trigram index (see serialSearchIndexed), a shorter one reads the records. The
  // local days of the filter become UTC bounds.
  //
  // recordPage: up to limit rows (1 to 10,000) of the filter in the order, starting after `after`.
  RecordListPage recordPage(const RecordFilter& filter, const RecordOrder& order = {},
                            const ListPosition& after = {}, int limit = 100) const;
  // The same, as whole records with their void's fields: for the export.
  RecordPage fullRecordPage(const RecordFilter& filter, const RecordOrder& order = {},
                            const ListPosition& after = {}, int limit = 100) const;
  // How many records the filter selects.
  qint64 recordCount(const RecordFilter& filter) const;
  // Whether a serial text of three characters or more is found through an index: always on
  // SQLite; on PostgreSQL when pg_trgm's index could be made (see README), else it reads every
  // record.
  bool serialSearchIndexed() const;

  // The connection, for tests that look at the database from outside the program's actions. On
  // PostgreSQL it may be replaced by a new one after a server stopped answering; ask for it again
  // before each use.
  QSqlDatabase connection() const;

 private:
  friend class Action;
  Database();
  // saveRecords' transaction, with more work of the caller's in it before the commit.
  QList<qint64> saveRecordsThen(const std::vector<PreparedRecord>& records, const QString& doing,
                                const std::function<void(const QList<qint64>& ids)>& then);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace db
