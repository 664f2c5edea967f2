/*
 * Connects message-map objects to Qt widgets. A message enters at HandleMessage, which looks for a
 * handler along the map chain and falls back to DefWindowProc; the stack of messages in progress
 * lets Default repeat the fallback for the innermost one. AttachWidget must run before a window
 * has a handle or a widget, and most widget calls do nothing without one. Captions are stored here
 * and pushed to the widget later, so reading one back does not depend on what is on screen.
 */
#include "framework/windows/wnd.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "framework/windows/exchange_context.h"
#include "framework/strings/gbk.h"
#include "framework/windows/menu.h"
#include "framework/windows/internal/standard_texts.h"
#include "platform/desktop/desktop_api.h"
#include "platform/kernel/frame_time.h"
#include "platform/messages/ui_timers.h"

namespace {

// Every on-screen text change is pushed at most once per frame; the stored text is exact at once.

RECT ToRect(const QRect& r)
{
    // Right and bottom lie one past the last pixel, whereas QRect::right() is the last pixel
    // itself: left 10 and width 100 give 110 here, not 109.
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// The handler that a map chain binds to a message: the first matching entry, walking from the
// class's own map to its bases; null when none does.
const MessageMapEntry* FindEntry(const MessageMap* map, UINT message, UINT id, UINT code)
{
    // The most derived map is searched first, so a class's entry hides a base entry for the same
    // message.
    for (; map != nullptr; map = map->base ? map->base() : nullptr) {
        // There is no entry count: each table must finish with an End entry or the walk runs past
        // it.
        for (const MessageMapEntry* entry = map->entries; entry->kind != MessageEntryKind::End; ++entry) {
            if (entry->message == message &&
                (entry->kind == MessageEntryKind::Message ||
                 (static_cast<UINT>(entry->id & 0xFFFF) == id && entry->code == code)))
                return entry;
        }
    }
    return nullptr;
}

}  // namespace

bool CCmdTarget::DispatchToMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // The two halves of wParam matter only to entries that are not of kind Message. For
    // WM_COMMAND, 0x000003E9 splits into id 1001 and code 0.
    const MessageMapEntry* entry = FindEntry(GetMessageMap(), message, LOWORD(wParam), HIWORD(wParam));
    if (entry == nullptr)
        return false;
    *result = entry->invoke(this, wParam, lParam);
    return true;
}

const MessageMap* CCmdTarget::GetThisMessageMap()
{
    static const MessageMapEntry entries[] = {{MessageEntryKind::End, 0, 0, 0, nullptr}};
    static const MessageMap map{nullptr, entries};
    return &map;
}

const MessageMap* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

const MessageMap* CWnd::GetThisMessageMap()
{
    static const MessageMapEntry entries[] = {{MessageEntryKind::End, 0, 0, 0, nullptr}};
    // The base is kept as a function, called only when a search gets past this class's entries.
    static const MessageMap map{&CCmdTarget::GetThisMessageMap, entries};
    return &map;
}

const MessageMap* CWnd::GetMessageMap() const
{
    return GetThisMessageMap();
}

CWnd::~CWnd()
{
    DetachWidget();
}

CMenu* CWnd::GetSystemMenu(BOOL revert)
{
    // Reverting only discards the menu, with the program's additions; the next call without revert
    // builds the standard one. Pointers returned earlier are dangling after this.
    if (revert) {
        m_systemMenu.reset();
        return nullptr;
    }
    if (!m_systemMenu) {
        m_systemMenu = std::make_unique<CMenu>();
        m_systemMenu->AppendMenu(MF_STRING, SC_RESTORE, standard_text::kRestore);
        m_systemMenu->AppendMenu(MF_STRING, SC_MOVE, standard_text::kMove);
        m_systemMenu->AppendMenu(MF_STRING, SC_MINIMIZE, standard_text::kMinimize);
        m_systemMenu->AppendMenu(MF_SEPARATOR);
        m_systemMenu->AppendMenu(MF_STRING, SC_CLOSE, standard_text::kClose);
    }
    return m_systemMenu.get();
}

