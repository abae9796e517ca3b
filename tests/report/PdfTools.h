// Reading printed pages back from real PDF files with poppler's tools (pdftotext, pdfinfo,
// pdffonts): for the tests of the record page and of the issued documents.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace pdftest {

struct Tool {
  QString out;
  int exitCode;
};

inline Tool RunTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(60000)) return {QString(), -1};
  return {QString::fromUtf8(process.readAllStandardOutput()), process.exitCode()};
}

// The PDF's text (of one page, or of all when page is 0) without any white space, so that the
// layout's line breaks and columns do not matter.
inline QString CompactText(const QString& pdf, int page = 0) {
  QStringList arguments{QStringLiteral("-enc"), QStringLiteral("UTF-8")};
  if (page > 0)
    arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
  const Tool tool = RunTool(QStringLiteral("pdftotext"), arguments << pdf << QStringLiteral("-"));
  EXPECT_EQ(tool.exitCode, 0) << "pdftotext " << pdf.toStdString();
  QString text = tool.out;
  text.remove(QRegularExpression(QStringLiteral("\\s")));
  return text;
}

// The number of pages of pdfinfo, after checking that they are A4 and that every font of pdffonts
// is embedded.
inline int A4PagesWithEmbeddedFonts(const QString& pdf) {
  const Tool info = RunTool(QStringLiteral("pdfinfo"), {pdf});
  EXPECT_EQ(info.exitCode, 0) << info.out.toStdString();
  EXPECT_TRUE(info.out.contains(QRegularExpression(QStringLiteral("Page size:.*\\(A4\\)"))))
      << info.out.toStdString();
  const Tool fonts = RunTool(QStringLiteral("pdffonts"), {pdf});
  EXPECT_EQ(fonts.exitCode, 0);
  const QStringList lines = fonts.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  EXPECT_GE(lines.size(), 3) << "no fonts: " << fonts.out.toStdString();
  for (qsizetype i = 2; i < lines.size(); ++i) {
    // name type encoding emb sub uni object-number generation
    const QStringList columns = lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
    EXPECT_GE(columns.size(), 6) << lines[i].toStdString();
    if (columns.size() >= 6) {
      EXPECT_EQ(columns[columns.size() - 5], QStringLiteral("yes")) << "not embedded: " << lines[i].toStdString();
    }
  }
  const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)\\n")).match(info.out);
  return pages.hasMatch() ? pages.captured(1).toInt() : 0;
}

}  // namespace pdftest
