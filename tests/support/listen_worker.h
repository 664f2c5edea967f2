// Listen workers run as the dialog runs them (ListenThreadProc with a ListenWorkerStart) on the
// port "com1", posting to a window that stands in for the dialog and records what arrives. The
// fixture maps "com1" to a device of the test's choosing (platform::serial_test::MapDeviceName)
// and plays the far end itself. Library tarvelo_test_listen_worker.
//
// The window is only ever touched on the test's thread: the workers' posts reach it while the
// test pumps the event loop (PumpUntil, PumpFor), never from a worker's thread.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "framework/sync/event.h"
#include "platform/kernel/win_types.h"
#include "platform/messages/window_messages.h"
#include "tests/support/pty_pair.h"

class FileSendSlot;
class QMessageBox;
class SendState;

namespace tarvelo_test {

// The open-failure box's text for com1, in UTF-8: "串口(com1)打开失败!"
extern const char* const kOpenFailedCom1;

// Stands in for the dialog's window: records the worker's posts in arrival order.
class WorkerPostRecorder : public platform::WindowTarget {
public:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    QWidget* Widget() const override { return nullptr; }

    std::string received; // the bytes of WM_PORT_RX_BYTE
    int written = 0;      // WM_PORT_TX_BYTE posts
    int exits = 0;        // WM_PORT_WORKER_EXIT posts
    int afterExit = 0;    // posts that came after an exit: the exit must be a worker's last act
};

// One running worker, as StartListenThread starts it.
struct ListenWorker {
    HANDLE thread = nullptr;
    DWORD id = 0;
    CEvent stop{FALSE, FALSE};

    bool Running() const;
};

// What a worker is started with besides the port name: 8 data bits, no parity, one stop bit, and
// the rest as the dialog's ticks would give it.
struct WorkerLine {
    DWORD baudRate = 9600;
    BOOL dtr = FALSE;
    BOOL rts = FALSE;
    BOOL autoReconnect = FALSE;
};

class ListenWorkerTest : public testing::Test {
protected:
    // The Qt application, the user-interface thread, the window registered, a fresh send state.
    void SetUp() override;
    // Dismisses the boxes left on screen (a worker waiting for its box's dismissal would not see
    // its stop), stops every worker, unregisters the window and clears the device name map.
    void TearDown() override;

    ListenWorker& StartWorker(const WorkerLine& line);
    ListenWorker& StartWorker(DWORD baudRate = 9600) { return StartWorker(WorkerLine{baudRate}); }
    // Raises the worker's stop and waits for its end; how long that took.
    std::chrono::milliseconds Stop(ListenWorker& worker);

    // A probe byte from the line arrives: the worker has `pty` open, has set it up and reads it.
    void ExpectReading(PtyPair& pty, char probe);
    // Publishes `text` and asks the worker to send it.
    void RequestSend(const ListenWorker& worker, const char* text);
    // Sends `text` through the worker and checks that it reaches the line and is counted.
    void ExpectSendArrives(const ListenWorker& worker, PtyPair& pty, const std::string& text);
    // Waits for the box "串口(com1)打开失败!"; it, or null if none showed.
    QMessageBox* WaitForOpenFailureBox();

    std::unique_ptr<WorkerPostRecorder> window;
    HWND hwnd = 0;
    std::shared_ptr<SendState> sendState;
    // Where a file send waits for the worker (WM_PORT_FILE_REQUEST); one for every worker.
    std::shared_ptr<FileSendSlot> fileSlot;
    std::deque<ListenWorker> workers;
};

} // namespace tarvelo_test
