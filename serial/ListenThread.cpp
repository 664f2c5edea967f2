#include "serial/ListenThread.h"

#include <cstdio>
#include <string>

#include "framework/app/win_app.h"
#include "platform/kernel/thread_queue.h"
#include "platform/serial/serial_open_failure.h"
#include "serial/LineRequests.h"
#include "serial/PortMessages.h"
#include "serial/SendRequest.h"
#include "serial/SendState.h"
#include "serial/SerialCom.h"
#include "serial/SerialTexts.h"

namespace {

void ShowFailure(const CString& portName, const char* what)
{
    AfxMessageBox(serial_text::kPortPrefix + portName + what, MB_OK | MB_ICONEXCLAMATION);
}

// The box says only that the open failed; one line on standard error says why, before the box
// shows. Written at once, as one write.
void ReportOpenFailure(const CString& portName, DWORD error)
{
    const CWinApp* app = AfxGetApp();
    const std::string program = app != nullptr && !app->m_pszAppName.IsEmpty()
                                    ? app->m_pszAppName.ToStdString()
                                    : std::string("tarvelo");
    const std::string line =
        program + ": " +
        platform::serial::DescribeOpenFailure(portName.ToStdString(), static_cast<int>(error)) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void Listen(CSerialCom& port, const ListenWorkerStart& start)
{
    while (WaitForSingleObject(start.stop, 0) != WAIT_OBJECT_0) {
        BYTE byte = 0;
        DWORD read = 0;
        if (ReadFile(port.m_hCom, &byte, 1, &read, nullptr) && read == 1)
            PostMessageA(start.dialog, WM_PORT_RX_BYTE, byte, 1);
        // At most one request per pass, sends and line requests in the order posted.
        MSG request;
        if (PeekMessageA(&request, 0, WM_PORT_SEND_REQUEST, WM_PORT_BREAK_REQUEST, PM_REMOVE)) {
            if (request.message == WM_PORT_SEND_REQUEST)
                HandleSendRequest(port, *start.sendState, start.dialog);
            else
                HandleLineRequest(port, request);
        }
    }
}

}  // namespace

unsigned ListenThreadProc(void* argument)
{
    const std::unique_ptr<ListenWorkerStart> start(static_cast<ListenWorkerStart*>(argument));
    {
        CSerialCom port;
        if (!port.OpenPort(start->portName)) {
            ReportOpenFailure(start->portName, port.m_dwOpenError);
            ShowFailure(start->portName, serial_text::kOpenFailed);
        } else if (!port.ConfigurePort(start->baudRate, start->dataBits, start->parity, start->stopBits)) {
            ShowFailure(start->portName, serial_text::kConfigureFailed);
        } else if (!port.SetPortTimeouts()) {
            ShowFailure(start->portName, serial_text::kTimeoutsFailed);
            port.ClosePort();
        } else {
            ApplyTickedLines(port, start->dtr, start->rts);
            Listen(port, *start);
            port.ClosePort();
        }
    }
    PostMessageA(start->dialog, WM_PORT_WORKER_EXIT, 0, 0);
    return 0;
}
