// ByteTextCharacters: the text in character offsets, for the accessibility object and tests.
#include "framework/text_view/byte_text_view.h"

#include <algorithm>

using Pos = ByteTextView::Pos;

Pos ByteTextView::CharacterCount()
{
    // The methods here call Sync before they read m_layout or convert an offset; keep that order
    // in new ones.
    Sync();
    return m_layout.CharacterCount();
}

QString ByteTextView::DisplayedText(Pos from, Pos to)
{
    Sync();
    const Pos count = m_layout.CharacterCount();
    // `to` is clamped against the already clamped `from`, so a reversed range becomes empty. With
    // 10 characters, (-5, 40) becomes (0, 10) and (8, 3) becomes (8, 8).
    from = std::clamp<Pos>(from, 0, count);
    to = std::clamp<Pos>(to, from, count);
    return m_layout.DisplayText(m_layout.PositionOfCharacter(from), m_layout.PositionOfCharacter(to));
}

QString ByteTextView::PlainText(Pos from, Pos to)
{
    Sync();
    const Pos count = m_layout.CharacterCount();
    from = std::clamp<Pos>(from, 0, count);
    to = std::clamp<Pos>(to, from, count);
    // SelectedText takes its text from the same layout call, so this is the form that copying
    // yields.
    return m_layout.PlainText(m_layout.PositionOfCharacter(from), m_layout.PositionOfCharacter(to));
}

Pos ByteTextView::CursorCharacter()
{
    Sync();
    return m_layout.CharacterIndexOf(m_caret);
}

void ByteTextView::SelectionCharacters(Pos* start, Pos* end)
{
    // The anchor lies behind the caret after a backward selection; taking the smaller and the
    // larger keeps start <= end.
    Sync();
    *start = m_layout.CharacterIndexOf(std::min(m_anchor, m_caret));
    *end = m_layout.CharacterIndexOf(std::max(m_anchor, m_caret));
}

void ByteTextView::SetSelectionCharacters(Pos anchor, Pos cursor)
{
    Sync();
    m_anchor = m_layout.PositionOfCharacter(anchor);
    // Passing true for `extend` keeps the anchor set just above; otherwise MoveCaret would pull it
    // to the caret. It also makes the selection change announced, even when the range is empty.
    MoveCaret(m_layout.PositionOfCharacter(cursor), true);
    viewport()->update();
}

QRect ByteTextView::CharacterRect(Pos index)
{
    Sync();
    // The index equal to the count is a caret place without a character, so it has no rectangle.
    if (index < 0 || index >= m_layout.CharacterCount())
        return QRect();
    const Pos pos = m_layout.PositionOfCharacter(index);
    const ByteTextLayout::RowCell rc = m_layout.Locate(pos);
    const Pos next = m_layout.NextCharacterStart(pos);
    const char byte = m_layout.Text().GetAt(pos);
    // A line end is one cell wide even when it is the two bytes of "\r\n"; other characters take
    // one cell per byte.
    const Pos cells = (byte == '\r' || byte == '\n') ? 1 : next - pos;
    // The rectangle is relative to the viewport: a row above the top one gets a negative y.
    return QRect(static_cast<int>(static_cast<double>(rc.cell) * m_cellWidth),
                 static_cast<int>((rc.row - TopRow()) * m_lineHeight),
                 static_cast<int>(static_cast<double>(cells) * m_cellWidth), m_lineHeight);
}

Pos ByteTextView::CharacterAt(const QPoint& viewportPoint)
{
    Sync();
    if (!viewport()->rect().contains(viewportPoint))
        return -1;
    const Pos row = TopRow() + viewportPoint.y() / m_lineHeight;
    if (row >= m_layout.RowCount())
        return -1;
    const Pos pos = m_layout.PositionAt(row, viewportPoint.x() / m_cellWidth, 1.0);
    // A hit at the end of the text is a place for the caret, not a character.
    if (pos >= m_layout.IndexedEnd())
        return -1;
    return m_layout.CharacterIndexOf(pos);
}

void ByteTextView::RowBoundsCharacters(Pos index, Pos* start, Pos* end)
{
    Sync();
    const Pos pos = m_layout.PositionOfCharacter(index);
    const Pos row = m_layout.Locate(pos).row;
    const Pos first = m_layout.RowStart(row);
    // The last row has no following row start to end at, so the end of the text stands in.
    const Pos last = row + 1 < m_layout.RowCount() ? m_layout.RowStart(row + 1) : m_layout.IndexedEnd();
    *start = m_layout.CharacterIndexOf(first);
    *end = m_layout.CharacterIndexOf(last);
}

void ByteTextView::LineBoundsCharacters(Pos index, Pos limit, Pos* start, Pos* end)
{
    Sync();
    const Pos pos = m_layout.PositionOfCharacter(index);
    Pos first = 0;
    Pos last = 0;
    // Allows two text positions for each character of the limit; a limit of 0 or less counts as 1.
    m_layout.LineBounds(pos, std::max<Pos>(limit, 1) * 2, &first, &last);
    *start = m_layout.CharacterIndexOf(first);
    *end = m_layout.CharacterIndexOf(last);
}

void ByteTextView::ScrollToCharacter(Pos index)
{
    Sync();
    // ScrollToRow does nothing when the row is already in view, and otherwise scrolls just far
    // enough to show it.
    ScrollToRow(m_layout.Locate(m_layout.PositionOfCharacter(index)).row);
}

Pos ByteTextView::RowCount()
{
    Sync();
    return m_layout.RowCount();
}
