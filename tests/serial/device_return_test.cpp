// A device that goes away under the listen worker and comes back (a USB adapter unplugged and
// plugged in again): let go of at once, opened again by itself. The device is a pseudo-terminal
// reached through a link in a folder of the test's own, which the name "com1" is mapped to: a new
// pseudo-terminal "appears" when a link to it is renamed into place, as udev makes a node.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QMessageBox>
#include <chrono>
#include <cstdio>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/sync/event.h"
#include "platform/kernel/thread_queue.h"
#include "platform/kernel/threads.h"
#include "platform/kernel/waitable.h"
#include "platform/messages/window_messages.h"
#include "platform/serial/serial_api.h"
#include "platform/serial/internal/serial_line_control.h"
#include "serial/ListenThread.h"
#include "serial/PortMessages.h"
#include "serial/SendState.h"
#include "tests/support/event_pump.h"
#include "tests/support/pty_pair.h"
#include "tests/support/qt_app.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::serial::LineSignal;
using tarvelo_test::PtyPair;
using tarvelo_test::PumpFor;
using tarvelo_test::PumpUntil;
using tarvelo_test::VisibleMessageBoxes;

// "串口(com1)打开失败!"
const char* const kOpenFailedCom1 =
    "\xe4\xb8\xb2\xe5\x8f\xa3(com1)\xe6\x89\x93\xe5\xbc\x80\xe5\xa4\xb1\xe8\xb4\xa5!";

class RecordingWindow : public platform::WindowTarget {
public:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_PORT_RX_BYTE && lParam == 1)
            received.push_back(static_cast<char>(wParam));
        else if (message == WM_PORT_TX_BYTE)
            ++written;
        else if (message == WM_PORT_WORKER_EXIT)
            ++exits;
        return 0;
    }
    QWidget* Widget() const override { return nullptr; }

    std::string received;
    int written = 0;
    int exits = 0;
};

// The modem-line calls, which a pseudo-terminal cannot show.
std::mutex g_signalsMutex;
std::vector<std::pair<LineSignal, bool>> g_signals;

bool RecordSignal(LineSignal signal, bool on)
{
    std::lock_guard lock(g_signalsMutex);
    g_signals.emplace_back(signal, on);
    return true;
}

std::vector<std::pair<LineSignal, bool>> TakeSignals()
{
    std::lock_guard lock(g_signalsMutex);
    return std::exchange(g_signals, {});
}

// Standard error into a pipe while it lives.
class StandardErrorCapture {
public:
    StandardErrorCapture()
    {
        std::fflush(stderr);
        if (pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        m_saved = dup(STDERR_FILENO);
        dup2(m_pipe[1], STDERR_FILENO);
    }
    ~StandardErrorCapture()
    {
        std::fflush(stderr);
        if (m_saved >= 0) {
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
        }
        for (int fd : m_pipe) {
            if (fd >= 0)
                close(fd);
        }
    }
    std::string Text()
    {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(m_pipe[0], buffer, sizeof buffer)) > 0)
            m_text.append(buffer, static_cast<std::size_t>(got));
        return m_text;
    }

private:
    int m_pipe[2] = {-1, -1};
    int m_saved = -1;
    std::string m_text;
};

// Whether a descriptor of this process is open on the character device `device`.
bool ProcessHolds(dev_t device)
{
    for (int fd = 0; fd < 4096; ++fd) {
        struct stat node {};
        const std::string proc = "/proc/self/fd/" + std::to_string(fd);
        if (stat(proc.c_str(), &node) == 0 && S_ISCHR(node.st_mode) && node.st_rdev == device)
            return true;
    }
    return false;
}

dev_t DeviceNumber(const std::string& path)
{
    struct stat node {};
    EXPECT_EQ(stat(path.c_str(), &node), 0) << path;
    return node.st_rdev;
}

struct Worker {
    HANDLE thread = nullptr;
    DWORD id = 0;
    CEvent stop{FALSE, FALSE};

    bool Running() const { return thread != nullptr && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT; }
};

class DeviceReturnTest : public testing::Test {
protected:
    void SetUp() override
    {
        tarvelo_test::EnsureQtApplication();
        platform::InitUiThread();
        window = std::make_unique<RecordingWindow>();
        hwnd = platform::RegisterWindow(window.get());
        char folder[] = "/tmp/tarvelo-dev-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        platform::serial_test::MapDeviceName("com1", LinkPath());
        platform::serial_test::SetLineSignalRecorder(&RecordSignal);
        TakeSignals();
        sendState = std::make_shared<SendState>();
    }

