// Small desktop calls: common-control set-up, cursors, screen metrics, process exit.
#pragma once

#include "platform/kernel/win_types.h"

struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};
constexpr DWORD ICC_WIN95_CLASSES = 0xFF;

// The controls are Qt's and need no registration; TRUE for a well-formed record.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

// Standard cursors by id (IDC_HAND, ...); the instance must be null. Never released.
HCURSOR LoadCursorA(void* instance, std::uintptr_t cursorId);
// Sets the cursor shown over the application's windows and returns the previous one. Null
// drops the cursor set before, so every widget shows its usual cursor again. Setting the cursor
// already set costs nothing. User-interface thread only.
HCURSOR SetCursor(HCURSOR cursor);
// The cursor's position in screen coordinates.
BOOL GetCursorPos(POINT* point);
int GetSystemMetrics(int index);
BOOL PtInRect(const RECT* rect, POINT point);

namespace platform {
// While one lives, GetCursorPos on its thread reports `position`: the framework opens one around
// the handling of a mouse event, whose position is where the cursor is, so that a handler called
// for every mouse move does not ask the display server for the position each time.
class CursorPositionScope {
public:
    explicit CursorPositionScope(POINT position);
    ~CursorPositionScope();
    CursorPositionScope(const CursorPositionScope&) = delete;
    CursorPositionScope& operator=(const CursorPositionScope&) = delete;

private:
    bool m_hadPrevious;
    POINT m_previous;
};
} // namespace platform

// Ends the process with the code, in an orderly way (exit handlers run).
[[noreturn]] void ExitProcess(UINT exitCode);
