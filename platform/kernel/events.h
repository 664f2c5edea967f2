// Events: unnamed, manual- or auto-reset, shared by every handle that names them.
#pragma once

#include "platform/kernel/waitable.h"

// Creates an unnamed event; the name must be null (named events are not offered).
HANDLE CreateEventA(void* securityAttributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

namespace platform {
// A second handle to the same event (or thread); the object lives until every handle is closed.
HANDLE DuplicateWaitableHandle(HANDLE handle);
}  // namespace platform