    void TearDown() override
    {
        for (int round = 0; round < 50 && !VisibleMessageBoxes().empty(); ++round) {
            for (QMessageBox* box : VisibleMessageBoxes())
                box->done(QMessageBox::Ok);
            PumpFor(20ms);
        }
        for (Worker& worker : workers)
            Stop(worker);
        PumpFor(20ms);
        platform::UnregisterWindow(hwnd);
        platform::serial_test::ClearDeviceNameMap();
        platform::serial_test::SetLineSignalRecorder(nullptr);
        unlink(LinkPath().c_str());
        rmdir(m_folder.c_str());
    }

    std::string LinkPath() const { return m_folder + "/ttyUSB0"; }

    // A new device under the name: a fresh pseudo-terminal whose link is renamed into place.
    PtyPair& Plug()
    {
        auto& pty = ptys.emplace_back(std::make_unique<PtyPair>());
        EXPECT_TRUE(pty->ok()) << pty->error();
        const std::string fresh = m_folder + "/.fresh";
        EXPECT_EQ(symlink(pty->slavePath().c_str(), fresh.c_str()), 0);
        EXPECT_EQ(rename(fresh.c_str(), LinkPath().c_str()), 0);
        return *pty;
    }

    // The device goes away: the far end hangs up and the node's link goes.
    void Unplug(PtyPair& pty)
    {
        pty.CloseMaster();
        pty.CloseSlave();
        unlink(LinkPath().c_str());
    }

    Worker& StartWorker(BOOL autoReconnect, DWORD baudRate = 9600)
    {
        auto* start = new ListenWorkerStart;
        start->portName = "com1";
        start->baudRate = baudRate;
        start->dataBits = 8;
        start->parity = NOPARITY;
        start->stopBits = ONESTOPBIT;
        start->dtr = TRUE;
        start->rts = TRUE;
        start->autoReconnect = autoReconnect;
        start->dialog = hwnd;
        start->sendState = sendState;
        Worker& worker = workers.emplace_back();
        start->stop = worker.stop;
        unsigned id = 0;
        const std::uintptr_t thread = BeginThreadEx(nullptr, 0, &ListenThreadProc, start, 0, &id);
        EXPECT_NE(thread, 0u);
        worker.thread = reinterpret_cast<HANDLE>(thread);
        worker.id = id;
        return worker;
    }

    void Stop(Worker& worker)
    {
        if (worker.thread == nullptr)
            return;
        worker.stop.SetEvent();
        EXPECT_EQ(WaitForSingleObject(worker.thread, 5000), WAIT_OBJECT_0) << "the worker did not end";
        CloseHandle(worker.thread);
        worker.thread = nullptr;
    }

    // A probe byte from the line arrives: the worker has `pty` open and reads it.
    void ExpectReading(PtyPair& pty, char probe)
    {
        const std::size_t before = window->received.size();
        ASSERT_TRUE(pty.WriteToMaster(std::string(1, probe)));
        ASSERT_TRUE(PumpUntil([&] { return window->received.size() > before; }));
        ASSERT_EQ(window->received.back(), probe);
    }

    void RequestSend(const Worker& worker, const char* text)
    {
        sendState->Publish(text, FALSE);
        EXPECT_TRUE(PostThreadMessageA(worker.id, WM_PORT_SEND_REQUEST, 0, 0));
    }

    void ExpectSendArrives(const Worker& worker, PtyPair& pty, const std::string& text)
    {
        const int before = window->written;
        RequestSend(worker, text.c_str());
        const std::vector<std::uint8_t> got = pty.ReadFromMaster(text.size(), 5s);
        EXPECT_EQ(std::string(got.begin(), got.end()), text);
        EXPECT_TRUE(PumpUntil([&] { return window->written == before + int(text.size()); }));
    }

    // Waits until nothing of this process holds `device`; how long that took.
    std::chrono::milliseconds WaitUntilLetGo(dev_t device)
    {
        const Clock::time_point start = Clock::now();
        EXPECT_TRUE(PumpUntil([&] { return !ProcessHolds(device); })) << "the vanished device is still held";
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }

    // Waits until the worker has set `pty` up (its line shows the rate); how long that took.
    std::chrono::milliseconds WaitUntilOpened(PtyPair& pty, unsigned rate = 9600)
    {
        const Clock::time_point start = Clock::now();
        EXPECT_TRUE(PumpUntil([&] { return pty.SlaveOutputRate() == rate; })) << "not opened again";
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }

