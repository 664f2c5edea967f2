// Window timers: periodic, delivered as WM_TIMER through the window's message queue, coalesced
// like the platform's own (at most one tick per timer waits in the queue).
#pragma once

#include "platform/kernel/win_types.h"

// Starts (or restarts) timer `id` of `hwnd` with the period in milliseconds. Periods below
// kMinimumTimerPeriod are raised to it (0 never spins) and periods above kMaximumTimerPeriod
// lowered to it (a negative number passed as unsigned becomes about 24.8 days), as the
// platform's timers do. The first tick comes one period after the (re)start; a tick of an earlier
// start that still waits in the queue is not delivered. Returns `id`, or 0 when the window does
// not exist. The callback must be null: ticks arrive as WM_TIMER with wParam = id. While the
// user-interface thread is busy or in a bounded wait, at most one tick per timer waits.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT periodMs, void* callback);
// Stops the timer; a tick of it that still waits in the queue is not delivered. FALSE when there
// was no such timer. User-interface thread only, like SetTimer.
BOOL KillTimer(HWND hwnd, UINT_PTR id);

namespace platform {
constexpr UINT kMinimumTimerPeriod = 10;
constexpr UINT kMaximumTimerPeriod = 0x7FFFFFFF;

// Running timers (for tests).
int ActiveTimerCount();
}  // namespace platform
