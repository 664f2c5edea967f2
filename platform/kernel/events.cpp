/*
 * Implements events as a WaitableState whose signalled flag lives in the base class, with the
 * reset mode added here. Handles share that state through a shared_ptr, so a signal set through
 * one handle is seen through its duplicates. The flag changes under the state's mutex, and setting
 * it then notifies the waiters.
 */
#include "platform/kernel/events.h"

namespace platform {
namespace {

class EventState final : public WaitableState {
public:
    EventState(bool manualReset, bool signalled) : WaitableState(signalled), m_manualReset(manualReset) {}
    void Consume() override
    {
        if (!m_manualReset)
            SetSignalled(false);
    }
    void Set(bool signalled) { SetSignalled(signalled); }

private:
    const bool m_manualReset;
};

// AsWaitable only tells that the handle can be waited on; the dynamic_cast then rules out other
// waitable states, such as a thread's.
EventState* AsEvent(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return nullptr;
    WaitableHandle* waitable = handle->AsWaitable();
    return waitable ? dynamic_cast<EventState*>(waitable->state().get()) : nullptr;
}

}  // namespace

HANDLE DuplicateWaitableHandle(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return nullptr;
    WaitableHandle* waitable = handle->AsWaitable();
    // The new handle takes its own share of the state and needs its own CloseHandle, in whatever
    // order the two are closed.
    return waitable ? new WaitableHandle(waitable->state()) : nullptr;
}

}  // namespace platform

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, LPCSTR name)
{
    if (name != nullptr)
        return nullptr;
    return new platform::WaitableHandle(
        std::make_shared<platform::EventState>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event)
{
    platform::EventState* state = platform::AsEvent(event);
    if (state == nullptr)
        return FALSE;
    {
        std::lock_guard lock(state->mutex());
        state->Set(true);
    }
    // Notified after the lock is released, so a woken waiter need not block at once on a mutex
    // still held here.
    state->changed().notify_all();
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    platform::EventState* state = platform::AsEvent(event);
    if (state == nullptr)
        return FALSE;
    std::lock_guard lock(state->mutex());
    state->Set(false);
    return TRUE;
}
