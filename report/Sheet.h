// Drawing printed pages (the verification record, issued certificates and notices) in millimetres
// of an A4 sheet, whatever the device's resolution: positions, pens and fonts are given in mm and
// points and turned into the device's units here; the rows of cells and the section headings the
// pages share.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QSet>
#include <QString>
#include <Qt>
#include <functional>
#include <vector>

namespace report::sheet {

inline constexpr double kPageWidth = 210.0;   // mm
inline constexpr double kPageHeight = 297.0;  // mm

// The faces of the page: Chinese in Noto CJK, Latin letters and digits in DejaVu before it. Noto
// CJK swaps its digits for other glyphs when a run of Latin text has no Chinese language, and a PDF
// reader cannot read those back as digits.
enum class Face { Sans, Serif };
inline const char* const kSans = "Noto Sans CJK SC";
inline const char* const kSerif = "Noto Serif CJK SC";
inline const char* const kLatinSans = "DejaVu Sans";
inline const char* const kLatinSerif = "DejaVu Serif";

inline const QColor kInk(0x20, 0x20, 0x20);
inline const QColor kRule(0x60, 0x60, 0x60);
inline const QColor kMuted(0x6a, 0x6a, 0x6a);
inline const QColor kShade(0xee, 0xee, 0xee);
inline const QColor kFail(0xc0, 0x10, 0x10);
inline const QColor kPassOverall(0x1b, 0x5e, 0x20);

class Units {
 public:
  // unit: device units per mm.
  explicit Units(double unit) : unit_(unit) {}

  double mm(double v) const { return v * unit_; }
  QRectF rect(double x, double y, double w, double h) const {
    return QRectF(mm(x), mm(y), mm(w), mm(h));
  }
  QPen pen(const QColor& color, double widthMm, Qt::PenStyle style = Qt::SolidLine) const {
    QPen p(color, mm(widthMm), style, Qt::FlatCap, Qt::MiterJoin);
    p.setCosmetic(false);
    return p;
  }
  // A face at pt points (1 pt = 25.4/72 mm).
  QFont font(double pt, bool bold = false, Face face = Face::Sans) const {
    QFont f;
    if (face == Face::Serif) {
      f.setFamilies({QString::fromLatin1(kLatinSerif), QString::fromLatin1(kSerif)});
      f.setStyleHint(QFont::Serif);
    } else {
      f.setFamilies({QString::fromLatin1(kLatinSans), QString::fromLatin1(kSans)});
      f.setStyleHint(QFont::SansSerif);
    }
    f.setPixelSize(qMax(1, qRound(mm(pt * 25.4 / 72.0))));
    f.setBold(bold);
    f.setKerning(true);
    return f;
  }

 private:
  double unit_;
};

// The characters drawn through DrawText on this thread while a log is open; logs do not nest.
class TextLog {
 public:
  TextLog();
  ~TextLog();
  TextLog(const TextLog&) = delete;
  TextLog& operator=(const TextLog&) = delete;
  const QSet<char16_t>& characters() const { return characters_; }

  static void Note(const QString& text);

 private:
  QSet<char16_t> characters_;
};

// Every text of the page is drawn here.
void DrawText(QPainter& painter, const QRectF& rect, int flags, const QString& text);

// Draws text in the rectangle with the flags, shrinking the font until it fits on its lines, then,
// below three quarters of its size, breaking it into more lines down to minPt points, so that a
// stored text is shown whole; only a text too long even then is cut, with an ellipsis.
void DrawFitted(QPainter& painter, const Units& units, const QRectF& rect, int flags,
                const QString& text, const QFont& font, double minPt = 5.0);

// Text broken into lines of the rectangle's width, as many as its height holds (at least one),
// drawn from its top when draw is set; the last line ends in an ellipsis when the text is longer.
// Returns the height of the lines.
double DrawWrapped(QPainter& painter, const QRectF& rect, int flags, const QString& text,
                   const QFont& font, bool draw = true);

// Draws on an A4 sheet: page is the whole sheet in the painter's coordinates (its top left corner
// and size); draw gets the units of the sheet scaled into it, centred, with antialiasing on.
void DrawOnSheet(QPainter& painter, const QRectF& page, const std::function<void(const Units&)>& draw);

// One cell of a table row: a caption (shaded), a value, a column head (shaded, bold), a verdict
// (bold, red when it fails), an absent value (muted) or a value that calls for attention (red, e.g.
// a certificate past its due date).
struct Cell {
  enum Kind { Label, Value, Head, Verdict, Absent, Alert };
  QString text;
  double width;  // mm
  Kind kind = Value;
};

// A row of cells from x (mm), each framed, its text centred and fitted.
void DrawRow(QPainter& painter, const Units& units, double x, double y, double height,
             const std::vector<Cell>& cells);

// A section's heading bar of the width; returns the y below it (mm).
double DrawHeading(QPainter& painter, const Units& units, double x, double y, double width,
                   const QString& text);
// The height a heading takes with the space below it (mm).
inline constexpr double kHeadingAdvance = 7.5;

}  // namespace report::sheet
