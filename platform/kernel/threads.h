// Threads in the run-time library's style: a start that gives a waitable handle and a thread id,
// and a message queue that exists from the moment the thread is created until it ends.
#pragma once

#include <cstdint>

#include "platform/kernel/thread_ids.h"
#include "platform/kernel/waitable.h"

using ThreadProc = unsigned (*)(void* argument);

// Starts `proc(argument)` on a new thread at once. Returns the thread's handle (a waitable object,
// signalled when the thread has ended; CloseHandle releases the handle and never stops the
// thread), or 0 when no thread could be created. `threadId` receives the thread's id.
std::uintptr_t BeginThreadEx(void* security, unsigned stackSize, ThreadProc proc, void* argument,
                             unsigned initFlags, unsigned* threadId);

// Suspends the calling thread for at least `milliseconds`.
void Sleep(DWORD milliseconds);

namespace platform::threads_test {
// Makes the next BeginThreadEx fail as if the system had no room for another thread.
void FailNextThreadStart();
// Threads started by BeginThreadEx that have not ended yet.
int RunningThreadCount();
}  // namespace platform::threads_test
