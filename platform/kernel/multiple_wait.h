// One wait over several things at once: kernel objects (events, threads, open serial devices),
// descriptors of the caller's, and the calling thread's message queue. Whichever becomes ready
// first ends the wait; nothing else wakes the thread.
//
// Contract:
// - MsgWaitForMultipleObjects(count, handles, FALSE, ms, QS_POSTMESSAGE) waits until one of the
//   handles is ready for input (an event or thread signalled, a serial device with bytes to read
//   or a hang-up to report), or a message has been posted to the calling thread's queue since it
//   last looked (thread_queue.h), or `ms` pass (INFINITE: no limit; 0: a look without waiting).
//   WAIT_OBJECT_0 + i for the first ready handle in the order given (a satisfied wait on an
//   auto-reset event resets it), WAIT_OBJECT_0 + count for the queue, WAIT_TIMEOUT, or WAIT_FAILED
//   (waitAll TRUE, a handle that cannot be waited for, a wake mask other than QS_POSTMESSAGE or 0).
//   With wake mask 0 the queue is not watched. A handle that can never become ready (a device
//   failed for good) is accepted and simply never ends the wait. Handles are looked at in order
//   before any waiting, so one that is ready already wins without a system call.
// - platform::WaitForAny does the same over WaitItems, which can also ask for a handle's output
//   readiness (a serial device that can take a byte without blocking). Returns the index of the
//   ready item, items.size() for the queue, or WAIT_TIMEOUT / WAIT_FAILED.
// - platform::DescriptorHandle is a descriptor of the caller's (a file being read) as a handle a
//   wait can take, for input or output; it does not own the descriptor.
// Only the calling thread's queue is watched; the wait never dispatches anything.
#pragma once

#include <span>

#include "platform/kernel/kernel_object.h"
#include "platform/kernel/win_types.h"

constexpr DWORD QS_POSTMESSAGE = 0x0008;

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask);

namespace platform {

struct WaitItem {
    HANDLE handle = nullptr;
    Readiness readiness = Readiness::Input;
};

DWORD WaitForAny(std::span<const WaitItem> items, DWORD milliseconds, bool threadQueue);

class DescriptorHandle final : public KernelObject {
public:
    explicit DescriptorHandle(int fd) : m_fd(fd) {}
    bool GetWaitEntry(Readiness readiness, WaitEntry* entry) override;

private:
    const int m_fd;
};

} // namespace platform
