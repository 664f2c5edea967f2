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

#include "platform/kernel/thread_queue.h"
#include "platform/messages/window_messages.h"
#include "platform/serial/serial_api.h"
#include "platform/serial/internal/serial_line_control.h"
#include "serial/PortMessages.h"
#include "tests/support/event_pump.h"
#include "tests/support/listen_worker.h"
#include "tests/support/pty_pair.h"
#include "tests/support/stderr_capture.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::serial::LineSignal;
using tarvelo_test::PtyPair;
using tarvelo_test::PumpFor;
using tarvelo_test::PumpUntil;
using tarvelo_test::StandardErrorCapture;
using tarvelo_test::VisibleMessageBoxes;
using Worker = tarvelo_test::ListenWorker;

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

class DeviceReturnTest : public tarvelo_test::ListenWorkerTest {
protected:
    void SetUp() override
    {
        ListenWorkerTest::SetUp();
        char folder[] = "/tmp/tarvelo-dev-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        platform::serial_test::MapDeviceName("com1", LinkPath());
        platform::serial_test::SetLineSignalRecorder(&RecordSignal);
        TakeSignals();
    }

    void TearDown() override
    {
        ListenWorkerTest::TearDown();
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

    // The dialog's start with DTR and RTS ticked.
    Worker& StartWorker(BOOL autoReconnect)
    {
        return ListenWorkerTest::StartWorker({.dtr = TRUE, .rts = TRUE, .autoReconnect = autoReconnect});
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

    std::string m_folder;
    std::deque<std::unique_ptr<PtyPair>> ptys;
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
    // Every byte the worker counted before it let go is dispatched before the count is read: the
    // pump stops as soon as the device is released, with posts of the send still queued.
    platform::DispatchPendingMessages();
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
    QMessageBox* box = WaitForOpenFailureBox();
    ASSERT_NE(box, nullptr);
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
