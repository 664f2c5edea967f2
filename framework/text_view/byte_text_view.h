// ByteTextView: the multi-line text box of the receive display. It shows a GBK byte text of any
// size, one long line included, and stays fast while the program replaces the text on every
// received byte.
//
// Contract:
// - SetText(text) replaces the text. When `text` extends the current one (CString::Extends:
//   the program appended to a copy of it) the call costs O(1): the view keeps the new CString
//   (shared blocks, no byte copy) and schedules one refresh per frame; the new tail is indexed
//   at that refresh or at the first query, whichever comes first. Any other text (a clear, the
//   other display form, a text without shared storage) is shown from scratch, also lazily.
//   Neither case moves the caret, the selection or the scroll position (they are clamped to a
//   shorter text), and nothing scrolls to follow new text unless asked (ScrollToEnd).
// - ScrollToEnd() scrolls so that the last row is the bottom row of the viewport (or the text
//   shows from its top when it fits) at the next refresh, within one frame; many calls in a
//   frame cost one scroll. The caret and selection stay where they are.
// - Text() returns the bytes as shown, with the user's typing, as a CString (shared blocks).
// - Display: see ByteTextLayout for how bytes become characters (GBK, U+FFFD for bad bytes,
//   U+2400 for 0x00, CR LF / LF / CR as one line end, a pending lead byte shows once its trail
//   arrives). Rows wrap at the viewport width on a cell grid of the widget's font, at word
//   boundaries as a multi-line edit box wraps (ByteTextLayout says where): one-byte characters
//   take one cell, double-byte ones two; only the visible rows are painted. The rows that the
//   accessibility object reports are the rows drawn.
// - Editing: printable keys and input-method text replace the selection (or insert at the
//   caret) as GBK bytes (UTF-8 bytes in the UTF-8 decoding); Backspace and Delete remove one character or the selection; Ctrl+X,
//   Ctrl+C, Ctrl+V, Ctrl+A and the context menu cut, copy (the displayed characters as Unicode
//   text), paste and select all. Return and Enter are ignored (the event propagates to the
//   dialog); so are Escape and Tab. Edits cost O(text) at most. Copying a selection of 8 MiB or
//   more shows a busy cursor while its text is made.
// - The view keeps the CString plus an index of about 1% of the text; it never holds the
//   whole text as a QString. It reads the text a block at a time (CString::ChunkAt), so the
//   history store may keep all but the blocks in use out of memory.
// - Accessibility: an EditableText object whose offsets are UTF-16 offsets of the displayed
//   text (one unit per character), reading the view through ByteTextCharacters; see
//   byte_text_accessible.h. Changes are announced to listening clients: new text once per
//   frame (the tail only), edits, caret and selection moves.
// - GUI thread only.
#pragma once

#include <QAbstractScrollArea>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <vector>

#include "framework/strings/cstring.h"
#include "framework/text_view/byte_text_characters.h"
#include "framework/text_view/byte_text_glyphs.h"
#include "framework/text_view/byte_text_layout.h"

class QMenu;
class QPainter;

class ByteTextView : public QAbstractScrollArea, public ByteTextCharacters {
    Q_OBJECT

public:
    using Pos = ByteTextLayout::Pos;

    explicit ByteTextView(QWidget* parent = nullptr);
    ~ByteTextView() override;

    void SetText(const CString& text);
    // Reads the text's bytes as GBK (the default) or as UTF-8 from now on; the whole text is
    // shown again in the new decoding at the next refresh, as after a SetText of another text.
    // Typing and pasting then insert bytes in that decoding.
    void SetDecoding(ByteTextLayout::Decoding decoding);
    CString Text() const { return m_layout.Text(); }
    void ScrollToEnd()
    {
        m_scrollToEnd = true; // cheap: asked after every received byte while following
        if (!m_frameDue) {
            m_frameDue = true;
            m_frame.start();
        }
    }

    // The program's selection in byte offsets (as an edit box's EM_SETSEL and EM_GETSEL): the
    // range [from, to) is selected, each end moved back to a character start and clamped to the
    // text, with the caret at `to`. Nothing scrolls (ScrollSelectionIntoView does).
    void SelectBytes(Pos from, Pos to);
    void GetSelectionBytes(Pos* from, Pos* to) const;
    // Scrolls so that the caret's row and, when both fit, the selection's first row are in view;
    // a pending ScrollToEnd of this frame is dropped, so the selection stays in view.
    void ScrollSelectionIntoView();
    // While on, a line that begins with a time stamp "hh:mm:ss.mmm " (digits, colons, a dot and
    // a space, right after a line end or at the text's start) shows the stamp in a quieter colour.
    // It stays part of the text in every other way. Off at start.
    void SetLineTimes(bool on);

    // Clipboard and selection commands (also on the keyboard and the context menu).
    void Copy();
    void Cut();
    void Paste();
    void SelectAll();
    // Replaces the selection (or inserts at the caret) with `text` converted to GBK (to UTF-8 in
    // the UTF-8 decoding).
    void ReplaceSelection(const QString& text);
    QString SelectedText();
    // The context menu, built for the current state; the caller owns it.
    QMenu* CreateContextMenu();

