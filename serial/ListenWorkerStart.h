// What a listen worker is started with: the settings snapshot and the ways back to the dialog.
#pragma once

#include <memory>

#include "framework/strings/cstring.h"
#include "framework/sync/event.h"
#include "platform/kernel/win_types.h"

class FileSendSlot;
class PortReportBoard;
class SendState;

// Everything a worker needs, taken when it starts and owned by it from then on, so a worker that
// outlives the dialog never touches the dialog's data.
struct ListenWorkerStart {
    CString portName;
    DWORD baudRate = 0;
    BYTE dataBits = 0;
    BYTE parity = 0;
    BYTE stopBits = 0;
    // Modem lines the dialog has ticked: raised once the port is set up. The worker keeps them up
    // to date from the dialog's line requests, so a port opened again gets the ticks of that time.
    BOOL dtr = FALSE;
    BOOL rts = FALSE;
    // Whether a device that went away is opened again by itself when it returns; kept up to date
    // from the dialog's requests like the lines.
    BOOL autoReconnect = FALSE;
    HWND dialog = 0;
    CEvent stop;
    std::shared_ptr<const SendState> sendState;
    // Where a file send waits for WM_PORT_FILE_REQUEST.
    std::shared_ptr<FileSendSlot> fileSlot;
    // Where the worker reports each state it enters (WM_PORT_STATE follows); may be null.
    std::shared_ptr<PortReportBoard> portReport;
};
