// Editing: the context menu, the clipboard, select all, and replacing a range of the text with
// typed or pasted bytes.
#include "framework/text_view/byte_text_view.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <algorithm>
#include <memory>

#include "framework/strings/gbk.h"

using Pos = ByteTextView::Pos;

namespace {

// A selection this long takes a moment to read (much of it back from disk): the window shows a
// busy cursor meanwhile.
constexpr Pos kBusySelectionBytes = Pos{8} << 20;

// The busy cursor while it lives.
class BusyCursor {
public:
    // The flag is kept so that the destructor restores only what was set: Qt stacks override
    // cursors, and an unmatched restore would take away someone else's.
    explicit BusyCursor(bool busy) : m_busy(busy)
    {
        if (m_busy)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyCursor()
    {
        if (m_busy)
            QGuiApplication::restoreOverrideCursor();
    }
    // A copy would restore the cursor a second time.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool m_busy;
};

} // namespace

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
    // The clipboard may have no data object at all, hence the null test before hasText.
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
    // The menu is a child of the view, which would keep it until the view itself is destroyed; the
    // unique_ptr deletes it as soon as exec returns.
    std::unique_ptr<QMenu> menu(CreateContextMenu());
    menu->exec(e->globalPos());
}

QString ByteTextView::SelectedText()
{
    Sync();
    const Pos from = std::min(m_anchor, m_caret);
    const Pos to = std::max(m_anchor, m_caret);
    // Lives until the return, so the busy cursor covers the reading of the text below.
    const BusyCursor busy(to - from >= kBusySelectionBytes);
    return m_layout.PlainText(from, to);
}

void ByteTextView::Copy()
{
    const QString text = SelectedText();
    // Without a selection the clipboard keeps what it had.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void ByteTextView::Cut()
{
    // The copy has to come first, because the replacement removes the selected bytes.
    Copy();
    if (HasSelection())
        ReplaceSelection(QString());
}

void ByteTextView::Paste()
{
    const QString text = QGuiApplication::clipboard()->text();
    // An empty clipboard must not reach ReplaceSelection, which would delete the selection.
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
    CString bytes;
    // The text is encoded the way the layout decodes it: UTF-8 for a UTF-8 text, GBK otherwise.
    // Mixed encodings in one text would show the new part as wrong characters.
    if (m_layout.GetDecoding() == ByteTextLayout::Decoding::Utf8) {
        const QByteArray utf8 = text.toUtf8();
        bytes = CString(utf8.constData(), utf8.size());
    } else {
        bytes = UnicodeToGbk(text);
    }
    // Without a selection both ends are the caret, and the bytes are simply inserted there.
    Replace(std::min(m_anchor, m_caret), std::max(m_anchor, m_caret), bytes);
}

// Deletes the selection if there is one, otherwise the whole character before the caret: with a
// two-byte character ending at 4, the range is 2 to 4, so no half character is left.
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

// Replaces the bytes [from, to) and leaves the caret behind the new ones. Positions must satisfy 0
// <= from <= to <= length and lie on character starts. The steps depend on their order: the old
// state is recorded first, then the text and caret change, and the announcement comes last.
void ByteTextView::Replace(Pos from, Pos to, const CString& bytes)
{
    // Leaves early so that an edit without effect does not mark the text as edited.
    if (from == to && bytes.IsEmpty())
        return;
    const CString old = m_layout.Text();
    const Pos length = old.GetLength();
    const AccessibleEdit accessible = BeginAccessibleEdit(from, to);

    // Only the first edit stores the earlier text; later ones leave m_beforeEdit alone, so it
    // stays the text from before the whole series.
    if (!m_edited) {
        m_edited = true;
        m_beforeEdit = old;
        m_editFrom = from;
    }
    // Keeps the lowest position edited: edits at 50, 20 and 80 leave 20.
    m_editFrom = std::min(m_editFrom, from);

    CString next;
    // Nothing can be removed behind the end, so this case is a pure append.
    if (from == length) {
        next = old; // typing at the very end: only the last block is copied, if at all
        next.Append(bytes);
    } else {
        auto append = [&next](const char* data, CString::size_type n) { next.Append(data, n); };
        // Joins the part before the range, the new bytes and the part after it: replacing 2 to 4
        // of "abcdef" with "X" gives "ab", "X", "ef".
        old.ForEachChunk(0, from, append);
        next.Append(bytes);
        old.ForEachChunk(to, length, append);
    }
    // Below `from` the new text equals the old one.
    m_layout.SetText(next, from);
    // Moving the anchor along leaves no selection, and AnnounceEdit relies on the caret marking
    // the end of the inserted bytes.
    m_caret = m_anchor = from + bytes.GetLength();
    m_textChanged = true;
    m_caretEndOfRow = false;
    m_desiredCell = -1;
    Sync();
    EnsureCaretVisible();
    RestartBlink();
    viewport()->update();
    // Reads the inserted text through the layout and the caret, so both must already hold the new
    // state.
    AnnounceEdit(accessible, from);
}
