#include "report/Sheet.h"

#include <QFontMetricsF>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>

#include "record/Words.h"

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

void DrawOnSheet(QPainter& painter, const QRectF& page, const std::function<void(const Units&)>& draw) {
  const double unit = std::min(page.width() / kPageWidth, page.height() / kPageHeight);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.translate(page.left() + (page.width() - unit * kPageWidth) / 2,
                    page.top() + (page.height() - unit * kPageHeight) / 2);
  draw(Units(unit));
  painter.restore();
}

void DrawRow(QPainter& painter, const Units& units, double x, double y, double height,
             const std::vector<Cell>& cells) {
  constexpr double kPadding = 1.2;  // mm, inside a cell
  for (const Cell& cell : cells) {
    const QRectF box = units.rect(x, y, cell.width, height);
    const bool shaded = cell.kind == Cell::Label || cell.kind == Cell::Head;
    painter.setPen(units.pen(kRule, 0.2));
    painter.setBrush(shaded ? QBrush(kShade) : QBrush(Qt::NoBrush));
    painter.drawRect(box);
    painter.setBrush(Qt::NoBrush);
    const QRectF inside = box.adjusted(units.mm(kPadding), 0, -units.mm(kPadding), 0);
    QFont font = units.font(8.5);
    QColor ink = kInk;
    switch (cell.kind) {
      case Cell::Label:
        font = units.font(8);
        break;
      case Cell::Head:
        font = units.font(7.5, true);
        break;
      case Cell::Verdict:
        font = units.font(8.5, true);
        if (record::Failed(cell.text)) ink = kFail;
        break;
      case Cell::Absent:
        ink = kMuted;
        break;
      case Cell::Alert:
        ink = kFail;
        break;
      case Cell::Value:
        break;
    }
    painter.setPen(ink);
    DrawFitted(painter, units, inside, Qt::AlignCenter, cell.text, font);
    x += cell.width;
  }
}

double DrawHeading(QPainter& painter, const Units& units, double x, double y, double width,
                   const QString& text) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(kShade);
  painter.drawRect(units.rect(x, y, width, 6));
  painter.setBrush(kInk);
  painter.drawRect(units.rect(x, y, 1.2, 6));
  painter.setBrush(Qt::NoBrush);
  painter.setPen(kInk);
  painter.setFont(units.font(9.5, true));
  DrawText(painter, units.rect(x + 3, y, width - 3, 6), Qt::AlignLeft | Qt::AlignVCenter, text);
  return y + kHeadingAdvance;
}

}  // namespace report::sheet
