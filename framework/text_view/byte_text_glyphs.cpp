/*
 * Fills the glyph table on demand: a unit's high byte picks a page and its low byte the entry, so
 * 0x4E2D is entry 0x2D of page 0x4E.
 */
#include "framework/text_view/byte_text_glyphs.h"

#include <QFontMetricsF>

void ByteTextGlyphs::Reset(const QFont& font)
{
    m_font = font;
    m_rawFont = QRawFont::fromFont(font);
    // Find returns references into these pages, so none may be kept across a Reset.
    for (auto& page : m_pages)
        page.reset();
}

const ByteTextGlyphs::Glyph& ByteTextGlyphs::Measure(char16_t unit)
{
    std::unique_ptr<Glyph[]>& page = m_pages[unit >> 8];
    if (!page)
        page = std::make_unique<Glyph[]>(256);
    Glyph& g = page[unit & 0xFF];
    if (!g.known) {
        g.known = true;
        const QChar c(unit);
        quint32 index = 0;
        int count = 1;
        // `count` goes in as the capacity of `index` and comes back as the number of glyphs.
        if (m_rawFont.isValid() && m_rawFont.glyphIndexesForChars(&c, 1, &index, &count) && count == 1 &&
            index != 0 && m_rawFont.supportsCharacter(c)) {
            QPointF advance;
            m_rawFont.advancesForGlyphIndexes(&index, &advance, 1);
            g.glyph = index;
            g.advance = static_cast<float>(advance.x());
        } else {
            g.glyph = 0;
            g.advance = static_cast<float>(QFontMetricsF(m_font).horizontalAdvance(c));
        }
    }
    return g;
}
