#include "framework/text_view/byte_text_view.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

#include "framework/text_view/byte_text_view_accessible.h"
#include "framework/strings/gbk.h"

namespace {

using Pos = ByteTextView::Pos;

// New text is shown at most once per frame, however often it is set.
constexpr int kFrameMs = 16;
// Accessibility text events carry their text: larger replacements are not announced.
constexpr Pos kAccessibleEventLimit = 64 * 1024;
// One slice of a re-wrap: the event loop runs between slices.
constexpr std::chrono::milliseconds kRewrapSlice{8};
// While re-wrapping, the rows on screen are laid out from the start of the first visible
// character's line; a longer line of mixed text than this finishes the re-wrap at once instead.
constexpr Pos kAnchorLineLimit = Pos{1} << 20;
// A line searched for its ends (double-click, accessibility) is cut after this many bytes.
constexpr Pos kLineSearchLimit = 64 * 1024;

int ClampToInt(Pos value)
{
    return static_cast<int>(std::clamp<Pos>(value, 0, INT_MAX));
}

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
    return 2;
}

// Length of the common prefix of two texts of at most one block (a short text's only block is
// reallocated as it grows, so sharing cannot prove the extension).
Pos ShortCommonPrefix(const CString& a, const CString& b)
{
    const std::string x = a.ToStdString();
    const std::string y = b.Mid(0, std::min<Pos>(b.GetLength(), static_cast<Pos>(x.size())));
    const auto diff = std::mismatch(x.begin(), x.end(), y.begin(), y.end());
    return static_cast<Pos>(diff.first - x.begin());
}

} // namespace

ByteTextView::ByteTextView(QWidget* parent) : QAbstractScrollArea(parent)
{
    InstallByteTextViewAccessibility();
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // The bar always shows, so the wrap width never flips with the amount of text.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);

    m_frame.setSingleShot(true);
    m_frame.setInterval(kFrameMs);
    connect(&m_frame, &QTimer::timeout, this, &ByteTextView::OnFrame);
    m_rewrapTimer.setSingleShot(true);
    m_rewrapTimer.setInterval(0);
    connect(&m_rewrapTimer, &QTimer::timeout, this, &ByteTextView::OnRewrapSlice);
    const int flash = QApplication::cursorFlashTime();
    m_blink.setInterval(flash > 0 ? flash / 2 : 500);
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_caretOn = !m_caretOn;
        viewport()->update();
    });
    UpdateMetrics();
}

ByteTextView::~ByteTextView() = default;

void ByteTextView::SetText(const CString& text)
{
    const CString& current = m_layout.Text();
    const Pos currentLength = current.GetLength();
    if (m_layout.CatchUp(text)) {
        // Received bytes added to the shown text: nothing to do but take the new length.
    } else if (text.Extends(current)) {
        m_layout.SetText(text, currentLength);
    } else if (currentLength <= CString::kBlockSize && ShortCommonPrefix(current, text) == currentLength) {
        m_layout.SetText(text, currentLength);
    } else {
        Pos keep = 0;
        if (m_edited && text.Extends(m_beforeEdit))
            keep = std::min(m_editFrom, m_beforeEdit.GetLength());
        if (QAccessible::isActive() && !m_accessibleReplaced) {
            m_accessibleOldText = current;
            m_accessibleReplaced = true;
        }
        m_layout.SetText(text, keep);
        m_replaced = true;
    }
    if (m_edited) {
        m_edited = false;
        m_beforeEdit = CString();
    }
    m_textChanged = true;
    if (!m_frameDue) {
        m_frameDue = true;
        m_frame.start();
    }
}

void ByteTextView::OnFrame()
{
    m_frameDue = false;
    if (m_rewrapping) {
        if (m_replaced) {
            FinishRewrap(); // the anchor belongs to the old text
        } else {
            m_layout.IndexNewText();
            viewport()->update();
            return;
        }
    }
    const Pos oldRows = verticalScrollBar()->maximum() + VisibleRows();
    const Pos lastVisible = TopRow() + VisibleRows();
    const bool replaced = m_replaced;
    m_replaced = false;
    Sync();
    // New rows below the viewport need no repaint; the scroll bar shows them.
    if (replaced || oldRows - 1 <= lastVisible)
        viewport()->update();
    NotifyAccessibleFrame();
}

