// Painting the rows in view (glyph runs per colour, font fallback for the rest, selection and
// caret), and the same rows as text for tests.
#include "framework/text_view/byte_text_view.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <cmath>

namespace {

using Pos = ByteTextView::Pos;

// While re-wrapping, the rows on screen are laid out from the start of the first visible
// character's line; a longer line of mixed text than this finishes the re-wrap at once instead.
constexpr Pos kAnchorLineLimit = Pos{1} << 20;

} // namespace

void ByteTextView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const int rows = viewport()->height() / m_lineHeight + 1;
    if (RewrapShowsAnchor()) {
        // Rows from the first visible character's line while the rest re-wraps.
        const Pos start = m_layout.LineLocalRowStart(m_topAnchor, kAnchorLineLimit);
        if (start >= 0) {
            m_layout.PlaceRowsFrom(start, rows, &m_placed);
            PaintRows(painter, 0, rows, false);
            return;
        }
    }
    Sync();
    const Pos top = TopRow();
    m_layout.PlaceRows(top, top + rows - 1, &m_placed);
    PaintRows(painter, top, rows, true);
}

void ByteTextView::PaintRows(QPainter& painter, Pos top, int rows, bool caret)
{
    const Pos selStart = std::min(m_anchor, m_caret);
    const Pos selEnd = std::max(m_anchor, m_caret);
    const QPalette::ColorGroup group =
        !isEnabled() ? QPalette::Disabled : (isActiveWindow() ? QPalette::Active : QPalette::Inactive);
    const QPalette& pal = palette();

    // Plain, selected, and a line's time stamp (quieter).
    QList<quint32> glyphs[3];
    QList<QPointF> positions[3];
    Pos quietEnd = -1;
    struct Fallback {
        QPointF at;
        char32_t code;
        bool selected;
    };
    std::vector<Fallback> fallbacks;
    std::vector<QRectF> highlights;
    for (std::size_t i = 0; i < m_placed.size(); ++i) {
        const ByteTextLayout::PlacedChar& c = m_placed[i];
        if (m_lineTimes && (i == 0 || m_placed[i - 1].kind == ByteTextLayout::CharKind::LineEnd))
            quietEnd = LineTimeEnd(c.pos);
        const double x = static_cast<double>(c.cell) * m_cellWidth;
        const double y = static_cast<double>(c.row - top) * m_lineHeight;
        const bool selected = c.pos >= selStart && c.pos < selEnd;
        const double width = std::max(c.cells, 1) * m_cellWidth;
        if (selected) {
            if (!highlights.empty() && highlights.back().top() == y && highlights.back().right() == x)
                highlights.back().setRight(x + width);
            else
                highlights.emplace_back(x, y, width, m_lineHeight);
        }
        if (c.kind == ByteTextLayout::CharKind::LineEnd || c.unit == u' ' || c.unit == u'\t')
            continue;
        if (c.supplementary != 0) {
            // Beyond the glyph cache's 16 bits: drawn as text, measured each time (rare).
            const double advance = QFontMetricsF(font()).horizontalAdvance(QString::fromUcs4(&c.supplementary, 1));
            fallbacks.push_back(
                Fallback{QPointF(x + std::round((width - advance) / 2.0), y + m_ascent), c.supplementary, selected});
            continue;
        }
        const ByteTextGlyphs::Glyph& g = m_glyphs.Find(c.unit);
        const QPointF at(x + std::round((width - g.advance) / 2.0), y + m_ascent);
        if (g.glyph == 0) {
            fallbacks.push_back(Fallback{at, c.unit, selected});
            continue;
        }
        const int kind = selected ? 1 : (c.pos < quietEnd ? 2 : 0);
        glyphs[kind].append(g.glyph);
        positions[kind].append(at);
    }

    const QBrush highlight = pal.brush(group, QPalette::Highlight);
    for (const QRectF& r : highlights)
        painter.fillRect(r, highlight);
    const QColor text = pal.color(group, QPalette::Text);
    const QColor base = pal.color(group, QPalette::Base);
    // Halfway between the text and the background.
    const QColor quiet = QColor::fromRgbF((text.redF() + base.redF()) / 2, (text.greenF() + base.greenF()) / 2,
                                          (text.blueF() + base.blueF()) / 2);
    const QColor colors[3] = {text, pal.color(group, QPalette::HighlightedText), quiet};
    for (int s = 0; s < 3; ++s) {
        if (glyphs[s].isEmpty())
            continue;
        QGlyphRun run;
        run.setRawFont(m_glyphs.RawFont());
        run.setGlyphIndexes(glyphs[s]);
        run.setPositions(positions[s]);
        painter.setPen(colors[s]);
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
    if (!fallbacks.empty()) {
        painter.setFont(font());
        for (const Fallback& f : fallbacks) {
            painter.setPen(colors[f.selected ? 1 : 0]);
            painter.drawText(f.at, QString::fromUcs4(&f.code, 1));
        }
    }

    if (caret && hasFocus() && m_caretOn) {
        const CaretSpot spot = CaretPlace();
        if (spot.row >= top && spot.row < top + rows) {
            const double x = std::min(spot.cell * m_cellWidth, static_cast<double>(viewport()->width() - 1));
            painter.fillRect(QRectF(x, static_cast<double>(spot.row - top) * m_lineHeight, 1, m_lineHeight),
                             pal.brush(group, QPalette::Text));
        }
    }
}

QStringList ByteTextView::VisibleLines()
{
    const int rows = VisibleRows();
    Pos top = 0;
    Pos lastRow = rows - 1;
    const Pos anchored = RewrapShowsAnchor() ? m_layout.LineLocalRowStart(m_topAnchor, kAnchorLineLimit) : -1;
    if (anchored >= 0) {
        // What the viewport shows while the re-wrap is under way.
        m_layout.PlaceRowsFrom(anchored, rows, &m_placed);
        lastRow = m_placed.empty() ? 0 : m_placed.back().row;
    } else {
        Sync();
        top = TopRow();
        m_layout.PlaceRows(top, top + rows - 1, &m_placed);
        // Rows with nothing on them (after a final line end) still count.
        lastRow = std::min<Pos>(top + rows, m_layout.RowCount()) - 1;
    }
    QStringList lines;
    Pos row = top - 1;
    for (const ByteTextLayout::PlacedChar& c : m_placed) {
        while (row < c.row) {
            lines.append(QString());
            ++row;
        }
        if (c.supplementary != 0)
            lines.back().append(QString::fromUcs4(&c.supplementary, 1));
        else if (c.kind != ByteTextLayout::CharKind::LineEnd)
            lines.back().append(QChar(c.unit));
    }
    while (row < lastRow) {
        lines.append(QString());
        ++row;
    }
    return lines;
}
