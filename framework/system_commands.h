// The default handling of system commands (the window menu's restore, move, minimise, close).
#pragma once

#include "platform/win_types.h"

class CWnd;

// Carries out the command on the window; close arrives as WM_CLOSE in its queue.
LRESULT DefaultSysCommand(CWnd* window, UINT command);
