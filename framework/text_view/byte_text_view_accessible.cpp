/*
 * Answers accessibility clients' questions about a ByteTextView, turning Qt's int offsets into the
 * view's Pos offsets and back. The installed factory builds the object for a view; Qt then gets
 * the text interface from interface_cast and sends its queries through it. The object keeps no
 * text or offsets of its own, so answers reflect the view at the time of the call. The three
 * text...Offset methods share Bounds, which finds the unit around an offset; the before and after
 * forms call it a second time to step to the neighbouring unit.
 */
#include "framework/text_view/byte_text_view_accessible.h"

#include <QAccessible>
#include <algorithm>
#include <climits>

#include "framework/text_view/byte_text_view.h"

namespace {

using Pos = ByteTextView::Pos;

// Word and paragraph lookups read this many characters around the offset at most, so that a
// query never decodes the whole of a text without line ends.
constexpr int kWordWindow = 256;
// Counted in characters; LineBoundsCharacters doubles it into a limit of 131072 text positions.
constexpr Pos kParagraphLimit = 64 * 1024;

int ToInt(Pos value)
{
    // A plain cast of a position beyond INT_MAX could come out negative. A -1 from CharacterAt
    // passes through unchanged.
    return static_cast<int>(std::clamp<Pos>(value, INT_MIN, INT_MAX));
}

bool IsWordChar(QChar c)
{
    // Chinese characters are letters to Qt, so a run of them without spaces or punctuation is one
    // word.
    return c.isLetterOrNumber() || c == u'_';
}

QAccessibleInterface* CreateInterface(const QString& className, QObject* object)
{
    if (className == QLatin1String("ByteTextView") && object != nullptr && object->isWidgetType()) {
        // Qt asks with the object's class name and then with those of its base classes, so an
        // object of a derived class gets here too.
        if (auto* view = qobject_cast<ByteTextView*>(object))
            return new ByteTextViewAccessible(view);
    }
    // Null lets Qt go on to other factories and to the next base class name.
    return nullptr;
}

} // namespace

void InstallByteTextViewAccessibility()
{
    // The initializer of a local static runs once, so repeated calls do not register the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(CreateInterface);
        return true;
    }();
    (void)installed;
}

ByteTextViewAccessible::ByteTextViewAccessible(ByteTextView* view)
    : QAccessibleWidget(view, QAccessible::EditableText)
{
}

ByteTextView* ByteTextViewAccessible::View() const
{
    // The constructor accepts nothing but a ByteTextView, which is what makes the unchecked cast
    // valid.
    return static_cast<ByteTextView*>(widget());
}

void* ByteTextViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast to the interface type must come before the conversion to void*: with two base
    // classes, a bare `this` would point at the wrong one.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State ByteTextViewAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.focusable = true;
    s.multiLine = true;
    s.editable = true;
    s.selectableText = true;
    return s;
}

QString ByteTextViewAccessible::text(QAccessible::Text t) const
{
    // The history can be tens of megabytes: it is read through the text interface only.
    if (t == QAccessible::Value)
        return QString();
    return QAccessibleWidget::text(t);
}

void ByteTextViewAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    // There is one selection at most, with index 0. For another index, or when anchor and caret
    // coincide, both offsets stay 0.
    if (selectionIndex != 0)
        return;
    Pos start = 0;
    Pos end = 0;
    View()->SelectionCharacters(&start, &end);
    if (start == end)
        return;
    *startOffset = ToInt(start);
    *endOffset = ToInt(end);
}

int ByteTextViewAccessible::selectionCount() const
{
    Pos start = 0;
    Pos end = 0;
    View()->SelectionCharacters(&start, &end);
    return start == end ? 0 : 1;
}

void ByteTextViewAccessible::addSelection(int startOffset, int endOffset)
{
    // With a single selection to hold, adding one replaces the current one.
    setSelection(0, startOffset, endOffset);
}

void ByteTextViewAccessible::removeSelection(int selectionIndex)
{
    // Collapses the selection onto the caret, so the caret keeps its place.
    if (selectionIndex == 0) {
        const Pos cursor = View()->CursorCharacter();
        View()->SetSelectionCharacters(cursor, cursor);
    }
}

void ByteTextViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    // The anchor goes to startOffset and the caret to endOffset, so the caret ends up at the end
    // the client names last.
    if (selectionIndex == 0)
        View()->SetSelectionCharacters(startOffset, endOffset);
}

int ByteTextViewAccessible::cursorPosition() const
{
    return ToInt(View()->CursorCharacter());
}

void ByteTextViewAccessible::setCursorPosition(int position)
{
    View()->SetSelectionCharacters(position, position);
}

QString ByteTextViewAccessible::text(int startOffset, int endOffset) const
{
    // DisplayedText would clamp a negative start to 0 and return text nobody asked for. An end
    // past the text is left to that clamping.
    if (startOffset < 0 || endOffset < startOffset)
        return QString();
    return View()->DisplayedText(startOffset, endOffset);
}

