// ByteTextCharacters: a byte text view seen as a sequence of displayed characters, which is all
// its accessibility object needs of it. An offset is a UTF-16 offset of the displayed text: one
// unit per character, a line end being one '\n'.
//
// Contract:
// - Every call first brings the view up to date with the text it was given, so the answers
//   include text set a moment ago that has not been painted yet.
// - Offsets taken are clamped to [0, CharacterCount()] unless a call says otherwise.
// - Rectangles and points are in viewport coordinates of the QAbstractScrollArea that
//   implements this interface.
// - GUI thread only.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>

class ByteTextCharacters {
public:
    using Pos = std::int64_t;

    virtual Pos CharacterCount() = 0;
    // The displayed characters [from, to), one unit each.
    virtual QString DisplayedText(Pos from, Pos to) = 0;
    // The same characters as text to hand on: a character beyond U+FFFF as its surrogate pair.
    virtual QString PlainText(Pos from, Pos to) = 0;
    virtual Pos CursorCharacter() = 0;
    // The selection [start, end), start <= end; empty (start == end) at the cursor when nothing
    // is selected.
    virtual void SelectionCharacters(Pos* start, Pos* end) = 0;
    // Selects from `anchor` to `cursor` (equal: no selection, the caret at `cursor`) and brings
    // the caret into view.
    virtual void SetSelectionCharacters(Pos anchor, Pos cursor) = 0;
    // The cell(s) of character `index`; an empty rectangle for an index outside
    // [0, CharacterCount()). The rectangle may lie outside the viewport.
    virtual QRect CharacterRect(Pos index) = 0;
    // The character under a viewport point, or -1 when the point is outside the viewport or
    // below or after the end of the text.
    virtual Pos CharacterAt(const QPoint& viewportPoint) = 0;
    // Bounds [start, end) of the screen row that holds character `index`.
    virtual void RowBoundsCharacters(Pos index, Pos* start, Pos* end) = 0;
    // Bounds [start, end) of the line (between line ends, the end including its line end) that
    // holds character `index`. A side that meets no line end may stop short of it, but never
    // within `limit` characters of `index`.
    virtual void LineBoundsCharacters(Pos index, Pos limit, Pos* start, Pos* end) = 0;
    // Scrolls the least that shows the row of character `index`.
    virtual void ScrollToCharacter(Pos index) = 0;

protected:
    ~ByteTextCharacters() = default;
};
