#include "serial/ListenThread.h"

#include <cstdio>
#include <string>

#include "framework/app/win_app.h"
#include "platform/kernel/thread_queue.h"
#include "platform/serial/serial_open_failure.h"
#include "serial/FileSend.h"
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

// While a file is sent, a pass's read returns at once and takes every byte that has arrived
// (up to this many), so that the pass goes on to the next chunk without waiting out a read
// time-out and nothing received waits behind the file.
constexpr int kMostReadPerFilePass = 4096;
// ReadIntervalTimeout that, with no total time-out, makes a read return at once.
constexpr DWORD kReadReturnsAtOnce = 0xFFFFFFFF;

void ReadOneByte(CSerialCom& port, HWND dialog)
{
    BYTE byte = 0;
    DWORD read = 0;
    if (ReadFile(port.m_hCom, &byte, 1, &read, nullptr) && read == 1)
        PostMessageA(dialog, WM_PORT_RX_BYTE, byte, 1);
}

void ReadWhatArrived(CSerialCom& port, HWND dialog)
{
    for (int i = 0; i < kMostReadPerFilePass; ++i) {
        BYTE byte = 0;
        DWORD read = 0;
        if (!ReadFile(port.m_hCom, &byte, 1, &read, nullptr) || read != 1)
            return;
        PostMessageA(dialog, WM_PORT_RX_BYTE, byte, 1);
    }
}

// Reads return at once while a file is sent; the port's own time-outs come back after it.
void ReadAtOnce(CSerialCom& port, bool atOnce)
{
    COMMTIMEOUTS timeouts = port.m_timeouts;
    if (atOnce) {
        timeouts.ReadIntervalTimeout = kReadReturnsAtOnce;
        timeouts.ReadTotalTimeoutMultiplier = 0;
        timeouts.ReadTotalTimeoutConstant = 0;
    }
    SetCommTimeouts(port.m_hCom, &timeouts);
}

// A file being sent writes a chunk per pass; meanwhile only line and break requests are taken,
// and send and file requests wait in the queue for the passes after the file.
void HandleRequests(CSerialCom& port, const ListenWorkerStart& start, std::shared_ptr<FileSend>& file)
{
    MSG request;
    if (file) {
        if (!file->WriteChunk(port, start.dialog)) {
            file.reset();
            ReadAtOnce(port, false);
        }
        if (PeekMessageA(&request, 0, WM_PORT_LINE_REQUEST, WM_PORT_BREAK_REQUEST, PM_REMOVE))
            HandleLineRequest(port, request);
        return;
    }
    // At most one request per pass, sends and line requests in the order posted.
    if (!PeekMessageA(&request, 0, WM_PORT_SEND_REQUEST, WM_PORT_FILE_REQUEST, PM_REMOVE))
        return;
    if (request.message == WM_PORT_SEND_REQUEST) {
        HandleSendRequest(port, *start.sendState, start.dialog);
    } else if (request.message == WM_PORT_FILE_REQUEST) {
        file = start.fileSlot ? start.fileSlot->Take() : nullptr;
        if (file)
            ReadAtOnce(port, true);
    } else {
        HandleLineRequest(port, request);
    }
}

void Listen(CSerialCom& port, const ListenWorkerStart& start)
{
    std::shared_ptr<FileSend> file;
    while (WaitForSingleObject(start.stop, 0) != WAIT_OBJECT_0) {
        if (file)
            ReadWhatArrived(port, start.dialog);
        else
            ReadOneByte(port, start.dialog);
        HandleRequests(port, start, file);
    }
    // The port closes with this worker: what was written stays counted.
    if (file)
        file->Finish(FileSend::Outcome::Ended);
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
