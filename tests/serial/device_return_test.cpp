// A device that goes away under the listen worker and comes back (a USB adapter unplugged and
// plugged in again): let go of at once, opened again by itself. The device is a pseudo-terminal
// reached through a link in a folder of the test's own, which the name "com1" is mapped to: a new
// pseudo-terminal "appears" when a link to it is renamed into place, as udev makes a node.
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QMessageBox>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/thread_queue.h"
#include "platform/messages/window_messages.h"
#include "platform/serial/serial_api.h"
#include "platform/serial/internal/serial_line_control.h"
#include "serial/PortMessages.h"
#include "tests/support/device_folder.h"
#include "tests/support/event_pump.h"
#include "tests/support/listen_worker.h"
#include "tests/support/process_census.h"
#include "tests/support/pty_pair.h"
#include "tests/support/stderr_capture.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::serial::LineSignal;
using tarvelo_test::DeviceNumber;
using tarvelo_test::ProcessHolds;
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

class DeviceReturnTest : public tarvelo_test::ListenWorkerTest {
protected:
    void SetUp() override
    {
        ListenWorkerTest::SetUp();
        ASSERT_TRUE(m_devices.ok());
        platform::serial_test::MapDeviceName("com1", LinkPath());
        platform::serial_test::SetLineSignalRecorder(&RecordSignal);
        TakeSignals();
    }

    void TearDown() override
    {
        ListenWorkerTest::TearDown();
        platform::serial_test::SetLineSignalRecorder(nullptr);
    }

    std::string LinkPath() const { return m_devices.LinkPath(); }

    // A new device under the name: a fresh pseudo-terminal whose link is renamed into place.
    PtyPair& Plug()
    {
        auto& pty = ptys.emplace_back(std::make_unique<PtyPair>());
        EXPECT_TRUE(pty->ok()) << pty->error();
        EXPECT_TRUE(m_devices.Place(pty->slavePath()));
        return *pty;
    }

