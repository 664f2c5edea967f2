// The cell grid of the widget's font, the wrap width it gives, the re-wrap in slices after a
// width change, and the vertical scroll position in rows.
#include "framework/text_view/byte_text_view.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

namespace {

using Pos = ByteTextView::Pos;

// One slice of a re-wrap: the event loop runs between slices. Set by tests only.
std::chrono::microseconds g_rewrapSlice = std::chrono::milliseconds(8);

// Scroll bar values are ints; so many rows would take longer to scroll than to fill.
int ClampToInt(Pos value)
{
    return static_cast<int>(std::clamp<Pos>(value, 0, INT_MAX));
}

} // namespace

void ByteTextView::UpdateMetrics()
{
    const QFontMetricsF fm(font());
    // One cell fits a digit and half a CJK character: exact for the monospaced and the Song
    // faces the dialogs use, close enough for proportional ones (glyphs sit centred in cells).
    double cell = fm.horizontalAdvance(QLatin1Char('0'));
    cell = std::max(cell, fm.horizontalAdvance(QChar(0x4E2D)) / 2.0);
    m_cellWidth = std::max(1.0, std::round(cell));
    m_lineHeight = std::max(1, static_cast<int>(std::ceil(fm.lineSpacing())));
    m_ascent = fm.ascent();
    m_glyphs.Reset(font());
    UpdateColumns();
    viewport()->update();
}

void ByteTextView::UpdateColumns()
{
    const Pos columns = std::max<Pos>(1, static_cast<Pos>(viewport()->width() / m_cellWidth));
    if (columns == m_layout.Columns()) {
        if (!m_rewrapping)
            UpdateScrollRange();
        return;
    }
    // The first visible character stays in view across the re-wrap. A long text re-wraps in
    // slices, so that dragging the window's edge never freezes it.
    if (!m_rewrapping)
        m_topAnchor = m_layout.RowStart(TopRow());
    m_layout.SetColumns(columns);
    m_rewrapping = true;
    if (m_layout.ContinueRewrap(g_rewrapSlice)) {
        FinishRewrap();
    } else {
        m_rewrapTimer.start();
        viewport()->update();
    }
}

bool ByteTextView::RewrapShowsAnchor()
{
    // Not after a replaced text: the anchor belongs to the old one.
    if (!m_rewrapping || m_replaced)
        return false;
    m_layout.IndexNewText();
    return !m_layout.WrapComplete();
}

void ByteTextView::OnRewrapSlice()
{
    if (!m_rewrapping)
        return;
    if (m_layout.ContinueRewrap(g_rewrapSlice))
        FinishRewrap();
    else
        m_rewrapTimer.start();
}

void ByteTextView::FinishRewrap()
{
    m_rewrapTimer.stop();
    m_layout.RowCount(); // completes the re-wrap
    m_rewrapping = false;
    UpdateScrollRange();
    SetTopRow(m_layout.Locate(m_topAnchor).row);
    viewport()->update();
    NotifyAccessibleFrame();
}

int ByteTextView::VisibleRows() const
{
    return std::max(1, viewport()->height() / m_lineHeight);
}

void ByteTextView::UpdateScrollRange()
{
    const Pos rows = m_layout.RowCount();
    const int visible = VisibleRows();
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, ClampToInt(rows - visible));
    bar->setPageStep(visible);
    bar->setSingleStep(1);
}

Pos ByteTextView::TopRow() const
{
    return verticalScrollBar()->value();
}

void ByteTextView::SetTopRow(Pos row)
{
    verticalScrollBar()->setValue(ClampToInt(row));
}

void ByteTextView::ScrollToRow(Pos row)
{
    const Pos top = TopRow();
    const int visible = VisibleRows();
    if (row < top)
        SetTopRow(row);
    else if (row >= top + visible)
        SetTopRow(row - visible + 1);
}

void ByteTextView::scrollContentsBy(int, int)
{
    if (m_rewrapping)
        FinishRewrap(); // the user scrolls: the rows must be known now
    viewport()->update();
}

void ByteTextView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    UpdateColumns();
}

void ByteTextView::changeEvent(QEvent* e)
{
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        UpdateMetrics();
}

namespace framework_test {
void SetRewrapSlice(std::chrono::microseconds slice)
{
    g_rewrapSlice = slice;
}
} // namespace framework_test
