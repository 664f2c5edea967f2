// User input: editing keys and shortcuts, the input method, and the mouse (click, drag,
// double-click on a word).
#include "framework/text_view/byte_text_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

using Pos = ByteTextView::Pos;

// A line searched for its ends (double-click) is cut after this many bytes.
constexpr Pos kLineSearchLimit = 64 * 1024;

// Decides whether a key's text may be inserted. One control unit, below 0x20 or equal to 0x7F,
// rejects the whole text, so Tab or Backspace never arrives as a character. Empty text, as a lone
// modifier key gives, is rejected too, since all_of would accept it.
bool IsTypedText(const QString& text)
{
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() != 0x7F; });
}

// Word classes for double-click selection.
int WordClass(char16_t unit)
{
    const QChar c(unit);
    if (c.isSpace() || unit == u'\n')
        return 0;
    if (c.isLetterOrNumber() || unit == u'_')
        return 1;
    // Punctuation and symbols share one class, so a double-click on the arrow in "a->b" takes both
    // of its characters.
    return 2;
}

} // namespace

bool ByteTextView::event(QEvent* e)
{
    switch (e->type()) {
    // Accepting this event makes Qt send the key on as an ordinary key press, which keyPressEvent
    // then handles, instead of firing a shortcut.
    case QEvent::ShortcutOverride: {
        // Editing keys belong to the box, not to shortcuts elsewhere in the window. Return,
        // Enter, Escape and Tab are left to the dialog.
        auto* key = static_cast<QKeyEvent*>(e);
        const bool command = key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
                             key->matches(QKeySequence::Paste) || key->matches(QKeySequence::SelectAll);
        // Shift is left out of the mask, so capitals and shifted symbols still count as typing.
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        const bool typing = plain && IsTypedText(key->text());
        // These keys are claimed with any modifiers, so Ctrl+Home and Shift+Left also reach
        // keyPressEvent.
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            e->accept();
            return true;
        default:
            break;
        }
        if (command || typing) {
            e->accept();
            return true;
        }
        break;
    }
    case QEvent::Paint: {
        // The frame: a focus outline on top of the style's frame.
        const bool result = QAbstractScrollArea::event(e);
        if (hasFocus()) {
            QPainter painter(this);
            painter.setPen(palette().color(QPalette::Active, QPalette::Highlight));
            // A one-pixel outline covers one pixel more than the rectangle's width and height: for
            // a 100 by 50 widget, 99 by 49 keeps the right and bottom edges inside.
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
        return result;
    }
    default:
        break;
    }
    return QAbstractScrollArea::event(e);
}

void ByteTextView::keyPressEvent(QKeyEvent* e)
{
    Sync();
    // The standard sequences are tested before the switch because a platform may bind them to
    // editing keys: where Shift+Delete means Cut, it must not end up in the Key_Delete case.
    if (e->matches(QKeySequence::Copy)) {
        Copy();
        return;
    }
    if (e->matches(QKeySequence::Cut)) {
        Cut();
        return;
    }
    if (e->matches(QKeySequence::Paste)) {
        Paste();
        return;
    }
    if (e->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    // The anchor lies after the caret when a selection was extended backwards, so the two are put
    // in order first.
    const Pos selStart = std::min(m_anchor, m_caret);
    const Pos selEnd = std::max(m_anchor, m_caret);
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        e->ignore(); // the dialog's business; a multi-line box inserts no line break here
        return;
    case Qt::Key_Left:
        // Without Shift, an arrow key collapses a selection to its edge instead of stepping: with
        // 3 to 8 selected, Left goes to 3 and Right to 8.
        if (HasSelection() && !shift)
            MoveCaret(selStart, false);
        else
            MoveCaret(m_layout.PreviousCharacterStart(m_caret), shift);
        return;
    case Qt::Key_Right:
        if (HasSelection() && !shift)
            MoveCaret(selEnd, false);
        else
            MoveCaret(m_layout.NextCharacterStart(m_caret), shift);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const CaretSpot spot = CaretPlace();
        // The wanted cell outlives short rows: going down from cell 40 across a row of 10 cells
        // returns to cell 40 on the next long one. A negative value means none is remembered, and
        // the caret's own cell is used.
        const double cell = m_desiredCell >= 0 ? m_desiredCell : spot.cell;
        const int step = (e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown) ? VisibleRows() : 1;
        const bool down = e->key() == Qt::Key_Down || e->key() == Qt::Key_PageDown;
        const Pos row = std::clamp<Pos>(spot.row + (down ? step : -step), 0, m_layout.RowCount() - 1);
        // Paging scrolls the view by the same step as the caret, which keeps the caret at about
        // the same height on screen.
        if (step > 1)
            SetTopRow(TopRow() + (down ? step : -step));
        const Pos pos = m_layout.PositionAt(row, cell);
        // At a wrap, one offset is both the end of a row and the start of the next. If Locate puts
        // it below the wanted row, the flag keeps the caret on the row aimed at.
        MoveCaret(pos, shift, pos > 0 && m_layout.Locate(pos).row > row);
        // Stored after MoveCaret so that the column kept for the next vertical move is this one,
        // whatever the move did to it.
        m_desiredCell = cell;
        return;
    }
    case Qt::Key_Home:
        MoveCaret(ctrl ? 0 : m_layout.RowStart(CaretPlace().row), shift);
        return;
    case Qt::Key_End: {
        if (ctrl) {
            MoveCaret(m_layout.IndexedEnd(), shift);
            return;
        }
        bool endOfRow = false;
        const Pos pos = RowEnd(CaretPlace().row, &endOfRow);
        MoveCaret(pos, shift, endOfRow);
        return;
    }
    case Qt::Key_Backspace:
        DeleteBackward();
        return;
    case Qt::Key_Delete:
        DeleteForward();
        return;
    default:
        break;
    }
    // Must agree with the typing test under ShortcutOverride: a key claimed there but refused here
    // would neither type nor fire its shortcut.
    const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && IsTypedText(e->text())) {
        ReplaceSelection(e->text());
        return;
    }
    e->ignore();
}

