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
};

}  // namespace platform

// Releases the handle. FALSE for a null handle or INVALID_HANDLE_VALUE.
BOOL CloseHandle(HANDLE handle);
