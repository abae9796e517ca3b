#include "platform/SpreadsheetFiles.h"

#include <QCoreApplication>

namespace platform {
namespace {

QString Translated(const char* text) { return QCoreApplication::translate("platform::SpreadsheetFiles", text); }

}  // namespace

QStringList SpreadsheetFileFilters() {
  return {Translated(QT_TRANSLATE_NOOP("platform::SpreadsheetFiles",
                                       "CSV 文件，电子表格会把 00123 等编号改成数字或日期 (*.csv)")),
          Translated(QT_TRANSLATE_NOOP("platform::SpreadsheetFiles", "Excel 工作簿，编号原样保留 (*.xlsx)"))};
}

QString SpreadsheetFilesNote() {
  return Translated(QT_TRANSLATE_NOOP("platform::SpreadsheetFiles",
                                      "Excel 工作簿保留出厂编号的原样（如 00123、2024-01-05）；"
                                      "电子表格程序打开 CSV 时会把它们改成数字或日期。"));
}

bool IsWorkbookName(const QString& path) { return path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive); }

}  // namespace platform
