#include "Sheet.h"

#include <QFontMetricsF>
#include <QStringList>

namespace report::sheet {

namespace {
thread_local TextLog* current = nullptr;
}  // namespace

TextLog::TextLog() { current = this; }
TextLog::~TextLog() { current = nullptr; }

void TextLog::Note(const QString& text) {
  if (current == nullptr) return;
  for (QChar c : text) current->characters_.insert(c.unicode());
}

void DrawText(QPainter& painter, const QRectF& rect, int flags, const QString& text) {
  TextLog::Note(text);
  painter.drawText(rect, flags, text);
}

double PointsOf(const QFont& font, const Units& units) {
  return font.pixelSize() / units.mm(25.4 / 72.0);
}

void DrawFitted(QPainter& painter, const Units& units, const QRectF& rect, int flags,
                const QString& text, const QFont& font, double minPt) {
  QFont f = font;
  const QStringList lines = text.split(QLatin1Char('\n'));
  const int minPixels = qMax(1, qRound(units.mm(minPt * 25.4 / 72.0)));
  for (;;) {
    const QFontMetricsF metrics(f, painter.device());
    double widest = 0;
    for (const QString& line : lines) widest = qMax(widest, metrics.horizontalAdvance(line));
    const double height = metrics.lineSpacing() * static_cast<double>(lines.size());
    if ((widest <= rect.width() && height <= rect.height() + metrics.leading()) ||
        f.pixelSize() <= minPixels) {
      break;
    }
    f.setPixelSize(qMax(minPixels, f.pixelSize() * 92 / 100));
  }
  painter.setFont(f);
  DrawText(painter, rect, flags, text);
}

}  // namespace report::sheet
