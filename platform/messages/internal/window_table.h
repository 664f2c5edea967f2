// Private to the messages wing: the table of live windows, the bottom of the wing. Knows nothing
// of queues or timers.
#pragma once

#include "platform/kernel/win_types.h"

namespace platform {

class WindowTarget;

namespace window_table {

// User-interface thread only. Handles are numbered from 0x10000 upwards and never reused.
HWND Add(WindowTarget* target);
// User-interface thread only. From its return on, IsAlive and IsAliveForPoster are false for
// `hwnd` on every thread.
void Remove(HWND hwnd);
// User-interface thread only; null for a handle that is not (or no longer) registered.
inline WindowTarget* TargetOf(HWND hwnd);

// Any thread.
bool IsAlive(HWND hwnd);
// Any thread; the same answer as IsAlive, cheap when a thread posts to one window over and over
// and no window has been removed since it last asked.
bool IsAliveForPoster(HWND hwnd);

// Inline, as dispatch asks once per message, mostly for the window it asked for last.
struct LastAsked {
    HWND hwnd = 0;
    WindowTarget* target = nullptr;
};
extern LastAsked g_lastAsked;  // user-interface thread only; cleared by Add and Remove
WindowTarget* FindTarget(HWND hwnd);

inline WindowTarget* TargetOf(HWND hwnd)
{
    if (hwnd == g_lastAsked.hwnd) [[likely]]
        return g_lastAsked.target;
    WindowTarget* target = FindTarget(hwnd);
    g_lastAsked = LastAsked{hwnd, target};
    return target;
}

}  // namespace window_table
}  // namespace platform
