// Construction and the text: SetText takes each new version of a growing text in O(1), and one
// refresh per frame brings the index, caret, scroll range and screen up to date with it.
#include "framework/text_view/byte_text_view.h"

#include <QApplication>
#include <QScrollBar>
#include <algorithm>
#include <string>

#include "framework/text_view/internal/byte_text_accessible.h"
#include "platform/kernel/frame_time.h"

namespace {

using Pos = ByteTextView::Pos;

// New text is shown at most once per frame, however often it is set.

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
    InstallByteTextAccessibility();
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
        NoteReplacedForAccessibility(current);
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

void ByteTextView::SetDecoding(ByteTextLayout::Decoding decoding)
{
    if (decoding == m_layout.GetDecoding())
        return;
    // The same bytes, other characters: shown from scratch, as a replaced text is.
    NoteReplacedForAccessibility(m_layout.Text());
    m_layout.SetDecoding(decoding);
    m_replaced = true;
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
        if (m_replaced || m_scrollToEnd) {
            FinishRewrap(); // the anchor belongs to the old text, or the end must be known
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
    if (m_scrollToEnd) {
        m_scrollToEnd = false;
        SetTopRow(verticalScrollBar()->maximum()); // repaints when it moves
    }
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
