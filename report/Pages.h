// Printed documents of one or more A4 pages, as PDF files and on paper: the verification record,
// and the certificates and notices issued from it, go out the same way.
#pragma once

#include <QPainter>
#include <QRectF>
#include <QString>
#include <functional>

class QPrinter;
class QWidget;

namespace report {

// Draws page index (0-based) of a document; sheet is the whole A4 sheet in the painter's
// coordinates.
using DrawPage = std::function<void(QPainter& painter, const QRectF& sheet, int index)>;

struct PdfInfo {
  QString title;    // the PDF's title
  QString creator;  // the PDF's creator, e.g. "Vestrel 2.1"
  QString what;     // what messages call the document, e.g. "the record"
};

// Writes the pages as an A4 PDF with its fonts embedded, replacing the file at path only when the
// whole document has been drawn. The text maps of the PDF are repaired so that every character
// reads back as drawn. Throws std::runtime_error naming the path when the file cannot be written.
void WritePdfPages(const QString& path, const PdfInfo& info, int pages, const DrawPage& draw);

// Draws the pages on the printer, the whole sheet being the page (A4). Throws std::runtime_error
// when the printer cannot be started.
void PrintPages(QPrinter& printer, int pages, const DrawPage& draw);

// Sets the printer up for A4 and the document's name and asks for it with the print dialog; false
// when the dialog was cancelled.
bool AskForPrinter(QWidget* parent, QPrinter& printer, const QString& documentName);

// Asks for a printer with the print dialog, then prints the pages; false when the dialog was
// cancelled. Throws as PrintPages does.
bool PrintWithDialog(QWidget* parent, const QString& documentName, int pages, const DrawPage& draw);

}  // namespace report
