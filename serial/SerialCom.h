// CSerialCom: opens one serial port, sets its line state and time-outs. Used by the listen
// worker alone; its destructor does not close the port.
#pragma once

#include "framework/strings/cstring.h"
#include "framework/windows/wnd.h"
#include "platform/serial/serial_api.h"

// The design's read time-out: a one-byte read returns as soon as a byte is there, or after this
// long without one. It is also the longest a pass of the design's loop takes on an idle line.
constexpr DWORD kPassMs = 100;

class CSerialCom : public CWnd {
public:
    CSerialCom() = default;
    ~CSerialCom() override = default;

    // On failure m_dwOpenError says why (the error number the open left).
    BOOL OpenPort(CString portName);
    // The port must be open; on failure the port has been closed.
    BOOL ConfigurePort(DWORD baudRate, BYTE dataBits, BYTE parity, BYTE stopBits);
    // The port must be open; on failure to write the time-outs the port has been closed, on
    // failure to read them it is still open.
    BOOL SetPortTimeouts();
    // Closes the port unless it is closed already.
    void ClosePort();
    bool IsOpen() const { return m_hCom != INVALID_HANDLE_VALUE; }

    HANDLE m_hCom = INVALID_HANDLE_VALUE;
    DCB m_dcb{};
    COMMTIMEOUTS m_timeouts{};
    BOOL m_bOk = FALSE;
    // Why the last OpenPort failed, taken at the failing call (0 after a successful one).
    DWORD m_dwOpenError = 0;

protected:
    DECLARE_MESSAGE_MAP()
};