void ByteTextView::Sync()
{
    if (m_rewrapping)
        FinishRewrap();
    if (m_textChanged) {
        m_textChanged = false;
        // A caret after a CR that an LF has joined since, or in a text replaced by another,
        // moves to the next character start at or after it.
        for (Pos* p : {&m_caret, &m_anchor}) {
            const Pos floor = m_layout.FloorCharacterStart(*p);
            *p = floor == *p ? floor : m_layout.NextCharacterStart(floor);
        }
    }
    UpdateScrollRange();
}

void ByteTextView::UpdateMetrics()
{
    const QFontMetricsF fm(font());
    // One cell fits a digit and half a CJK character: exact for the monospaced and the Song
    // faces the dialogs use, close enough for proportional ones (glyphs sit centred in cells).
    double cell = fm.horizontalAdvance(QLatin1Char('0'));
    cell = std::max(cell, fm.horizontalAdvance(QChar(0x4E2D)) / 2.0);
    m_cellWidth = std::max(1.0, std::round(cell));
    m_lineHeight = std::max(1, static_cast<int>(std::ceil(fm.lineSpacing())));
    m_ascent = fm.ascent();
    m_rawFont = QRawFont::fromFont(font());
    for (auto& page : m_glyphPages)
        page.reset();
    UpdateColumns();
    viewport()->update();
}

void ByteTextView::UpdateColumns()
{
    const Pos columns = std::max<Pos>(1, static_cast<Pos>(viewport()->width() / m_cellWidth));
    if (columns == m_layout.Columns()) {
        if (!m_rewrapping)
            UpdateScrollRange();
        return;
    }
    // The first visible character stays in view across the re-wrap. A long text re-wraps in
    // slices, so that dragging the window's edge never freezes it.
    if (!m_rewrapping)
        m_topAnchor = m_layout.RowStart(TopRow());
    m_layout.SetColumns(columns);
    m_rewrapping = true;
    if (m_layout.ContinueRewrap(kRewrapSlice)) {
        FinishRewrap();
    } else {
        m_rewrapTimer.start();
        viewport()->update();
    }
}

bool ByteTextView::RewrapShowsAnchor()
{
    // Not after a replaced text: the anchor belongs to the old one.
    if (!m_rewrapping || m_replaced)
        return false;
    m_layout.IndexNewText();
    return !m_layout.WrapComplete();
}

void ByteTextView::OnRewrapSlice()
{
    if (!m_rewrapping)
        return;
    if (m_layout.ContinueRewrap(kRewrapSlice))
        FinishRewrap();
    else
        m_rewrapTimer.start();
}

void ByteTextView::FinishRewrap()
{
    m_rewrapTimer.stop();
    m_layout.RowCount(); // completes the re-wrap
    m_rewrapping = false;
    UpdateScrollRange();
    SetTopRow(m_layout.Locate(m_topAnchor).row);
    viewport()->update();
    NotifyAccessibleFrame();
}

int ByteTextView::VisibleRows() const
{
    return std::max(1, viewport()->height() / m_lineHeight);
}

void ByteTextView::UpdateScrollRange()
{
    const Pos rows = m_layout.RowCount();
    const int visible = VisibleRows();
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, ClampToInt(rows - visible));
    bar->setPageStep(visible);
    bar->setSingleStep(1);
}

Pos ByteTextView::TopRow() const
{
    return verticalScrollBar()->value();
}

void ByteTextView::SetTopRow(Pos row)
{
    verticalScrollBar()->setValue(ClampToInt(row));
}

void ByteTextView::ScrollToRow(Pos row)
{
    const Pos top = TopRow();
    const int visible = VisibleRows();
    if (row < top)
        SetTopRow(row);
    else if (row >= top + visible)
        SetTopRow(row - visible + 1);
}

void ByteTextView::scrollContentsBy(int, int)
{
    if (m_rewrapping)
        FinishRewrap(); // the user scrolls: the rows must be known now
    viewport()->update();
}

void ByteTextView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    UpdateColumns();
}

void ByteTextView::changeEvent(QEvent* e)
{
    QAbstractScrollArea::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        UpdateMetrics();
}

