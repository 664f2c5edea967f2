/*
 * Lets assistive technology read and steer a byte text view through Qt's accessibility text
 * interface. Once the factory is installed, Qt calls it with an object and gets an adapter if that
 * object is both a scroll area and a ByteTextCharacters. The adapter keeps no text or offsets of
 * its own: queries go to the view, and 64-bit positions are narrowed to the int offsets Qt uses.
 * The lookups at, before and after an offset share Bounds, which finds the unit around an offset;
 * neighbours are found by calling it again from that unit's edge.
 */
#include "framework/text_view/internal/byte_text_accessible.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <algorithm>
#include <climits>

#include "framework/text_view/byte_text_characters.h"

namespace {

using Pos = ByteTextCharacters::Pos;

// Word and paragraph lookups read this many characters around the offset at most, so that a
// query never decodes the whole of a text without line ends.
constexpr int kWordWindow = 256;
constexpr Pos kParagraphLimit = 64 * 1024;

// Saturates instead of wrapping: a position of 3,000,000,000 becomes 2,147,483,647, not a negative
// offset.
int ToInt(Pos value)
{
    return static_cast<int>(std::clamp<Pos>(value, INT_MIN, INT_MAX));
}

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

class ByteTextViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    ByteTextViewAccessible(QAbstractScrollArea* area, ByteTextCharacters* characters)
        : QAccessibleWidget(area, QAccessible::EditableText), m_area(area), m_characters(characters)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    ByteTextCharacters* View() const { return m_characters; }
    // Bounds [start, end) of the unit of `type` that holds `offset`; false when there is none.
    bool Bounds(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const;

    // The widget owns this object (Qt drops it when the widget goes), so both outlive it.
    QAbstractScrollArea* m_area;
    ByteTextCharacters* m_characters;
};

QAccessibleInterface* CreateInterface(const QString&, QObject* object)
{
    // Returning null leaves the object to other factories, so ordinary widgets keep their usual
    // accessibility.
    if (object == nullptr || !object->isWidgetType())
        return nullptr;
    auto* area = qobject_cast<QAbstractScrollArea*>(object);
    // ByteTextCharacters is not a QObject, so qobject_cast cannot find it; the cross-cast needs
    // run-time type information.
    auto* characters = dynamic_cast<ByteTextCharacters*>(object);
    if (area == nullptr || characters == nullptr)
        return nullptr;
    return new ByteTextViewAccessible(area, characters);
}

} // namespace

void InstallByteTextAccessibility()
{
    // The static's initialiser runs once, so repeated calls do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(CreateInterface);
        return true;
    }();
    (void)installed;
}

void* ByteTextViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The result travels as void*, so the cast must pick the text interface's base subobject here;
    // a plain `this` would point at the other base.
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
    // The view has one selection, so index 0 is the only one that exists; other indexes report the
    // empty range 0, 0.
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
    // With a single selection to hold, adding one replaces whatever was selected.
    setSelection(0, startOffset, endOffset);
}

void ByteTextViewAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0) {
        // Collapsing the range onto the cursor drops the selection without moving the caret.
        const Pos cursor = View()->CursorCharacter();
        View()->SetSelectionCharacters(cursor, cursor);
    }
}

void ByteTextViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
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
    // A negative start or reversed range yields an empty string; an end beyond the text is left to
    // the view's clamping.
    if (startOffset < 0 || endOffset < startOffset)
        return QString();
    return View()->PlainText(startOffset, endOffset);
}

int ByteTextViewAccessible::characterCount() const
{
    return ToInt(View()->CharacterCount());
}

// Finds the unit around `offset` and writes the results only on success. An offset equal to the
// character count is accepted, because the caret can stand there; CharBoundary then gives the
// empty range [count, count).
bool ByteTextViewAccessible::Bounds(int offset, QAccessible::TextBoundaryType type, int* start,
                                    int* end) const
{
    ByteTextCharacters* view = View();
    const Pos count = view->CharacterCount();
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
        const Pos to = std::min<Pos>(count, offset + kWordWindow);
        // DisplayedText gives one unit per character, so i - from indexes it directly. PlainText
        // would shift later indexes wherever a character became a surrogate pair.
        const QString window = view->DisplayedText(from, to);
        // Valid for from <= i < to only. A word character at the window's left edge counts as a
        // start, since what precedes it was not read.
        auto startsWord = [&](Pos i) {
            return IsWordChar(window.at(i - from)) &&
                   (i == 0 || i == from || !IsWordChar(window.at(i - from - 1)));
        };
        s = offset;
        // Blanks belong to the word before them: in "ab  cd", offset 3 walks back to 0 and forward
        // to 4, giving [0, 4). The s < to test keeps an offset at the end of the text from
        // indexing past the window.
        while (s > from && !(s < to && startsWord(s)))
            --s;
        e = offset + 1;
        while (e < to && !startsWord(e))
            ++e;
        // With offset equal to count, e began at count + 1 and is brought back here.
        e = std::min(e, count);
        break;
    }
    case QAccessible::LineBoundary:
        view->RowBoundsCharacters(offset, &s, &e);
        break;
    // Sentences are not told apart; they are answered with the whole line, as paragraphs are.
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
    return View()->PlainText(s, e);
}

QString ByteTextViewAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                                 int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = -1;
    int s = 0;
    int e = 0;
    // The order of the tests matters: the second Bounds call starts from the s found by the first,
    // then overwrites both bounds. For words in "ab cd", offset 4 gives [3, 5), then offset 2
    // gives [0, 3).
    if (!Bounds(offset, boundaryType, &s, &e) || s <= 0 || !Bounds(s - 1, boundaryType, &s, &e))
        return QString();
    *startOffset = s;
    *endOffset = e;
    return View()->PlainText(s, e);
}

QString ByteTextViewAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                                int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = -1;
    int s = 0;
    int e = 0;
    // The unit's end is where the next one starts, so an end at the text's end means nothing
    // follows. An end not beyond the offset is refused too. For words in "ab cd", offset 0 gives
    // [0, 3), then offset 3 gives [3, 5).
    if (!Bounds(offset, boundaryType, &s, &e) || e <= offset || e >= characterCount() ||
        !Bounds(e, boundaryType, &s, &e))
        return QString();
    *startOffset = s;
    *endOffset = e;
    return View()->PlainText(s, e);
}

QRect ByteTextViewAccessible::characterRect(int offset) const
{
    const QRect r = View()->CharacterRect(offset);
    if (r.isNull())
        return QRect();
    // Qt's accessibility interface works in screen coordinates while the view answers in viewport
    // ones; offsetAtPoint makes the opposite conversion.
    return QRect(m_area->viewport()->mapToGlobal(r.topLeft()), r.size());
}

int ByteTextViewAccessible::offsetAtPoint(const QPoint& point) const
{
    // The view's -1 for a point that hits no character passes through unchanged.
    return ToInt(View()->CharacterAt(m_area->viewport()->mapFromGlobal(point)));
}

void ByteTextViewAccessible::scrollToSubstring(int startIndex, int)
{
    // Only the start is brought into view; a long range may still run out of the viewport.
    View()->ScrollToCharacter(startIndex);
}

QString ByteTextViewAccessible::attributes(int, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = characterCount();
    // The whole text is reported as a single run without attributes, so a client has no further
    // runs to ask for.
    return QString();
}
