/*
 * Stores each pane's text, count and tool tip at once and copies them to the labels later. An
 * invalidation starts one timer of kFrameMs; when it fires, PushTexts passes every pane to Show,
 * which converts the GBK text, shortens it to the room there is and updates the label. LayOutPanes
 * runs on a resize and on a change of panes, and shows again the panes that already have text.
 * Create has to succeed before SetIndicators can add panes.
 */
#include "framework/windows/status_bar.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <functional>

#include "framework/strings/gbk.h"
#include "platform/kernel/frame_time.h"
#include "framework/windows/internal/standard_texts.h"

namespace {
// Good for one call: the Create that fails because of it clears it again.
bool g_failNextCreate = false;

// Lays its panes out again whenever it is moved or resized.
class StatusBarFrame final : public QFrame {
public:
    // The callback holds a bare pointer to the CStatusBar, which must therefore still exist
    // whenever the frame is resized.
    StatusBarFrame(QWidget* parent, std::function<void()> layOut) : QFrame(parent), m_layOut(std::move(layOut)) {}

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QFrame::resizeEvent(event);
        m_layOut();
    }

private:
    std::function<void()> m_layOut;
};
}  // namespace

namespace framework_test {
void FailNextStatusBarCreate()
{
    g_failNextCreate = true;
}
}  // namespace framework_test

BOOL CStatusBar::Create(CWnd* parent, DWORD, UINT id)
{
    if (g_failNextCreate || parent == nullptr || parent->Widget() == nullptr) {
        g_failNextCreate = false;
        return FALSE;
    }
    auto* bar = new StatusBarFrame(parent->Widget(), [this] { LayOutPanes(); });
    bar->setObjectName(QStringLiteral("statusBar"));
    bar->setAccessibleName(GbkToUnicode(std::string_view(standard_text::kStatusBarName)));
    // A strip 20 pixels high along the parent's bottom edge: in a parent 395 pixels high it starts
    // at y = 375.
    bar->setGeometry(0, parent->Widget()->height() - 20, parent->Widget()->width(), 20);
    bar->show();
    m_id = id;
    bar->setProperty("tarveloBarId", id);
    AttachWidget(bar);
    return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count)
{
    if (Widget() == nullptr || ids == nullptr || count <= 0)
        return FALSE;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // On a screen 1920 pixels wide each pane gets 480; without a screen the width is 0 until
    // SetPaneInfo sets one.
    const int quarterScreen = screen ? screen->geometry().width() / 4 : 0;
    for (int i = 0; i < count; ++i) {
        auto* label = new QLabel(Widget());
        label->setTextFormat(Qt::PlainText);
        label->show();
        m_panes.push_back(Pane{ids[i], i == 0 ? SBPS_STRETCH | SBPS_NOBORDERS : SBPS_NORMAL, quarterScreen, {}, label, {}});
    }
    LayOutPanes();
    return TRUE;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width)
{
    if (index < 0 || index >= GetCount())
        return;
    m_panes[index].id = id;
    m_panes[index].style = style;
    m_panes[index].width = width;
    LayOutPanes();
}

BOOL CStatusBar::SetPaneText(int index, const CString& text, BOOL update)
{
    if (index < 0 || index >= GetCount())
        return FALSE;
    m_panes[index].text = text;
    // Ends any count display, as PaneText prefers a format to the stored text.
    m_panes[index].countFormat = nullptr;
    if (update)
        InvalidateRect(nullptr);
    return TRUE;
}

BOOL CStatusBar::SetPaneCount(int index, const char* format, long long count, BOOL update)
{
    if (index < 0 || index >= GetCount())
        return FALSE;
    // Only the pointer is kept, so the format must stay valid as long as the pane uses it, as a
    // string literal does. It must take exactly one long long.
    m_panes[index].countFormat = format;
    m_panes[index].count = count;
    if (update)
        InvalidateRect(nullptr);
    return TRUE;
}

CString CStatusBar::GetPaneText(int index) const
{
    return index >= 0 && index < GetCount() ? PaneText(m_panes[index]) : CString();
}

BOOL CStatusBar::SetPaneTipText(int index, const CString& tip)
{
    if (index < 0 || index >= GetCount())
        return FALSE;
    m_panes[index].tip = tip;
    return TRUE;
}

CString CStatusBar::GetPaneTipText(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[index].tip : CString();
}