int ByteTextViewAccessible::characterCount() const
{
    return ToInt(View()->CharacterCount());
}

bool ByteTextViewAccessible::Bounds(int offset, QAccessible::TextBoundaryType type, int* start,
                                    int* end) const
{
    ByteTextView* view = View();
    const Pos count = view->CharacterCount();
    // An offset equal to the count is accepted, because the caret can stand behind the last
    // character; CharBoundary then gives an empty unit.
    if (offset < 0 || offset > count)
        return false;
    Pos s = offset;
    Pos e = offset;
    switch (type) {
    case QAccessible::CharBoundary:
        e = std::min<Pos>(offset + 1, count);
        break;
    case QAccessible::WordBoundary: {
        // A word runs from its first letter up to the next word's first letter.
        const Pos from = std::max<Pos>(0, offset - kWordWindow);
        // In "ab cd", offsets 0 to 2 give [0, 3), the space belonging to the word before it, and
        // offsets 3 to 5 give [3, 5).
        const Pos to = std::min<Pos>(count, offset + kWordWindow);
        const QString window = view->DisplayedText(from, to);
        // The window's first character counts as a start if it is a word character, since what
        // precedes it was not read; testing i == from also keeps the index from reaching -1.
        auto startsWord = [&](Pos i) {
            return IsWordChar(window.at(i - from)) &&
                   (i == 0 || i == from || !IsWordChar(window.at(i - from - 1)));
        };
        s = offset;
        // At the end of the text s equals `to`, which has no character in the window, so s < to
        // must be tested before startsWord.
        while (s > from && !(s < to && startsWord(s)))
            --s;
        e = offset + 1;
        while (e < to && !startsWord(e))
            ++e;
        // For an offset at the very end, offset + 1 lies one past the count.
        e = std::min(e, count);
        break;
    }
    case QAccessible::LineBoundary:
        // A line here is a row as wrapped on screen, so its bounds change with the width of the
        // view.
        view->RowBoundsCharacters(offset, &s, &e);
        break;
    // Sentences are not looked for; they get the same answer as paragraphs.
    case QAccessible::SentenceBoundary:
    case QAccessible::ParagraphBoundary:
        view->LineBoundsCharacters(offset, kParagraphLimit, &s, &e);
        break;
    case QAccessible::NoBoundary:
        s = 0;
        e = count;
        break;
    }
    *start = ToInt(s);
    *end = ToInt(e);
    return true;
}

QString ByteTextViewAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = -1;
    int s = 0;
    int e = 0;
    if (!Bounds(offset, boundaryType, &s, &e))
        return QString();
    *startOffset = s;
    *endOffset = e;
    return View()->DisplayedText(s, e);
}

QString ByteTextViewAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                                 int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = -1;
    int s = 0;
    int e = 0;
    // The character at s - 1 is the last one of the unit before. In "ab cd" with words, offset 4
    // gives [3, 5), then offset 2 gives [0, 3). A unit starting at 0 has none before it, and the
    // offsets stay -1.
    if (!Bounds(offset, boundaryType, &s, &e) || s <= 0 || !Bounds(s - 1, boundaryType, &s, &e))
        return QString();
    *startOffset = s;
    *endOffset = e;
    return View()->DisplayedText(s, e);
}

QString ByteTextViewAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                                int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = -1;
    int s = 0;
    int e = 0;
    // The end of this unit is the first offset of the next: in "ab cd", offset 1 gives [0, 3) and
    // then offset 3 gives [3, 5). An end at the character count means that nothing follows.
    if (!Bounds(offset, boundaryType, &s, &e) || e <= offset || e >= characterCount() ||
        !Bounds(e, boundaryType, &s, &e))
        return QString();
    *startOffset = s;
    *endOffset = e;
    return View()->DisplayedText(s, e);
}

QRect ByteTextViewAccessible::characterRect(int offset) const
{
    ByteTextView* view = View();
    const QRect r = view->CharacterRect(offset);
    // Mapping the null rectangle of an offset without a character would give it a place on the
    // screen.
    if (r.isNull())
        return QRect();
    return QRect(view->viewport()->mapToGlobal(r.topLeft()), r.size());
}

int ByteTextViewAccessible::offsetAtPoint(const QPoint& point) const
{
    ByteTextView* view = View();
    // A point outside the viewport or past the text gives -1, which ToInt keeps.
    return ToInt(view->CharacterAt(view->viewport()->mapFromGlobal(point)));
}

void ByteTextViewAccessible::scrollToSubstring(int startIndex, int)
{
    // Only the row of the start index is brought into view; the end index is ignored.
    View()->ScrollToCharacter(startIndex);
}

// Reports the whole text as one run without attributes, whatever the offset.
QString ByteTextViewAccessible::attributes(int, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}
