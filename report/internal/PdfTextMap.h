// The text maps (ToUnicode) of the PDF files that Qt writes name each glyph by the lowest code
// point that the font maps to it. Noto CJK draws several characters with one glyph — the radical ⼯
// and the ideograph 工, ⻋ and 车, the wave dash 〜 and the fullwidth tilde ～ — so the page's text
// would be copied, searched and extracted with the wrong characters. The maps are repaired from
// what was actually drawn.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>

namespace report {

// For each glyph of the page's faces that one of the drawn characters uses: the code point Qt
// names it by → the drawn character, where the two differ and the former was not drawn itself.
QHash<char16_t, char16_t> TextMapCorrections(const QSet<char16_t>& drawn);

// Rewrites, in place, each glyph's text in the PDF's ToUnicode maps by the corrections. The file
// keeps its length, so its cross-reference offsets still hold. Returns the entries rewritten.
int RepairTextMaps(QByteArray& pdf, const QHash<char16_t, char16_t>& corrections);

}  // namespace report