const ByteTextView::GlyphInfo& ByteTextView::Glyph(char16_t unit)
{
    std::unique_ptr<GlyphInfo[]>& page = m_glyphPages[unit >> 8];
    if (!page)
        page = std::make_unique<GlyphInfo[]>(256);
    GlyphInfo& g = page[unit & 0xFF];
    if (!g.known) {
        g.known = true;
        const QChar c(unit);
        quint32 index = 0;
        int count = 1;
        if (m_rawFont.isValid() && m_rawFont.glyphIndexesForChars(&c, 1, &index, &count) && count == 1 &&
            index != 0 && m_rawFont.supportsCharacter(c)) {
            QPointF advance;
            m_rawFont.advancesForGlyphIndexes(&index, &advance, 1);
            g.glyph = index;
            g.advance = static_cast<float>(advance.x());
        } else {
            g.glyph = 0;
            g.advance = static_cast<float>(QFontMetricsF(font()).horizontalAdvance(c));
        }
    }
    return g;
}

void ByteTextView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const int rows = viewport()->height() / m_lineHeight + 1;
    if (RewrapShowsAnchor()) {
        // Rows from the first visible character's line while the rest re-wraps.
        const Pos start = m_layout.LineLocalRowStart(m_topAnchor, kAnchorLineLimit);
        if (start >= 0) {
            m_layout.PlaceRowsFrom(start, rows, &m_placed);
            PaintRows(painter, 0, rows, false);
            return;
        }
    }
    Sync();
    const Pos top = TopRow();
    m_layout.PlaceRows(top, top + rows - 1, &m_placed);
    PaintRows(painter, top, rows, true);
}

void ByteTextView::PaintRows(QPainter& painter, Pos top, int rows, bool caret)
{
    const Pos selStart = std::min(m_anchor, m_caret);
    const Pos selEnd = std::max(m_anchor, m_caret);
    const QPalette::ColorGroup group =
        !isEnabled() ? QPalette::Disabled : (isActiveWindow() ? QPalette::Active : QPalette::Inactive);
    const QPalette& pal = palette();

    QList<quint32> glyphs[2];
    QList<QPointF> positions[2];
    struct Fallback {
        QPointF at;
        char16_t unit;
        bool selected;
    };
    std::vector<Fallback> fallbacks;
    std::vector<QRectF> highlights;
    for (const ByteTextLayout::PlacedChar& c : m_placed) {
        const double x = static_cast<double>(c.cell) * m_cellWidth;
        const double y = static_cast<double>(c.row - top) * m_lineHeight;
        const bool selected = c.pos >= selStart && c.pos < selEnd;
        const double width = std::max(c.cells, 1) * m_cellWidth;
        if (selected) {
            if (!highlights.empty() && highlights.back().top() == y && highlights.back().right() == x)
                highlights.back().setRight(x + width);
            else
                highlights.emplace_back(x, y, width, m_lineHeight);
        }
        if (c.kind == ByteTextLayout::CharKind::LineEnd || c.unit == u' ' || c.unit == u'\t')
            continue;
        const GlyphInfo& g = Glyph(c.unit);
        const QPointF at(x + std::round((width - g.advance) / 2.0), y + m_ascent);
        if (g.glyph == 0) {
            fallbacks.push_back(Fallback{at, c.unit, selected});
            continue;
        }
        glyphs[selected ? 1 : 0].append(g.glyph);
        positions[selected ? 1 : 0].append(at);
    }

    const QBrush highlight = pal.brush(group, QPalette::Highlight);
    for (const QRectF& r : highlights)
        painter.fillRect(r, highlight);
    const QColor colors[2] = {pal.color(group, QPalette::Text), pal.color(group, QPalette::HighlightedText)};
    for (int s = 0; s < 2; ++s) {
        if (glyphs[s].isEmpty())
            continue;
        QGlyphRun run;
        run.setRawFont(m_rawFont);
        run.setGlyphIndexes(glyphs[s]);
        run.setPositions(positions[s]);
        painter.setPen(colors[s]);
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
    if (!fallbacks.empty()) {
        painter.setFont(font());
        for (const Fallback& f : fallbacks) {
            painter.setPen(colors[f.selected ? 1 : 0]);
            painter.drawText(f.at, QString(QChar(f.unit)));
        }
    }

    if (caret && hasFocus() && m_caretOn) {
        const CaretSpot spot = CaretPlace();
        if (spot.row >= top && spot.row < top + rows) {
            const double x = std::min(spot.cell * m_cellWidth, static_cast<double>(viewport()->width() - 1));
            painter.fillRect(QRectF(x, static_cast<double>(spot.row - top) * m_lineHeight, 1, m_lineHeight),
                             pal.brush(group, QPalette::Text));
        }
    }
}

bool ByteTextView::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ShortcutOverride: {
        // Editing keys belong to the box, not to shortcuts elsewhere in the window. Return,
        // Enter, Escape and Tab are left to the dialog.
        auto* key = static_cast<QKeyEvent*>(e);
        const bool command = key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
                             key->matches(QKeySequence::Paste) || key->matches(QKeySequence::SelectAll);
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        const bool typing = plain && IsTypedText(key->text());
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
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
        return result;
    }
    default:
        break;
    }
    return QAbstractScrollArea::event(e);
}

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
    if (selectionChanged && QAccessible::isActive()) {
        Pos start = 0;
        Pos end = 0;
        SelectionCharacters(&start, &end);
        QAccessibleTextSelectionEvent event(this, ClampToInt(start), ClampToInt(end));
        QAccessible::updateAccessibility(&event);
    }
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

