// What an issued document says about its verification, read from the record's stored texts: which
// document it is, each failed item with its measured value and its limit, and how long a
// certificate is valid. Nothing is worked out again: the results, tolerances and verdicts are the
// texts the run showed.
#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "record/VerificationRecord.h"

namespace certificates {

// A failed item as a result notice names it.
struct FailedItem {
  QString item;      // e.g. "100 ℃ 温度偏差（表1）"
  QString measured;  // e.g. "△t = 0.3911 ℃"
  QString limit;     // e.g. "±0.3500 ℃"
};

// The items that failed, in the order of the record page: Table 5 at 0 °C and 100 °C, Table 1 at
// 0 °C, 100 °C and the third point, α (each when its verdict is anything but "合格"), then the
// appearance and the insulation resistance (when the record judged them "不合格").
QList<FailedItem> FailedItems(const record::VerificationRecord& record);

// The document a record gets: a certificate (db::kCertificateKind) when its overall verdict is
// "合格" and no item failed, else a result notice (db::kNoticeKind).
QString KindFor(const record::VerificationRecord& record);

// The document's title: "检定证书" or "检定结果通知书".
QString KindTitle(const QString& kind);

// The day the verification was made: the record's verification date, else the local day it was
// saved.
QDate VerifiedOn(const record::VerificationRecord& record);

// The last day a certificate is valid (有效期至): the day before the next verification, which is
// the verification day plus the laboratory's period in months.
QDate ValidUntil(const record::VerificationRecord& record, int periodMonths);

}  // namespace certificates
