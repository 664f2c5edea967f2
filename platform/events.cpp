/*
 * Creates, sets, resets and duplicates events behind opaque handles. The state of an event is held
 * through a shared_ptr in each WaitableHandle, so duplicated handles act on one signal. SetEvent
 * and ResetEvent turn a handle back into that state and change the flag under the state's mutex;
 * setting it also notifies the waiters.
 */
#include "platform/events.h"

namespace platform {
namespace {

class EventState final : public WaitableState {
public:
    EventState(bool manualReset, bool signalled) : m_manualReset(manualReset), m_signalled(signalled) {}
    bool Signalled() const override { return m_signalled; }
    // An auto-reset event gives up its signal here, so one SetEvent satisfies one wait; a
    // manual-reset event stays signalled until ResetEvent.
    void Consume() override
    {
        if (!m_manualReset)
            m_signalled = false;
    }
    void Set(bool signalled) { m_signalled = signalled; }
    bool manualReset() const { return m_manualReset; }

private:
    const bool m_manualReset;
    bool m_signalled;
};

// Gives null for a handle that is not waitable or whose state is no event, and callers answer that
// with FALSE. The pointer owns no share of the state, so the handle must stay open while it is
// used.
EventState* AsEvent(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return nullptr;
    auto* waitable = dynamic_cast<WaitableHandle*>(handle);
    return waitable ? dynamic_cast<EventState*>(waitable->state().get()) : nullptr;
}

}  // namespace

HANDLE DuplicateWaitableHandle(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return nullptr;
    auto* waitable = dynamic_cast<WaitableHandle*>(handle);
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
