#include "serial/ListenThread.h"

#include "platform/kernel/thread_queue.h"
#include "platform/serial/serial_presence.h"
#include "serial/DeviceReturn.h"
#include "serial/LineRequests.h"
#include "serial/PortMessages.h"
#include "serial/PortSetUp.h"
#include "serial/SendRequest.h"
#include "serial/SerialCom.h"

namespace {

// At most one request per pass, of any kind, in the order posted.
void TakeOneRequest(CSerialCom& port, ListenWorkerStart& start)
{
    MSG request;
    if (!PeekMessageA(&request, 0, WM_PORT_SEND_REQUEST, WM_PORT_RECONNECT_REQUEST, PM_REMOVE))
        return;
    switch (request.message) {
    case WM_PORT_SEND_REQUEST:
        // While the device is away a send has nowhere to go: it is dropped, as a failed write is,
        // and nothing is counted. Held back, stale auto-sends would burst out on the return.
        if (port.IsOpen())
            HandleSendRequest(port, *start.sendState, start.dialog);
        break;
    case WM_PORT_RECONNECT_REQUEST:
        start.autoReconnect = request.lParam != 0 ? TRUE : FALSE;
        break;
    case WM_PORT_LINE_REQUEST:
        // Remembered for a port opened again later, also while the device is away.
        if (request.wParam == PORT_LINE_DTR)
            start.dtr = request.lParam != 0 ? TRUE : FALSE;
        else if (request.wParam == PORT_LINE_RTS)
            start.rts = request.lParam != 0 ? TRUE : FALSE;
        [[fallthrough]];
    default:
        if (port.IsOpen())
            HandleLineRequest(port, request);
        break;
    }
}

void Listen(CSerialCom& port, ListenWorkerStart& start)
{
    CDeviceReturn away(start);
    while (WaitForSingleObject(start.stop, 0) != WAIT_OBJECT_0) {
        if (port.IsOpen()) {
            BYTE byte = 0;
            DWORD read = 0;
            if (ReadFile(port.m_hCom, &byte, 1, &read, nullptr) && read == 1)
                PostMessageA(start.dialog, WM_PORT_RX_BYTE, byte, 1);
        } else if (!away.Pass(port)) {
            break;
        }
        TakeOneRequest(port, start);
        // A failed read or write found the device gone (not a line error, which keeps the port).
        if (platform::serial::HasHungUp(port.m_hCom))
            LetGoOfVanishedPort(port, start);
    }
}

} // namespace

unsigned ListenThreadProc(void* argument)
{
    const std::unique_ptr<ListenWorkerStart> start(static_cast<ListenWorkerStart*>(argument));
    {
        CSerialCom port;
        const SetUpStep step = SetUpPort(port, *start);
        if (step == SetUpStep::Done) {
            Listen(port, *start);
        } else {
            ReportSetUpFailure(port, start->portName, step);
            // Nothing was there under the name: with auto-reconnect on, the worker waits for it.
            if (step == SetUpStep::Open && start->autoReconnect &&
                platform::serial::ClassifyOpenFailure(static_cast<int>(port.m_dwOpenError)) ==
                    platform::serial::OpenFailureKind::Absent)
                Listen(port, *start);
        }
        port.ClosePort();
    }
    PostMessageA(start->dialog, WM_PORT_WORKER_EXIT, 0, 0);
    return 0;
}