    bool Raised(const std::vector<std::pair<LineSignal, bool>>& lineCalls, LineSignal line)
    {
        bool state = false;
        for (const auto& [signal, on] : lineCalls) {
            if (signal == line)
                state = on;
        }
        return state;
    }

    std::unique_ptr<RecordingWindow> window;
    HWND hwnd = 0;
    std::string m_folder;
    std::deque<std::unique_ptr<PtyPair>> ptys;
    std::shared_ptr<SendState> sendState;
    std::deque<Worker> workers;
};

TEST_F(DeviceReturnTest, AVanishedDeviceIsLetGoAtOnceAndOpenedAgainWhenItReturns)
{
    StandardErrorCapture stderrCapture;
    PtyPair& first = Plug();
    Worker& worker = StartWorker(TRUE);
    ASSERT_NO_FATAL_FAILURE(ExpectReading(first, 'a'));
    ExpectSendArrives(worker, first, "ok");
    const dev_t firstDevice = DeviceNumber(first.slavePath());
    EXPECT_TRUE(Raised(TakeSignals(), LineSignal::Dtr));

    Unplug(first);
    const auto released = WaitUntilLetGo(firstDevice);
    EXPECT_TRUE(VisibleMessageBoxes().empty());
    EXPECT_TRUE(PumpUntil([&] { return stderrCapture.Text().find("went away") != std::string::npos; }));
    EXPECT_NE(stderrCapture.Text().find(LinkPath() + " went away; it is opened again when it returns\n"),
              std::string::npos)
        << stderrCapture.Text();

    PtyPair& second = Plug();
    const auto reopened = WaitUntilOpened(second);
    std::cout << "[ timing ] released after " << released.count() << " ms, opened again after "
              << reopened.count() << " ms\n";
    ASSERT_NO_FATAL_FAILURE(ExpectReading(second, 'b'));
    EXPECT_EQ(window->received, "ab") << "bytes go on after the earlier ones";
    const auto lineCalls = TakeSignals();
    EXPECT_TRUE(Raised(lineCalls, LineSignal::Dtr)) << "DTR raised again";
    EXPECT_TRUE(Raised(lineCalls, LineSignal::Rts)) << "RTS raised again";
    ExpectSendArrives(worker, second, "again");
    EXPECT_EQ(window->written, 7) << "sends counted on from the earlier ones";
    EXPECT_TRUE(
        PumpUntil([&] { return stderrCapture.Text().find(LinkPath() + " is back\n") != std::string::npos; }));
    EXPECT_TRUE(VisibleMessageBoxes().empty());
    EXPECT_EQ(window->exits, 0);

    // And a second time: the worker waits again.
    const dev_t secondDevice = DeviceNumber(second.slavePath());
    Unplug(second);
    WaitUntilLetGo(secondDevice);
    PtyPair& third = Plug();
    WaitUntilOpened(third);
    ASSERT_NO_FATAL_FAILURE(ExpectReading(third, 'c'));
    EXPECT_EQ(window->received, "abc");
}

// Modem-line ticks changed while the device is away reach the port opened on its return; sends
// made meanwhile go nowhere and are not counted.
TEST_F(DeviceReturnTest, RequestsWhileAwayAreDroppedButLineTicksAreKept)
{
    PtyPair& first = Plug();
    Worker& worker = StartWorker(TRUE);
    ASSERT_NO_FATAL_FAILURE(ExpectReading(first, 'a'));
    const dev_t firstDevice = DeviceNumber(first.slavePath());
    Unplug(first);
    WaitUntilLetGo(firstDevice);

    RequestSend(worker, "lost");
    EXPECT_TRUE(PostThreadMessageA(worker.id, WM_PORT_LINE_REQUEST, PORT_LINE_RTS, 0));
    PumpFor(300ms);
    TakeSignals();
    PtyPair& second = Plug();
    WaitUntilOpened(second);
    ASSERT_NO_FATAL_FAILURE(ExpectReading(second, 'b'));
    const auto lineCalls = TakeSignals();
    EXPECT_TRUE(Raised(lineCalls, LineSignal::Dtr));
    EXPECT_FALSE(Raised(lineCalls, LineSignal::Rts)) << "RTS was unticked while the device was away";
    EXPECT_TRUE(second.ReadFromMaster(1, 200ms).empty()) << "a send made while away came out";
    EXPECT_EQ(window->written, 0);
}

