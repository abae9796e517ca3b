// Everything that refuses a document before it is numbered, in one place: the window's issue
// dialog, the register's correction and `vestrel-cli certificate issue` all ask CheckIssue (and
// Issue asks it again inside), so that what one refuses the others refuse with the same words.
// Nothing here writes: a refusal leaves the register, the chain and the document sequence as they
// were.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "certificates/Issuing.h"
#include "db/Database.h"
#include "db/Documents.h"
#include "record/VerificationRecord.h"

namespace certificates {

// The items a correction may change about the thermometer, by the word `--changed` takes.
inline constexpr const char* kCorrectionItems[] = {"serial", "client", "sensor", "class"};

// One item a correction changes: its word, and the replaced record's text and the new one's.
struct CorrectionChange {
  QString item;  // one of kCorrectionItems
  QString before;
  QString after;
};
// The items in which the new record differs from the record of the document it replaces (texts
// compared without the spaces around them), in the order of kCorrectionItems.
QList<CorrectionChange> CorrectionChanges(const record::VerificationRecord& replaced,
                                          const record::VerificationRecord& corrected);
// "serial 1 → 2, client A → B", for a question or a message.
QString DescribeChanges(const QList<CorrectionChange>& changes);

// A verification item the regulation lists, and whether a record judged it.
struct VerificationItem {
  const char* name;        // as a document names it: "外观", "绝缘电阻", "0 ℃ 电阻值（表5）" …
  bool first;              // listed for 首次检定
  bool subsequent;         // listed for 后续检定
};
// The items of JJG 229-2010's list of verification items that this program judges, per kind of
// verification; the one table issuing reads.
extern const VerificationItem kVerificationItems[];
extern const std::size_t kVerificationItemCount;
// The record's verdict text of item i of kVerificationItems ("合格", "不合格" or "" when not judged).
QString ItemVerdict(const record::VerificationRecord& record, std::size_t i);

// What the checks resolved: the record, the document it replaces, the names that sign (the
// verifier and checker the record's own), the issue day, and the items a correction changes.
struct CheckedIssue {
  record::VerificationRecord record;
  std::optional<db::Document> replaced;
  Signatures names;
  QDate issuedOn;
  QList<CorrectionChange> changes;
  // The standard's numbered certificate a record run on a built-in one is issued with (number,
  // calibrated, due); empty when the record kept a numbered certificate of its own.
  QString traceNumber;
  QDate traceCalibrated;
  QDate traceDue;
};

// Every check of a request before anything is numbered; throws IssueError naming the item that
// refuses (db::DatabaseError when the database cannot be read). In order: the record exists and is
// not void; a correction's replaced document exists and is in force, and the items the new record
// changes are exactly request.changed (serial and client both: always refused); the names (the
// verifier and checker are the record's; given ones must be the same; a record kept with no
// checker takes the one given; the approver is named and is not the verifier); the roster of
// signatories on the issue day; the verification date not after the issue day; every item of its
// kind of verification judged (a certificate) or an item judged failed (a notice); JJF 1094's
// capability for a certificate (CapabilityRefusal); the standard's
// and every equipment item's certificate numbered, dated and in force on the verification date;
// the ambient temperature and humidity kept and within the laboratory's limits.
CheckedIssue CheckIssue(const db::Database& database, const IssueRequest& request, const Settings& settings);

}  // namespace certificates
