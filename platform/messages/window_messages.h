// Window messages on the user-interface thread: the window registry, posting, sending, and the
// one queue through which every program handler is reached.
//
// Contract:
// - PostMessageA may be called from any thread. Messages to one window arrive on the
//   user-interface thread in posting order and are dispatched one at a time from Qt's event loop
//   (and from nested loops such as modal dialogs and message boxes, which keep dispatching).
//   It never waits for a handler, and a posted message is dispatched without any later post or
//   event to carry it. A thread other than the user-interface thread that posts into a
//   flood (more than kQueueHighWater messages waiting) is held back until the queue drains below
//   kQueueLowWater, the target window goes away, or the user-interface thread starts a bounded
//   wait (it would not drain meanwhile). Posting to a window that does not exist (any more) does
//   nothing and returns FALSE.
// - SendMessageA on the user-interface thread calls the window's handler at once.
// - While the user-interface thread is in a bounded wait (WaitForSingleObject with a time-out on
//   that thread), nothing is dispatched and the windows take no input; worker message boxes stay
//   usable. Timer ticks that fall in the wait are coalesced into one per timer.
#pragma once

#include <cstddef>

#include "platform/kernel/win_types.h"
#include "platform/messages/queue_limits.h"

class QWidget;

namespace platform {

// Implemented by the framework's window class; the registry never owns it.
class WindowTarget {
public:
    virtual ~WindowTarget() = default;
    // Dispatches one message to the window's handlers and returns the handler's result.
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual QWidget* Widget() const = 0;
};

// Sets up the user-interface thread (the calling thread) once a QApplication exists: its
// dispatcher, its bounded-wait behaviour and its boxes for other threads.
void InitUiThread();

// User-interface thread only. A registered window receives messages until it is unregistered;
// unregistering drops the messages that still wait for it and stops its timers.
HWND RegisterWindow(WindowTarget* target);
void UnregisterWindow(HWND hwnd);
WindowTarget* FindWindowTarget(HWND hwnd);

// Messages waiting in the user-interface queue (for tests and the benchmark).
std::size_t PendingMessageCount();
// Dispatches what is queued now, on the user-interface thread, until the queue is empty or
// `maxMessages` were handled. For tests that drive the loop by hand.
void DispatchPendingMessages(std::size_t maxMessages = static_cast<std::size_t>(-1));
// True while the user-interface thread is in a bounded wait.
bool InBoundedWait();

}  // namespace platform

// A posted message carries the poster's message time (platform/kernel/clock.h: the time of the
// input it last took, such as a device read, or else the time of posting).
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// User-interface thread: the time (a GetTickCount tick) of the posted message dispatched last; a
// sent message does not change it.
LONG GetMessageTime();
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