    // The text in character offsets, for the accessibility object and tests: see
    // ByteTextCharacters.
    Pos CharacterCount() override;
    QString DisplayedText(Pos from, Pos to) override;
    QString PlainText(Pos from, Pos to) override;
    Pos CursorCharacter() override;
    void SelectionCharacters(Pos* start, Pos* end) override;
    void SetSelectionCharacters(Pos anchor, Pos cursor) override;
    QRect CharacterRect(Pos index) override;
    Pos CharacterAt(const QPoint& viewportPoint) override;
    void RowBoundsCharacters(Pos index, Pos* start, Pos* end) override;
    void LineBoundsCharacters(Pos index, Pos limit, Pos* start, Pos* end) override;
    void ScrollToCharacter(Pos index) override;

    // Inspection, for tests: the displayed text of each row now in the viewport (a line end
    // shows as nothing), the row count, the cells per row, the first visible row, and whether a
    // re-wrap after a width change is still running (the other calls here complete it).
    QStringList VisibleLines();
    Pos RowCount();
    Pos Columns() const { return m_layout.Columns(); }
    Pos TopRow() const;
    bool RewrapPending() const { return m_rewrapping; }
    // Bytes the layout's index holds in memory (for the benchmark's figures).
    std::size_t IndexBytes() const { return m_layout.IndexBytes(); }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    struct CaretSpot {
        Pos row;
        double cell;
    };
    // What an edit must know from before it to announce itself afterwards.
    struct AccessibleEdit {
        bool active = false; // a client listens
        Pos firstChar = 0;
        QString removed; // empty when too long to carry in the event
    };

    // New text, coalesced to one refresh per frame (byte_text_view.cpp).
    void OnFrame();
    // Brings index, caret and scroll range up to date with the text; cheap when nothing changed.
    void Sync();

    // Cell grid, wrap width and its re-wrap in slices, vertical scrolling
    // (byte_text_view_geometry.cpp).
    void UpdateMetrics();
    void UpdateColumns();
    void OnRewrapSlice();
    // True while the rows on screen must come from the anchor's line (a re-wrap runs).
    bool RewrapShowsAnchor();
    void FinishRewrap();
    void UpdateScrollRange();
    int VisibleRows() const;
    void SetTopRow(Pos row);
    void ScrollToRow(Pos row);

    // Painting (byte_text_view_paint.cpp): the characters in m_placed, rows from `top`.
    void PaintRows(QPainter& painter, Pos top, int rows, bool caret);
    // With line times on, the end of the time stamp that holds byte `pos` (the stamp begins its
    // line), or -1 (byte_text_view_select.cpp).
    Pos LineTimeEnd(Pos pos);

    // The caret: where it shows, how it moves and blinks (byte_text_view_caret.cpp).
    void MoveCaret(Pos pos, bool extend, bool endOfRow = false);
    void EnsureCaretVisible();
    CaretSpot CaretPlace();
    Pos HitTest(const QPointF& point, bool* endOfRow);
    Pos RowEnd(Pos row, bool* endOfRow);
    bool HasSelection() const { return m_anchor != m_caret; }
    void RestartBlink();

    // Edits (byte_text_view_editing.cpp).
    void Replace(Pos from, Pos to, const CString& bytes);
    void DeleteBackward();
    void DeleteForward();

    // Announcements to accessibility clients (byte_text_view_announce.cpp).
    void NoteReplacedForAccessibility(const CString& old);
    void NotifyAccessibleFrame();
    void NotifyAccessibleCaret();
    void NotifyAccessibleSelection();
    AccessibleEdit BeginAccessibleEdit(Pos from, Pos to);
    void AnnounceEdit(const AccessibleEdit& edit, Pos from);

    ByteTextLayout m_layout;
    // Set by the user's first edit since the last SetText: the text before it, and the first
    // byte edited, so that a later SetText of an extension of it keeps most of the index.
    bool m_edited = false;
    CString m_beforeEdit;
    Pos m_editFrom = 0;
    bool m_textChanged = false; // since the last Sync
    bool m_replaced = false;    // a non-extending SetText since the last frame

    Pos m_caret = 0;
    Pos m_anchor = 0;
    bool m_caretEndOfRow = false; // the caret sits at a row end, not at the next row's start
    double m_desiredCell = -1;    // column kept by Up/Down
    bool m_caretOn = false;
    bool m_selecting = false;

    QTimer m_frame;
    bool m_frameDue = false; // m_frame runs: kept here, as SetText asks after every received byte
    bool m_scrollToEnd = false; // ScrollToEnd asked since the last frame
    QTimer m_blink;
    // A re-wrap after a width change runs in slices; meanwhile the rows are laid out from the
    // first visible character (m_topAnchor) and the scroll bar waits for the result.
    QTimer m_rewrapTimer;
    bool m_rewrapping = false;
    Pos m_topAnchor = 0;

    bool m_lineTimes = false;

    double m_cellWidth = 8;
    int m_lineHeight = 16;
    double m_ascent = 12;
    ByteTextGlyphs m_glyphs;
    std::vector<ByteTextLayout::PlacedChar> m_placed;

    // Accessibility: characters announced so far (-1: no client was listening), and the text
    // replaced by a non-extending SetText, while a client listens.
    Pos m_accessibleChars = -1;
    bool m_accessibleReplaced = false;
    CString m_accessibleOldText;
};

namespace framework_test {
// Test seam: the time one slice of a re-wrap may take (8 ms unless set). Zero makes every slice
// as short as it can be, so that a small text re-wraps over several slices on any machine.
void SetRewrapSlice(std::chrono::microseconds slice);
} // namespace framework_test
