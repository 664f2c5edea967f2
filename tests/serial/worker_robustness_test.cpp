// The listen worker when the line misbehaves: a device that goes away under it, a port held by
// someone else, and line errors. The worker runs as the dialog runs it (ListenThreadProc with a
// ListenWorkerStart) over a pseudo-terminal, and posts to a window that records what arrives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <QMessageBox>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/kernel/waitable.h"
#include "platform/messages/window_messages.h"
#include "platform/serial/serial_api.h"
#include "tests/support/child_run.h"
#include "tests/support/event_pump.h"
#include "tests/support/listen_worker.h"
#include "tests/support/pty_pair.h"

namespace {

using tarvelo_test::PumpFor;
using tarvelo_test::PumpUntil;
using tarvelo_test::VisibleMessageBoxes;

using namespace std::chrono_literals;
using tarvelo_test::PtyPair;
using Worker = tarvelo_test::ListenWorker;

// CPU time of the whole process so far (every thread, user and system).
std::chrono::microseconds ProcessCpuTime()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto toMicroseconds = [](const timeval& t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
    };
    return toMicroseconds(usage.ru_utime) + toMicroseconds(usage.ru_stime);
}

// The worker's device is one pseudo-terminal, "com1" from the start.
class WorkerRobustnessTest : public tarvelo_test::ListenWorkerTest {
protected:
    void SetUp() override
    {
        ListenWorkerTest::SetUp();
        pty = std::make_unique<PtyPair>();
        ASSERT_TRUE(pty->ok()) << pty->error();
        platform::serial_test::MapDeviceName("com1", pty->slavePath());
    }

    // The worker has set the port up and is in its loop: a probe byte from the line arrives.
    void WaitUntilReading(char probe) { ExpectReading(*pty, probe); }

    // Sends `text` through the worker and checks that it reaches the line and is counted.
    void ExpectSendArrives(const Worker& worker, const std::string& text)
    {
        ListenWorkerTest::ExpectSendArrives(worker, *pty, text);
    }

    // With the line dead: requests and incoming bytes go nowhere, the worker neither spins nor
    // shows a box, and keeps running until stopped.
    void ExpectQuietFailureWithoutSpinning(Worker& worker)
    {
        const std::string receivedBefore = window->received;
        const int writtenBefore = window->written;
        for (int i = 0; i < 3; ++i)
            RequestSend(worker, "lost");

        // The user-interface thread sleeps meanwhile: the process's CPU time is the worker's.
        const auto cpuBefore = ProcessCpuTime();
        std::this_thread::sleep_for(1s);
        const auto cpu = ProcessCpuTime() - cpuBefore;
        EXPECT_LT(cpu, 300ms) << "the worker's loop burns the processor";

        PumpFor(200ms);
        EXPECT_EQ(window->received, receivedBefore);
        EXPECT_EQ(window->written, writtenBefore);
        EXPECT_TRUE(VisibleMessageBoxes().empty());
        EXPECT_TRUE(worker.Running()) << "the worker keeps failing quietly until it is stopped";
        EXPECT_EQ(window->exits, 0);

        EXPECT_LT(Stop(worker), 1000ms) << "a stop still ends the worker promptly";
        EXPECT_TRUE(PumpUntil([&] { return window->exits == 1; }));
        PumpFor(50ms);
        EXPECT_EQ(window->exits, 1);
        EXPECT_EQ(window->afterExit, 0);
        EXPECT_TRUE(VisibleMessageBoxes().empty());
    }

    void ExpectRestartHandsOver(const std::string& burst, const std::string& whileClosed);

    std::unique_ptr<PtyPair> pty;
};

// The far end goes away (a USB adapter unplugged; here the pty's master closed) while the worker
// waits in its reads.
TEST_F(WorkerRobustnessTest, UnpluggedWhileReadingFailsQuietly)
{
    Worker& worker = StartWorker();
    ASSERT_NO_FATAL_FAILURE(WaitUntilReading('a'));
    ExpectSendArrives(worker, "ok");
    pty->CloseMaster();
    ExpectQuietFailureWithoutSpinning(worker);
    EXPECT_EQ(window->received, "a");
    EXPECT_EQ(window->written, 2);
}

