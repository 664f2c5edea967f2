#include "platform/kernel/waitable.h"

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

std::atomic<std::thread::id> g_uiThread{};

DWORD BlockingWait(WaitableState& state, DWORD milliseconds)
{
    std::unique_lock lock(state.mutex());
    auto ready = [&] { return state.Signalled(); };
    if (milliseconds == INFINITE)
        state.changed().wait(lock, ready);
    else if (!state.changed().wait_for(lock, std::chrono::milliseconds(milliseconds), ready))
        return WAIT_TIMEOUT;
    state.Consume();
    return WAIT_OBJECT_0;
}

}  // namespace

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
    const std::shared_ptr<platform::WaitableState>& state = waitable->state();
    if (milliseconds == 0)
        return platform::TryWait(*state);
    if (platform::IsUiThread()) {
        platform::UiWaitHook hook;
        {
            std::lock_guard lock(platform::uiWaitHookMutex());
            hook = platform::uiWaitHook();
        }
        if (hook)
            return hook(state, milliseconds);
    }
    return platform::BlockingWait(*state, milliseconds);
}
