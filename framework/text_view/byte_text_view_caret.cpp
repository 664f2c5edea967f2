// The caret: where it shows (before the character at its position, or at the end of the row
// above when it ends a wrapped row), how it moves, and its blinking while the view has focus.
#include "framework/text_view/byte_text_view.h"

#include <algorithm>
#include <cmath>

using Pos = ByteTextView::Pos;

void ByteTextView::focusInEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusInEvent(e);
    RestartBlink();
    update();
}

void ByteTextView::focusOutEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusOutEvent(e);
    m_blink.stop();
    m_caretOn = false;
    m_selecting = false;
    update();
    viewport()->update();
}

void ByteTextView::RestartBlink()
{
    m_caretOn = true;
    if (hasFocus())
        m_blink.start();
    viewport()->update();
}

ByteTextView::CaretSpot ByteTextView::CaretPlace()
{
    const ByteTextLayout::RowCell rc = m_layout.Locate(m_caret);
    if (m_caretEndOfRow && rc.row > 0 && rc.cell == 0 && m_caret > 0) {
        // Shown after the last character of the row above instead of before the next one.
        const Pos previous = m_layout.PreviousCharacterStart(m_caret);
        const ByteTextLayout::RowCell prc = m_layout.Locate(previous);
        if (prc.row == rc.row - 1) {
            const Pos next = m_layout.NextCharacterStart(previous);
            return CaretSpot{prc.row, static_cast<double>(prc.cell + (next - previous))};
        }
    }
    return CaretSpot{rc.row, static_cast<double>(rc.cell)};
}

void ByteTextView::MoveCaret(Pos pos, bool extend, bool endOfRow)
{
    const bool selectionChanged = extend || HasSelection();
    m_caret = pos;
    if (!extend)
        m_anchor = pos;
    m_caretEndOfRow = endOfRow;
    EnsureCaretVisible();
    RestartBlink();
    NotifyAccessibleCaret();
    if (selectionChanged)
        NotifyAccessibleSelection();
}

void ByteTextView::EnsureCaretVisible()
{
    ScrollToRow(CaretPlace().row);
}

Pos ByteTextView::RowEnd(Pos row, bool* endOfRow)
{
    *endOfRow = false;
    const Pos rows = m_layout.RowCount();
    if (row >= rows - 1)
        return m_layout.IndexedEnd();
    const Pos next = m_layout.RowStart(row + 1);
    const Pos last = m_layout.PreviousCharacterStart(next);
    const char byte = m_layout.Text().GetAt(last);
    if (last >= m_layout.RowStart(row) && (byte == '\r' || byte == '\n'))
        return last;  // before the row's line end
    *endOfRow = true; // a wrapped row: the end is the next row's start, shown on this row
    return next;
}

Pos ByteTextView::HitTest(const QPointF& point, bool* endOfRow)
{
    const Pos rows = m_layout.RowCount();
    const Pos row =
        std::clamp<Pos>(TopRow() + static_cast<Pos>(std::floor(point.y() / m_lineHeight)), 0, rows - 1);
    const double cell = std::max(0.0, point.x() / m_cellWidth);
    const Pos pos = m_layout.PositionAt(row, cell);
    *endOfRow = pos > 0 && m_layout.Locate(pos).row > row;
    return pos;
}
