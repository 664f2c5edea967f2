#include "serial/ListenThread.h"

#include <initializer_list>
#include <memory>
#include <span>

#include "platform/kernel/multiple_wait.h"
#include "platform/kernel/thread_queue.h"
#include "platform/serial/serial_presence.h"
#include "serial/DeviceReturn.h"
#include "serial/FileSend.h"
#include "serial/LineRequests.h"
#include "serial/PortMessages.h"
#include "serial/PortSetUp.h"
#include "serial/SendRequest.h"
#include "serial/SerialCom.h"
#include "serial/SerialTexts.h"

namespace {

using platform::Readiness;
using platform::WaitItem;

// While a file is sent, a pass takes every byte that has arrived up to this many, so nothing
// received waits behind the file.
constexpr int kMostReadPerFilePass = 4096;
// The requests a state takes: all of them with the port open and while it is closed; while a file
// is sent, line, break and auto-reconnect requests only (send and file requests wait).
constexpr UINT kFirstRequest = WM_PORT_SEND_REQUEST;
constexpr UINT kLastRequest = WM_PORT_FILE_REQUEST;
constexpr UINT kFirstRequestWhileSending = WM_PORT_LINE_REQUEST;
constexpr UINT kLastRequestWhileSending = WM_PORT_RECONNECT_REQUEST;
static_assert(WM_PORT_BREAK_REQUEST > kFirstRequestWhileSending &&
              WM_PORT_BREAK_REQUEST < kLastRequestWhileSending);

// What ended a wait.
enum class Wake { Stop, Source, Queue, TimeOut };

class ListenLoop {
public:
    ListenLoop(CSerialCom& port, ListenWorkerStart& start) : m_port(port), m_start(start), m_return(start) {}

    void Run()
    {
        while (m_state != ListenState::Stopping) {
            switch (m_state) {
            case ListenState::SettingUp:
                SetUpPass();
                break;
            case ListenState::Reading:
                ReadingPass();
                break;
            case ListenState::SendingFile:
                SendingPass();
                break;
            case ListenState::Away:
            case ListenState::Settling:
                AwayPass();
                break;
            case ListenState::ReconnectOff:
                ClosedPass();
                break;
            case ListenState::Stopping:
                break;
            }
            // The design's stop test, after every pass.
            if (m_state != ListenState::Stopping && WaitForSingleObject(m_start.stop, 0) == WAIT_OBJECT_0)
                Enter(ListenState::Stopping);
        }
    }

private:
    // Every change of state, and what a state needs set up on entry and let go of on exit. The one
    // place that sees every transition: a report of the worker's state to the dialog goes here.
    void Enter(ListenState next)
    {
        const ListenState was = m_state;
        if (next == was) {
            // Settling again, maybe for another reason.
            Report();
            return;
        }
        if (was == ListenState::SendingFile) {
            // The file ends with the state that sent it: the worker stops (ended), or the device
            // went away under it (failed, unless a failed write has ended it already).
            if (m_file) {
                if (next == ListenState::Stopping)
                    m_file->Finish(FileSend::Outcome::Ended);
                else
                    m_file->Finish(FileSend::Outcome::Failed, FileSend::kDeviceGone);
                m_file.reset();
            }
        }
        switch (next) {
        case ListenState::SettingUp:
            break;
        case ListenState::Reading:
            m_everOpened = true;
            m_return.StopWatching();
            ApplyTimeouts(false);
            break;
        case ListenState::SendingFile:
            ApplyTimeouts(true);
            break;
        case ListenState::Away:
            m_return.StartWatching();
            break;
        case ListenState::Settling:
            break;
        case ListenState::ReconnectOff:
            m_return.StopWatching();
            break;
        case ListenState::Stopping:
            break;
        }
        m_state = next;
        Report();
    }

