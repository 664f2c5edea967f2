// Kernel objects that a thread can wait for (threads and events), and the wait itself.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/kernel/kernel_object.h"

namespace platform {

// The state behind one or more handles: signalled or not. It changes only under mutex(), and
// Consume() is called under it once a wait has been satisfied.
class WaitableState {
public:
    virtual ~WaitableState();
    std::mutex& mutex() { return m_mutex; }
    std::condition_variable& changed() { return m_changed; }
    // Under mutex() this is the state; without it, a recent one (a poll that finds nothing need
    // not take the lock).
    bool Signalled() const { return m_signalled.load(std::memory_order_acquire); }
    // Called once a wait has been satisfied: an auto-reset event resets itself here.
    virtual void Consume() {}
    // A descriptor that is readable exactly while the state is signalled, made on first use (a
    // wait over several objects polls it); -1 when none could be made. Under mutex().
    int SignalDescriptor();

protected:
    explicit WaitableState(bool signalled) : m_signalled(signalled) {}
    // Under mutex().
    void SetSignalled(bool signalled);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::atomic<bool> m_signalled;
    int m_descriptor = -1; // eventfd, once SignalDescriptor() has been asked for
};

class WaitableHandle final : public KernelObject {
public:
    explicit WaitableHandle(std::shared_ptr<WaitableState> state) : m_state(std::move(state)) {}
    WaitableHandle* AsWaitable() override { return this; }
    bool GetWaitEntry(Readiness readiness, WaitEntry* entry) override;
    bool ConsumeReady(Readiness readiness, short revents) override;
    const std::shared_ptr<WaitableState>& state() const { return m_state; }

private:
    std::shared_ptr<WaitableState> m_state;
};

// Test and consume without blocking: WAIT_OBJECT_0 or WAIT_TIMEOUT.
DWORD TryWait(WaitableState& state);

// How the user-interface thread waits: it must keep worker-owned message boxes usable while it
// takes no input of its own. Installed by the window layer; plain blocking waits elsewhere.
using UiWaitHook = std::function<DWORD(const std::shared_ptr<WaitableState>&, DWORD milliseconds)>;
void SetUiWaitHook(UiWaitHook hook);
bool IsUiThread();
void MarkCurrentThreadAsUiThread();

}  // namespace platform

// Waits until the object is signalled or the time-out runs out: WAIT_OBJECT_0, WAIT_TIMEOUT, or
// WAIT_FAILED for a handle that is not waitable. A time-out of 0 never blocks; INFINITE waits
// for ever. A satisfied wait on an auto-reset event resets it.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
