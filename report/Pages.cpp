#include "report/Pages.h"

#include <QBuffer>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <stdexcept>
#include <string>

#include "files/Output.h"
#include "report/Sheet.h"
#include "report/internal/PdfTextMap.h"

namespace report {

void WritePdfPages(const QString& path, const PdfInfo& info, int pages, const DrawPage& draw) {
  // Drawn into memory first, so that a file is only written whole.
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  sheet::TextLog drawn;
  {
    QPdfWriter writer(&buffer);
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    writer.setTitle(info.title);
    writer.setCreator(info.creator);
    QPainter painter;
    if (!painter.begin(&writer))
      throw std::runtime_error("Cannot draw " + info.what.toStdString() + " for " + path.toStdString());
    for (int index = 0; index < pages; ++index) {
      if (index > 0) writer.newPage();
      draw(painter, QRectF(0, 0, writer.width(), writer.height()), index);
    }
    painter.end();
  }
  QByteArray pdf = buffer.data();
  RepairTextMaps(pdf, TextMapCorrections(drawn.characters()));
  // Written whole beside its place and put there when complete; a failure says the system's reason.
  try {
    files::Output file(QFile::encodeName(path).toStdString());
    file.write(std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
    file.finish();
  } catch (const files::OutputError& e) {
    throw std::runtime_error("Cannot write " + info.what.toStdString() + " to " + path.toStdString() + ": " +
                             e.reason());
  }
}

void PrintPages(QPrinter& printer, int pages, const DrawPage& draw) {
  printer.setFullPage(true);
  printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
  QPainter painter;
  if (!painter.begin(&printer)) {
    throw std::runtime_error("Cannot start the printer " + printer.printerName().toStdString());
  }
  const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
  for (int index = 0; index < pages; ++index) {
    if (index > 0 && !printer.newPage())
      throw std::runtime_error("Cannot start page " + std::to_string(index + 1) + " on the printer " +
                               printer.printerName().toStdString());
    draw(painter, QRectF(QPointF(0, 0), paper.size()), index);
  }
  painter.end();
}

bool AskForPrinter(QWidget* parent, QPrinter& printer, const QString& documentName) {
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setDocName(documentName);
  QPrintDialog dialog(&printer, parent);
  return dialog.exec() == QDialog::Accepted;
}

bool PrintWithDialog(QWidget* parent, const QString& documentName, int pages, const DrawPage& draw) {
  QPrinter printer(QPrinter::HighResolution);
  if (!AskForPrinter(parent, printer, documentName)) return false;
  PrintPages(printer, pages, draw);
  return true;
}

}  // namespace report
