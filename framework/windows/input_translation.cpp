#include "framework/windows/input_translation.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include "framework/windows/internal/cursor_translation.h"
#include "framework/windows/internal/system_menu.h"
#include "framework/windows/wnd.h"

namespace {

Qt::KeyboardModifiers g_modifiers;

WPARAM VirtualKey(const QKeyEvent& event)
{
    const int key = event.key();
    switch (key) {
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
    case Qt::Key_F3:
        return VK_F3;
    case Qt::Key_F5:
        return VK_F5;
    case Qt::Key_F6:
        return VK_F6;
    case Qt::Key_Space:
        return VK_SPACE;
    default:
        if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
            return static_cast<WPARAM>(key);
        return 0;
    }
}

bool IsContextMenuKey(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return (event.key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
           (event.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
}

// Alt without Ctrl makes a system key, as on the platform (Ctrl+Alt is AltGr there).
UINT KeyMessage(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    return modifiers.testFlag(Qt::AltModifier) && !modifiers.testFlag(Qt::ControlModifier) ? WM_SYSKEYDOWN
                                                                                           : WM_KEYDOWN;
}

UINT MouseMessage(const QMouseEvent& event)
{
    const int base = event.button() == Qt::RightButton    ? WM_RBUTTONDOWN
                     : event.button() == Qt::MiddleButton ? WM_MBUTTONDOWN
                                                          : WM_LBUTTONDOWN;
    switch (event.type()) {
    case QEvent::MouseButtonPress:
        return base;
    case QEvent::MouseButtonRelease:
        return base + 1;
    default:
        return base + 2; // double click
    }
}

POINT ToPoint(const QPoint& p)
{
    return POINT{p.x(), p.y()};
}

// What identifies one user action while Qt hands it from a widget that left it unhandled on to
// the widget's parents: key events travel as the same object, mouse events as a fresh copy per
// parent, alike in type, time, position and button. Either way the next receiver is a parent of
// the last one, and no other input comes in between.
struct Delivery {
    const QEvent* event = nullptr;
    QEvent::Type type = QEvent::None;
    quint64 timestamp = 0;
    QPointF global;
    Qt::MouseButton button = Qt::NoButton;
    QPointer<QWidget> widget;

    static Delivery Of(const QEvent* event, QWidget* widget)
    {
        Delivery d;
        d.event = event;
        d.type = event->type();
        d.widget = widget;
        if (event->isPointerEvent()) {
            const auto* pointer = static_cast<const QSinglePointEvent*>(event);
            d.timestamp = pointer->timestamp();
            d.global = pointer->globalPosition();
            d.button = pointer->button();
        } else if (event->isInputEvent()) {
            d.timestamp = static_cast<const QInputEvent*>(event)->timestamp();
        }
        return d;
    }

    // True when `next` is this action arriving at a parent of the widget that had it.
    bool Precedes(const Delivery& next) const
    {
        if (widget.isNull() || next.widget.isNull() || next.widget == widget || type != next.type ||
            timestamp != next.timestamp || !next.widget->isAncestorOf(widget))
            return false;
        if (next.event->isPointerEvent())
            return global == next.global && button == next.button;
        return next.event == event;
    }
};

class InputTranslation final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        const QEvent::Type type = event->type();
        auto* widget = static_cast<QWidget*>(watched);
        if (IsInput(type) && RefusedByDisabledWindow(widget, type))
            return true;
        switch (type) {
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            // Input in between: whatever comes next is a new action, however alike.
            m_last = Delivery();
            return false;
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::ContextMenu:
            break;
        case QEvent::Leave:
        case QEvent::Hide:
            // The mouse has left a dialog's window, or the window went: nobody sets the cursor.
            if (widget->isWindow() && OwningWindowOf(widget) != nullptr)
                RestoreUsualCursor();
            return false;
        default:
            return false;
        }

        // An event that a child left unhandled travels on to its parents: translate it once.
        const Delivery delivery = Delivery::Of(event, widget);
        if (m_last.Precedes(delivery))
            return false;
        m_last = delivery;

        CWnd* window = OwningWindowOf(widget);
        if (window == nullptr || window->Widget() == nullptr)
            return false;

        if (type == QEvent::MouseMove) {
            const auto& move = static_cast<const QMouseEvent&>(*event);
            // With a button held the mouse is captured by the widget it pressed: the cursor stays.
            if (move.buttons() == Qt::NoButton)
                TranslateCursorMove(window, widget, ToPoint(move.globalPosition().toPoint()));
            return false;
        }
        if (type == QEvent::ContextMenu)
            return OpenSystemMenuOnFreeArea(window, widget, static_cast<const QContextMenuEvent&>(*event));

        MSG msg;
        msg.hwnd = window->GetSafeHwnd();
        const QVariant hwnd = widget->property("tarveloHwnd");
        if (hwnd.isValid())
            msg.hwnd = hwnd.value<quintptr>();
        if (type == QEvent::KeyPress) {
            const auto& keyEvent = static_cast<const QKeyEvent&>(*event);
            g_modifiers = keyEvent.modifiers();
            msg.message = KeyMessage(keyEvent);
            msg.wParam = VirtualKey(keyEvent);
            msg.pt = ToPoint(QCursor::pos());
        } else {
            const auto& mouseEvent = static_cast<const QMouseEvent&>(*event);
            g_modifiers = mouseEvent.modifiers();
            msg.message = MouseMessage(mouseEvent);
            msg.pt = ToPoint(mouseEvent.globalPosition().toPoint());
        }
        const HWND dialog = window->GetSafeHwnd();
        if (window->PreTranslateMessage(&msg) != FALSE)
            return true;
        // Alt+Space, when the window manager leaves it to us, is the keyboard's way to the
        // window menu: the platform turns it into SC_KEYMENU for the window. Window managers take
        // Alt+Space for their own menu, so the context-menu keys (Shift+F10, the Menu key), which
        // they leave alone, open it too, wherever the focus is.
        if ((msg.message == WM_SYSKEYDOWN && msg.wParam == VK_SPACE) ||
            (type == QEvent::KeyPress && IsContextMenuKey(static_cast<const QKeyEvent&>(*event)))) {
            ::PostMessageA(dialog, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(' '));
            return true;
        }
        return false;
    }

private:
    static bool IsInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
        }
    }

    // A window disabled under a modal box of its own takes no input, as on the platform, though
    // its controls stay enabled: nothing reaches them or its PreTranslateMessage, and it shows
    // the usual cursors.
    static bool RefusedByDisabledWindow(QWidget* widget, QEvent::Type type)
    {
        CWnd* window = OwningWindowOf(widget);
        if (window == nullptr || window->Widget() == nullptr || window->IsWindowEnabled())
            return false;
        if (type == QEvent::MouseMove)
            RestoreUsualCursor();
        return true;
    }

    // The title bar's menu is the window manager's, so a right click on the dialog itself (not on
    // a control) shows the dialog's own system menu.
    static bool OpenSystemMenuOnFreeArea(CWnd* window, QWidget* widget, const QContextMenuEvent& event)
    {
        if (event.reason() != QContextMenuEvent::Mouse || widget != window->Widget() ||
            widget->childAt(event.pos()) != nullptr)
            return false;
        return ShowSystemMenu(window, ToPoint(event.globalPos())) != nullptr;
    }

    Delivery m_last;
};

} // namespace

void InstallInputTranslation()
{
    static InputTranslation* installed = nullptr;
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

bool IsControlDown()
{
    return g_modifiers.testFlag(Qt::ControlModifier);
}