    // The state just entered, in the state pane's words, on the board and announced to the dialog
    // (a report equal to the last one is not repeated).
    void Report()
    {
        if (!m_start.portReport)
            return;
        CString text = m_start.portName + " ";
        switch (m_state) {
        case ListenState::SettingUp:
            return;
        case ListenState::Reading:
        case ListenState::SendingFile:
            text += DescribeLineSettings(m_start);
            break;
        case ListenState::Away:
            text += m_everOpened ? CString(serial_text::kPaneAwayWaiting) : m_failureWords + serial_text::kPaneWaiting;
            break;
        case ListenState::Settling:
            text += m_failureWords + serial_text::kPaneRetrying;
            break;
        case ListenState::ReconnectOff:
            text += m_everOpened ? CString(serial_text::kPaneAway) : m_failureWords;
            break;
        case ListenState::Stopping:
            // Only a set-up that failed: a stop the dialog ordered needs no word.
            if (!m_setUpFailed)
                return;
            text += m_failureWords;
            break;
        }
        if (m_reported && text == m_lastReport)
            return;
        m_reported = true;
        m_lastReport = text;
        m_start.portReport->Publish(PortReport{m_state, text});
        PostMessageA(m_start.dialog, WM_PORT_STATE, 0, 0);
    }

    // The read waits in the worker's wait, so the port's reads return at once; while a file is
    // sent its writes do too (the wait tells when the port has room). Send requests keep the
    // design's writes without a time-out.
    void ApplyTimeouts(bool sendingFile)
    {
        if (!m_port.IsOpen())
            return;
        COMMTIMEOUTS timeouts = m_port.m_timeouts;
        timeouts.ReadIntervalTimeout = MAXDWORD;
        timeouts.ReadTotalTimeoutMultiplier = 0;
        timeouts.ReadTotalTimeoutConstant = 0;
        if (sendingFile) {
            timeouts.WriteTotalTimeoutMultiplier = 0;
            timeouts.WriteTotalTimeoutConstant = MAXDWORD;
        }
        SetCommTimeouts(m_port.m_hCom, &timeouts);
    }

    // The one wait: the stop event, the state's sources and the thread queue. A request left in
    // the queue from an earlier pass is taken without waiting.
    Wake Wait(std::initializer_list<WaitItem> sources, DWORD ms, UINT firstRequest = kFirstRequest,
              UINT lastRequest = kLastRequest)
    {
        MSG waiting;
        if (PeekMessageA(&waiting, 0, firstRequest, lastRequest, PM_NOREMOVE))
            return Wake::Queue;
        WaitItem items[4];
        items[0].handle = m_start.stop;
        std::size_t count = 1;
        for (const WaitItem& source : sources)
            items[count++] = source;
        const DWORD result = platform::WaitForAny(std::span(items, count), ms, true);
        if (result == 0)
            return Wake::Stop;
        if (result == count)
            return Wake::Queue;
        if (result == WAIT_TIMEOUT)
            return Wake::TimeOut;
        if (result == WAIT_FAILED) {
            // Never expected; waited out as a pass of the design's loop so nothing spins.
            return WaitForSingleObject(m_start.stop, kPassMs) == WAIT_OBJECT_0 ? Wake::Stop : Wake::TimeOut;
        }
        return Wake::Source;
    }

    // The design's set-up, with its box; a device absent at start is waited for with the tick set.
    void SetUpPass()
    {
        const SetUpFailure failure = SetUpPort(m_port, m_start);
        if (failure.step == SetUpStep::Done) {
            Enter(ListenState::Reading);
            return;
        }
        const bool absent =
            failure.step == SetUpStep::Open &&
            platform::serial::ClassifyOpenFailure(failure.error) == platform::serial::OpenFailureKind::Absent;
        // The pane says why while the box is up.
        const ListenState next = absent && m_start.autoReconnect ? ListenState::Away : ListenState::Stopping;
        m_setUpFailed = next == ListenState::Stopping;
        m_wordedFailure = failure;
        m_failureWords = DescribeSetUpFailureShort(m_start, failure);
        Enter(next);
        ReportSetUpFailure(m_port, m_start.portName, failure);
    }