void ByteTextView::keyPressEvent(QKeyEvent* e)
{
    Sync();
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
    const Pos selStart = std::min(m_anchor, m_caret);
    const Pos selEnd = std::max(m_anchor, m_caret);
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        e->ignore(); // the dialog's business; a multi-line box inserts no line break here
        return;
    case Qt::Key_Left:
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
        const double cell = m_desiredCell >= 0 ? m_desiredCell : spot.cell;
        const int step = (e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown) ? VisibleRows() : 1;
        const bool down = e->key() == Qt::Key_Down || e->key() == Qt::Key_PageDown;
        const Pos row = std::clamp<Pos>(spot.row + (down ? step : -step), 0, m_layout.RowCount() - 1);
        if (step > 1)
            SetTopRow(TopRow() + (down ? step : -step));
        const Pos pos = m_layout.PositionAt(row, cell);
        MoveCaret(pos, shift, pos > 0 && m_layout.Locate(pos).row > row);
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
    const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && IsTypedText(e->text())) {
        ReplaceSelection(e->text());
        return;
    }
    e->ignore();
}

void ByteTextView::inputMethodEvent(QInputMethodEvent* e)
{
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
        const QRect r(static_cast<int>(spot.cell * m_cellWidth),
                      static_cast<int>((spot.row - TopRow()) * m_lineHeight), 1, m_lineHeight);
        return r.translated(viewport()->pos());
    }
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
    const Pos row = std::clamp<Pos>(TopRow() + static_cast<Pos>(std::floor(e->position().y() / m_lineHeight)),
                                    0, rows - 1);
    const Pos pos = m_layout.PositionAt(row, std::max(0.0, e->position().x() / m_cellWidth), 1.0);
    // The word: the run of characters of the same class around the one clicked, in its line.
    Pos lineStart = 0;
    Pos lineEnd = 0;
    m_layout.LineBounds(pos, kLineSearchLimit, &lineStart, &lineEnd);
    const QString line = m_layout.DisplayText(lineStart, lineEnd);
    const Pos index = m_layout.CharacterIndexOf(pos) - m_layout.CharacterIndexOf(lineStart);
    if (index < 0 || index >= line.size())
        return;
    const int cls = WordClass(line.at(index).unicode());
    Pos first = index;
    Pos last = index + 1;
    while (first > 0 && WordClass(line.at(first - 1).unicode()) == cls)
        --first;
    while (last < line.size() && WordClass(line.at(last).unicode()) == cls && line.at(last) != u'\n')
        ++last;
    const Pos base = m_layout.CharacterIndexOf(lineStart);
    m_anchor = m_layout.PositionOfCharacter(base + first);
    MoveCaret(m_layout.PositionOfCharacter(base + last), true);
    m_selecting = false;
}

