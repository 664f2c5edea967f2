// ByteTextGlyphs: the glyph and advance of each UTF-16 unit in the view's font, looked up once
// per unit and font (private to this folder).
//
// Contract:
// - Reset(font) starts over for `font` and forgets every unit looked up.
// - Find(unit) gives the glyph in RawFont() and the advance in pixels. A glyph of 0 means the
//   primary font has none for the unit: it is drawn as text, through Qt's font fallback, and
//   the advance is the fallback's. A unit is measured on its first lookup only; memory grows by
//   one page of 256 entries per 256-unit range used.
// - GUI thread only.
#pragma once

#include <QFont>
#include <QRawFont>
#include <array>
#include <memory>

class ByteTextGlyphs {
public:
    struct Glyph {
        quint32 glyph = 0;
        float advance = 0;
        bool known = false;
    };

    void Reset(const QFont& font);
    const QRawFont& RawFont() const { return m_rawFont; }

    const Glyph& Find(char16_t unit)
    {
        std::unique_ptr<Glyph[]>& page = m_pages[unit >> 8];
        if (page && page[unit & 0xFF].known)
            return page[unit & 0xFF];
        return Measure(unit);
    }

private:
    const Glyph& Measure(char16_t unit);

    QFont m_font;
    QRawFont m_rawFont;
    std::array<std::unique_ptr<Glyph[]>, 256> m_pages;
};