    // Reading: one byte per read; the read waits (in the one wait) only when nothing is there.
    void ReadingPass()
    {
        BYTE byte = 0;
        DWORD read = 0;
        const bool ok = ReadFile(m_port.m_hCom, &byte, 1, &read, nullptr) != FALSE;
        if (ok && read == 1) {
            PostMessageA(m_start.dialog, WM_PORT_RX_BYTE, byte, 1);
        } else {
            if (!ok && LetGoIfHungUp())
                return;
            // Nothing there, or a device failed for good (which never ends the wait again).
            if (Wait({{m_port.m_hCom, Readiness::Input}}, INFINITE) == Wake::Stop) {
                Enter(ListenState::Stopping);
                return;
            }
        }
        TakeOneRequest(kFirstRequest, kLastRequest);
    }

    // Sending a file: what arrived is read, a chunk of the file written, a line request taken.
    void SendingPass()
    {
        bool readFailed = false;
        int got = 0;
        for (; got < kMostReadPerFilePass; ++got) {
            BYTE byte = 0;
            DWORD read = 0;
            if (!ReadFile(m_port.m_hCom, &byte, 1, &read, nullptr)) {
                readFailed = true;
                break;
            }
            if (read == 0)
                break;
            PostMessageA(m_start.dialog, WM_PORT_RX_BYTE, byte, 1);
        }
        const FileSend::Chunk chunk = m_file->WriteChunk(m_port, m_start.dialog);
        if (chunk == FileSend::Chunk::Ended) {
            m_file.reset();
            if (!LetGoIfHungUp())
                Enter(ListenState::Reading);
            return;
        }
        if (readFailed && LetGoIfHungUp())
            return;
        if (chunk != FileSend::Chunk::TimeUp && got == 0) {
            const WaitItem next = chunk == FileSend::Chunk::PortFull
                                      ? WaitItem{m_port.m_hCom, Readiness::Output}
                                      : WaitItem{m_file->Source(), Readiness::Input};
            if (Wait({{m_port.m_hCom, Readiness::Input}, next}, INFINITE, kFirstRequestWhileSending,
                     kLastRequestWhileSending) == Wake::Stop) {
                Enter(ListenState::Stopping);
                return;
            }
        }
        TakeOneRequest(kFirstRequestWhileSending, kLastRequestWhileSending);
    }

    // Away and Settling: the arrival watch and the clock say when to look and to try.
    void AwayPass()
    {
        const bool settling = m_state == ListenState::Settling;
        const DWORD ms = settling ? m_return.MsUntilRetry() : m_return.MsUntilLook();
        const Wake wake = Wait({{m_return.WaitHandle(), Readiness::Input}}, ms);
        switch (wake) {
        case Wake::Stop:
            Enter(ListenState::Stopping);
            return;
        case Wake::Queue:
            TakeOneRequest(kFirstRequest, kLastRequest);
            return;
        case Wake::Source:
        case Wake::TimeOut:
            break;
        }
        if (settling) {
            // A folder change or the retry's time: tried again either way.
            if (wake == Wake::Source)
                m_return.ReadFolderChanges();
            TryReturn();
        } else if (m_return.DeviceThere()) {
            TryReturn();
        }
    }

    // Auto-reconnect off, port closed: only requests and the stop.
    void ClosedPass()
    {
        switch (Wait({}, INFINITE)) {
        case Wake::Stop:
            Enter(ListenState::Stopping);
            return;
        case Wake::Queue:
            TakeOneRequest(kFirstRequest, kLastRequest);
            return;
        case Wake::Source:
        case Wake::TimeOut:
            return;
        }
    }

