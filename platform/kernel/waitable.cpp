/*
 * Lets threads wait for a shared signalled state, through a condition variable or a descriptor
 * that can be polled. WaitForSingleObject tests once for a zero time-out, hands other waits on the
 * user-interface thread to the installed hook, and blocks otherwise. TryWait and BlockingWait test
 * and consume under one lock, so two waiters cannot both take a signal that Consume resets.
 */
#include "platform/kernel/waitable.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {
namespace {

UiWaitHook& uiWaitHook()
{
    static auto* hook = new UiWaitHook;  // leaked: late workers may outlive static destruction
    return *hook;
}

std::mutex& uiWaitHookMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

// Starts as the id of no thread, so IsUiThread is false everywhere until a thread is marked.
std::atomic<std::thread::id> g_uiThread{};

DWORD BlockingWait(WaitableState& state, DWORD milliseconds)
{
    std::unique_lock lock(state.mutex());
    auto ready = [&] { return state.Signalled(); };
    // Taken as a number, INFINITE would be a time-out of 4294967295 ms, about 49.7 days.
    if (milliseconds == INFINITE)
        state.changed().wait(lock, ready);
    else if (!state.changed().wait_for(lock, std::chrono::milliseconds(milliseconds), ready))
        return WAIT_TIMEOUT;
    state.Consume();
    return WAIT_OBJECT_0;
}

}  // namespace

WaitableState::~WaitableState()
{
    if (m_descriptor >= 0)
        close(m_descriptor);
}

int WaitableState::SignalDescriptor()
{
    if (m_descriptor < 0) {
        m_descriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        // A signal set before the descriptor existed was never written to it, so it is written
        // now.
        if (m_descriptor >= 0 && Signalled())
            eventfd_write(m_descriptor, 1);
    }
    return m_descriptor;
}

void WaitableState::SetSignalled(bool signalled)
{
    // Only real changes reach the descriptor, so its counter stays at 0 or 1: set, set, reset
    // gives 1, 1, 0.
    const bool was = m_signalled.exchange(signalled, std::memory_order_acq_rel);
    // The descriptor mirrors the state: only a waiter over several objects has made one.
    if (m_descriptor < 0 || was == signalled)
        return;
    if (signalled) {
        eventfd_write(m_descriptor, 1);
    } else {
        eventfd_t drained = 0;
        eventfd_read(m_descriptor, &drained);
    }
}

bool WaitableHandle::GetWaitEntry(Readiness readiness, WaitEntry* entry)
{
    if (readiness != Readiness::Input)
        return false;
    std::lock_guard lock(m_state->mutex());
    entry->fd = m_state->SignalDescriptor();
    entry->events = POLLIN;
    entry->readyNow = m_state->Signalled();
    // Without a descriptor the entry still serves when the state is already signalled, as nothing
    // need be polled.
    return entry->fd >= 0 || entry->readyNow;
}

bool WaitableHandle::ConsumeReady(Readiness, short)
{
    // Another waiter may have consumed the signal since the poll, so the state is tested again.
    return TryWait(*m_state) == WAIT_OBJECT_0;
}

DWORD TryWait(WaitableState& state)
{
    if (!state.Signalled())
        return WAIT_TIMEOUT;
    std::lock_guard lock(state.mutex());
    if (!state.Signalled())
        return WAIT_TIMEOUT;
    state.Consume();
    return WAIT_OBJECT_0;
}

void SetUiWaitHook(UiWaitHook hook)
{
    std::lock_guard lock(uiWaitHookMutex());
    uiWaitHook() = std::move(hook);
}

bool IsUiThread()
{
    return g_uiThread.load() == std::this_thread::get_id();
}

void MarkCurrentThreadAsUiThread()
{
    g_uiThread.store(std::this_thread::get_id());
}

}  // namespace platform

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return WAIT_FAILED;
    platform::WaitableHandle* waitable = handle->AsWaitable();
    if (waitable == nullptr)
        return WAIT_FAILED;
    // This refers into the handle, which must therefore stay open until the wait returns.
    const std::shared_ptr<platform::WaitableState>& state = waitable->state();
    if (milliseconds == 0)
        return platform::TryWait(*state);
    if (platform::IsUiThread()) {
        platform::UiWaitHook hook;
        {
            // Copied out so that the lock is not held for the length of the wait.
            std::lock_guard lock(platform::uiWaitHookMutex());
            hook = platform::uiWaitHook();
        }
        if (hook)
            return hook(state, milliseconds);
    }
    return platform::BlockingWait(*state, milliseconds);
}