QMenu* ByteTextView::CreateContextMenu()
{
    Sync();
    auto* menu = new QMenu(this);
    const bool selection = HasSelection();
    QAction* cut = menu->addAction(QStringLiteral("剪切(&T)"), this, &ByteTextView::Cut);
    cut->setShortcut(QKeySequence::Cut);
    cut->setEnabled(selection);
    QAction* copy = menu->addAction(QStringLiteral("复制(&C)"), this, &ByteTextView::Copy);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(selection);
    QAction* paste = menu->addAction(QStringLiteral("粘贴(&P)"), this, &ByteTextView::Paste);
    paste->setShortcut(QKeySequence::Paste);
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    paste->setEnabled(mime != nullptr && mime->hasText());
    QAction* remove =
        menu->addAction(QStringLiteral("删除(&D)"), this, [this] { ReplaceSelection(QString()); });
    remove->setEnabled(selection);
    menu->addSeparator();
    QAction* all = menu->addAction(QStringLiteral("全选(&A)"), this, &ByteTextView::SelectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(m_layout.IndexedEnd() > 0);
    return menu;
}

void ByteTextView::contextMenuEvent(QContextMenuEvent* e)
{
    std::unique_ptr<QMenu> menu(CreateContextMenu());
    menu->exec(e->globalPos());
}

QString ByteTextView::SelectedText()
{
    Sync();
    return m_layout.DisplayText(std::min(m_anchor, m_caret), std::max(m_anchor, m_caret));
}

void ByteTextView::Copy()
{
    const QString text = SelectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void ByteTextView::Cut()
{
    Copy();
    if (HasSelection())
        ReplaceSelection(QString());
}

void ByteTextView::Paste()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (!text.isEmpty())
        ReplaceSelection(text);
}

void ByteTextView::SelectAll()
{
    Sync();
    m_anchor = 0;
    m_caret = m_layout.IndexedEnd();
    m_caretEndOfRow = false;
    // The caret moves, the view does not: the user stays where they are reading.
    RestartBlink();
    NotifyAccessibleCaret();
}

void ByteTextView::ReplaceSelection(const QString& text)
{
    Sync();
    Replace(std::min(m_anchor, m_caret), std::max(m_anchor, m_caret), UnicodeToGbk(text));
}

void ByteTextView::DeleteBackward()
{
    if (HasSelection())
        Replace(std::min(m_anchor, m_caret), std::max(m_anchor, m_caret), CString());
    else if (m_caret > 0)
        Replace(m_layout.PreviousCharacterStart(m_caret), m_caret, CString());
}

void ByteTextView::DeleteForward()
{
    if (HasSelection())
        Replace(std::min(m_anchor, m_caret), std::max(m_anchor, m_caret), CString());
    else if (m_caret < m_layout.IndexedEnd())
        Replace(m_caret, m_layout.NextCharacterStart(m_caret), CString());
}

void ByteTextView::Replace(Pos from, Pos to, const CString& bytes)
{
    if (from == to && bytes.IsEmpty())
        return;
    const CString old = m_layout.Text();
    const Pos length = old.GetLength();
    QString removedText;
    const bool accessible = QAccessible::isActive();
    const Pos firstChar = accessible ? m_layout.CharacterIndexOf(from) : 0;
    if (accessible && to - from <= kAccessibleEventLimit)
        removedText = m_layout.DisplayText(from, to);

    if (!m_edited) {
        m_edited = true;
        m_beforeEdit = old;
        m_editFrom = from;
    }
    m_editFrom = std::min(m_editFrom, from);

    CString next;
    if (from == length) {
        next = old; // typing at the very end: only the last block is copied, if at all
        next.Append(bytes);
    } else {
        auto append = [&next](const char* data, CString::size_type n) { next.Append(data, n); };
        old.ForEachChunk(0, from, append);
        next.Append(bytes);
        old.ForEachChunk(to, length, append);
    }
    m_layout.SetText(next, from);
    m_caret = m_anchor = from + bytes.GetLength();
    m_textChanged = true;
    m_caretEndOfRow = false;
    m_desiredCell = -1;
    Sync();
    EnsureCaretVisible();
    RestartBlink();
    viewport()->update();

    if (accessible) {
        const Pos insertedEnd = m_layout.CharacterIndexOf(m_caret);
        const QString insertedText = insertedEnd - firstChar <= kAccessibleEventLimit
                                         ? m_layout.DisplayText(from, m_caret)
                                         : QString();
        QAccessibleTextUpdateEvent event(this, ClampToInt(firstChar), removedText, insertedText);
        event.setCursorPosition(ClampToInt(insertedEnd));
        QAccessible::updateAccessibility(&event);
        m_accessibleChars = m_layout.CharacterCount();
    }
}

void ByteTextView::NotifyAccessibleFrame()
{
    if (!QAccessible::isActive()) {
        m_accessibleChars = -1;
        m_accessibleReplaced = false;
        m_accessibleOldText = CString();
        return;
    }
    const Pos count = m_layout.CharacterCount();
    if (m_accessibleReplaced) {
        m_accessibleReplaced = false;
        const CString old = std::move(m_accessibleOldText);
        m_accessibleOldText = CString();
        // Announced only while both sides are small: the event carries both texts.
        if (old.GetLength() <= kAccessibleEventLimit && count <= kAccessibleEventLimit) {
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

Pos ByteTextView::CharacterCount()
{
    Sync();
    return m_layout.CharacterCount();
}

QString ByteTextView::DisplayedText(Pos from, Pos to)
{
    Sync();
    const Pos count = m_layout.CharacterCount();
    from = std::clamp<Pos>(from, 0, count);
    to = std::clamp<Pos>(to, from, count);
    return m_layout.DisplayText(m_layout.PositionOfCharacter(from), m_layout.PositionOfCharacter(to));
}

Pos ByteTextView::CursorCharacter()
{
    Sync();
    return m_layout.CharacterIndexOf(m_caret);
}

void ByteTextView::SelectionCharacters(Pos* start, Pos* end)
{
    Sync();
    *start = m_layout.CharacterIndexOf(std::min(m_anchor, m_caret));
    *end = m_layout.CharacterIndexOf(std::max(m_anchor, m_caret));
}

void ByteTextView::SetSelectionCharacters(Pos anchor, Pos cursor)
{
    Sync();
    m_anchor = m_layout.PositionOfCharacter(anchor);
    MoveCaret(m_layout.PositionOfCharacter(cursor), true);
    viewport()->update();
}

QRect ByteTextView::CharacterRect(Pos index)
{
    Sync();
    if (index < 0 || index >= m_layout.CharacterCount())
        return QRect();
    const Pos pos = m_layout.PositionOfCharacter(index);
    const ByteTextLayout::RowCell rc = m_layout.Locate(pos);
    const Pos next = m_layout.NextCharacterStart(pos);
    const char byte = m_layout.Text().GetAt(pos);
    const Pos cells = (byte == '\r' || byte == '\n') ? 1 : next - pos;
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
    m_layout.LineBounds(pos, std::max<Pos>(limit, 1) * 2, &first, &last);
    *start = m_layout.CharacterIndexOf(first);
    *end = m_layout.CharacterIndexOf(last);
}

void ByteTextView::ScrollToCharacter(Pos index)
{
    Sync();
    ScrollToRow(m_layout.Locate(m_layout.PositionOfCharacter(index)).row);
}

QStringList ByteTextView::VisibleLines()
{
    const int rows = VisibleRows();
    Pos top = 0;
    Pos lastRow = rows - 1;
    const Pos anchored = RewrapShowsAnchor() ? m_layout.LineLocalRowStart(m_topAnchor, kAnchorLineLimit) : -1;
    if (anchored >= 0) {
        // What the viewport shows while the re-wrap is under way.
        m_layout.PlaceRowsFrom(anchored, rows, &m_placed);
        lastRow = m_placed.empty() ? 0 : m_placed.back().row;
    } else {
        Sync();
        top = TopRow();
        m_layout.PlaceRows(top, top + rows - 1, &m_placed);
        // Rows with nothing on them (after a final line end) still count.
        lastRow = std::min<Pos>(top + rows, m_layout.RowCount()) - 1;
    }
    QStringList lines;
    Pos row = top - 1;
    for (const ByteTextLayout::PlacedChar& c : m_placed) {
        while (row < c.row) {
            lines.append(QString());
            ++row;
        }
        if (c.kind != ByteTextLayout::CharKind::LineEnd)
            lines.back().append(QChar(c.unit));
    }
    while (row < lastRow) {
        lines.append(QString());
        ++row;
    }
    return lines;
}

Pos ByteTextView::RowCount()
{
    Sync();
    return m_layout.RowCount();
}