// The QPointer turns null when Qt deletes the widget. It does not own it, so dropping the link
// leaves the widget alive.
struct CWnd::WidgetLink {
    explicit WidgetLink(QWidget* w) : widget(w) {}
    QPointer<QWidget> widget;
};

CWnd::CWnd() = default;

QWidget* CWnd::Widget() const
{
    return m_widget != nullptr ? m_widget->widget.data() : nullptr;
}

CWnd* CWnd::FromHandle(HWND hwnd)
{
    // Gives null both for an unknown handle and for a target that is not a CWnd.
    return dynamic_cast<CWnd*>(platform::FindWindowTarget(hwnd));
}

void CWnd::AttachWidget(QWidget* widget)
{
    m_widget = std::make_unique<WidgetLink>(widget);
    m_hWnd = platform::RegisterWindow(this);
    // The handle on the widget is the way back from Qt to the CWnd: OwningWindowOf and
    // RepositionBars read it.
    widget->setProperty("tarveloHwnd", QVariant::fromValue<quintptr>(m_hWnd));
}

void CWnd::DetachWidget()
{
    // Clearing the handle makes a second call harmless, so the destructor may follow an earlier
    // detach.
    if (m_hWnd != 0)
        platform::UnregisterWindow(m_hWnd);
    m_hWnd = 0;
    m_widget.reset();
}

