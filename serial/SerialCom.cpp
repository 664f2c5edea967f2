/*
 * Wraps one port handle, with INVALID_HANDLE_VALUE standing for closed. OpenPort fills the handle,
 * ConfigurePort and SetPortTimeouts then each read the port's present settings, change fields and
 * write them back, and ClosePort resets the handle so that a second close does nothing.
 */
#include "serial/SerialCom.h"

#include <cerrno>

// Meant to be empty: CSerialCom is a window object by the design's shape only and handles no message.
BEGIN_MESSAGE_MAP(CSerialCom, CWnd)
END_MESSAGE_MAP()

BOOL CSerialCom::OpenPort(CString portName)
{
    // "com1" becomes "//./com1", the Win32 device path written with forward slashes.
    const CString path = "//./" + portName;
    m_hCom = CreateFileA(path.GetString(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // The reason is this thread's, read before anything else can change it.
    m_dwOpenError = m_hCom == INVALID_HANDLE_VALUE ? static_cast<DWORD>(errno) : 0;
    return m_hCom == INVALID_HANDLE_VALUE ? FALSE : TRUE;
}

BOOL CSerialCom::ConfigurePort(DWORD baudRate, BYTE dataBits, BYTE parity, BYTE stopBits)
{
    m_bOk = GetCommState(m_hCom, &m_dcb);
    if (!m_bOk) {
        ClosePort();
        return FALSE;
    }
    // Fields not assigned here keep what GetCommState read.
    m_dcb.BaudRate = baudRate;
    m_dcb.ByteSize = dataBits;
    m_dcb.Parity = parity;
    m_dcb.StopBits = stopBits;
    m_dcb.fBinary = 1;
    m_dcb.fParity = 1;
    m_dcb.fOutxCtsFlow = 0;
    m_dcb.fOutxDsrFlow = 0;
    m_dcb.fDtrControl = DTR_CONTROL_DISABLE;
    m_dcb.fDsrSensitivity = 0;
    m_dcb.fOutX = 0;
    m_dcb.fInX = 0;
    m_dcb.fNull = 0;
    m_dcb.fRtsControl = RTS_CONTROL_DISABLE;
    m_dcb.fAbortOnError = 1;
    m_bOk = SetCommState(m_hCom, &m_dcb);
    if (!m_bOk) {
        ClosePort();
        return FALSE;
    }
    return TRUE;
}

BOOL CSerialCom::SetPortTimeouts()
{
    m_bOk = GetCommTimeouts(m_hCom, &m_timeouts);
    if (!m_bOk)
        return FALSE;
    m_timeouts.ReadIntervalTimeout = 0;
    // The Win32 total is the multiplier times the bytes asked for, plus the constant: one byte
    // waits at most 100 * 1 + 0 = 100 ms, while a ten-byte read could wait 1000 ms.
    m_timeouts.ReadTotalTimeoutMultiplier = kPassMs;
    m_timeouts.ReadTotalTimeoutConstant = 0;
    // Two zeros mean that writes have no total time-out.
    m_timeouts.WriteTotalTimeoutMultiplier = 0;
    m_timeouts.WriteTotalTimeoutConstant = 0;
    m_bOk = SetCommTimeouts(m_hCom, &m_timeouts);
    if (!m_bOk) {
        ClosePort();
        return FALSE;
    }
    return TRUE;
}

void CSerialCom::ClosePort()
{
    if (m_hCom != INVALID_HANDLE_VALUE) {
        CloseHandle(m_hCom);
        m_hCom = INVALID_HANDLE_VALUE;
    }
}
