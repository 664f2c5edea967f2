// Selecting a byte range from the program and scrolling it into view (what a find needs), and the
// time stamps that may begin lines, drawn in a quieter colour.
#include "framework/text_view/byte_text_view.h"

#include <algorithm>

using Pos = ByteTextView::Pos;

namespace {

// "hh:mm:ss.mmm ": the form of a line's time stamp.
constexpr char kStampForm[] = "99:99:99.999 ";
constexpr Pos kStampLength = sizeof kStampForm - 1;

bool IsLineEnd(char byte)
{
    return byte == '\n' || byte == '\r';
}

} // namespace

void ByteTextView::SelectBytes(Pos from, Pos to)
{
    Sync();
    const Pos end = m_layout.IndexedEnd();
    from = m_layout.FloorCharacterStart(std::clamp<Pos>(from, 0, end));
    to = m_layout.FloorCharacterStart(std::clamp<Pos>(to, 0, end));
    m_anchor = from;
    m_caretEndOfRow = false;
    // Moves the caret to the end without scrolling for it yet: ScrollSelectionIntoView decides.
    m_caret = to;
    m_desiredCell = -1;
    RestartBlink();
    NotifyAccessibleCaret();
    NotifyAccessibleSelection();
    viewport()->update();
}

void ByteTextView::GetSelectionBytes(Pos* from, Pos* to) const
{
    if (from != nullptr)
        *from = std::min(m_anchor, m_caret);
    if (to != nullptr)
        *to = std::max(m_anchor, m_caret);
}

void ByteTextView::ScrollSelectionIntoView()
{
    Sync();
    // The end first, then the start: a selection taller than the view shows its first row.
    EnsureCaretVisible();
    ScrollToRow(m_layout.Locate(std::min(m_anchor, m_caret)).row);
    // A view that follows new text would take the selection away at the next frame.
    m_scrollToEnd = false;
}

void ByteTextView::SetLineTimes(bool on)
{
    if (m_lineTimes == on)
        return;
    m_lineTimes = on;
    viewport()->update();
}

Pos ByteTextView::LineTimeEnd(Pos pos)
{
    if (!m_lineTimes)
        return -1;
    const CString& text = m_layout.Text();
    // The line's start lies at most a stamp's length back.
    Pos start = pos;
    while (start > 0 && pos - start < kStampLength && !IsLineEnd(text.GetAt(start - 1)))
        --start;
    if (start > 0 && !IsLineEnd(text.GetAt(start - 1)))
        return -1;
    for (Pos i = 0; i < kStampLength; ++i) {
        const char byte = text.GetAt(start + i);
        const bool ok = kStampForm[i] == '9' ? (byte >= '0' && byte <= '9') : byte == kStampForm[i];
        if (!ok)
            return -1;
    }
    return start + kStampLength;
}