// The far end goes away while the worker is inside a request, blocked on a line that takes no
// more bytes: the request's remaining writes fail at once and the worker goes back to its loop.
TEST_F(WorkerRobustnessTest, UnpluggedWhileWritingFailsTheRestOfTheRequest)
{
    Worker& worker = StartWorker();
    ASSERT_NO_FATAL_FAILURE(WaitUntilReading('a'));
    // Nobody reads the master: the pty's buffer (some 20 KB) fills and the worker's write waits.
    const std::string big(256 * 1024, 'w');
    RequestSend(worker, big.c_str());
    ASSERT_TRUE(PumpUntil([&] { return window->written > 0; }));
    // Whatever room is left, a descriptor of our own takes, until the line has had none for a
    // while: the worker's next write is then waiting, and every byte before it has been posted.
    const int filler = open(pty->slavePath().c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    for (pollfd room{filler, POLLOUT, 0}; poll(&room, 1, 200) > 0; room.revents = 0) {
        while (write(filler, "f", 1) == 1) {
        }
    }
    close(filler);
    ASSERT_TRUE(PumpUntil([] { return platform::PendingMessageCount() == 0; }));
    const int writtenBeforeUnplug = window->written;
    EXPECT_LT(writtenBeforeUnplug, int(big.size()));

    pty->CloseMaster();
    ExpectQuietFailureWithoutSpinning(worker);
    EXPECT_EQ(window->written, writtenBeforeUnplug) << "no failed write is counted";
}

// A restart hands over every byte: those the first worker took but had not yet handed out when
// it stopped (part of a mark included), those still waiting in the line discipline, and those that
// arrived while no worker had the port open. The line starts as another program leaves a
// pseudo-terminal (canonical input, echo on); between the workers it stays as the first one set
// it, so nothing goes back to the far end. `burst` arrives while the first worker reads;
// `whileClosed` between the workers.
void WorkerRobustnessTest::ExpectRestartHandsOver(const std::string& burst, const std::string& whileClosed)
{
    ASSERT_TRUE(pty->MakeSlaveCooked());
    Worker& first = StartWorker();
    // Probed only once the worker has set the line up: a cooked line would echo the probe.
    ASSERT_TRUE(PumpUntil([&] { return pty->SlaveOutputRate() == 9600; }));
    ASSERT_NO_FATAL_FAILURE(WaitUntilReading('<'));
    // Stopped in the middle of the burst: part of it read ahead, part still in the pty.
    ASSERT_TRUE(pty->WriteToMaster(burst));
    Stop(first);
    ASSERT_TRUE(pty->WriteToMaster(whileClosed));
    EXPECT_TRUE(pty->ReadFromMaster(1, 200ms).empty()) << "the far end's bytes were echoed";

    Worker& second = StartWorker();
    const std::string expected = "<" + burst + whileClosed;
    EXPECT_TRUE(PumpUntil([&] { return window->received.size() >= expected.size(); }, 10s));
    PumpFor(50ms);
    EXPECT_EQ(window->received.size(), expected.size());
    EXPECT_TRUE(window->received == expected) << "the bytes differ";
    // The second worker goes on receiving: no false line error stopped it.
    ASSERT_NO_FATAL_FAILURE(WaitUntilReading('>'));
    EXPECT_TRUE(second.Running());
    EXPECT_TRUE(pty->ReadFromMaster(1, 100ms).empty()) << "the far end's bytes were echoed";
}

// More than the line discipline holds (4 KB), so part of the burst is taken in only after the
// first worker has closed the port. 0xFF and 0x00 appear, never side by side.
TEST_F(WorkerRobustnessTest, RestartHandsOverEveryByte)
{
    std::string burst;
    for (int i = 0; i < 3000; ++i)
        burst += std::string("\xFF" "a\x00" "b\xFF" "c", 6).substr(i % 6, 1 + i % 2) + char('d' + i % 20);
    ExpectRestartHandsOver(burst, std::string("\xFF" "y\x00" "z\xFF", 5) + "tail");
}

// Mark-like sequences before, across and after the restart come through as they were sent:
// 0xFF 0xFF stays two bytes, 0xFF 0x00 x is data, not a line error, and line ends and control
// characters are not edited.
TEST_F(WorkerRobustnessTest, RestartHandsOverMarkLikeBytes)
{
    std::string burst;
    for (int i = 0; i < 3000; ++i)
        burst += std::string("\xFF\xFF\xFF\x00Q\x00\xFF", 7).substr(i % 7, 1 + i % 3) + char('a' + i % 26);
    ExpectRestartHandsOver(burst, std::string("\xFF\xFF\xFF\x00Y\xFF\x00\x00\xFF\r\n\x03\x04", 13) + "tail");
}

// The program ends while a worker that outlived its stop wait still holds the port (here: blocked
// writing a request to a line that takes no more): the line the port had before the program is
// back all the same. Played in a child process, which exits as the program does.
TEST_F(WorkerRobustnessTest, ExitWithALateWorkerGivesBackTheLine)
{
    constexpr const char* kRole = "TARVELO_TEST_SERIAL_DEVICE";
    constexpr int kChildDone = 42;
    if (const std::optional<std::string> path = tarvelo_test::ChildRole(kRole)) {
        platform::serial_test::MapDeviceName("com1", *path);
        Worker& worker = StartWorker(57600);
        RequestSend(worker, std::string(256 * 1024, 'w').c_str());
        // Nobody reads the far end: the worker's write waits while its stop is raised.
        PumpUntil([&] { return window->written > 0; });
        worker.stop.SetEvent();
        if (WaitForSingleObject(worker.thread, 300) != WAIT_TIMEOUT)
            std::exit(1);
        std::exit(kChildDone);
    }

    ASSERT_TRUE(pty->MakeSlaveCooked());
    const std::string original = pty->SlaveLineState();
    EXPECT_EQ(tarvelo_test::RunThisTestInChild(kRole, pty->slavePath()), kChildDone);
    EXPECT_EQ(pty->SlaveLineState(), original);
}

struct Holder {
    const char* name;
    // Takes the port the way another holder would, before the worker tries it; returns a function
    // that checks the holder still has it as it was.
    std::function<std::function<void()>(WorkerRobustnessTest&, PtyPair&)> take;
};

void PrintTo(const Holder& holder, std::ostream* out)
{
    *out << holder.name;
}

class ExclusiveOpenTest : public WorkerRobustnessTest, public testing::WithParamInterface<Holder> {
public:
    using WorkerRobustnessTest::StartWorker;
    using WorkerRobustnessTest::WaitUntilReading;
    using WorkerRobustnessTest::window;
};

TEST_P(ExclusiveOpenTest, APortHeldElsewhereFailsToOpenAndIsLeftAlone)
{
    const std::function<void()> checkHolder = GetParam().take(*this, *pty);
    ASSERT_FALSE(HasFatalFailure());

    const int exitsBefore = window->exits;
    Worker& worker = StartWorker(19200);
    QMessageBox* box = WaitForOpenFailureBox();
    ASSERT_NE(box, nullptr) << "no open-failure message";
    EXPECT_EQ(VisibleMessageBoxes().size(), 1u);
    EXPECT_EQ(pty->SlaveOutputRate(), 9600u) << "the failed open changed the line";
    checkHolder();

    box->done(QMessageBox::Ok);
    EXPECT_TRUE(PumpUntil([&] { return !worker.Running(); })) << "the worker ends after its message";
    EXPECT_TRUE(PumpUntil([&] { return window->exits == exitsBefore + 1; }));
    checkHolder();
}

// The line is set to 9600 baud by the holder; the worker would set 19200.
std::function<void()> HoldWithOurHandle(WorkerRobustnessTest&, PtyPair& pty)
{
    // Released when the check goes, at the end of the test.
    const std::shared_ptr<HANDLE> handle(new HANDLE(CreateFileA(("//./" + pty.slavePath()).c_str(),
                                                                GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                                OPEN_EXISTING, 0, nullptr)),
                                         [](HANDLE* held) {
                                             if (*held != INVALID_HANDLE_VALUE)
                                                 CloseHandle(*held);
                                             delete held;
                                         });
    EXPECT_NE(*handle, INVALID_HANDLE_VALUE);
    DCB dcb;
    EXPECT_TRUE(GetCommState(*handle, &dcb));
    dcb.BaudRate = 9600;
    EXPECT_TRUE(SetCommState(*handle, &dcb));
    COMMTIMEOUTS timeouts;
    timeouts.ReadTotalTimeoutMultiplier = 100;
    EXPECT_TRUE(SetCommTimeouts(*handle, &timeouts));
    // The holding handle keeps working: it reads what the line sends.
    return [&pty, handle] {
        EXPECT_TRUE(pty.WriteToMaster("h"));
        char byte = 0;
        DWORD read = 0;
        EXPECT_TRUE(ReadFile(*handle, &byte, 1, &read, nullptr));
        EXPECT_EQ(read, 1u);
        EXPECT_EQ(byte, 'h');
    };
}

// Another program that locks the device the cooperative way.
std::function<void()> HoldWithAnotherLock(WorkerRobustnessTest&, PtyPair& pty)
{
    const int fd = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    termios attrs{};
    EXPECT_EQ(tcgetattr(fd, &attrs), 0);
    cfsetspeed(&attrs, B9600);
    EXPECT_EQ(tcsetattr(fd, TCSANOW, &attrs), 0);
    const std::shared_ptr<void> closer(nullptr, [fd](void*) { close(fd); });
    return [closer, &pty] { EXPECT_EQ(pty.SlaveOutputRate(), 9600u); };
}

// A late worker of ours still holds it.
std::function<void()> HoldWithAnotherWorker(WorkerRobustnessTest& test, PtyPair&)
{
    auto& fixture = static_cast<ExclusiveOpenTest&>(test);
    fixture.StartWorker(9600);
    fixture.WaitUntilReading('a');
    return [&fixture] {
        const std::size_t before = fixture.window->received.size();
        fixture.WaitUntilReading('b');
        EXPECT_EQ(fixture.window->received.size(), before + 1) << "the first worker keeps reading";
    };
}

INSTANTIATE_TEST_SUITE_P(Holders, ExclusiveOpenTest,
                         testing::Values(Holder{"OurHandle", HoldWithOurHandle},
                                         Holder{"AnotherProgramsLock", HoldWithAnotherLock},
                                         Holder{"LateWorker", HoldWithAnotherWorker}),
                         [](const testing::TestParamInfo<Holder>& info) { return std::string(info.param.name); });

struct LineErrorCase {
    const char* name;
    std::string mark; // as the line discipline reports the error with PARMRK
};

void PrintTo(const LineErrorCase& c, std::ostream* out)
{
    *out << c.name;
}

class LineErrorTest : public WorkerRobustnessTest, public testing::WithParamInterface<LineErrorCase> {};

// A pseudo-terminal cannot make framing errors, so the test makes its line discipline the device
// that reports them: once the worker has set the line up (with PARMRK), marking is switched off
// behind its back, so the master's bytes 0xFF 0x00 ... reach the worker exactly as a UART's
// error marks would.
TEST_P(LineErrorTest, AfterAnErrorNothingMoreIsReceivedWrittenOrCounted)
{
    Worker& worker = StartWorker();
    ASSERT_NO_FATAL_FAILURE(WaitUntilReading('a'));
    ExpectSendArrives(worker, "ok");

    termios attrs = pty->SlaveTermios();
    ASSERT_NE(attrs.c_iflag & PARMRK, 0u) << "the worker marks line errors";
    attrs.c_iflag &= ~PARMRK;
    ASSERT_EQ(tcsetattr(pty->slaveFd(), TCSANOW, &attrs), 0);
    ASSERT_TRUE(pty->WriteToMaster("b" + GetParam().mark + "cd"));
    ASSERT_TRUE(PumpUntil([&] { return window->received == "ab"; })) << "bytes before the error arrive";

    ASSERT_TRUE(pty->WriteToMaster("more"));
    ExpectQuietFailureWithoutSpinning(worker);
    EXPECT_EQ(window->received, "ab");
    EXPECT_EQ(window->written, 2);
    EXPECT_TRUE(pty->ReadFromMaster(1, 100ms).empty()) << "nothing was written after the error";
}

INSTANTIATE_TEST_SUITE_P(Errors, LineErrorTest,
                         testing::Values(LineErrorCase{"FramingOrParity", std::string("\xFF\x00X", 3)},
                                         LineErrorCase{"Break", std::string("\xFF\x00\x00", 3)}),
                         [](const testing::TestParamInfo<LineErrorCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
