/*
 * Runs real listen threads against a pseudo-terminal and checks what they post back. StartWorker
 * gives a thread its line settings, the shared send state and a stop event, and the thread's posts
 * move the recorder's counters while the test pumps events. The checking helpers note a counter
 * first, cause traffic, then pump until it has moved. TearDown ends the threads before the window
 * they post to is unregistered.
 */
#include "tests/support/listen_worker.h"

#include <QMessageBox>
#include <QString>
#include <cstdint>
#include <vector>

#include "platform/kernel/thread_queue.h"
#include "platform/kernel/threads.h"
#include "platform/kernel/waitable.h"
#include "platform/serial/serial_api.h"
#include "serial/FileSend.h"
#include "serial/ListenThread.h"
#include "serial/PortMessages.h"
#include "serial/SendState.h"
#include "tests/support/event_pump.h"
#include "tests/support/ui_window.h"

namespace tarvelo_test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* const kOpenFailedCom1 =
    "\xe4\xb8\xb2\xe5\x8f\xa3(com1)\xe6\x89\x93\xe5\xbc\x80\xe5\xa4\xb1\xe8\xb4\xa5!";

LRESULT WorkerPostRecorder::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Tested before the exit count goes up, so a first exit does not count itself, while a second
    // one does. The count covers the whole window, not one worker.
    if (exits > 0)
        ++afterExit;
    if (message == WM_PORT_RX_BYTE && lParam == 1)
        received.push_back(static_cast<char>(wParam));
    else if (message == WM_PORT_TX_BYTE)
        ++written;
    else if (message == WM_PORT_WORKER_EXIT)
        ++exits;
    return 0;
}

bool ListenWorker::Running() const
{
    return thread != nullptr && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT;
}

void ListenWorkerTest::SetUp()
{
    window = std::make_unique<WorkerPostRecorder>();
    hwnd = RegisterUiWindow(window.get());
    sendState = std::make_shared<SendState>();
    fileSlot = std::make_shared<FileSendSlot>();
}

void ListenWorkerTest::TearDown()
{
    // At most 50 rounds of 20 ms pumping, about a second; the list is fetched anew each round
    // because a box may appear while events are pumped.
    for (int round = 0; round < 50 && !VisibleMessageBoxes().empty(); ++round) {
        for (QMessageBox* box : VisibleMessageBoxes())
            box->done(QMessageBox::Ok);
        PumpFor(20ms);
    }
    for (ListenWorker& worker : workers)
        Stop(worker);
    // Stop waits without pumping, so posts may still be queued here; deliver them while the handle
    // is registered.
    PumpFor(20ms);
    platform::UnregisterWindow(hwnd);
    platform::serial_test::ClearDeviceNameMap();
}

ListenWorker& ListenWorkerTest::StartWorker(const WorkerLine& line)
{
    auto* start = new ListenWorkerStart;
    start->portName = "com1";
    start->baudRate = line.baudRate;
    start->dataBits = 8;
    start->parity = NOPARITY;
    start->stopBits = ONESTOPBIT;
    start->dtr = line.dtr;
    start->rts = line.rts;
    start->autoReconnect = line.autoReconnect;
    start->dialog = hwnd;
    start->sendState = sendState;
    start->fileSlot = fileSlot;
    // Appending to a deque leaves references to its elements valid, so the returned worker can
    // still be used after further starts.
    ListenWorker& worker = workers.emplace_back();
    start->stop = worker.stop;
    unsigned id = 0;
    const std::uintptr_t thread = BeginThreadEx(nullptr, 0, &ListenThreadProc, start, 0, &id);
    EXPECT_NE(thread, 0u);
    worker.thread = reinterpret_cast<HANDLE>(thread);
    worker.id = id;
    return worker;
}

std::chrono::milliseconds ListenWorkerTest::Stop(ListenWorker& worker)
{
    // Null after an earlier Stop or a failed start, so TearDown can pass every worker.
    if (worker.thread == nullptr)
        return 0ms;
    const Clock::time_point start = Clock::now();
    worker.stop.SetEvent();
    EXPECT_EQ(WaitForSingleObject(worker.thread, 5000), WAIT_OBJECT_0) << "the worker did not end";
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    CloseHandle(worker.thread);
    worker.thread = nullptr;
    return took;
}

void ListenWorkerTest::ExpectReading(PtyPair& pty, char probe)
{
    // Noted before the write, so an equal byte received earlier cannot satisfy the wait: with "ab"
    // recorded, the size must pass 2.
    const std::size_t before = window->received.size();
    ASSERT_TRUE(pty.WriteToMaster(std::string(1, probe)));
    ASSERT_TRUE(PumpUntil([&] { return window->received.size() > before; }));
    ASSERT_EQ(window->received.back(), probe);
}

void ListenWorkerTest::RequestSend(const ListenWorker& worker, const char* text)
{
    // Published before the post, so the text is in place when the worker handles the request.
    sendState->Publish(text, FALSE);
    EXPECT_TRUE(PostThreadMessageA(worker.id, WM_PORT_SEND_REQUEST, 0, 0));
}

void ListenWorkerTest::ExpectSendArrives(const ListenWorker& worker, PtyPair& pty, const std::string& text)
{
    // Reading the master does not pump, so the count moves only in the last wait: from 3, sending
    // "abc" must give exactly 6.
    const int before = window->written;
    RequestSend(worker, text.c_str());
    const std::vector<std::uint8_t> got = pty.ReadFromMaster(text.size(), 5s);
    EXPECT_EQ(std::string(got.begin(), got.end()), text);
    EXPECT_TRUE(PumpUntil([&] { return window->written == before + int(text.size()); }));
}

QMessageBox* ListenWorkerTest::WaitForOpenFailureBox()
{
    QMessageBox* box = nullptr;
    PumpUntil([&] {
        for (QMessageBox* shown : VisibleMessageBoxes()) {
            if (shown->text() == QString::fromUtf8(kOpenFailedCom1))
                box = shown;
        }
        return box != nullptr;
    });
    return box;
}

} // namespace tarvelo_test