void ByteTextView::inputMethodEvent(QInputMethodEvent* e)
{
    // Only committed text enters the document; the composition still in progress is not read.
    if (!e->commitString().isEmpty())
        ReplaceSelection(e->commitString());
    e->accept();
}

QVariant ByteTextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    auto* self = const_cast<ByteTextView*>(this);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImCursorRectangle: {
        if (m_rewrapping && !m_layout.WrapComplete())
            return QRect(viewport()->pos(), QSize(1, m_lineHeight)); // the caret is hidden meanwhile
        const CaretSpot spot = self->CaretPlace();
        // With cells 8 wide and rows 16 high, cell 12 on row 25 under top row 20 gives x 96, y 80
        // in the viewport. The translation then makes these widget coordinates, which Qt expects
        // here.
        const QRect r(static_cast<int>(spot.cell * m_cellWidth),
                      static_cast<int>((spot.row - TopRow()) * m_lineHeight), 1, m_lineHeight);
        return r.translated(viewport()->pos());
    }
    // The input method gets no context; the zero cursor and anchor positions below match this
    // empty text.
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
        return QString();
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
        return 0;
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void ByteTextView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    Sync();
    bool endOfRow = false;
    const Pos pos = HitTest(e->position(), &endOfRow);
    // Shift keeps the old anchor and extends the selection to the click; a plain click starts a
    // new one.
    MoveCaret(pos, e->modifiers() & Qt::ShiftModifier, endOfRow);
    m_desiredCell = -1;
    m_selecting = true;
}

void ByteTextView::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_selecting || !(e->buttons() & Qt::LeftButton))
        return;
    Sync();
    QPointF point = e->position();
    // Dragging past the top or bottom edge scrolls one row per move.
    if (point.y() < 0)
        SetTopRow(TopRow() - 1);
    else if (point.y() >= viewport()->height())
        SetTopRow(TopRow() + 1);
    // The point is brought back inside after scrolling, so a drag at y -15 hits the new top row.
    // The inner max keeps the clamp's bounds in order when the viewport has no height.
    point.setY(std::clamp(point.y(), 0.0, static_cast<double>(std::max(0, viewport()->height() - 1))));
    bool endOfRow = false;
    const Pos pos = HitTest(point, &endOfRow);
    MoveCaret(pos, true, endOfRow);
    m_desiredCell = -1;
}

void ByteTextView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && m_selecting) {
        m_selecting = false;
        QClipboard* clipboard = QGuiApplication::clipboard();
        // The selection clipboard is separate from the one Copy uses, and a click that selects
        // nothing leaves it alone.
        if (HasSelection() && clipboard->supportsSelection())
            clipboard->setText(SelectedText(), QClipboard::Selection);
    }
}

void ByteTextView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    Sync();
    const Pos rows = m_layout.RowCount();
    // With rows 16 high and top row 20, a click at y 50 gives floor(3.125) = 3, so row 23.
    const Pos row = std::clamp<Pos>(TopRow() + static_cast<Pos>(std::floor(e->position().y() / m_lineHeight)),
                                    0, rows - 1);
    const Pos pos = m_layout.PositionAt(row, std::max(0.0, e->position().x() / m_cellWidth), 1.0);
    // The word: the run of characters of the same class around the one clicked, in its line.
    Pos lineStart = 0;
    Pos lineEnd = 0;
    m_layout.LineBounds(pos, kLineSearchLimit, &lineStart, &lineEnd);
    const QString line = m_layout.DisplayText(lineStart, lineEnd);
    // Offsets count bytes but the line is displayed text, so the click is turned into a character
    // index relative to the line's start.
    const Pos index = m_layout.CharacterIndexOf(pos) - m_layout.CharacterIndexOf(lineStart);
    if (index < 0 || index >= line.size())
        return;
    const int cls = WordClass(line.at(index).unicode());
    // The word is the half-open range [first, last): in "foo bar", a click at index 5 grows to 4
    // and 7.
    Pos first = index;
    Pos last = index + 1;
    while (first > 0 && WordClass(line.at(first - 1).unicode()) == cls)
        --first;
    // A line end shares the class of spaces, so without the last test trailing blanks would take
    // it into the selection.
    while (last < line.size() && WordClass(line.at(last).unicode()) == cls && line.at(last) != u'\n')
        ++last;
    const Pos base = m_layout.CharacterIndexOf(lineStart);
    // The anchor is set first, because MoveCaret with true keeps it and selects from there to the
    // word's end.
    m_anchor = m_layout.PositionOfCharacter(base + first);
    MoveCaret(m_layout.PositionOfCharacter(base + last), true);
    m_selecting = false;
}
