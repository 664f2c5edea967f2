#include "serial/LineRequests.h"

#include "platform/kernel/threads.h"
#include "serial/PortMessages.h"
#include "serial/SerialCom.h"

void ApplyTickedLines(CSerialCom& port, BOOL dtr, BOOL rts)
{
    if (dtr)
        EscapeCommFunction(port.m_hCom, SETDTR);
    if (rts)
        EscapeCommFunction(port.m_hCom, SETRTS);
}

void HandleLineRequest(CSerialCom& port, const MSG& request)
{
    if (request.message == WM_PORT_LINE_REQUEST) {
        const bool raise = request.lParam != 0;
        if (request.wParam == PORT_LINE_DTR)
            EscapeCommFunction(port.m_hCom, raise ? SETDTR : CLRDTR);
        else if (request.wParam == PORT_LINE_RTS)
            EscapeCommFunction(port.m_hCom, raise ? SETRTS : CLRRTS);
    } else if (request.message == WM_PORT_BREAK_REQUEST) {
        if (EscapeCommFunction(port.m_hCom, SETBREAK)) {
            Sleep(kBreakMs);
            EscapeCommFunction(port.m_hCom, CLRBREAK);
        }
    }
}
