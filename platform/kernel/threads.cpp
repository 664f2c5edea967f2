/*
 * Starts detached threads and reports their end through a state shared with the returned handle.
 * The starter makes the state, id and queue, then passes id and state to the new thread in a heap
 * block that the thread frees. That thread runs its procedure, destroys its queue and only then
 * signals the state.
 */
#include "platform/kernel/threads.h"

#include <atomic>
#include <chrono>
#include <pthread.h>
#include <thread>

#include "platform/kernel/thread_ids.h"
#include "platform/kernel/thread_queue.h"

namespace platform {
namespace {

class ThreadState final : public WaitableState {
public:
    ThreadState() : WaitableState(false) {}
    void MarkEnded() { SetSignalled(true); }
};

struct StartBlock {
    ThreadProc proc;
    void* argument;
    DWORD id;
    std::shared_ptr<ThreadState> state;
};

std::atomic<bool> g_failNextStart{false};
std::atomic<int> g_running{0};

void* RunThread(void* raw)
{
    std::unique_ptr<StartBlock> start(static_cast<StartBlock*>(raw));
    AdoptThreadId(start->id);
    start->proc(start->argument);
    DestroyThreadQueue(start->id);
    {
        // Changing the state under the mutex keeps a waiter from missing the notification between
        // its test and its sleep.
        std::lock_guard lock(start->state->mutex());
        start->state->MarkEnded();
    }
    start->state->changed().notify_all();
    // Counted down last, so a thread no longer counted has already signalled its end.
    g_running.fetch_sub(1);
    return nullptr;
}

}  // namespace

namespace threads_test {
void FailNextThreadStart()
{
    g_failNextStart.store(true);
}

int RunningThreadCount()
{
    return g_running.load();
}
}  // namespace threads_test

}  // namespace platform

std::uintptr_t BeginThreadEx(void*, unsigned, ThreadProc proc, void* argument, unsigned, unsigned* threadId)
{
    // A null proc returns first and leaves a requested test failure pending for the next call.
    if (proc == nullptr || platform::g_failNextStart.exchange(false))
        return 0;
    auto state = std::make_shared<platform::ThreadState>();
    const DWORD id = platform::NewThreadId();
    platform::CreateThreadQueue(id);
    auto* start = new platform::StartBlock{proc, argument, id, state};

    // Detached: the handle, not a join, tells when it has ended; a thread that outlives its
    // handle must not take the process down.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    // Counted before the start: a thread that ended at once could otherwise take the count from 0
    // to -1.
    platform::g_running.fetch_add(1);
    // On success the new thread owns the block and may already have freed it, so only the local id
    // and state are used below.
    const int result = pthread_create(&thread, &attributes, platform::RunThread, start);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        platform::g_running.fetch_sub(1);
        delete start;
        platform::DestroyThreadQueue(id);
        return 0;
    }
    if (threadId != nullptr)
        *threadId = id;
    return reinterpret_cast<std::uintptr_t>(static_cast<HANDLE>(new platform::WaitableHandle(state)));
}

void Sleep(DWORD milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