BOOL CStatusBar::GetItemRect(int index, RECT* rect) const
{
    if (index < 0 || index >= GetCount() || rect == nullptr || Widget() == nullptr)
        return FALSE;
    // The right and bottom edges are exclusive, so they are computed from the size: QRect::right()
    // would give 149 for a pane at x = 100 that is 50 wide, where 150 is wanted.
    const QRect geometry = m_panes[index].label->geometry();
    *rect = RECT{geometry.left(), geometry.top(), geometry.left() + geometry.width(), geometry.top() + geometry.height()};
    return TRUE;
}

int CStatusBar::GetTextWidth(const CString& text) const
{
    if (Widget() == nullptr)
        return 0;
    return Widget()->fontMetrics().horizontalAdvance(GbkToUnicode(text));
}

CString CStatusBar::PaneText(const Pane& pane)
{
    if (pane.countFormat == nullptr)
        return pane.text;
    CString text;
    text.Format(pane.countFormat, pane.count);
    return text;
}

// Invalidated for every received byte: while a push is scheduled there is nothing more to do, as
// the push repaints the whole bar with the texts stored by then.
void CStatusBar::InvalidateRect(const RECT* rect, BOOL erase)
{
    if (m_pushScheduled || Widget() == nullptr)
        return;
    CWnd::InvalidateRect(rect, erase);
    m_pushScheduled = true;
    // The bar's widget is the timer's context, so the callback does not run once the widget is
    // gone.
    QTimer::singleShot(kFrameMs, Widget(), [this] {
        // Cleared first, so that an invalidation from here on can schedule the next push.
        m_pushScheduled = false;
        PushTexts();
        // Calls the base version on purpose: the override would schedule another push, and the bar
        // would go on repainting every frame.
        CWnd::InvalidateRect(nullptr, TRUE);
    });
}

void CStatusBar::PushTexts()
{
    for (Pane& pane : m_panes)
        Show(pane);
}

void CStatusBar::Show(Pane& pane)
{
    QLabel* label = pane.label;
    const QString whole = GbkToUnicode(PaneText(pane));
    QString shown = whole;
    // Right-aligned text is never shortened here; it keeps its end and loses its beginning at the
    // pane's edge.
    if ((pane.style & SBPS_RIGHTALIGN) == 0) {
        // The margin counts on both sides: contents 100 pixels wide with a margin of 2 leave 96
        // for the text. In a very narrow pane this can fall below 0, hence the std::max below.
        const int room = label->contentsRect().width() - 2 * label->margin();
        if (label->fontMetrics().horizontalAdvance(whole) > room)
            shown = label->fontMetrics().elidedText(whole, Qt::ElideRight, std::max(0, room));
    }
    if (label->text() != shown)
        label->setText(shown);
    // Screen readers get the whole text when the pane shows only its beginning.
    const QString name = shown == whole ? QString() : whole;
    // An empty name lets assistive technology fall back on the label's own text.
    if (label->accessibleName() != name)
        label->setAccessibleName(name);
    const QString tip = GbkToUnicode(pane.tip);
    if (label->toolTip() != tip)
        label->setToolTip(tip);
}

void CStatusBar::LayOutPanes()
{
    QWidget* bar = Widget();
    if (bar == nullptr)
        return;
    const int height = bar->height();
    // The fixed panes are summed first, since a stretching pane may come before them. In a bar of
    // 800 pixels with fixed panes of 200 and 100 it gets 500, and 0 when the fixed ones already
    // fill the bar.
    int fixed = 0;
    for (const Pane& pane : m_panes)
        fixed += (pane.style & SBPS_STRETCH) ? 0 : pane.width;
    int x = 0;
    for (Pane& pane : m_panes) {
        const int width = (pane.style & SBPS_STRETCH) ? std::max(0, bar->width() - fixed) : pane.width;
        pane.label->setFrameStyle((pane.style & SBPS_NOBORDERS) ? QFrame::NoFrame : QFrame::Panel | QFrame::Sunken);
        pane.label->setAlignment(Qt::AlignVCenter |
                                 ((pane.style & SBPS_RIGHTALIGN) ? Qt::AlignRight : Qt::AlignLeft));
        // The frame style and geometry must be set before Show, which measures the label's
        // contents area.
        pane.label->setGeometry(x, 0, width, height);
        x += width;
        // A new width may cut the text elsewhere.
        if (!pane.label->text().isEmpty())
            Show(pane);
    }
}
