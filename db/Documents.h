// The verification certificates and result notices issued from kept records: issuing one as an
// entry of the tamper-evident chain with the next number of its year, a correction that supersedes
// another, and the register. An issued document is never changed or deleted.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "db/Database.h"

namespace db {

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
  // A certificate that states the expanded uncertainty U (k = 2) of each point, as the laboratory's
  // setting certificates/uncertainty said when it was issued; its reprints state it alike.
  bool statesUncertainty = false;
  // The laboratory's items it prints, as they stood at issue (a JSON text the certificates room
  // writes and reads); empty for a document issued before they were kept.
  QString laboratoryItems;
  // The standard's numbered certificate the document names for a record run on a built-in
  // certificate (number, calibrated, due); empty and null when the record kept its own.
  QString traceNumber;
  QDate traceCalibrated;
  QDate traceDue;

  // Read back with the document, never stored in its row.
  QString replacesNumber;  // the number of the document it replaces
  bool superseded = false;
  qint64 replacedBy = 0;
  QString replacedByNumber;
  QString supersedeReason;
  QDateTime supersededAt;  // UTC
  // Its entry in the tamper-evident chain (db/Chain.h): 0 and empty before it is kept.
  qint64 chainNo = 0;
  QByteArray chainHash;
  // Which of its prints the pages are: 0 the original, n the n-th copy (副本 n). Given by
  // KeepPrint, never stored in the document's row.
  int copyNumber = 0;
};

// How a document was put out: as a PDF file or on a printer (DocumentPrint::kind).
inline const char* const kPdfPrint = "pdf";
inline const char* const kPaperPrint = "print";

// A kept entry of one PDF or print of an issued document that succeeded.
struct DocumentPrint {
  qint64 id = 0;
  qint64 documentId = 0;
  QDateTime printedAt;  // UTC
  QString station;
  QString kind;         // kPdfPrint or kPaperPrint
  int copyNumber = 0;   // 0 the original, then 1, 2 … (副本 1, 副本 2 …)
};

// Puts a document out once and keeps the entry of it: inside one transaction under the chain's
// lock, the next copy number of the document (0 when none was kept yet: the original) is taken,
// produce(copyNumber) writes the PDF or prints the sheets, and only when it returned is the entry
// kept as the next entry of the chain and committed. When produce throws, nothing is kept and the
// exception goes on; when the entry cannot be kept, DatabaseError (the caller then must not report
// the PDF as written). Several stations at once get copies 0, 1, 2 … in turn, never two originals.
// kind: kPdfPrint or kPaperPrint. Returns the entry kept.
DocumentPrint KeepPrint(Database& database, qint64 documentId, const QString& kind,
                        const QString& station, const std::function<void(int copyNumber)>& produce);
// The kept prints of a document, in the order of their copy numbers.
QList<DocumentPrint> ReadPrints(const Database& database, qint64 documentId);

// The register's filter: texts contained in the number, the record's client and the record's
// serial (matched literally, without regard to case, on SQLite for Latin letters only), a range of
// issue days, both ends included (a null date: open), one record's documents (0: any), one kind
// (kCertificateKind, kNoticeKind; empty: both), and only the documents in force (none superseded
// them).
struct DocumentFilter {
  QString numberContains;
  QString clientContains;
  QString serialContains;
  QDate from;
  QDate to;
  qint64 recordId = 0;
  QString kind;
  bool inForceOnly = false;
};

// A line of the register (台账): the document with the client and serial of its record.
struct RegisterEntry {
  Document document;
  QString client;
  QString serial;
};

// The number of a year's sequence number, written in the laboratory's pattern.
using NumberFormat = std::function<QString(int year, qint64 sequence)>;

// Issues a document from draft (its kind, record, issue day, names, validity, laboratory, station,
// version and the document it replaces; a null issuedAt is the present moment) as the next entry
// of the chain, in one transaction that gives it its number: the next sequence number of the issue
// day's year, written by format, so that numbers follow each other without a gap and are never
// given twice, also when several stations issue at once. With draft.replaces set, the replaced
// document is marked superseded, with the reason, in the same transaction.
// Refused (nothing issued): a record that does not exist or is void, a record that has a document
// in force other than the one replaced, a replaced document that does not exist or is superseded
// already, an empty name or reason, a number that format leaves empty or that was given before.
// Returns the document as stored.
Document IssueDocument(Database& database, const Document& draft, const NumberFormat& format,
                       const QString& supersedeReason = QString());
std::optional<Document> ReadDocument(const Database& database, qint64 id);
std::optional<Document> ReadDocumentByNumber(const Database& database, const QString& number);
// The register of the filter's documents, in the order of their numbers (year, then sequence).
QList<RegisterEntry> ReadRegister(const Database& database, const DocumentFilter& filter = {});

}  // namespace db
