#include "serial/ListenThread.h"

#include "framework/app/win_app.h"
#include "platform/kernel/thread_queue.h"
#include "serial/PortMessages.h"
#include "serial/SendRequest.h"
#include "serial/SendState.h"
#include "serial/SerialCom.h"

namespace {

void ShowFailure(const CString& portName, const char* what)
{
    AfxMessageBox("\xb4\xae\xbf\xda(" /* "串口(" */ + portName + what, MB_OK | MB_ICONEXCLAMATION);
}

const char* const kOpenFailed = ")\xb4\xf2\xbf\xaa\xca\xa7\xb0\xdc!";          // ")打开失败!"
const char* const kConfigureFailed = ")\xc5\xe4\xd6\xc3\xca\xa7\xb0\xdc!";     // ")配置失败!"
const char* const kTimeoutsFailed = ")\xc9\xe8\xb6\xa8\xb3\xac\xca\xb1\xca\xa7\xb0\xdc!";      // ")设定超时失败!"

void Listen(CSerialCom& port, const ListenWorkerStart& start)
{
    while (WaitForSingleObject(start.stop, 0) != WAIT_OBJECT_0) {
        BYTE byte = 0;
        DWORD read = 0;
        if (ReadFile(port.m_hCom, &byte, 1, &read, nullptr) && read == 1)
            PostMessageA(start.dialog, WM_PORT_RX_BYTE, byte, 1);
        MSG request;
        if (PeekMessageA(&request, 0, WM_PORT_SEND_REQUEST, WM_PORT_SEND_REQUEST, PM_REMOVE))
            HandleSendRequest(port, *start.sendState, start.dialog);
    }
}

}  // namespace

unsigned ListenThreadProc(void* argument)
{
    const std::unique_ptr<ListenWorkerStart> start(static_cast<ListenWorkerStart*>(argument));
    {
        CSerialCom port;
        if (!port.OpenPort(start->portName)) {
            ShowFailure(start->portName, kOpenFailed);
        } else if (!port.ConfigurePort(start->baudRate, start->dataBits, start->parity, start->stopBits)) {
            ShowFailure(start->portName, kConfigureFailed);
        } else if (!port.SetPortTimeouts()) {
            ShowFailure(start->portName, kTimeoutsFailed);
            port.ClosePort();
        } else {
            Listen(port, *start);
            port.ClosePort();
        }
    }
    PostMessageA(start->dialog, WM_PORT_WORKER_EXIT, 0, 0);
    return 0;
}
