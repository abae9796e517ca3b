// A main window with its error box and the maths library's box replaced by recorders, so that a
// test sees every message and nothing waits for a click.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QStringList>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "calc/MathLib.h"
#include "ui/Unit1.h"

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousSink_ = calc::SetMathErrorSink(
        [this](const std::string& text) { mathErrors.push_back(QString::fromStdString(text)); });
    form = std::make_unique<TForm1>();
    form->setErrorBox([this](const QString& message) { errors << message; });
  }
  void TearDown() override { calc::SetMathErrorSink(previousSink_); }

  template <typename W = QLineEdit>
  W* find(const QString& name) const {
    W* widget = form->findChild<W*>(name);
    if (!widget) ADD_FAILURE() << "no control " << name.toStdString();
    return widget;
  }
  QString text(const QString& name) const { return find(name)->text(); }
  void setText(const QString& name, const QString& value) const { find(name)->setText(value); }
  void click(const QString& button) const { find<QPushButton>(button)->click(); }

  // Whether the status bar's notice is drawn in warning red (the window shown).
  bool noticeDrawnInRed() const {
    const QImage drawn = find<QLabel>(QStringLiteral("StatusNotice"))->grab().toImage();
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) {
        const QColor colour = drawn.pixelColor(x, y);
        if (colour.red() > 120 && colour.green() < 80 && colour.blue() < 80) return true;
      }
    return false;
  }

  // The texts of every edit field, by name.
  QMap<QString, QString> fieldTexts() const {
    QMap<QString, QString> texts;
    for (const QLineEdit* edit : form->findChildren<QLineEdit*>())
      if (edit->objectName().startsWith(QLatin1String("Edit"))) texts[edit->objectName()] = edit->text();
    return texts;
  }

  std::unique_ptr<TForm1> form;
  QStringList errors;
  QStringList mathErrors;

 private:
  calc::MathErrorSink previousSink_;
};
