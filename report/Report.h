// The verification record as one A4 page in the laboratory's language: the thermometer, the
// standard with its certificate, the readings and every result with its tolerance and verdict as
// the window showed them, a chart of the deviations against the class's band, the overall verdict,
// and lines to sign. The page only reads the stored texts; it never works a number out again.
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

// Draws the record on one A4 page. page is the whole sheet in the painter's coordinates (its top
// left corner and size); the page keeps its own margins and is scaled to the sheet.
void RenderRecord(QPainter& painter, const QRectF& page, const record::VerificationRecord& record,
                  const ReportOptions& options);

// Writes the record as a one-page A4 PDF with its fonts embedded, replacing the file at path.
// Throws std::runtime_error naming the path when the file cannot be written.
void WritePdf(const QString& path, const record::VerificationRecord& record,
              const ReportOptions& options);

// Draws the record on the printer's first page, the whole sheet being the page (A4).
// Throws std::runtime_error when the printer cannot be started.
void PrintOn(QPrinter& printer, const record::VerificationRecord& record, const ReportOptions& options);

// Asks for a printer with the print dialog, then prints the record; false when the dialog was
// cancelled. Throws as PrintOn does. choose, when given, takes the dialog's place: it sets up the
// printer (A4, named after the record) as the operator would and returns false to cancel.
using PrinterChooser = std::function<bool(QPrinter& printer)>;
bool PrintRecord(QWidget* parent, const record::VerificationRecord& record,
                 const ReportOptions& options, const PrinterChooser& choose = {});

}  // namespace report
