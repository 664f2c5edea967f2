#include "serial/ListenThread.h"

#include <memory>

#include "platform/kernel/thread_queue.h"
#include "platform/serial/serial_presence.h"
#include "serial/DeviceReturn.h"
#include "serial/FileSend.h"
#include "serial/LineRequests.h"
#include "serial/PortMessages.h"
#include "serial/PortSetUp.h"
#include "serial/SendRequest.h"
#include "serial/SerialCom.h"

namespace {

// While a file is sent, a pass's read returns at once and takes every byte that has arrived
// (up to this many), so that the pass goes on to the next chunk without waiting out a read
// time-out and nothing received waits behind the file.
constexpr int kMostReadPerFilePass = 4096;
// ReadIntervalTimeout that, with no total time-out, makes a read return at once.
constexpr DWORD kReadReturnsAtOnce = 0xFFFFFFFF;

// True when a byte came.
bool ReadOneByte(CSerialCom& port, HWND dialog)
{
    BYTE byte = 0;
    DWORD read = 0;
    if (!ReadFile(port.m_hCom, &byte, 1, &read, nullptr) || read != 1)
        return false;
    PostMessageA(dialog, WM_PORT_RX_BYTE, byte, 1);
    return true;
}

// True when the last read brought a byte (the pass stopped at its limit).
bool ReadWhatArrived(CSerialCom& port, HWND dialog)
{
    for (int i = 0; i < kMostReadPerFilePass; ++i) {
        if (!ReadOneByte(port, dialog))
            return false;
    }
    return true;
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

// Line, break and auto-reconnect requests: taken also while a file is sent or the device is away.
void TakeLineRequest(CSerialCom& port, ListenWorkerStart& start, const MSG& request)
{
    switch (request.message) {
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

// At most one request per pass, of any kind, in the order posted. A file being sent writes a
// chunk per pass instead; meanwhile only line requests are taken, and send and file requests
// wait in the queue for the passes after the file.
void TakeOneRequest(CSerialCom& port, ListenWorkerStart& start, std::shared_ptr<FileSend>& file)
{
    MSG request;
    if (file) {
        if (!file->WriteChunk(port, start.dialog)) {
            file.reset();
            if (port.IsOpen())
                ReadAtOnce(port, false);
        }
        if (PeekMessageA(&request, 0, WM_PORT_LINE_REQUEST, WM_PORT_BREAK_REQUEST, PM_REMOVE) ||
            PeekMessageA(&request, 0, WM_PORT_RECONNECT_REQUEST, WM_PORT_RECONNECT_REQUEST, PM_REMOVE))
            TakeLineRequest(port, start, request);
        return;
    }
    if (!PeekMessageA(&request, 0, WM_PORT_SEND_REQUEST, WM_PORT_FILE_REQUEST, PM_REMOVE))
        return;
    switch (request.message) {
    case WM_PORT_SEND_REQUEST:
        // While the device is away a send has nowhere to go: it is dropped, as a failed write is,
        // and nothing is counted. Held back, stale auto-sends would burst out on the return.
        if (port.IsOpen())
            HandleSendRequest(port, *start.sendState, start.dialog);
        break;
    case WM_PORT_FILE_REQUEST:
        file = start.fileSlot ? start.fileSlot->Take() : nullptr;
        if (file && !port.IsOpen()) {
            file->Finish(FileSend::Outcome::Failed, "no port open");
            file.reset();
        }
        if (file)
            ReadAtOnce(port, true);
        break;
    default:
        TakeLineRequest(port, start, request);
        break;
    }
}

void Listen(CSerialCom& port, ListenWorkerStart& start)
{
    CDeviceReturn away(start);
    std::shared_ptr<FileSend> file;
    while (WaitForSingleObject(start.stop, 0) != WAIT_OBJECT_0) {
        bool gotByte = false;
        if (port.IsOpen()) {
            gotByte = file ? ReadWhatArrived(port, start.dialog) : ReadOneByte(port, start.dialog);
        } else if (!away.Pass(port)) {
            break;
        }
        TakeOneRequest(port, start, file);
        // A failed read or write found the device gone (not a line error, which keeps the port).
        // A write's failure also fails the next read, so only a pass whose read brought nothing
        // needs to look.
        if (!gotByte && platform::serial::HasHungUp(port.m_hCom))
            LetGoOfVanishedPort(port, start);
    }
    // The port closes with this worker: what was written stays counted.
    if (file)
        file->Finish(FileSend::Outcome::Ended);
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
