// The listen worker: opens and configures the port from a settings snapshot, then reads it one
// byte at a time and handles send requests until its stop signal is raised.
#pragma once

#include <memory>

#include "framework/strings/cstring.h"
#include "framework/sync/event.h"
#include "platform/kernel/win_types.h"

class FileSendSlot;
class SendState;

// Everything a worker needs, taken when it starts and owned by it from then on, so a worker that
// outlives the dialog never touches the dialog's data.
struct ListenWorkerStart {
    CString portName;
    DWORD baudRate = 0;
    BYTE dataBits = 0;
    BYTE parity = 0;
    BYTE stopBits = 0;
    // Modem lines the dialog has ticked: raised once the port is set up.
    BOOL dtr = FALSE;
    BOOL rts = FALSE;
    HWND dialog = 0;
    CEvent stop;
    std::shared_ptr<const SendState> sendState;
    // Where a file send waits for WM_PORT_FILE_REQUEST.
    std::shared_ptr<FileSendSlot> fileSlot;
};

// The worker's thread procedure; `argument` is a ListenWorkerStart made with new, which the
// worker deletes. Always returns 0.
unsigned ListenThreadProc(void* argument);