// The device goes away while the worker is inside a request, blocked on a line that takes no more
// bytes: the rest of the request fails, the device is let go, and the worker carries on with the
// next one.
TEST_F(DeviceReturnTest, VanishingDuringASendRequest)
{
    PtyPair& first = Plug();
    Worker& worker = StartWorker(TRUE);
    ASSERT_NO_FATAL_FAILURE(ExpectReading(first, 'a'));
    RequestSend(worker, std::string(256 * 1024, 'w').c_str());
    ASSERT_TRUE(PumpUntil([&] { return window->written > 0; }));
    const dev_t firstDevice = DeviceNumber(first.slavePath());
    Unplug(first);
    WaitUntilLetGo(firstDevice);
    const int writtenBefore = window->written;
    EXPECT_LT(writtenBefore, 256 * 1024);

    PtyPair& second = Plug();
    WaitUntilOpened(second);
    ExpectSendArrives(worker, second, "next");
    EXPECT_EQ(window->written, writtenBefore + 4);
}

// Nothing under the name at start: the design's open-failure box, then the port opens by itself.
TEST_F(DeviceReturnTest, ADeviceAbsentAtStartOpensWhenItAppears)
{
    Worker& worker = StartWorker(TRUE);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (QMessageBox* shown : VisibleMessageBoxes()) {
            if (shown->text() == QString::fromUtf8(kOpenFailedCom1))
                box = shown;
        }
        return box != nullptr;
    }));
    box->done(QMessageBox::Ok);
    PumpFor(200ms);
    EXPECT_TRUE(worker.Running()) << "the worker waits for the device";

    PtyPair& pty = Plug();
    WaitUntilOpened(pty);
    ASSERT_NO_FATAL_FAILURE(ExpectReading(pty, 'a'));
    EXPECT_TRUE(VisibleMessageBoxes().empty());
}

// Right after it appears a device may be held for a moment (a modem manager probing it): tried
// again quietly until it is free.
TEST_F(DeviceReturnTest, ADeviceHeldForAMomentAfterItAppearsIsOpenedQuietly)
{
    PtyPair& first = Plug();
    StartWorker(TRUE);
    ASSERT_NO_FATAL_FAILURE(ExpectReading(first, 'a'));
    const dev_t firstDevice = DeviceNumber(first.slavePath());
    Unplug(first);
    WaitUntilLetGo(firstDevice);

    auto second = std::make_unique<PtyPair>();
    ASSERT_TRUE(second->ok());
    const int prober = open(second->slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(prober, 0);
    ASSERT_EQ(flock(prober, LOCK_EX | LOCK_NB), 0);
    const std::string fresh = m_folder + "/.fresh";
    ASSERT_EQ(symlink(second->slavePath().c_str(), fresh.c_str()), 0);
    ASSERT_EQ(rename(fresh.c_str(), LinkPath().c_str()), 0);
    PumpFor(500ms);
    EXPECT_NE(second->SlaveOutputRate(), 9600u) << "opened while held";
    EXPECT_TRUE(VisibleMessageBoxes().empty());
    close(prober);
    WaitUntilOpened(*second);
    ASSERT_NO_FATAL_FAILURE(ExpectReading(*second, 'b'));
    EXPECT_TRUE(VisibleMessageBoxes().empty());
    ptys.push_back(std::move(second));
}

// Without auto-reconnect the vanished device is still let go at once, but nothing opens it again
// until the tick is set.
TEST_F(DeviceReturnTest, WithTheTickOffTheDeviceIsLetGoButNotOpenedAgain)
{
    StandardErrorCapture stderrCapture;
    PtyPair& first = Plug();
    Worker& worker = StartWorker(FALSE);
    ASSERT_NO_FATAL_FAILURE(ExpectReading(first, 'a'));
    const dev_t firstDevice = DeviceNumber(first.slavePath());
    Unplug(first);
    WaitUntilLetGo(firstDevice);
    EXPECT_TRUE(PumpUntil([&] {
        return stderrCapture.Text().find(LinkPath() + " went away\n") != std::string::npos;
    })) << stderrCapture.Text();

    PtyPair& second = Plug();
    PumpFor(1500ms);
    EXPECT_NE(second.SlaveOutputRate(), 9600u) << "opened without the tick";
    EXPECT_TRUE(worker.Running());
    EXPECT_TRUE(VisibleMessageBoxes().empty());

    EXPECT_TRUE(PostThreadMessageA(worker.id, WM_PORT_RECONNECT_REQUEST, 0, 1));
    WaitUntilOpened(second);
    ASSERT_NO_FATAL_FAILURE(ExpectReading(second, 'b'));
}

} // namespace
