// Private to the messages wing: what dispatch and the window registry need of the timers.
#pragma once

#include "platform/kernel/win_types.h"

namespace platform::timer_ticks {
// User-interface thread, for every WM_TIMER taken from the queue: false when the tick belongs to
// a timer that was stopped or restarted since it was queued (the tick is then dropped); otherwise
// the timer may queue its next tick.
bool Take(HWND hwnd, UINT_PTR id);
// User-interface thread: stops every timer of a window that goes away (its waiting messages,
// ticks included, are dropped with it).
void KillWindowTimers(HWND hwnd);
}  // namespace platform::timer_ticks
