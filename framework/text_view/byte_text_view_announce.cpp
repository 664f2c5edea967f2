// Announcements to accessibility clients. Nothing is computed while no client listens. Text
// events carry their text, so a change larger than kAccessibleEventLimit is announced without
// it (an edit) or not at all (a replaced text).
#include "framework/text_view/byte_text_view.h"

#include <QAccessible>
#include <algorithm>
#include <climits>

namespace {

using Pos = ByteTextView::Pos;

// Compared with byte lengths of the stored text as well as with character counts.
constexpr Pos kAccessibleEventLimit = 64 * 1024;

// Qt's text events count in ints.
int ClampToInt(Pos value)
{
    return static_cast<int>(std::clamp<Pos>(value, 0, INT_MAX));
}

} // namespace

void ByteTextView::NoteReplacedForAccessibility(const CString& old)
{
    // Only the first replacement since the last frame keeps its old text, so several in a row are
    // announced as one change from the text clients last heard of.
    if (QAccessible::isActive() && !m_accessibleReplaced) {
        m_accessibleOldText = old;
        m_accessibleReplaced = true;
    }
}

void ByteTextView::NotifyAccessibleFrame()
{
    if (!QAccessible::isActive()) {
        // With -1, the first frame after a client appears only records the count; otherwise text
        // already there would be announced as inserted.
        m_accessibleChars = -1;
        m_accessibleReplaced = false;
        m_accessibleOldText = CString();
        return;
    }
    const Pos count = m_layout.CharacterCount();
    if (m_accessibleReplaced) {
        // Flag and old text are cleared before the event goes out, so a replacement noted while it
        // is being handled is kept for the next frame.
        m_accessibleReplaced = false;
        const CString old = std::move(m_accessibleOldText);
        m_accessibleOldText = CString();
        // Announced only while both sides are small: the event carries both texts.
        if (old.GetLength() <= kAccessibleEventLimit && count <= kAccessibleEventLimit) {
            // The old bytes need a layout of their own, because the event carries displayed
            // characters and m_layout already holds the new text.
            ByteTextLayout oldLayout;
            oldLayout.SetText(old, 0);
            const QString removed = oldLayout.DisplayText(0, oldLayout.IndexedEnd());
            const QString inserted = m_layout.DisplayText(0, m_layout.IndexedEnd());
            QAccessibleTextUpdateEvent event(this, 0, removed, inserted);
            event.setCursorPosition(ClampToInt(CursorCharacter()));
            QAccessible::updateAccessibility(&event);
        }
        m_accessibleChars = count;
        return;
    }
    // Growth is taken as text added at the end: with 100 characters known and 130 now, characters
    // 100 to 129 are announced at offset 100. A smaller count is recorded without an event.
    if (m_accessibleChars >= 0 && count > m_accessibleChars) {
        // One event per frame with the tail only.
        const QString tail =
            m_layout.DisplayText(m_layout.PositionOfCharacter(m_accessibleChars), m_layout.IndexedEnd());
        QAccessibleTextInsertEvent event(this, ClampToInt(m_accessibleChars), tail);
        event.setCursorPosition(ClampToInt(CursorCharacter()));
        QAccessible::updateAccessibility(&event);
    }
    m_accessibleChars = count;
}

void ByteTextView::NotifyAccessibleCaret()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextCursorEvent event(this, ClampToInt(CursorCharacter()));
    QAccessible::updateAccessibility(&event);
}

void ByteTextView::NotifyAccessibleSelection()
{
    if (!QAccessible::isActive())
        return;
    Pos start = 0;
    Pos end = 0;
    SelectionCharacters(&start, &end);
    // An empty range is sent too, which is how clients learn that the selection was dropped.
    QAccessibleTextSelectionEvent event(this, ClampToInt(start), ClampToInt(end));
    QAccessible::updateAccessibility(&event);
}

// Must run before the layout gets the new text, since the removed characters can be read only from
// the old one. AnnounceEdit finishes the job afterwards.
ByteTextView::AccessibleEdit ByteTextView::BeginAccessibleEdit(Pos from, Pos to)
{
    AccessibleEdit edit;
    // Remembered for AnnounceEdit: a client that appears between the two calls must not get an
    // event built from an edit that was never recorded.
    edit.active = QAccessible::isActive();
    if (!edit.active)
        return edit;
    edit.firstChar = m_layout.CharacterIndexOf(from);
    // Over the limit `removed` stays empty, and the edit is still announced.
    if (to - from <= kAccessibleEventLimit)
        edit.removed = m_layout.DisplayText(from, to);
    return edit;
}

void ByteTextView::AnnounceEdit(const AccessibleEdit& edit, Pos from)
{
    if (!edit.active)
        return;
    // Replace has put the caret right behind the inserted bytes, so the range from `from` to
    // m_caret is exactly the new text.
    const Pos insertedEnd = m_layout.CharacterIndexOf(m_caret);
    const QString insertedText = insertedEnd - edit.firstChar <= kAccessibleEventLimit
                                     ? m_layout.DisplayText(from, m_caret)
                                     : QString();
    QAccessibleTextUpdateEvent event(this, ClampToInt(edit.firstChar), edit.removed, insertedText);
    event.setCursorPosition(ClampToInt(insertedEnd));
    QAccessible::updateAccessibility(&event);
    // Keeps the next NotifyAccessibleFrame from announcing the inserted characters again as a
    // tail.
    m_accessibleChars = m_layout.CharacterCount();
}
