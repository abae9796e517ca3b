#include "report/internal/PdfTextMap.h"

#include <QFont>
#include <QList>
#include <QRawFont>
#include <QString>
#include <algorithm>
#include <tuple>
#include <vector>

#include "report/Sheet.h"

namespace report {
namespace {

// A face of the page with, per glyph, the lowest code point mapped to it: the one Qt names it by.
struct FaceGlyphs {
  QRawFont raw;
  QHash<quint32, char16_t> lowest;
};

FaceGlyphs Scan(const QStringList& families, bool bold) {
  FaceGlyphs face;
  for (const QString& family : families) {
    QFont font(family);
    font.setBold(bold);
    font.setPixelSize(16);
    face.raw = QRawFont::fromFont(font);
    if (!face.raw.isValid()) continue;
    QString all;
    all.reserve(0x10000);
    for (char32_t c = 1; c < 0x10000; ++c) {
      if (c < 0xD800 || c > 0xDFFF) all += QChar(static_cast<char16_t>(c));
    }
    const QList<quint32> glyphs = face.raw.glyphIndexesForString(all);
    for (qsizetype i = 0; i < glyphs.size() && i < all.size(); ++i) {
      if (glyphs[i] != 0 && !face.lowest.contains(glyphs[i])) {
        face.lowest.insert(glyphs[i], all[i].unicode());
      }
    }
    break;
  }
  return face;
}

const std::vector<FaceGlyphs>& PageFaces() {
  static const std::vector<FaceGlyphs> faces = [] {
    std::vector<FaceGlyphs> list;
    for (const char* family :
         {sheet::kSans, sheet::kSerif, sheet::kLatinSans, sheet::kLatinSerif}) {
      for (bool bold : {false, true}) list.push_back(Scan({QString::fromLatin1(family)}, bold));
    }
    return list;
  }();
  return faces;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Rewrites the 4-digit hex targets on the lines of one bfrange or bfchar section; the first
// `sources` hex strings of a line are glyph codes and stay. A range of several glyphs onto one
// starting code point stays too: its glyphs are named by consecutive code points.
int RepairSection(char* begin, char* end, int sources,
                  const QHash<char16_t, char16_t>& corrections) {
  int rewritten = 0;
  for (char* lineStart = begin; lineStart < end;) {
    char* lineEnd = lineStart;
    while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r') ++lineEnd;
    const bool array = std::find(lineStart, lineEnd, '[') != lineEnd;
    std::vector<std::pair<char*, int>> codes;  // where each hex string starts, and its value
    for (char* p = lineStart; p < lineEnd; ++p) {
      if (*p != '<') continue;
      char* close = p + 1;
      int value = 0;
      while (close < lineEnd && HexDigit(*close) >= 0) value = value * 16 + HexDigit(*close++);
      if (close >= lineEnd || *close != '>') break;
      codes.emplace_back(close - p == 5 ? p + 1 : nullptr, value);
      p = close;
    }
    const bool single =
        sources == 1 || array || (codes.size() >= 2 && codes[0].second == codes[1].second);
    for (std::size_t i = static_cast<std::size_t>(sources); single && i < codes.size(); ++i) {
      if (codes[i].first == nullptr) continue;
      const auto to = corrections.constFind(static_cast<char16_t>(codes[i].second));
      if (to == corrections.cend()) continue;
      const QByteArray hex =
          QByteArray::number(static_cast<uint>(*to), 16).toUpper().rightJustified(4, '0');
      std::copy(hex.cbegin(), hex.cend(), codes[i].first);
      ++rewritten;
    }
    lineStart = lineEnd + 1;
  }
  return rewritten;
}

}  // namespace

QHash<char16_t, char16_t> TextMapCorrections(const QSet<char16_t>& drawn) {
  QHash<char16_t, char16_t> corrections;
  for (const FaceGlyphs& face : PageFaces()) {
    if (!face.raw.isValid()) continue;
    for (char16_t c : drawn) {
      if (QChar::isSurrogate(c)) continue;
      const QList<quint32> glyphs = face.raw.glyphIndexesForString(QString(QChar(c)));
      if (glyphs.size() != 1 || glyphs[0] == 0) continue;
      const char16_t named = face.lowest.value(glyphs[0], c);
      if (named != c && !drawn.contains(named) && !corrections.contains(named)) {
        corrections.insert(named, c);
      }
    }
  }
  return corrections;
}

int RepairTextMaps(QByteArray& pdf, const QHash<char16_t, char16_t>& corrections) {
  if (corrections.isEmpty()) return 0;
  int rewritten = 0;
  char* data = pdf.data();
  qsizetype from = 0;
  // Only inside the text maps: from "begincmap" to "endcmap".
  for (;;) {
    const qsizetype cmap = pdf.indexOf("begincmap", from);
    if (cmap < 0) break;
    const qsizetype cmapEnd = pdf.indexOf("endcmap", cmap);
    if (cmapEnd < 0) break;
    for (const auto& [open, close, sources] : {std::make_tuple("beginbfrange", "endbfrange", 2),
                                               std::make_tuple("beginbfchar", "endbfchar", 1)}) {
      qsizetype at = cmap;
      for (;;) {
        const qsizetype start = pdf.indexOf(open, at);
        if (start < 0 || start > cmapEnd) break;
        const qsizetype stop = pdf.indexOf(close, start);
        if (stop < 0 || stop > cmapEnd) break;
        rewritten += RepairSection(data + start, data + stop, sources, corrections);
        at = stop;
      }
    }
    from = cmapEnd;
  }
  return rewritten;
}

}  // namespace report
