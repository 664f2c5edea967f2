// Thread message queues: first in, first out, one per thread started by BeginThreadEx.
#pragma once

#include "platform/kernel/kernel_object.h"
#include "platform/kernel/win_types.h"

// Queues a message for the thread; FALSE when the thread has no queue (never started, or ended)
// or its queue is full. Never blocks. A wait of the thread over its queue (multiple_wait.h) ends
// at once.
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);

// Takes the first message of the calling thread's queue whose number lies in [filterMin,
// filterMax] (both 0: any). Only thread messages (hwnd 0) are queued here, so `hwnd` must be 0.
// With PM_REMOVE the message is removed. FALSE when there is none. Never blocks. Every call counts
// as a look at the queue: what waits in it is no longer new to a wait (multiple_wait.h).
BOOL PeekMessageA(MSG* message, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);

namespace platform {

// Creates the queue of a thread about to start; called by the thread start.
void CreateThreadQueue(DWORD threadId);
void DestroyThreadQueue(DWORD threadId);

// While one exists on a thread, that thread's queue drops every message that waits in it or
// reaches it: a modal message box on a worker takes the thread's messages and discards them.
class ThreadMessageDropScope {
public:
    ThreadMessageDropScope();
    ~ThreadMessageDropScope();
    ThreadMessageDropScope(const ThreadMessageDropScope&) = delete;
    ThreadMessageDropScope& operator=(const ThreadMessageDropScope&) = delete;

private:
    DWORD m_threadId;
};

// The calling thread's queue for a wait: its descriptor is readable, and readyNow set, while a
// message has been posted since the thread last looked (PeekMessageA, or MarkOwnQueueSeen).
// False for a thread without a queue.
bool OwnQueueWaitEntry(WaitEntry* entry);
void MarkOwnQueueSeen();

// How many messages a thread queue holds at most; posts beyond it fail.
constexpr int kThreadQueueLimit = 10000;

namespace thread_queue_test {
// Messages waiting in the thread's queue (0 for a thread without one).
int WaitingMessages(DWORD threadId);
}  // namespace thread_queue_test

}  // namespace platform
