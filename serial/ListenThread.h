// The listen worker: opens and configures the port from a settings snapshot, then reads it one
// byte at a time and handles send requests until its stop signal is raised. A device that hangs
// up is let go at once; with auto-reconnect on, the worker waits for a device under the same name
// and goes on with it (serial/DeviceReturn.h).
#pragma once

#include "serial/ListenWorkerStart.h"

// The worker's thread procedure; `argument` is a ListenWorkerStart made with new, which the
// worker deletes. Always returns 0.
unsigned ListenThreadProc(void* argument);
