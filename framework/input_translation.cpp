/*
 * An application-wide event filter turns key presses and mouse button events into a MSG and hands
 * it to PreTranslateMessage of the CWnd that owns the widget. A nonzero answer makes the filter
 * consume the event; otherwise Qt delivers it as usual. The event's modifiers are stored before
 * that call, so code running inside it can ask IsShiftDown().
 */
#include "framework/input_translation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include "framework/wnd.h"

namespace {

// Modifiers of the latest translated event. Key releases are not translated and do not update it,
// so it describes the present only during a translation.
Qt::KeyboardModifiers g_modifiers;

WPARAM VirtualKey(const QKeyEvent& event)
{
    const int key = event.key();
    switch (key) {
    // Qt reports Shift+Tab as Key_Backtab; both become VK_TAB and the Shift state is left to
    // IsShiftDown().
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_F1:
        return VK_F1;
    case Qt::Key_Space:
        return VK_SPACE;
    default:
        // Qt's codes for digits and letters equal the virtual-key codes (Key_A and 'A' are both
        // 0x41). Other keys give 0, and their message is still sent.
        if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
            return static_cast<WPARAM>(key);
        return 0;
    }
}

UINT MouseMessage(const QMouseEvent& event)
{
    // Win32 numbers each button's messages in a row: down, up, double click. A right release is
    // thus 0x0204 + 1 = 0x0205, WM_RBUTTONUP.
    const int base = event.button() == Qt::RightButton ? WM_RBUTTONDOWN
                     : event.button() == Qt::MiddleButton ? WM_MBUTTONDOWN
                                                          : WM_LBUTTONDOWN;
    switch (event.type()) {
    case QEvent::MouseButtonPress:
        return base;
    case QEvent::MouseButtonRelease:
        return base + 1;
    default:
        return base + 2;  // double click
    }
}

class InputTranslation final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        const bool key = type == QEvent::KeyPress;
        const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                           type == QEvent::MouseButtonDblClick;
        // An application filter also sees events for objects that are not widgets, such as
        // windows; this test makes the cast below valid.
        if ((!key && !mouse) || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        // An event that a child left unhandled travels on to its parents: translate it once.
        if (event == m_lastEvent && type == m_lastType && m_lastWidget && widget->isAncestorOf(m_lastWidget))
            return false;
        CWnd* window = OwningWindowOf(widget);
        if (window == nullptr)
            return false;
        m_lastEvent = event;
        m_lastType = type;
        m_lastWidget = widget;

        MSG msg;
        msg.hwnd = window->GetSafeHwnd();
        // A widget carrying this property supplies its own handle in place of the owning window's.
        const QVariant hwnd = widget->property("tarveloHwnd");
        if (hwnd.isValid())
            msg.hwnd = hwnd.value<quintptr>();
        if (key) {
            const auto& keyEvent = static_cast<const QKeyEvent&>(*event);
            g_modifiers = keyEvent.modifiers();
            msg.message = WM_KEYDOWN;
            msg.wParam = VirtualKey(keyEvent);
            // A key event has no position, so the cursor's current screen position is used.
            const QPoint cursor = QCursor::pos();
            msg.pt = POINT{cursor.x(), cursor.y()};
        } else {
            const auto& mouseEvent = static_cast<const QMouseEvent&>(*event);
            g_modifiers = mouseEvent.modifiers();
            msg.message = MouseMessage(mouseEvent);
            const QPoint global = mouseEvent.globalPosition().toPoint();
            msg.pt = POINT{global.x(), global.y()};
        }
        return window->PreTranslateMessage(&msg) != FALSE;
    }

private:
    // Only compared, never dereferenced: the event may be gone by then.
    const QEvent* m_lastEvent = nullptr;
    QEvent::Type m_lastType = QEvent::None;
    QPointer<QWidget> m_lastWidget;
};

}  // namespace

void InstallInputTranslation()
{
    static InputTranslation* installed = nullptr;
    // Without an application nothing is recorded, so a later call can still install the filter.
    if (installed != nullptr || QApplication::instance() == nullptr)
        return;
    installed = new InputTranslation;
    installed->setParent(QApplication::instance());
    QApplication::instance()->installEventFilter(installed);
}

bool IsShiftDown()
{
    return g_modifiers.testFlag(Qt::ShiftModifier);
}
