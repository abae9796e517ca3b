// An .xlsx file read back the way a spreadsheet program reads it: by openpyxl under Debian's
// /usr/bin/python3 (tests/xlsx/read_sheet.py), with the number each cell holds and the text its
// number format shows. Tests that use it define VESTREL_READ_SHEET as the script's path.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace xlsxtest {

struct Cell {
  std::string type;    // "s" text, "n" number, "f" formula, ...
  std::string text;    // a text cell's text
  double number = 0;   // a number cell's number
  std::string format;  // the number format
  std::optional<std::string> shown;  // a number as its format shows it (known formats only)
};

struct Sheet {
  std::vector<std::string> names;
  std::string freeze;                               // the top left cell below and right of the frozen panes
  std::vector<std::optional<double>> widths;        // per column; none for the default
  std::vector<std::vector<std::optional<Cell>>> rows;  // none for an empty cell
};

// Reads the file; a failure of the reader fails the calling test (check with HasFatalFailure).
inline Sheet ReadSheet(const QString& path) {
  Sheet sheet;
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VESTREL_READ_SHEET), path});
  if (!python.waitForStarted()) {
    ADD_FAILURE() << "/usr/bin/python3 does not start";
    return sheet;
  }
  python.waitForFinished(120000);
  const QByteArray out = python.readAllStandardOutput();
  if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
    ADD_FAILURE() << "openpyxl cannot read " << path.toStdString() << ":\n" << python.readAllStandardError().toStdString();
    return sheet;
  }
  const QJsonObject root = QJsonDocument::fromJson(out).object();
  for (const QJsonValue name : root.value(QStringLiteral("sheets")).toArray()) sheet.names.push_back(name.toString().toStdString());
  sheet.freeze = root.value(QStringLiteral("freeze")).toString().toStdString();
  for (const QJsonValue width : root.value(QStringLiteral("widths")).toArray())
    sheet.widths.push_back(width.isDouble() ? std::optional<double>(width.toDouble()) : std::nullopt);
  for (const QJsonValue row : root.value(QStringLiteral("rows")).toArray()) {
    std::vector<std::optional<Cell>>& cells = sheet.rows.emplace_back();
    for (const QJsonValue value : row.toArray()) {
      if (value.isNull()) {
        cells.emplace_back();
        continue;
      }
      const QJsonObject object = value.toObject();
      Cell c;
      c.type = object.value(QStringLiteral("type")).toString().toStdString();
      const QJsonValue content = object.value(QStringLiteral("value"));
      if (content.isDouble()) {
        c.number = content.toDouble();
      } else {
        c.text = content.toString().toStdString();
      }
      c.format = object.value(QStringLiteral("format")).toString().toStdString();
      const QJsonValue shown = object.value(QStringLiteral("shown"));
      if (shown.isString()) c.shown = shown.toString().toStdString();
      cells.push_back(c);
    }
  }
  return sheet;
}

// The number of a text, read by the C++ library (correctly rounded, whatever the locale).
inline std::optional<double> NumberOf(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Checks that a cell shows a text as the text: a number cell whose number is the text's and whose
// format shows exactly the text, or (when asNumber is false) a text cell holding the text; an
// empty text is an empty cell. Never a formula.
inline void ExpectCell(const std::optional<Cell>& cell, const std::string& text, bool asNumber, const std::string& where) {
  if (text.empty()) {
    EXPECT_FALSE(cell.has_value()) << where << ": an empty text is an empty cell";
    return;
  }
  ASSERT_TRUE(cell.has_value()) << where << ": the cell is empty, not '" << text << "'";
  EXPECT_NE(cell->type, "f") << where << ": a formula";
  if (asNumber) {
    ASSERT_EQ(cell->type, "n") << where << ": '" << text << "' is not a number cell";
    const std::optional<double> expected = NumberOf(text);
    ASSERT_TRUE(expected.has_value()) << where << ": '" << text << "'";
    EXPECT_EQ(cell->number, *expected) << where << ": '" << text << "'";
    EXPECT_EQ(cell->shown.value_or("(format " + cell->format + ")"), text) << where << ": format " << cell->format;
  } else {
    EXPECT_EQ(cell->type, "s") << where << ": '" << text << "' is not a text cell";
    EXPECT_EQ(cell->text, text) << where;
  }
}

}  // namespace xlsxtest
