// Thread message queues: first in, first out, one per thread started by BeginThreadEx.
#pragma once

#include "platform/kernel/win_types.h"

// Queues a message for the thread; FALSE when the thread has no queue (never started, or ended)
// or its queue is full. Never blocks.
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);

// Takes the first message of the calling thread's queue whose number lies in [filterMin,
// filterMax] (both 0: any). Only thread messages (hwnd 0) are queued here, so `hwnd` must be 0.
// With PM_REMOVE the message is removed. FALSE when there is none. Never blocks.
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

// How many messages a thread queue holds at most; posts beyond it fail.
constexpr int kThreadQueueLimit = 10000;

}  // namespace platform
