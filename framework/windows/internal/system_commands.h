// Internal to framework/windows, not part of its interface: only the wing and its tests include it.
// The default handling of system commands (the window menu's restore, move, minimise, close, and
// the keyboard menu command that opens the window menu).
#pragma once

#include "platform/kernel/win_types.h"

class CWnd;

// Carries out the command on the window; close arrives as WM_CLOSE in its queue, SC_KEYMENU shows
// the window's system menu (framework/windows/internal/system_menu.h).
LRESULT DefaultSysCommand(CWnd* window, UINT command);
