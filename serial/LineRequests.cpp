/*
 * Drives the modem lines and the break through EscapeCommFunction, on the thread of the worker
 * that calls it, so a break holds up that worker's pass until it ends.
 */
#include "serial/LineRequests.h"

#include "platform/kernel/waitable.h"
#include "serial/PortMessages.h"
#include "serial/SerialCom.h"

void ApplyTickedLines(CSerialCom& port, BOOL dtr, BOOL rts)
{
    if (dtr)
        EscapeCommFunction(port.m_hCom, SETDTR);
    if (rts)
        EscapeCommFunction(port.m_hCom, SETRTS);
}

bool HandleLineRequest(CSerialCom& port, const MSG& request, HANDLE stop)
{
    bool stopped = false;
    if (request.message == WM_PORT_LINE_REQUEST) {
        const bool raise = request.lParam != 0;
        if (request.wParam == PORT_LINE_DTR)
            EscapeCommFunction(port.m_hCom, raise ? SETDTR : CLRDTR);
        else if (request.wParam == PORT_LINE_RTS)
            EscapeCommFunction(port.m_hCom, raise ? SETRTS : CLRRTS);
    } else if (request.message == WM_PORT_BREAK_REQUEST) {
        // The stop event's wait also times the break. CLRBREAK follows on either result, so a stop
        // does not leave the line in break.
        if (EscapeCommFunction(port.m_hCom, SETBREAK)) {
            stopped = WaitForSingleObject(stop, kBreakMs) == WAIT_OBJECT_0;
            EscapeCommFunction(port.m_hCom, CLRBREAK);
        }
    }
    return stopped;
}
