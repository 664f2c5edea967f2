// Private to the messages wing: the user-interface queue itself. Every message for a window
// passes through it: posted from any thread, taken one at a time by the user-interface thread in
// posting order. It also owns the two states that decide whether messages move: whether the
// user-interface thread is due to look at the queue ("engaged"), and whether dispatching is
// suspended by a bounded wait.
#pragma once

#include <QEvent>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/kernel/win_types.h"

class QObject;

namespace platform::ui_queue {

// 32 bytes: a flood holds up to kQueueHighWater of them. Window handles never reach 2^32; a
// larger one is no window and is refused before it gets here.
struct Posted {
    std::uint32_t hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time = 0;  // the message time (GetMessageTime)
};

// Any thread. Appends `message` after everything this thread posted before, and, on the
// user-interface thread, after everything any thread has posted so far. False (and nothing
// queued) when the window is not alive. A thread other than the user-interface thread is held
// back in a flood as window_messages.h describes. Afterwards the user-interface thread is sure to
// take the message without any further post: it is either engaged already or sent a drain event.
bool Post(const Posted& message);

// ---- The user-interface thread's side --------------------------------------------------------

// The object that receives kDrainEvent, which asks the user-interface thread to drain. Null
// before set-up and after the object is gone (no event is sent then).
void SetDrainReceiver(QObject* receiver);
constexpr QEvent::Type kDrainEvent = QEvent::User;

// Makes sure one drain event is on its way (at most one is queued at a time) and marks the
// user-interface thread engaged: until Disengage, posters send no drain events.
void Engage();
// To be called when a drain event is taken: the next Engage sends a new one.
void DrainEventTaken();
// Ends the engaged state. Returns true when a message is waiting: the queue is then engaged
// again (a drain event is on its way). A post that this does not see sends its own drain event.
bool Disengage();

// The next message in posting order; false when none is waiting. It counts as taken at once.
inline bool TakeNext(Posted* out);
bool AnythingWaiting();
// Drops every waiting message for `hwnd` and lets posters held back for it go.
void DropWindow(HWND hwnd);
// Lets posters held back by a flood go on once the queue is below kQueueLowWater.
void ReleaseHeldPosters();

// Any thread: messages waiting, taken ones not counted.
std::size_t WaitingCount();

// While suspended nothing may be dispatched and posters are not held back. Resuming engages the
// queue so that what waits is dispatched.
void SetSuspended(bool suspended);
inline bool IsSuspended();

// ---- Inline, as they run once per message --------------------------------------------------------

// The range of one posting thread's slots that the user-interface thread takes from now. It is
// written once per message, so it has a cache line to itself: a poster that reads anything beside
// it would pull the line away from this thread on every post.
struct alignas(64) FrontRange {
    Posted* cur = nullptr;
    Posted* end = nullptr;
    std::atomic<std::uint64_t>* consumed = nullptr;  // the ring's count, read by its poster
    std::uint64_t* consumedCount = nullptr;            // the same count, kept by the reader
};
extern FrontRange g_front;  // user-interface thread only
extern std::atomic<bool> g_suspended;

bool TakeNextSlow(Posted* out);

// Each side asks for the ring's lines a few slots ahead: the worker writes slots right after this
// thread read the same memory (chunks are reused), and this thread reads them right after the
// worker wrote them, so without it either side stalls on every line it reaches. Measured in a
// flood: without it the process spends a third more CPU per MB (docs/performance.md).
constexpr std::size_t kPrefetchSlots = 16;

inline bool TakeNext(Posted* out)
{
    if (g_front.cur != g_front.end) [[likely]] {
        // By address, not by pointer arithmetic: the slot may lie past the range (a prefetch never
        // faults).
        __builtin_prefetch(
            reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(g_front.cur) + kPrefetchSlots * sizeof(Posted)));
        *out = *g_front.cur++;
        g_front.consumed->store(++*g_front.consumedCount, std::memory_order_relaxed);
        return true;
    }
    return TakeNextSlow(out);
}

inline bool IsSuspended()
{
    return g_suspended.load(std::memory_order_relaxed);
}

}  // namespace platform::ui_queue
