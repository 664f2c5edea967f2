/*
 * Turns system command codes into actions on a window: closing is only posted as WM_CLOSE, so the
 * window's own handler decides, while the others act on the top-level widget or open its system
 * menu.
 */
#include "framework/windows/internal/system_commands.h"

#include <QWidget>
#include <QWindow>

#include "framework/windows/internal/system_menu.h"
#include "framework/windows/wnd.h"

LRESULT DefaultSysCommand(CWnd* window, UINT command)
{
    QWidget* widget = window != nullptr ? window->Widget() : nullptr;
    if (widget == nullptr)
        return 0;
    // The low four bits are not part of the command: 0xF012 is masked to 0xF010 and still matches
    // SC_MOVE.
    switch (command & 0xFFF0) {
    case SC_CLOSE:
        window->PostMessage(WM_CLOSE);
        break;
    case SC_MINIMIZE:
        widget->window()->showMinimized();
        break;
    case SC_RESTORE:
        widget->window()->showNormal();
        break;
    case SC_KEYMENU:
        ShowSystemMenuFromKeyboard(window);
        break;
    case SC_MOVE:
        if (QWindow* handle = widget->window()->windowHandle())
            handle->startSystemMove();
        break;
    default:
        break;
    }
    return 0;
}
