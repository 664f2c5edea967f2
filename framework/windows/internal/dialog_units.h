// Internal to framework/windows, not part of its interface: only the wing and its tests include it.
// Dialog units: template coordinates measured in the dialog font. A horizontal unit is a quarter
// of the font's average character width, a vertical unit an eighth of its character height.
//
// Contract:
// - DialogUnits(font): base units of the font as laid out on screen: baseX is the average advance
//   of the 52 Latin letters, rounded to the nearest pixel ((sum / 26 + 1) / 2), baseY the font's
//   line height (QFontMetrics::height). 9 pt AR PL UMing CN at 96 DPI gives 6 x 12.
// - ToPixelsX(u) = u * baseX / 4 and ToPixelsY(u) = u * baseY / 8, rounded to the nearest
//   integer with halves away from zero (379 x 263 units at 6 x 12 are 569 x 395 pixels).
// - ToPixels converts each of x, y, width and height on its own (the right edge is
//   ToPixelsX(x) + ToPixelsX(cx), not ToPixelsX(x + cx)).
#pragma once

#include <QFont>
#include <QRect>

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    DialogUnits(int baseX, int baseY) : m_baseX(baseX), m_baseY(baseY) {}
    int baseX() const { return m_baseX; }
    int baseY() const { return m_baseY; }
    int ToPixelsX(int units) const;
    int ToPixelsY(int units) const;
    QRect ToPixels(int x, int y, int cx, int cy) const;

private:
    int m_baseX;
    int m_baseY;
};