    // The device goes away: the far end hangs up and the node's link goes.
    void Unplug(PtyPair& pty)
    {
        pty.CloseMaster();
        pty.CloseSlave();
        m_devices.Remove();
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

    tarvelo_test::DeviceFolder m_devices;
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
    EXPECT_TRUE(PumpUntil([&] { return platform::thread_queue_test::WaitingMessages(worker.id) == 0; }))
        << "the worker took its requests while away";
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
    ASSERT_TRUE(m_devices.Place(second->slavePath()));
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

// After a hang-up the name leads to a node that stays but answers EIO (a Bluetooth link's node,
// a device that failed; here a pseudo-terminal whose slave is locked): no box, one line on
// standard error, tried again until it opens.
TEST_F(DeviceReturnTest, ANodeThatStaysAndAnswersEioIsTriedAgainQuietlyUntilItOpens)
{
    StandardErrorCapture stderrCapture;
    PtyPair& first = Plug();
    Worker& worker = StartWorker(TRUE);
    ASSERT_NO_FATAL_FAILURE(ExpectReading(first, 'a'));
    const dev_t firstDevice = DeviceNumber(first.slavePath());

    auto failing = std::make_unique<PtyPair>();
    ASSERT_TRUE(failing->ok());
    int lock = 1;
    ASSERT_EQ(ioctl(failing->masterFd(), TIOCSPTLCK, &lock), 0);
    ASSERT_TRUE(m_devices.Place(failing->slavePath()));
    first.CloseMaster();
    first.CloseSlave();
    WaitUntilLetGo(firstDevice);

    const std::string failureLine = "Input/output error; tried again until it opens\n";
    const auto lowered = [&] {
        std::string text = stderrCapture.Text();
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    std::string expected = failureLine;
    for (char& c : expected)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_TRUE(PumpUntil([&] { return lowered().find(expected) != std::string::npos; })) << stderrCapture.Text();
    // Past the quick retries after the node appeared, and one slow retry more.
    PumpFor(1200ms);
    EXPECT_TRUE(VisibleMessageBoxes().empty());
    EXPECT_TRUE(worker.Running());
    const std::string text = lowered();
    EXPECT_EQ(text.find(expected), text.rfind(expected)) << "one line per kind of failure: " << text;

    lock = 0;
    ASSERT_EQ(ioctl(failing->masterFd(), TIOCSPTLCK, &lock), 0);
    WaitUntilOpened(*failing);
    ASSERT_NO_FATAL_FAILURE(ExpectReading(*failing, 'b'));
    EXPECT_TRUE(VisibleMessageBoxes().empty());
    EXPECT_EQ(window->received, "ab");
    ptys.push_back(std::move(failing));
}

// Unplugged and plugged in again thirty times: every return is opened, and the worker keeps no
// descriptor or thread of an earlier one.
TEST_F(DeviceReturnTest, ThirtyReturnsLeaveDescriptorsAndThreadsAsTheyWere)
{
    PtyPair* current = &Plug();
    StartWorker(TRUE);
    ASSERT_NO_FATAL_FAILURE(ExpectReading(*current, 'a'));
    const int descriptors = tarvelo_test::SteadyOpenDescriptors();
    const int threads = tarvelo_test::ProcessThreads();
    std::string expected = "a";
    for (int cycle = 0; cycle < 30; ++cycle) {
        SCOPED_TRACE(cycle);
        const dev_t device = DeviceNumber(current->slavePath());
        Unplug(*current);
        WaitUntilLetGo(device);
        current = &Plug();
        WaitUntilOpened(*current);
        const char probe = static_cast<char>('b' + cycle % 24);
        ASSERT_NO_FATAL_FAILURE(ExpectReading(*current, probe));
        expected += probe;
    }
    EXPECT_EQ(window->received, expected);
    EXPECT_TRUE(VisibleMessageBoxes().empty());
    EXPECT_EQ(tarvelo_test::SteadyOpenDescriptors(), descriptors) << tarvelo_test::DescribeOpenDescriptors();
    EXPECT_EQ(tarvelo_test::ProcessThreads(), threads);
}

// The device goes while bytes pour in: what arrived before is counted once, in order (what
// still waited in the line is lost with it, as on real hardware); no box; opened on its return.
TEST_F(DeviceReturnTest, AnUnplugDuringAnIncomingFlood)
{
    StandardErrorCapture stderrCapture;
    PtyPair& first = Plug();
    StartWorker(TRUE);
    ASSERT_NO_FATAL_FAILURE(ExpectReading(first, 'a'));
    const dev_t firstDevice = DeviceNumber(first.slavePath());

    std::string sent;
    for (std::size_t i = 0; i < 4 * 1024 * 1024; ++i)
        sent.push_back(static_cast<char>((i * 7 + i / 251) & 0xFF));
    std::atomic<bool> unplugNow{false};
    std::atomic<std::size_t> written{0};
    // The far end writes until told, then hangs up itself, in the middle of its flood.
    std::thread farEnd([&] {
        std::size_t at = 0;
        while (!unplugNow.load() && at < sent.size()) {
            pollfd room{first.masterFd(), POLLOUT, 0};
            if (poll(&room, 1, 50) <= 0)
                continue;
            const ssize_t n = write(first.masterFd(), sent.data() + at, std::min<std::size_t>(4096, sent.size() - at));
            if (n > 0)
                at += static_cast<std::size_t>(n);
            written.store(at);
        }
        first.CloseMaster();
    });
    EXPECT_TRUE(PumpUntil([&] { return window->received.size() > 128 * 1024; }));
    unplugNow.store(true);
    farEnd.join();
    first.CloseSlave();
    m_devices.Remove();
    WaitUntilLetGo(firstDevice);
    platform::DispatchPendingMessages();

    const std::string got = window->received.substr(1);
    EXPECT_GT(got.size(), 128u * 1024);
    EXPECT_LE(got.size(), written.load());
    EXPECT_TRUE(got == sent.substr(0, got.size())) << "bytes lost, doubled or reordered before the unplug";
    EXPECT_TRUE(VisibleMessageBoxes().empty());
    EXPECT_NE(stderrCapture.Text().find("went away"), std::string::npos);

    PtyPair& second = Plug();
    WaitUntilOpened(second);
    ASSERT_NO_FATAL_FAILURE(ExpectReading(second, 'z'));
    EXPECT_EQ(window->received, "a" + got + "z");
    EXPECT_TRUE(VisibleMessageBoxes().empty());
}

// The returning device is held for a moment by another program that takes no lock (a modem
// manager probing it, found only by its open files): tried again quietly until it is free.
TEST_F(DeviceReturnTest, AReturningDeviceHeldForAMomentByAnotherProcessWithoutALock)
{
    StandardErrorCapture stderrCapture;
    PtyPair& first = Plug();
    StartWorker(TRUE);
    ASSERT_NO_FATAL_FAILURE(ExpectReading(first, 'a'));
    const dev_t firstDevice = DeviceNumber(first.slavePath());
    Unplug(first);
    WaitUntilLetGo(firstDevice);

    PtyPair& second = *ptys.emplace_back(std::make_unique<PtyPair>());
    ASSERT_TRUE(second.ok());
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t prober = fork();
    ASSERT_GE(prober, 0);
    if (prober == 0) {
        // Only async-signal-safe calls here: the parent has threads. Without the master the child
        // is a program that holds the port, not the one that made the pair.
        close(second.masterFd());
        close(ready[0]);
        close(release[1]);
        const int fd = open(second.slavePath().c_str(), O_RDWR | O_NOCTTY);
        char byte = fd >= 0 ? 'r' : 'x';
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1);
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'r');
    ASSERT_TRUE(m_devices.Place(second.slavePath()));
    EXPECT_TRUE(PumpUntil([&] { return stderrCapture.Text().find("held by another program") != std::string::npos; }))
        << stderrCapture.Text();
    PumpFor(200ms);
    EXPECT_NE(second.SlaveOutputRate(), 9600u) << "opened while held";
    EXPECT_TRUE(VisibleMessageBoxes().empty());

    close(release[1]);
    int status = 0;
    waitpid(prober, &status, 0);
    close(ready[0]);
    WaitUntilOpened(second);
    ASSERT_NO_FATAL_FAILURE(ExpectReading(second, 'b'));
    EXPECT_TRUE(VisibleMessageBoxes().empty());
}

} // namespace
