// The verification record on A4 pages in the laboratory's language. The first page: the
// thermometer (its element type, the valid range for that type, the client), the standard with
// its grade and certificate (marked "（证书已过期）" in red when it had expired on the verification
// date), the conditions, date and place, the readings and every result with its tolerance and
// verdict as the window showed them, a chart of the deviations against the class's band, the
// overall verdict, and lines to sign with the operator's and checker's names. A second page when
// the record has any of them: the appearance and the insulation resistance, the other equipment
// (each expired certificate marked as the standard's), the repeated readings that were averaged,
// and the warnings the operator went on past. Last, on a page of its own numbered apart from the
// record's, the uncertainty budget kept with the record (every component per point, U (k = 2) and
// the JJF 1094 judgement; the inputs it lacked; or "not evaluated" for a record kept before
// budgets). The pages only read the stored texts; they never work a number out again.
#pragma once

#include <QPainter>
#include <QRectF>
#include <QString>
#include <functional>

#include "record/VerificationRecord.h"

class QPrinter;
class QWidget;

namespace report {

struct ReportOptions {
  QString laboratoryName = QStringLiteral("温度计量实验室");
  QString title = QStringLiteral("工业铂电阻温度计检定记录");
};

// The number of pages of the record: 1, or 2 when it has what only the second page shows (the
// equipment, the repeated readings, the warnings), and the page of its uncertainty budget. The
// appearance and insulation go on the first page below the results when they are all a second
// page would otherwise hold and the first page has room for them; on the second page else.
int PageCount(const record::VerificationRecord& record, const ReportOptions& options = {});

// Draws page pageNumber (1 … PageCount) of the record on one A4 sheet. page is the whole sheet in the
// painter's coordinates (its top left corner and size); the page keeps its own margins and is
// scaled to the sheet.
void RenderRecord(QPainter& painter, const QRectF& page, const record::VerificationRecord& record,
                  const ReportOptions& options, int pageNumber = 1);

// A text made fit for a file name: every character a file system refuses (control characters,
// / \ : * ? " < > |) replaced by "_", the spaces around it removed.
QString FileNamePart(const QString& text);
// The name of a kept record's PDF, as the command line writes it: "检定记录4219-PT-1.pdf".
QString PdfFileName(const record::VerificationRecord& record);

// Writes the record as an A4 PDF of its pages with the fonts embedded, replacing the file at path.
// Throws std::runtime_error naming the path when the file cannot be written.
void WritePdf(const QString& path, const record::VerificationRecord& record,
              const ReportOptions& options);

// Draws the record's pages on the printer, the whole sheet being the page (A4).
// Throws std::runtime_error when the printer cannot be started.
void PrintOn(QPrinter& printer, const record::VerificationRecord& record, const ReportOptions& options);

// Asks for a printer with the print dialog, then prints the record; false when the dialog was
// cancelled. Throws as PrintOn does. choose, when given, takes the dialog's place: it sets up the
// printer (A4, named after the record) as the operator would and returns false to cancel.
using PrinterChooser = std::function<bool(QPrinter& printer)>;
bool PrintRecord(QWidget* parent, const record::VerificationRecord& record,
                 const ReportOptions& options, const PrinterChooser& choose = {});

}  // namespace report