LRESULT CWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Notifications caused by a data exchange are not the user's: ignore them.
    if (message == WM_COMMAND && lParam != 0 && InDataExchange())
        return 0;
    // Pushed before dispatch so that a handler calling Default finds its own message on top, even
    // after a nested message has come and gone.
    m_handling.push_back({message, wParam, lParam});
    LRESULT result = 0;
    if (!DispatchToMap(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    m_handling.pop_back();
    return result;
}

LRESULT CWnd::Default()
{
    if (m_handling.empty())
        return 0;
    // Taken by value: default processing may lead to another message, whose push can move the
    // vector's storage.
    const CurrentMessage current = m_handling.back();
    return DefWindowProc(current.message, current.wParam, current.lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM, LPARAM)
{
    // The usual cursors are the widgets' own: drop any cursor a handler set before.
    if (message == WM_SETCURSOR) {
        ::SetCursor(nullptr);
        return TRUE;
    }
    return 0;
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

void CWnd::SetWindowText(const CString& text)
{
    m_caption = text;
    // A null format makes the stored text the caption again, ending any count set before.
    m_captionFormat = nullptr;
    ScheduleCaptionPush();
}

void CWnd::SetAccessibleName(const CString& name)
{
    if (QWidget* widget = Widget())
        widget->setAccessibleName(GbkToUnicode(name));
}

void CWnd::SetWindowCount(const char* format, long long count)
{
    // Only the pointer is kept, so the format must outlive its use, as a string literal does. It
    // must take one long long.
    m_captionFormat = format;
    m_captionCount = count;
    ScheduleCaptionPush();
}

void CWnd::ScheduleCaptionPush()
{
    // Calls made while a push is pending only change the stored values. The timer reads them when
    // it fires, so 500 counts within one frame cause one title change, showing the last.
    if (m_captionPushScheduled || Widget() == nullptr)
        return;
    m_captionPushScheduled = true;
    QTimer::singleShot(kFrameMs, Widget(), [this] {
        m_captionPushScheduled = false;
        if (Widget() != nullptr)
            Widget()->setWindowTitle(GbkToUnicode(CaptionText()));
    });
}

CString CWnd::CaptionText() const
{
    if (m_captionFormat == nullptr)
        return m_caption;
    CString text;
    text.Format(m_captionFormat, m_captionCount);
    return text;
}

void CWnd::GetWindowText(CString& text) const
{
    text = CaptionText();
}

void CWnd::SetDlgItemText(int id, const CString& text)
{
    if (CWnd* item = GetDlgItem(id))
        item->SetWindowText(text);
}

int CWnd::GetDlgItemText(int id, CString& text) const
{
    // An unknown id empties the text, so the length returned is 0 and no old content is left.
    if (CWnd* item = GetDlgItem(id))
        item->GetWindowText(text);
    else
        text.Empty();
    return static_cast<int>(text.GetLength());
}

CWnd* CWnd::GetDlgItem(int) const
{
    // The base window knows no items; SetDlgItemText and GetDlgItemText work only where a derived
    // class overrides this.
    return nullptr;
}

void CWnd::GetClientRect(RECT* rect) const
{
    if (rect == nullptr)
        return;
    *rect = Widget() ? RECT{0, 0, Widget()->width(), Widget()->height()} : RECT{};
}

void CWnd::GetWindowRect(RECT* rect) const
{
    // Without a widget the caller's rectangle is left as it was, unlike GetClientRect, which
    // zeroes it.
    if (rect == nullptr || Widget() == nullptr)
        return;
    // A top-level window is measured with its frame; a child is mapped to the screen from its own
    // origin.
    if (Widget()->isWindow()) {
        *rect = ToRect(Widget()->frameGeometry());
        return;
    }
    const QPoint topLeft = Widget()->mapToGlobal(QPoint(0, 0));
    *rect = ToRect(QRect(topLeft, Widget()->size()));
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    if (Widget() == nullptr)
        return;
    // For a child the position is relative to its parent; for a top-level window it is that of the
    // area inside the frame.
    Widget()->setGeometry(x, y, width, height);
    if (repaint)
        Widget()->update();
}

void CWnd::InvalidateRect(const RECT* rect, BOOL)
{
    if (Widget() == nullptr)
        return;
    if (rect == nullptr)
        Widget()->update();
    else
        Widget()->update(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top));
}

BOOL CWnd::IsIconic() const
{
    return Widget() && Widget()->window()->isMinimized() ? TRUE : FALSE;
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    if (Widget() == nullptr)
        return FALSE;
    // Read before anything changes, since the result reports the former state.
    const BOOL wasDisabled = IsWindowEnabled() ? FALSE : TRUE;
    if (Widget()->isWindow()) {
        // A disabled window takes no input, but its controls keep their own state and look: the
        // input translation refuses the window's input while this is set.
        m_inputDisabled = enable == FALSE;
        // Qt would pass a disabled state down to the children and grey them, so the widget itself
        // stays enabled and the flag alone records the disabling.
        Widget()->setEnabled(true);
    } else {
        Widget()->setEnabled(enable != FALSE);
    }
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const
{
    // Both records count: the flag for a top-level window, Qt's state for a control, which is also
    // disabled while its parent is.
    return Widget() && Widget()->isEnabled() && !m_inputDisabled ? TRUE : FALSE;
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void* callback)
{
    return ::SetTimer(m_hWnd, id, elapse, callback);
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    return ::KillTimer(m_hWnd, id);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    // A depth rather than a flag: when one exchange runs inside another, the inner one's end must
    // not let control notifications through to HandleMessage too early.
    ++m_exchangeDepth;
    DoDataExchange(&dx);
    --m_exchangeDepth;
    return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

CWnd* OwningWindowOf(const QWidget* widget)
{
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        // The search ends at the nearest top-level widget, even an unregistered one; that window's
        // own parent is not tried.
        if (w->isWindow()) {
            const QVariant hwnd = w->property("tarveloHwnd");
            return hwnd.isValid() ? CWnd::FromHandle(hwnd.value<quintptr>()) : nullptr;
        }
    }
    return nullptr;
}

void CWnd::RepositionBars(UINT firstId, UINT lastId, UINT)
{
    if (Widget() == nullptr)
        return;
    for (QWidget* child : Widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QVariant hwnd = child->property("tarveloHwnd");
        if (!hwnd.isValid())
            continue;
        const QVariant barId = child->property("tarveloBarId");
        // Both ends of the id range are included, and children without a bar id are left where
        // they are.
        if (!barId.isValid() || barId.toUInt() < firstId || barId.toUInt() > lastId)
            continue;
        // The preferred height wins over the present one. In an 800 by 600 client area, a hint of
        // 22 places the bar at y 578 with the full width of 800.
        const int height = child->sizeHint().isValid() ? child->sizeHint().height() : child->height();
        child->setGeometry(0, Widget()->height() - height, Widget()->width(), height);
    }
}
