// Kernel objects: the things a HANDLE names (threads, events, open serial devices).
// A handle is owned by whoever received it; CloseHandle releases that handle and nothing more
// (closing a thread handle does not stop the thread, closing an event handle does not destroy an
// event that another holder still uses).
#pragma once

#include "platform/kernel/win_types.h"

namespace platform {

class WaitableHandle;
namespace serial {
class SerialDevice;
}

// What a wait over several objects (multiple_wait.h) watches a handle for.
enum class Readiness { Input, Output };

// How a handle joins such a wait: a descriptor to poll for `events`, and whether it is ready
// already (bytes read ahead, a signal set) so that the wait need not poll at all. fd -1 with
// readyNow false: the handle can never become ready for this readiness (a device failed for good).
struct WaitEntry {
    int fd = -1;
    short events = 0;
    bool readyNow = false;
};

class KernelObject {
public:
    KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;
    virtual ~KernelObject() = default;

    // What the handle names, or nullptr. A virtual call rather than a dynamic_cast: the listen
    // worker looks its handles up for every byte it reads.
    virtual WaitableHandle* AsWaitable() { return nullptr; }
    virtual serial::SerialDevice* AsSerialDevice() { return nullptr; }
    // Fills `entry` for a wait on this object; false when it cannot be waited for at all.
    virtual bool GetWaitEntry(Readiness, WaitEntry*) { return false; }
    // Called after a wait found the object ready (`revents`: what poll() reported, 0 when it was
    // ready without polling): an auto-reset event takes its signal here. False when the object
    // turned out not to be ready after all (the wait goes on).
    virtual bool ConsumeReady(Readiness, short /*revents*/) { return true; }
};

}  // namespace platform

// Releases the handle. FALSE for a null handle or INVALID_HANDLE_VALUE.
BOOL CloseHandle(HANDLE handle);
