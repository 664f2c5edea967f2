// The read and write paths over a plain byte stream standing in for a device, to feed them what a
// pseudo-terminal cannot produce: line-error marks and breaks.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/serial_api.h"
#include "platform/serial/internal/serial_device.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class ByteStreamTest : public testing::Test {
protected:
    // Makes a connected socket pair: one end becomes the device under `handle`, the other stays
    // with the test as `peer`. `lineMarks` turns on the decoding of 0xFF sequences, and
    // `abortOnError` decides whether a decoded error ends the stream.
    void Adopt(bool lineMarks, bool abortOnError)
    {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        peer = fds[1];
        handle = platform::serial_test::AdoptByteStream(fds[0], lineMarks, abortOnError);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        COMMTIMEOUTS timeouts;
        // Allows 100 ms for each byte asked for, so a one-byte read gives up after 100 ms and a
        // 16-byte read after 1.6 s.
        timeouts.ReadTotalTimeoutMultiplier = 100;
        ASSERT_TRUE(SetCommTimeouts(handle, &timeouts));
    }
    void TearDown() override
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        // A test that closes the peer itself sets it to -1, which keeps the descriptor from being
        // closed twice.
        if (peer >= 0)
            close(peer);
    }

    void Send(const std::string& bytes)
    {
        ASSERT_EQ(write(peer, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    // One-byte reads until a read fails or times out; the bytes, and whether it ended in failure.
    std::string ReadUntilStopped(bool* failed)
    {
        std::string got;
        for (;;) {
            char byte = 0;
            DWORD read = 0;
            if (!ReadFile(handle, &byte, 1, &read, nullptr)) {
                *failed = true;
                return got;
            }
            // Success with no byte is how a time-out shows; a failure comes back as FALSE above.
            if (read == 0) {
                *failed = false;
                return got;
            }
            got.push_back(byte);
        }
    }

    // A read that must fail, and only after waiting out its 100 ms time-out.
    void ExpectSlowFailure(const char* what)
    {
        char byte = 0;
        // Starts at a value that the failing call has to replace with 0.
        DWORD read = 9;
        const Clock::time_point start = Clock::now();
        EXPECT_FALSE(ReadFile(handle, &byte, 1, &read, nullptr)) << what;
        EXPECT_EQ(read, 0u) << what;
        // Half the 100 ms time-out is enough to tell a waiting failure from an immediate one.
        EXPECT_GE(Clock::now() - start, milliseconds(50)) << what;
    }

    HANDLE handle = INVALID_HANDLE_VALUE;
    int peer = -1;
};

// Waits (at most 10 s) until thread `tid` of this process sleeps in the kernel, as a read that
// waits for bytes does.
void WaitUntilBlocked(pid_t tid)
{
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        std::ifstream stat(path);
        std::string line;
        std::getline(stat, line);
        // "tid (name) S ...": the state follows the name's closing parenthesis.
        const std::size_t name = line.rfind(')');
        // The last parenthesis is searched for because a thread's name may contain some itself. In
        // "42 (test) S" it is at index 8, and the state is two further on, at 10.
        if (name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'S')
            return;
        std::this_thread::yield();
    }
}

TEST_F(ByteStreamTest, EscapedFFIsOneDataByte)
{
    Adopt(true, true);
    // The literal is split so that the letter b is not read as another hex digit of the escape.
    // Eight bytes go out, and each 0xFF pair comes back as one 0xFF, which leaves five.
    Send(std::string("a\xFF\xFF"
                     "b\xFF\xFF\xFF\xFF",
                     8));
    bool failed = true;
    EXPECT_EQ(ReadUntilStopped(&failed), std::string("a\xFF"
                                                     "b\xFF\xFF",
                                                     5));
    EXPECT_FALSE(failed);
}

TEST_F(ByteStreamTest, LineErrorDeliversEarlierBytesThenFailsEverything)
{
    Adopt(true, true);
    // 0xFF 0x00 followed by a byte marks that byte as received with an error, here the A. The x
    // and y before it are delivered; the two z behind it never are. The length is given because of
    // the zero byte inside.
    Send(std::string("xy\xFF\x00"
                     "Azz",
                     7));
    bool failed = false;
    EXPECT_EQ(ReadUntilStopped(&failed), "xy");
    EXPECT_TRUE(failed);
    ExpectSlowFailure("after the error");
    ExpectSlowFailure("and for good");
    Send("more");
    ExpectSlowFailure("even with new bytes waiting");
    DWORD written = 9;
    EXPECT_FALSE(WriteFile(handle, "w", 1, &written, nullptr));
    EXPECT_EQ(written, 0u);
    DWORD read = 9;
    char buffer[4];
    // Even a read of no bytes fails once the error has been met.
    EXPECT_FALSE(ReadFile(handle, buffer, 0, &read, nullptr));
}

TEST_F(ByteStreamTest, LineErrorStopsAMultiByteReadAtTheError)
{
    Adopt(true, true);
    Send(std::string("abc\xFF\x00\x01"
                     "def",
                     9));
    std::this_thread::sleep_for(milliseconds(20));
    char buffer[16];
    DWORD read = 0;
    // Room for 16 bytes, yet the read succeeds with the three before the mark; the error is kept
    // for the next read.
    ASSERT_TRUE(ReadFile(handle, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "abc");
    ExpectSlowFailure("after the error");
}

TEST_F(ByteStreamTest, MarkSplitAcrossReadsIsCompleted)
{
    Adopt(true, true);
    // A lone 0xFF at the end may begin a doubled 0xFF or an error mark, so it cannot be delivered
    // until more bytes arrive.
    Send("q\xFF");
    char byte = 0;
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(handle, &byte, 1, &read, nullptr));
    ASSERT_EQ(read, 1u);
    EXPECT_EQ(byte, 'q');
    // The rest of the mark comes later, once the next read waits for it: a break (0xFF 0x00 0x00).
    const pid_t reader = gettid();
    // The helper watches this thread and sends only once it sleeps in the kernel, so the mark is
    // completed inside a read that is already waiting.
    std::thread late([this, reader] {
        WaitUntilBlocked(reader);
        Send(std::string("\x00\x00r", 3));
    });
    ExpectSlowFailure("break completed by the next read");
    late.join();
}

TEST_F(ByteStreamTest, WithoutAbortOnErrorTheReceivedByteIsKept)
{
    Adopt(true, false);
    // Eleven bytes become six: the marked X is kept, the break becomes a plain zero byte, and the
    // doubled 0xFF becomes one. Nothing fails, and the write further down still works.
    Send(std::string("a\xFF\x00"
                     "Xb\xFF\x00\x00"
                     "c\xFF\xFF",
                     11));
    bool failed = true;
    EXPECT_EQ(ReadUntilStopped(&failed), std::string("aXb\x00"
                                                     "c\xFF",
                                                     6));
    EXPECT_FALSE(failed);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(handle, "ok", 2, &written, nullptr));
    EXPECT_EQ(written, 2u);
}

