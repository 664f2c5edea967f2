/*
 * Hands out thread ids from an atomic counter and keeps each thread's own in a thread_local, where
 * 0 means none has been given yet.
 */
#include "platform/kernel/thread_ids.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<DWORD> g_nextThreadId{0x100};
thread_local DWORD t_threadId = 0;
}  // namespace

DWORD NewThreadId()
{
    return g_nextThreadId.fetch_add(1);
}

void AdoptThreadId(DWORD id)
{
    t_threadId = id;
}

}  // namespace platform

DWORD GetCurrentThreadId()
{
    if (platform::t_threadId == 0)
        platform::t_threadId = platform::NewThreadId();
    return platform::t_threadId;
}
