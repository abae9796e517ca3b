#include "report/internal/Sheet.h"

#include <QFontMetricsF>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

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

namespace {

struct Lines {
  QStringList lines;
  bool cut = false;
  double lineHeight = 0;
  double height() const { return lineHeight * static_cast<double>(lines.size()); }
};

// The text broken into lines of the width, at most maxLines (0: any number).
Lines Wrap(const QPaintDevice* device, const QFont& font, double width, const QString& text,
           int maxLines) {
  Lines result;
  const QFontMetricsF metrics(font, device);
  result.lineHeight = metrics.lineSpacing();
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      if (maxLines > 0 && result.lines.size() == maxLines) {
        result.cut = true;
        // The last line shown takes the rest of the text and ends in an ellipsis.
        const QString rest = result.lines.back() + paragraph.mid(line.textStart());
        result.lines.back() = metrics.elidedText(rest, Qt::ElideRight, width);
        break;
      }
      result.lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (result.cut) break;
  }
  return result;
}

void DrawLines(QPainter& painter, const QRectF& rect, int flags, const Lines& lines,
               const QFont& font) {
  double y = rect.top();
  if (flags & Qt::AlignVCenter) y += (rect.height() - lines.height()) / 2;
  if (flags & Qt::AlignBottom) y = rect.bottom() - lines.height();
  painter.setFont(font);
  for (const QString& line : lines.lines) {
    DrawText(painter, QRectF(rect.left(), y, rect.width(), lines.lineHeight),
             (flags & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, line);
    y += lines.lineHeight;
  }
}

}  // namespace

void DrawFitted(QPainter& painter, const Units& units, const QRectF& rect, int flags,
                const QString& text, const QFont& font, double minPt) {
  const int minPixels = qMax(1, qRound(units.mm(minPt * 25.4 / 72.0)));
  const int oneLineLowest = qMax(minPixels, font.pixelSize() * 3 / 4);
  auto smaller = [](QFont& f, int lowest) {
    if (f.pixelSize() <= lowest) return false;
    f.setPixelSize(qMax(lowest, f.pixelSize() * 92 / 100));
    return true;
  };

  // On its own lines, a little smaller if need be.
  const QStringList given = text.split(QLatin1Char('\n'));
  QFont f = font;
  do {
    const QFontMetricsF metrics(f, painter.device());
    double widest = 0;
    for (const QString& line : given) widest = qMax(widest, metrics.horizontalAdvance(line));
    if (widest <= rect.width() && metrics.lineSpacing() * static_cast<double>(given.size()) <=
                                      rect.height() + metrics.leading()) {
      painter.setFont(f);
      DrawText(painter, rect, flags, text);
      return;
    }
  } while (smaller(f, oneLineLowest));

  // Broken into more lines, smaller still.
  f = font;
  for (;;) {
    const Lines lines = Wrap(painter.device(), f, rect.width(), text, 0);
    const QFontMetricsF metrics(f, painter.device());
    if (lines.height() <= rect.height() + metrics.leading() || !smaller(f, minPixels)) break;
  }
  const QFontMetricsF metrics(f, painter.device());
  const int fit =
      qMax(1, static_cast<int>((rect.height() + metrics.leading()) / metrics.lineSpacing()));
  DrawLines(painter, rect, flags, Wrap(painter.device(), f, rect.width(), text, fit), f);
}

double DrawWrapped(QPainter& painter, const QRectF& rect, int flags, const QString& text,
                   const QFont& font, bool draw) {
  const QFontMetricsF metrics(font, painter.device());
  const int fit = qMax(1, static_cast<int>(rect.height() / metrics.lineSpacing() + 1e-6));
  const Lines lines = Wrap(painter.device(), font, rect.width(), text, fit);
  if (draw)
    DrawLines(painter, rect, (flags & Qt::AlignHorizontal_Mask) | Qt::AlignTop, lines, font);
  return lines.height();
}

}  // namespace report::sheet
