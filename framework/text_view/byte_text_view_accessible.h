// Accessibility of ByteTextView: an EditableText object with a text interface that reads the
// view's index, never the whole text. Offsets are UTF-16 offsets of the displayed text (one unit
// per character, a line end being one '\n'); the text is not offered as the object's value.
#pragma once

#include <QAccessibleWidget>

class ByteTextView;

// Registers the interface factory for ByteTextView; safe to call any number of times.
void InstallByteTextViewAccessibility();

class ByteTextViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ByteTextViewAccessible(ByteTextView* view);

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
    ByteTextView* View() const;
    // Bounds [start, end) of the unit of `type` that holds `offset`; false when there is none.
    bool Bounds(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const;
};
