// Small desktop calls: common-control set-up, cursors, screen metrics, process exit.
#pragma once

#include "platform/win_types.h"

struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};
constexpr DWORD ICC_WIN95_CLASSES = 0xFF;

// The controls are Qt's and need no registration; TRUE for a well-formed record.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

// Standard cursors by id (IDC_HAND, ...); the instance must be null. Never released.
HCURSOR LoadCursorA(void* instance, std::uintptr_t cursorId);
// Sets the cursor shown over the application's windows; returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
BOOL GetCursorPos(POINT* point);
int GetSystemMetrics(int index);
BOOL PtInRect(const RECT* rect, POINT point);

// Ends the process with the code, in an orderly way (exit handlers run).
[[noreturn]] void ExitProcess(UINT exitCode);
