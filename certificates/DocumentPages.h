// An issued document on A4 pages, drawn the way the record page is drawn (report/Sheet.h) and sent
// out the same way (report/Pages.h): a verification certificate (检定证书) or a verification
// result notice (检定结果通知书). The first page carries the laboratory, the title and number, the
// client and the thermometer, the conclusion, the three names and the dates (with 有效期至 on a
// certificate); the pages after it the basis, the conditions, the standards and equipment with
// their certificates, the results, and on a notice each failed item with its measured value and
// its limit. Every page says "第 x 页 共 y 页", the number and the document's chain entry; a superseded document is marked so on
// every page. The pages read the issued row and the record's stored texts; nothing is worked out
// again.
#pragma once

#include <QPainter>
#include <QRectF>
#include <QString>
#include <optional>

#include "db/Documents.h"
#include "record/VerificationRecord.h"

class QPrinter;
class QWidget;

namespace certificates {

// The number of pages the document takes.
int PageCount(const db::Document& document, const record::VerificationRecord& record);

// Draws page index (0-based) on the painter; sheet is the whole A4 sheet in the painter's
// coordinates.
void RenderPage(QPainter& painter, const QRectF& sheet, int index, const db::Document& document,
                const record::VerificationRecord& record);

// Writes the document as an A4 PDF with its fonts embedded, replacing the file at path only when
// it is complete. Throws std::runtime_error naming the path when it cannot be written.
void WritePdf(const QString& path, const db::Document& document,
              const record::VerificationRecord& record);

// Prints every page on the printer (A4, the whole sheet). Throws std::runtime_error when the
// printer cannot be started.
void PrintOn(QPrinter& printer, const db::Document& document,
             const record::VerificationRecord& record);
// Asks for a printer with the print dialog first; false when it was cancelled.
bool PrintDocument(QWidget* parent, const db::Document& document,
                   const record::VerificationRecord& record);

// The same, each kept as a print of the document (db::KeepPrint): the first that succeeds is the
// original, every later one a copy marked 副本 n on every page. The document is printed with the
// laboratory's items it kept at issue (today's for one issued before they were kept). When the PDF
// cannot be written (std::runtime_error, as WritePdf) nothing is kept; when its entry cannot be
// kept (db::DatabaseError) the PDF just written is removed again. Returns the entry kept.
db::DocumentPrint WriteKeptPdf(db::Database& database, const QString& path, const db::Document& document,
                               const record::VerificationRecord& record);
db::DocumentPrint PrintKept(db::Database& database, QPrinter& printer, const db::Document& document,
                            const record::VerificationRecord& record);
// Asks for a printer first; none when the dialog was cancelled (nothing kept).
std::optional<db::DocumentPrint> PrintKeptWithDialog(QWidget* parent, db::Database& database,
                                                     const db::Document& document,
                                                     const record::VerificationRecord& record);

// The document's own entry in the tamper-evident chain as its footer prints it, "防篡改链 17:" and
// the first 16 hexadecimal digits of its hash in capitals: the anchor (ENTRY:HASH) that vestrel-cli audit
// --anchor takes, so that a client's copy catches a chain rewritten before it. Empty for a
// document not kept.
QString ChainAnchorText(const db::Document& document);

// The mark of a copy on each of its pages: "副本 1", "副本 2" …; empty for the original (0).
QString CopyMarkText(int copyNumber);

// The name of a document's PDF file: its number, each character a file name should not hold (a
// slash, a control character, a leading dot) as "_", and ".pdf".
QString PdfFileName(const db::Document& document);

}  // namespace certificates