TEST_F(ByteStreamTest, WithoutMarkingBytesPassUnchanged)
{
    // Without marks in the stream there is nothing for `abortOnError` to act on, so 0xFF and 0x00
    // are ordinary data.
    Adopt(false, true);
    const std::string bytes("a\xFF\x00\x00\xFF\xFF", 6);
    Send(bytes);
    bool failed = true;
    EXPECT_EQ(ReadUntilStopped(&failed), bytes);
    EXPECT_FALSE(failed);
}

TEST_F(ByteStreamTest, PeerGoneFailsReadsSlowlyAndWritesAtOnce)
{
    Adopt(true, true);
    Send("last");
    // Bytes already sent stay readable on the other end after the close, so the end shows only
    // behind them.
    close(peer);
    peer = -1;
    bool failed = false;
    EXPECT_EQ(ReadUntilStopped(&failed), "last") << "bytes sent before the end still arrive";
    EXPECT_TRUE(failed);
    ExpectSlowFailure("still gone");
    DWORD written = 9;
    EXPECT_FALSE(WriteFile(handle, "w", 1, &written, nullptr)); // EPIPE, and no SIGPIPE
    EXPECT_EQ(written, 0u);
}

TEST_F(ByteStreamTest, HasNoLineState)
{
    Adopt(true, true);
    DCB dcb;
    // A socket is not a terminal, so there are no line settings to read or change.
    EXPECT_FALSE(GetCommState(handle, &dcb));
    dcb.BaudRate = 9600;
    dcb.ByteSize = 8;
    EXPECT_FALSE(SetCommState(handle, &dcb));
}

} // namespace