    void TryReturn()
    {
        const CDeviceReturn::Try tried = m_return.TryOpen(m_port);
        if (tried != CDeviceReturn::Try::Opened) {
            // Worded once per kind of failure: a retry every 50 ms need not look for the holder.
            const SetUpFailure& failure = m_return.LastFailure();
            if (failure.step != m_wordedFailure.step || failure.error != m_wordedFailure.error ||
                m_failureWords.IsEmpty()) {
                m_wordedFailure = failure;
                m_failureWords = DescribeSetUpFailureShort(m_start, failure);
            }
        }
        switch (tried) {
        case CDeviceReturn::Try::Opened:
            Enter(ListenState::Reading);
            break;
        case CDeviceReturn::Try::Absent:
            Enter(ListenState::Away);
            break;
        case CDeviceReturn::Try::Failed:
            Enter(ListenState::Settling);
            break;
        }
    }

    // A failed read or write found the device gone (not a line error, which keeps the port).
    bool LetGoIfHungUp()
    {
        if (!platform::serial::HasHungUp(m_port.m_hCom))
            return false;
        LetGoOfVanishedPort(m_port, m_start);
        Enter(m_start.autoReconnect ? ListenState::Away : ListenState::ReconnectOff);
        return true;
    }

    // At most one request per pass, of the kinds the state takes, in the order posted.
    void TakeOneRequest(UINT first, UINT last)
    {
        MSG request;
        if (!PeekMessageA(&request, 0, first, last, PM_REMOVE))
            return;
        const bool open = m_port.IsOpen();
        switch (request.message) {
        case WM_PORT_SEND_REQUEST:
            // While the device is away a send has nowhere to go: it is dropped, as a failed write
            // is, and nothing is counted. Held back, stale auto-sends would burst out on the return.
            if (open)
                HandleSendRequest(m_port, *m_start.sendState, m_start.dialog);
            break;
        case WM_PORT_FILE_REQUEST:
            m_file = m_start.fileSlot ? m_start.fileSlot->Take() : nullptr;
            if (m_file && !open) {
                m_file->Finish(FileSend::Outcome::Failed, FileSend::kNoPort);
                m_file.reset();
            }
            if (m_file)
                Enter(ListenState::SendingFile);
            break;
        case WM_PORT_RECONNECT_REQUEST:
            m_start.autoReconnect = request.lParam != 0 ? TRUE : FALSE;
            if (!open)
                Enter(m_start.autoReconnect
                          ? (m_state == ListenState::Settling ? ListenState::Settling : ListenState::Away)
                          : ListenState::ReconnectOff);
            break;
        case WM_PORT_LINE_REQUEST:
            // Remembered for a port opened again later, also while the device is away.
            if (request.wParam == PORT_LINE_DTR)
                m_start.dtr = request.lParam != 0 ? TRUE : FALSE;
            else if (request.wParam == PORT_LINE_RTS)
                m_start.rts = request.lParam != 0 ? TRUE : FALSE;
            [[fallthrough]];
        case WM_PORT_BREAK_REQUEST:
            if (open && HandleLineRequest(m_port, request, m_start.stop))
                Enter(ListenState::Stopping);
            break;
        default:
            break;
        }
    }

    CSerialCom& m_port;
    ListenWorkerStart& m_start;
    ListenState m_state = ListenState::SettingUp;
    CDeviceReturn m_return;
    std::shared_ptr<FileSend> m_file;
    // For the reports: whether the port has been open (a later absence is "gone", not "failed"),
    // whether the worker's own set-up failed, the last failure in the pane's words, and the last
    // report.
    bool m_everOpened = false;
    bool m_setUpFailed = false;
    CString m_failureWords;
    SetUpFailure m_wordedFailure;
    bool m_reported = false;
    CString m_lastReport;
};

} // namespace

unsigned ListenThreadProc(void* argument)
{
    const std::unique_ptr<ListenWorkerStart> start(static_cast<ListenWorkerStart*>(argument));
    {
        CSerialCom port;
        ListenLoop(port, *start).Run();
        port.ClosePort();
    }
    PostMessageA(start->dialog, WM_PORT_WORKER_EXIT, 0, 0);
    return 0;
}
