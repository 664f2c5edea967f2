// Internal to framework/windows, not part of its interface: only the wing and its tests include it.
// Showing a window's system menu. On Linux the window manager owns the title bar and its menu,
// so the framework shows the window's own CMenu (GetSystemMenu) as a pop-up menu of ours: on
// Alt+Space, Shift+F10 or the Menu key (the keyboard menu command, SC_KEYMENU) and on a right
// click in the free client area of a dialog. Choosing an item posts WM_SYSCOMMAND with the
// item's id to the window, as the platform's own menu does, so the program's OnSysCommand sees
// every choice.
#pragma once

#include "platform/kernel/win_types.h"

class CWnd;
class QMenu;

// Opens the menu at `screenPos` and returns at once; the menu closes and deletes itself.
// Items keep their text ("&" marks the access key, text after a tab is the shortcut shown on
// the right) and order; separators stay separators; a popup item opens its submenu, whose choices
// are posted as the top menu's are; neighbouring radio items show as one group of choices; checkable items show their tick and expose
// it to assistive technology as a checkable item's state. Restore is unavailable while the window is
// neither minimised nor maximised, minimise when the window has no minimise box. An access key
// counts among the items that can be chosen: the one such item with the key is chosen at once,
// several are stepped through. Choosing an
// item posts WM_SYSCOMMAND(id, 0) to the window; a window that has gone by then receives
// nothing. Returns the menu shown (owned by the window's widget), or null when the window has
// no widget or no system menu (its template has no WS_SYSMENU). An open system menu of the same
// window is closed first, so at most one is shown per window.
QMenu* ShowSystemMenu(CWnd* window, POINT screenPos);
// Opens the menu for the keyboard, below the top-left corner of the window's client area.
QMenu* ShowSystemMenuFromKeyboard(CWnd* window);

namespace framework_test {
// The system menu now shown for the window, or null.
QMenu* OpenSystemMenu(const CWnd* window);
} // namespace framework_test
