// The line between handles and the line given back: pseudo-terminal pairs stand in for the
// devices, made as another program makes them (canonical input, echo on), and the test plays the
// far end on their masters.
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/serial_api.h"
#include "tests/platform/worker_port_calls.h"
#include "tests/support/child_run.h"
#include "tests/support/pty_pair.h"

namespace {

using namespace std::chrono_literals;
using tarvelo_test::PtyPair;

// What a child process returns once it has played its part.
constexpr int kChildDone = 42;

HANDLE Open(const std::string& path)
{
    return CreateFileA(("//./" + path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

// What the listen worker does after the open: 8N1 framing and its flag word, and one-byte reads
// that wait at most 100 ms.
bool Configure(HANDLE handle, DWORD baud)
{
    if (!tarvelo_test::SetFramingAsTheWorkerDoes(handle, baud, 8, NOPARITY, ONESTOPBIT))
        return false;
    COMMTIMEOUTS timeouts;
    timeouts.ReadTotalTimeoutMultiplier = 100;
    return SetCommTimeouts(handle, &timeouts);
}

HANDLE OpenAndConfigure(const PtyPair& pty, DWORD baud = 9600)
{
    HANDLE handle = Open(pty.slavePath());
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << std::strerror(errno);
    if (handle != INVALID_HANDLE_VALUE) {
        EXPECT_TRUE(Configure(handle, baud)) << std::strerror(errno);
    }
    return handle;
}

// One-byte reads, as the listen worker makes them, until `count` bytes or `limit` has passed.
std::string ReadBytes(HANDLE handle, std::size_t count, std::chrono::milliseconds limit = 20s)
{
    return tarvelo_test::ReadByteByByte(handle, count, limit);
}

bool Cooked(const termios& attrs)
{
    return (attrs.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO) && (attrs.c_iflag & ICRNL);
}

// A flood rich in what the line discipline's marking doubles or looks like a mark: 0xFF alone,
// 0xFF 0xFF, 0xFF 0x00 x, 0xFF 0x00 0x00; never repeating, so that a doubled, lost or reordered
// stretch shows.
char FloodByte(std::size_t index)
{
    std::uint64_t x = (index + 1) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    switch (x % 8) {
    case 0:
    case 1:
    case 2:
        return '\xFF';
    case 3:
        return '\0';
    default:
        return static_cast<char>((x >> 8) % 256);
    }
}

class LineKeeperTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (PtyPair* pty : {&a, &b}) {
            ASSERT_TRUE(pty->ok()) << pty->error();
            ASSERT_TRUE(pty->MakeSlaveCooked());
        }
        originalA = a.SlaveLineState();
        originalB = b.SlaveLineState();
    }
    void TearDown() override { platform::serial_test::ClearDeviceNameMap(); }

    PtyPair a;
    PtyPair b;
    std::string originalA;
    std::string originalB;
};

TEST_F(LineKeeperTest, BetweenHandlesTheLineStaysAsSetAndTheNextHandleReadsWhatCame)
{
    HANDLE handle = OpenAndConfigure(a, 19200);
    const std::string set = a.SlaveLineState();
    ASSERT_TRUE(CloseHandle(handle));
    EXPECT_EQ(a.SlaveLineState(), set) << "closing the handle changed the line";

    // Sent while no handle is open: line ends, control characters, 0xFF and mark-like sequences.
    const std::string gap("ab\r\n\x03\x04\x1a\x7f\xFF\xFF\xFF\x00q\xFF\x00\x00\xFF", 17);
    ASSERT_TRUE(a.WriteToMaster(gap));
    EXPECT_TRUE(a.ReadFromMaster(1, 300ms).empty()) << "the device echoed the far end's bytes";

    handle = Open(a.slavePath());
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(a.SlaveLineState(), set) << "the next open changed the line";
    DCB dcb;
    ASSERT_TRUE(GetCommState(handle, &dcb));
    EXPECT_EQ(dcb.BaudRate, 19200u);
    ASSERT_TRUE(Configure(handle, 19200));
    EXPECT_EQ(ReadBytes(handle, gap.size()), gap);
    EXPECT_EQ(ReadBytes(handle, 1, 300ms), "") << "nothing more";
    CloseHandle(handle);
}

// Handles opened, read a while and closed, a hundred and fifty times, while the far end sends
// without pause: each close leaves bytes read ahead and often half a mark, which the next handle
// takes on.
TEST_F(LineKeeperTest, RestartsUnderTrafficReadEveryByteExactlyOnce)
{
    // Set up before the far end starts: what a cooked line took in would be echoed and edited.
    HANDLE handle = OpenAndConfigure(a);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> written{0};
    std::atomic<bool> writeFailed{false};
    // Writes whatever the line takes, until stopped (also while the line is full).
    std::thread writer([&] {
        char chunk[61];
        while (!stop) {
            for (std::size_t i = 0; i < sizeof chunk; ++i)
                chunk[i] = FloodByte(written + i);
            const ssize_t done = write(a.masterFd(), chunk, sizeof chunk);
            if (done > 0) {
                written += static_cast<std::size_t>(done);
            } else if (errno == EAGAIN || errno == EINTR) {
                pollfd room{a.masterFd(), POLLOUT, 0};
                poll(&room, 1, 10);
            } else {
                writeFailed = true;
                return;
            }
        }
    });
    std::mutex echoMutex;
    std::string echoed;
    std::atomic<bool> stopReading{false};
    std::thread echoReader([&] {
        while (!stopReading) {
            const std::vector<std::uint8_t> got = a.ReadFromMaster(4096, 5ms);
            std::lock_guard lock(echoMutex);
            echoed.append(got.begin(), got.end());
        }
    });

    std::string received;
    for (int round = 0; round < 150 && handle != INVALID_HANDLE_VALUE; ++round) {
        received += ReadBytes(handle, 1 + (round * 37) % 400);
        CloseHandle(handle);
        handle = OpenAndConfigure(a);
    }
    stop = true;
    writer.join();
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    if (received.size() < written)
        received += ReadBytes(handle, written - received.size());
    received += ReadBytes(handle, 1, 300ms);
    CloseHandle(handle);
    stopReading = true;
    echoReader.join();

    ASSERT_FALSE(writeFailed);
    ASSERT_GT(written.load(), 10000u) << "too little traffic to tell";
    std::string sent(written, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = FloodByte(i);
    EXPECT_EQ(received.size(), sent.size());
    std::size_t at = 0;
    while (at < sent.size() && at < received.size() && sent[at] == received[at])
        ++at;
    EXPECT_TRUE(received == sent) << "first difference at byte " << at;
    EXPECT_EQ(echoed.size(), 0u) << "bytes came back to the far end";
}

TEST_F(LineKeeperTest, TheLineFoundIsGivenBackOnceWhenAnotherPortIsOpened)
{
    ASSERT_TRUE(CloseHandle(OpenAndConfigure(a, 115200)));
    // The same device under another name is the same port: nothing is given back.
    platform::serial_test::MapDeviceName("com9", a.slavePath());
    HANDLE handle = CreateFileA("//./com9", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    CloseHandle(handle);
    EXPECT_FALSE(Cooked(a.SlaveTermios()));
    EXPECT_EQ(a.SlaveOutputRate(), 115200u);

    handle = OpenAndConfigure(b);
    EXPECT_EQ(a.SlaveLineState(), originalA) << "the first port's line is not back";
    EXPECT_TRUE(Cooked(a.SlaveTermios()));
    EXPECT_EQ(a.SlaveOutputRate(), 38400u);
    CloseHandle(handle);
    EXPECT_FALSE(Cooked(b.SlaveTermios())) << "the port in use stays as set";

    // Given back once: what the device is set to afterwards is not ours to change.
    termios later = a.SlaveTermios();
    later.c_lflag &= ~ECHO;
    ASSERT_EQ(tcsetattr(a.slaveFd(), TCSANOW, &later), 0);
    const std::string laterState = a.SlaveLineState();

    // A name that leads to no device is another port too.
    EXPECT_EQ(CreateFileA("//./tarvelo-no-such-port", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(b.SlaveLineState(), originalB);
    EXPECT_EQ(a.SlaveLineState(), laterState);
}

// A late listen worker still holds the first port when the user has moved on: its line comes
// back when that handle closes, not before.
TEST_F(LineKeeperTest, AHeldPortIsGivenBackWhenItsLastHandleCloses)
{
    HANDLE late = OpenAndConfigure(a);
    HANDLE current = OpenAndConfigure(b);
    EXPECT_FALSE(Cooked(a.SlaveTermios())) << "given back under an open handle";
    ASSERT_TRUE(a.WriteToMaster("x"));
    EXPECT_EQ(ReadBytes(late, 1), "x") << "the held handle keeps working";

    CloseHandle(late);
    EXPECT_EQ(a.SlaveLineState(), originalA);
    CloseHandle(current);
    EXPECT_FALSE(Cooked(b.SlaveTermios()));
}

TEST_F(LineKeeperTest, AVanishedPortIsSkippedQuietly)
{
    // Gone after its handle closed, and gone under an open handle.
    auto closed = std::make_unique<PtyPair>();
    auto held = std::make_unique<PtyPair>();
    ASSERT_TRUE(CloseHandle(OpenAndConfigure(*closed)));
    closed.reset();
    HANDLE heldHandle = OpenAndConfigure(*held);
    held.reset();

    HANDLE handle = OpenAndConfigure(b);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(heldHandle));
    ASSERT_TRUE(b.WriteToMaster("ok"));
    EXPECT_EQ(ReadBytes(handle, 2), "ok");
    CloseHandle(handle);
}

enum class AtExit { Closed, HeldByAThread, Vanished };

std::string ExitName(AtExit way)
{
    switch (way) {
    case AtExit::Closed:
        return "Closed";
    case AtExit::HeldByAThread:
        return "HeldByAThread";
    case AtExit::Vanished:
        break;
    }
    return "Vanished";
}

class LineKeeperExitTest : public LineKeeperTest, public testing::WithParamInterface<AtExit> {};

// In a child process: the handle is closed, or still held by a thread that reads on (a listen
// worker that outlived its stop wait), or another device whose line was kept first vanished
// (still held); then the process exits.
TEST_P(LineKeeperExitTest, ExitGivesBackTheLine)
{
    constexpr const char* kRole = "TARVELO_TEST_SERIAL_DEVICE";
    if (const std::optional<std::string> path = tarvelo_test::ChildRole(kRole)) {
        std::unique_ptr<PtyPair> own;
        if (GetParam() == AtExit::Vanished) {
            own = std::make_unique<PtyPair>();
            // Still held at exit, as a worker's handle would be: kept where the leak check sees it.
            static HANDLE volatile gone = INVALID_HANDLE_VALUE;
            gone = Open(own->slavePath());
            if (gone == INVALID_HANDLE_VALUE || !Configure(gone, 57600))
                std::exit(1);
        }
        HANDLE handle = Open(*path);
        if (handle == INVALID_HANDLE_VALUE || !Configure(handle, 57600))
            std::exit(1);
        if (GetParam() == AtExit::HeldByAThread) {
            std::thread([handle] {
                for (;;)
                    ReadBytes(handle, 1, 1s);
            }).detach();
            std::this_thread::sleep_for(100ms);
        } else {
            CloseHandle(handle);
        }
        own.reset();
        std::exit(kChildDone);
    }

    EXPECT_EQ(tarvelo_test::RunThisTestInChild(kRole, a.slavePath()), kChildDone);
    EXPECT_EQ(a.SlaveLineState(), originalA);
}

INSTANTIATE_TEST_SUITE_P(Ways, LineKeeperExitTest,
                         testing::Values(AtExit::Closed, AtExit::HeldByAThread, AtExit::Vanished),
                         [](const testing::TestParamInfo<AtExit>& info) { return ExitName(info.param); });

} // namespace
