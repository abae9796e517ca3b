// The two files a list is exported to for a spreadsheet program, as every export of the windows
// offers them: CSV, in which a spreadsheet program turns serials such as 00123 or 2024-01-05 into
// numbers and dates, and an Excel workbook, which keeps them as typed. The file dialog's filters
// say which is which, and the file's name picks the one written.
#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The file dialog's filters, CSV first, each saying what becomes of serials.
QStringList SpreadsheetFileFilters();
// The same in a sentence, for a button's tip.
QString SpreadsheetFilesNote();
// An Excel workbook for a name ending in ".xlsx" (any case), CSV for any other.
bool IsWorkbookName(const QString& path);

}  // namespace platform
