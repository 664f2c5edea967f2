#include "framework/windows/internal/dialog_units.h"

#include <QFontMetrics>

DialogUnits::DialogUnits(const QFont& font)
{
    // The average width of the 52 Latin letters, rounded as the platform rounds it.
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_baseX = (letters / 26 + 1) / 2;
    m_baseY = metrics.height();
}

namespace {
// a * b / c rounded to the nearest integer, halves away from zero, as the platform's MulDiv.
int MulDiv(int a, int b, int c)
{
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}
}  // namespace

int DialogUnits::ToPixelsX(int units) const
{
    return MulDiv(units, m_baseX, 4);
}

int DialogUnits::ToPixelsY(int units) const
{
    return MulDiv(units, m_baseY, 8);
}

QRect DialogUnits::ToPixels(int x, int y, int cx, int cy) const
{
    return QRect(ToPixelsX(x), ToPixelsY(y), ToPixelsX(cx), ToPixelsY(cy));
}
