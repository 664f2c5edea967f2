// The serial calls on a real terminal: a pseudo-terminal pair stands in for the device and the
// test plays the far end of the line on its master side.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/serial/serial_api.h"
#include "tests/platform/worker_port_calls.h"
#include "tests/support/pty_pair.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Cuts to whole milliseconds, so 99.9 ms counts as 99.
milliseconds Since(Clock::time_point start)
{
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

// Multiplying by 7 runs through all 256 byte values in each block of 256, and adding i >> 8 shifts
// each block against the one before: byte 0 is 0 and byte 256 is 1. A lost or repeated block
// therefore shows, which a pattern with a period of 256 would hide.
std::vector<std::uint8_t> Pattern(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    return bytes;
}

class SerialDeviceTest : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a terminal.
    void SetUp() override { ASSERT_TRUE(pty.ok()) << pty.error(); }
    // Runs before the members are destroyed, so the handle is closed while the pair still exists.
    void TearDown() override
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }

    // Does not touch `handle`, so a test can try a second open beside the first. A slave path such
    // as /dev/pts/7 becomes "//.//dev/pts/7", which maps back to the same path.
    HANDLE OpenPty() const
    {
        return CreateFileA(("//./" + pty.slavePath()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    }

    void OpenAndConfigure(DWORD baud = 9600, BYTE bits = 8, BYTE parity = NOPARITY, BYTE stop = ONESTOPBIT)
    {
        handle = OpenPty();
        ASSERT_NE(handle, INVALID_HANDLE_VALUE) << std::strerror(errno);
        ASSERT_TRUE(Configure(baud, bits, parity, stop)) << std::strerror(errno);
    }

    // What the listen worker does with the line after the open.
    BOOL Configure(DWORD baud, BYTE bits, BYTE parity, BYTE stop)
    {
        return tarvelo_test::SetFramingAsTheWorkerDoes(handle, baud, bits, parity, stop);
    }

    // A read may take multiplier times the bytes asked for, plus the constant: 20 and 40 give 100
    // ms for 3 bytes. Both 0 means no limit, unless the interval is 0xFFFFFFFF, which makes reads
    // return at once.
    void SetReadTimeout(DWORD multiplier, DWORD constant, DWORD interval = 0)
    {
        COMMTIMEOUTS timeouts;
        timeouts.ReadIntervalTimeout = interval;
        timeouts.ReadTotalTimeoutMultiplier = multiplier;
        timeouts.ReadTotalTimeoutConstant = constant;
        ASSERT_TRUE(SetCommTimeouts(handle, &timeouts));
    }

    // One-byte reads, as the listen worker makes them, until `count` bytes or `limit` has passed.
    std::vector<std::uint8_t> ReadBytes(std::size_t count, milliseconds limit = std::chrono::seconds(20))
    {
        const std::string got = tarvelo_test::ReadByteByByte(handle, count, limit);
        return std::vector<std::uint8_t>(got.begin(), got.end());
    }

    tarvelo_test::PtyPair pty;
    HANDLE handle = INVALID_HANDLE_VALUE;
};

TEST_F(SerialDeviceTest, OpensExclusivelyUntilClosed)
{
    handle = OpenPty();
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << std::strerror(errno);

    // Cleared so that EBUSY can only come from the open that follows.
    errno = 0;
    EXPECT_EQ(OpenPty(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(errno, EBUSY);
    // The same device under another name is the same device.
    platform::serial_test::MapDeviceName("com9", pty.slavePath());
    // The mapped name leads to the device already held, so exclusiveness goes by the device and
    // not by the name used.
    EXPECT_EQ(CreateFileA("//./COM9", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);

    EXPECT_TRUE(CloseHandle(handle));
    // Kept in the fixture's member, so TearDown closes this second handle.
    handle = CreateFileA("//./COM9", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << "the lock must go with the handle";
    platform::serial_test::ClearDeviceNameMap();
}

TEST_F(SerialDeviceTest, OpensOnlySerialDevices)
{
    // The process id in the name keeps test runs that overlap from sharing the directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("serial-open-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "plain").string();
    std::ofstream(file) << "text";
    const std::string missing = (dir / "missing").string();
    // A mapped name gets no exemption: com5 now leads to a plain file and must still be refused.
    platform::serial_test::MapDeviceName("com5", file);

    const std::string names[] = {
        "/dev/null",
        "//.//dev/null",
        file,
        "//./com5",
        "//./../etc/passwd",
        "//./pts/../../tmp/x",
        "",
        "//./",
        missing,
        "//./no-such-device-here",
    };
    for (const std::string& name : names) {
        EXPECT_EQ(
            CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE)
            << "'" << name << "'";
    }
    EXPECT_FALSE(std::filesystem::exists(missing)) << "an open never creates anything";
    EXPECT_EQ(CreateFileA(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // Only existing devices, and no overlapped I/O.
    EXPECT_EQ(CreateFileA(pty.slavePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, 2, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileA(pty.slavePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          0x40000000, nullptr),
              INVALID_HANDLE_VALUE);

    platform::serial_test::ClearDeviceNameMap();
    std::filesystem::remove_all(dir);
}

TEST_F(SerialDeviceTest, CallsOnABadHandleFail)
{
    DCB dcb;
    COMMTIMEOUTS timeouts;
    std::uint8_t byte = 0;
    DWORD count = 7;
    // Neither null nor the invalid value, but an object of another kind, so the calls have to
    // check the type behind a handle before they use it.
    struct NotADevice : platform::KernelObject {};
    NotADevice other;
    for (HANDLE bad : {HANDLE{nullptr}, INVALID_HANDLE_VALUE, static_cast<HANDLE>(&other)}) {
        EXPECT_FALSE(GetCommState(bad, &dcb));
        EXPECT_FALSE(SetCommState(bad, &dcb));
        EXPECT_FALSE(GetCommTimeouts(bad, &timeouts));
        EXPECT_FALSE(SetCommTimeouts(bad, &timeouts));
        EXPECT_FALSE(ReadFile(bad, &byte, 1, &count, nullptr));
        // Started at 7, so the failing read has to set it to 0.
        EXPECT_EQ(count, 0u);
        EXPECT_FALSE(WriteFile(bad, &byte, 1, &count, nullptr));
        EXPECT_FALSE(EscapeCommFunction(bad, SETDTR));
    }
}

// A pseudo-terminal has no modem lines and no break control: the modem-line calls are taken as
// done; a break is refused (ENOTTY), so the worker holds nothing for it, and ending one is done.
// The line goes on carrying bytes. Unknown functions fail.
TEST_F(SerialDeviceTest, ModemLinesOnAPseudoTerminalAreAcceptedQuietlyAndABreakIsRefused)
{
    OpenAndConfigure();
    for (DWORD function : {SETDTR, CLRDTR, SETRTS, CLRRTS, CLRBREAK})
        EXPECT_TRUE(EscapeCommFunction(handle, function)) << function << ": " << std::strerror(errno);
    errno = 0;
    // Refused with ENOTTY, unlike the unknown functions below, which give EINVAL; the error tells
    // a missing ability of the device from a bad request.
    EXPECT_FALSE(EscapeCommFunction(handle, SETBREAK));
    EXPECT_EQ(errno, ENOTTY);
    for (DWORD function : {0u, 1u, 2u, 7u, 10u, 0xFFFFFFFFu}) {
        errno = 0;
        EXPECT_FALSE(EscapeCommFunction(handle, function)) << function;
        EXPECT_EQ(errno, EINVAL);
    }
    ASSERT_TRUE(pty.WriteToMaster("ok"));
    // The third field is the constant part of the read time-out, so each read waits up to one
    // second.
    COMMTIMEOUTS timeouts{0, 0, 1000, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(handle, &timeouts));
    std::string got;
    // The two bytes may come in separate reads. Each round asks only for what is still missing,
    // and ten rounds bound the loop.
    for (int tries = 0; tries < 10 && got.size() < 2; ++tries) {
        char bytes[2] = {};
        DWORD read = 0;
        ASSERT_TRUE(ReadFile(handle, bytes, static_cast<DWORD>(2 - got.size()), &read, nullptr));
        got.append(bytes, read);
    }
    EXPECT_EQ(got, "ok");
}

TEST_F(SerialDeviceTest, FreshHandleReportsTheCurrentLineInBinaryMode)
{
    // The line is first put into the state of an interactive terminal, at 19200 baud, through the
    // fixture's own descriptor. The open then has to keep the rate but switch off everything that
    // alters bytes.
    termios before = pty.SlaveTermios();
    cfsetispeed(&before, B19200);
    cfsetospeed(&before, B19200);
    before.c_oflag |= OPOST | ONLCR; // would turn "\n" into "\r\n"
    before.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(tcsetattr(pty.slaveFd(), TCSANOW, &before), 0);

    handle = OpenPty();
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DCB dcb;
    ASSERT_TRUE(GetCommState(handle, &dcb));
    EXPECT_EQ(dcb.DCBlength, sizeof(DCB));
    EXPECT_EQ(dcb.BaudRate, 19200u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(dcb.fBinary, 1u);
    EXPECT_EQ(dcb.fAbortOnError, 0u);

    COMMTIMEOUTS timeouts;
    // A value that the call has to overwrite with the handle's own 0.
    timeouts.ReadTotalTimeoutConstant = 99;
    ASSERT_TRUE(GetCommTimeouts(handle, &timeouts));
    EXPECT_EQ(timeouts.ReadIntervalTimeout, 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 0u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 0u);

    // Binary from the start: no output translation, no echo, no line buffering.
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(handle, "a\n", 2, &written, nullptr));
    // Asks for three bytes where two are due, so that an inserted "\r" would be seen instead of
    // left unread.
    EXPECT_EQ(pty.ReadFromMaster(3, milliseconds(300)), (std::vector<std::uint8_t>{'a', '\n'}));
    ASSERT_TRUE(pty.WriteToMaster("x"));
    SetReadTimeout(0, 1000);
    char byte = 0;
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(handle, &byte, 1, &read, nullptr));
    EXPECT_EQ(read, 1u);
    EXPECT_EQ(byte, 'x');
    EXPECT_TRUE(pty.ReadFromMaster(1, milliseconds(50)).empty()) << "nothing echoed";
}

TEST_F(SerialDeviceTest, TimeoutsAreKeptPerHandle)
{
    handle = OpenPty();
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    // Five different values, so that two fields swapped on the way would show.
    COMMTIMEOUTS set{1, 2, 3, 4, 5};
    ASSERT_TRUE(SetCommTimeouts(handle, &set));
    COMMTIMEOUTS got;
    ASSERT_TRUE(GetCommTimeouts(handle, &got));
    EXPECT_EQ(got.ReadIntervalTimeout, 1u);
    EXPECT_EQ(got.ReadTotalTimeoutMultiplier, 2u);
    EXPECT_EQ(got.ReadTotalTimeoutConstant, 3u);
    EXPECT_EQ(got.WriteTotalTimeoutMultiplier, 4u);
    EXPECT_EQ(got.WriteTotalTimeoutConstant, 5u);
}

// What a pseudo-terminal keeps of the line state: rate (also through termios2), stop bits, the
// parity kind bits, error checking and marking. One handle, so every change of rate is tried too.
TEST_F(SerialDeviceTest, LineStateReadsBackFromTheDevice)
{
    struct Case {
        DWORD baud;
        BYTE bits;
        BYTE parity;
        BYTE stop;
    };
    // 250000, 31250, 9601 and 1 have no termios speed constant and need the termios2 way of
    // setting a rate. They alternate with standard rates, so the change is tried in both
    // directions.
    const Case cases[] = {
        {9600, 8, NOPARITY, ONESTOPBIT},      {115200, 8, ODDPARITY, ONESTOPBIT},
        {250000, 8, MARKPARITY, TWOSTOPBITS}, {9600, 7, EVENPARITY, TWOSTOPBITS},
        {31250, 8, SPACEPARITY, ONESTOPBIT},  {9601, 6, ODDPARITY, ONESTOPBIT},
        {4000000, 8, NOPARITY, ONESTOPBIT},   {50, 5, NOPARITY, ONE5STOPBITS},
        {1, 8, NOPARITY, ONESTOPBIT},         {115200, 8, NOPARITY, ONESTOPBIT},
    };
    handle = OpenPty();
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.baud << " baud, parity " << int(c.parity) << ", stop " << int(c.stop));
        ASSERT_TRUE(Configure(c.baud, c.bits, c.parity, c.stop)) << std::strerror(errno);
        // Again: now only what the pty drops differs, and the kernel reports EINVAL for that.
        ASSERT_TRUE(Configure(c.baud, c.bits, c.parity, c.stop)) << "repeated: " << std::strerror(errno);

        // Read through the fixture's own descriptor, so the check sees what the kernel holds and
        // not what the handle remembers.
        const termios t = pty.SlaveTermios();
        EXPECT_EQ(pty.SlaveOutputRate(), c.baud);
        EXPECT_EQ(pty.SlaveInputRate(), c.baud);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.stop != ONESTOPBIT);
        // Linux builds mark and space parity from CMSPAR: with PARODD it means mark, without it
        // space. MARKPARITY therefore sets both bits and SPACEPARITY only CMSPAR.
        EXPECT_EQ((t.c_cflag & PARODD) != 0, c.parity == ODDPARITY || c.parity == MARKPARITY);
        EXPECT_EQ((t.c_cflag & CMSPAR) != 0, c.parity == MARKPARITY || c.parity == SPACEPARITY);
        // Errors are checked and marked in the stream, not ignored. Software flow control is off,
        // since otherwise 0x11 and 0x13 would be taken out of the data.
        EXPECT_EQ(t.c_iflag & (INPCK | PARMRK | IGNPAR | IXON | IXOFF), tcflag_t{INPCK | PARMRK});
        EXPECT_EQ(t.c_cflag & (CRTSCTS | HUPCL), 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);

        DCB dcb;
        ASSERT_TRUE(GetCommState(handle, &dcb));
        EXPECT_EQ(dcb.BaudRate, c.baud);
        // Error checking reads back as on for NOPARITY too, since it is a setting apart from the
        // kind of parity.
        EXPECT_EQ(dcb.fParity, 1u);
        EXPECT_EQ(dcb.fAbortOnError, 1u);
        EXPECT_EQ(dcb.fDtrControl, DTR_CONTROL_DISABLE);
        EXPECT_EQ(dcb.fRtsControl, RTS_CONTROL_DISABLE);
        // A pty forces CS8, so 1.5 stop bits (CSTOPB with CS5) read back as 2.
        EXPECT_EQ(dcb.StopBits, c.stop == ONE5STOPBITS ? TWOSTOPBITS : c.stop);
    }
}

TEST_F(SerialDeviceTest, RefusedSettingsLeaveTheLineAsItWas)
{
    // Starts from values that no refused row shares, so that a row applied only in part would
    // change the rate or the stop bits checked at the end.
    OpenAndConfigure(250000, 8, ODDPARITY, TWOSTOPBITS);
    struct Case {
        DWORD baud;
        BYTE bits;
        BYTE parity;
        BYTE stop;
    };
    // Each row breaks one rule: a rate of 0, a byte size outside 5 to 8, a parity beyond the last
    // kind, 1.5 stop bits with 8 data bits, 2 stop bits with 5, and a stop value out of range.
    const Case refused[] = {
        {0, 8, NOPARITY, ONESTOPBIT}, {9600, 9, NOPARITY, ONESTOPBIT},   {9600, 4, NOPARITY, ONESTOPBIT},
        {9600, 8, 5, ONESTOPBIT},     {9600, 8, NOPARITY, ONE5STOPBITS}, {9600, 5, NOPARITY, TWOSTOPBITS},
        {9600, 8, NOPARITY, 3},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(Configure(c.baud, c.bits, c.parity, c.stop))
            << c.baud << " " << int(c.bits) << " " << int(c.parity) << " " << int(c.stop);
    }
    EXPECT_EQ(pty.SlaveOutputRate(), 250000u);
    EXPECT_NE(pty.SlaveTermios().c_cflag & CSTOPB, 0u);
    DCB dcb;
    ASSERT_TRUE(GetCommState(handle, &dcb));
    EXPECT_EQ(dcb.BaudRate, 250000u);
}

// The parameter says whether line errors are marked in the stream; the other set-up comes from the
// fixture.
class SerialReadTest : public SerialDeviceTest, public testing::WithParamInterface<bool> {};

// Every byte value arrives once and in order, 0x00 and 0xFF included, with line-error marking on
// (the worker's set-up) and off.
TEST_P(SerialReadTest, DeliversEveryByteInOrder)
{
    const bool marking = GetParam();
    handle = OpenPty();
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DCB dcb;
    ASSERT_TRUE(GetCommState(handle, &dcb));
    dcb.BaudRate = 9600;
    // Both fields follow the parameter, and the PARMRK check below shows that they reach the
    // kernel. With marking on, the kernel doubles each 0xFF and the read has to undo that.
    dcb.fParity = marking;
    dcb.fAbortOnError = marking;
    ASSERT_TRUE(SetCommState(handle, &dcb));
    EXPECT_EQ((pty.SlaveTermios().c_iflag & PARMRK) != 0, marking);
    SetReadTimeout(100, 0);

    std::vector<std::uint8_t> sent;
    for (int i = 0; i < 256; ++i)
        sent.push_back(static_cast<std::uint8_t>(i));
    // Runs of 0x00 and 0xFF look like marks and test the decoding. The rest are carriage return,
    // line feed, Ctrl-C and the two flow control characters, which a terminal not in binary mode
    // would act on.
    for (int b : {0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x0D, 0x0A, 0x03, 0x11, 0x13})
        sent.push_back(static_cast<std::uint8_t>(b));
    ASSERT_TRUE(pty.WriteToMaster(sent.data(), sent.size()));
    EXPECT_EQ(ReadBytes(sent.size()), sent);

    // Nothing more: the next read times out with no byte.
    std::uint8_t byte = 0;
    DWORD read = 9;
    // A time-out is a success with no byte, so a leftover half of a doubled 0xFF would show here
    // as an extra byte.
    EXPECT_TRUE(ReadFile(handle, &byte, 1, &read, nullptr));
    EXPECT_EQ(read, 0u);
}

INSTANTIATE_TEST_SUITE_P(Marking, SerialReadTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

TEST_F(SerialDeviceTest, ReadReturnsWhatIsThereWithoutWaitingForMore)
{
    OpenAndConfigure();
    SetReadTimeout(100, 0); // 10 s for 100 bytes
    ASSERT_TRUE(pty.WriteToMaster("abc"));
    // Lets all three bytes reach the slave side, so that a single read can return them together.
    std::this_thread::sleep_for(milliseconds(50));

    char buffer[100] = {};
    DWORD read = 0;
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(ReadFile(handle, buffer, sizeof buffer, &read, nullptr));
    // Half of the 10 s this read may take, so a read that held out for 100 bytes would fail the
    // check.
    EXPECT_LT(Since(start), milliseconds(5000));
    EXPECT_EQ(std::string(buffer, read), "abc");
}

// Each byte handed out of a burst makes the burst's read time the reading thread's input time,
// which its posted messages carry: a byte taken later is not stamped later.
TEST_F(SerialDeviceTest, BytesOfOneBurstCarryTheBurstsReadTime)
{
    OpenAndConfigure();
    SetReadTimeout(100, 0);
    ASSERT_TRUE(pty.WriteToMaster("ab"));
    std::this_thread::sleep_for(milliseconds(50));
    // The input time belongs to the thread that reads, so a thread of its own starts without one
    // from earlier tests.
    std::thread reader([&] {
        char byte = 0;
        DWORD read = 0;
        ASSERT_TRUE(ReadFile(handle, &byte, 1, &read, nullptr));
        const DWORD first = platform::MessageTimeForPost();
        // Unsigned subtraction gives the right age even when the tick count wraps between the two
        // moments.
        EXPECT_LE(GetTickCount() - first, 50u);
        std::this_thread::sleep_for(milliseconds(200));
        ASSERT_TRUE(ReadFile(handle, &byte, 1, &read, nullptr));
        ASSERT_EQ(read, 1u);
        // Both bytes came in with the first read of the device, so the second keeps that time
        // although it is taken 200 ms later.
        EXPECT_EQ(platform::MessageTimeForPost(), first);
        EXPECT_GE(GetTickCount() - first, 200u);
    });
    reader.join();
}

TEST_F(SerialDeviceTest, HugeTimeoutsAreJustLong)
{
    OpenAndConfigure();
    // For a buffer of 2^20 bytes the total comes to about 2^52 ms, which does not fit in 32 bits.
    // The read must still return what is there.
    SetReadTimeout(0xFFFFFFFF, 0xFFFFFFFF);
    ASSERT_TRUE(pty.WriteToMaster("abc"));
    std::vector<char> buffer(1 << 20);
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr));
    EXPECT_EQ(std::string(buffer.data(), read), "abc");
}

TEST_F(SerialDeviceTest, ReadTimesOutWithNoBytes)
{
    OpenAndConfigure();
    struct Case {
        DWORD multiplier;
        DWORD constant;
        DWORD toRead;
        milliseconds expected;
    };
    // The last row uses both parts: 20 * 3 + 40 = 100 ms.
    const Case cases[] = {
        {100, 0, 1, milliseconds(100)}, {0, 150, 1, milliseconds(150)}, {20, 40, 3, milliseconds(100)}};
    for (const Case& c : cases) {
        SetReadTimeout(c.multiplier, c.constant);
        char buffer[8];
        DWORD read = 5;
        const Clock::time_point start = Clock::now();
        // Running out of time is not a failure: the call succeeds and reports 0 bytes, which is
        // how a caller tells silence from a lost device.
        EXPECT_TRUE(ReadFile(handle, buffer, c.toRead, &read, nullptr));
        const milliseconds elapsed = Since(start);
        EXPECT_EQ(read, 0u);
        // Allows a fifth less than the nominal time, 80 ms for 100 and 120 for 150. The upper
        // bound is wide because a busy machine may wake the thread late.
        EXPECT_GE(elapsed, c.expected * 8 / 10) << c.multiplier << "/" << c.constant;
        EXPECT_LT(elapsed, c.expected + milliseconds(2000)) << c.multiplier << "/" << c.constant;
    }
}

TEST_F(SerialDeviceTest, IntervalMaxWithoutTotalsReturnsAtOnce)
{
    OpenAndConfigure();
    // The largest interval with both totals 0 is the serial API's way to ask for whatever is there
    // without waiting.
    SetReadTimeout(0, 0, 0xFFFFFFFF);
    char byte = 0;
    DWORD read = 5;
    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(ReadFile(handle, &byte, 1, &read, nullptr));
    EXPECT_EQ(read, 0u);
    EXPECT_LT(Since(start), milliseconds(1000));

    ASSERT_TRUE(pty.WriteToMaster("q"));
    // Once the byte waits on the slave (the fixture's own descriptor sees the same input).
    pollfd input{pty.slaveFd(), POLLIN, 0};
    // The read below does not wait, so the byte has to have arrived before it is made.
    ASSERT_EQ(poll(&input, 1, 10000), 1);
    EXPECT_TRUE(ReadFile(handle, &byte, 1, &read, nullptr));
    EXPECT_EQ(read, 1u);
    EXPECT_EQ(byte, 'q');
}

// A vanished device: reads fail, but only after their time-out, so a read loop never spins, and
// they go on failing; writes fail at once.
TEST_F(SerialDeviceTest, HangUpFailsReadsAfterTheirTimeout)
{
    OpenAndConfigure();
    SetReadTimeout(100, 0);
    pty.CloseMaster();

    // Repeated, because the pause has to come with each failing read and not just with the one
    // that discovers the hang-up.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::uint8_t byte = 0;
        DWORD read = 9;
        const Clock::time_point start = Clock::now();
        EXPECT_FALSE(ReadFile(handle, &byte, 1, &read, nullptr));
        EXPECT_EQ(read, 0u);
        EXPECT_GE(Since(start), milliseconds(80)) << "attempt " << attempt;
    }
    DWORD written = 9;
    // No pause is needed here, and the count still has to be reset to 0.
    EXPECT_FALSE(WriteFile(handle, "x", 1, &written, nullptr));
    EXPECT_EQ(written, 0u);
}

TEST_F(SerialDeviceTest, HangUpEndsAReadThatWaitsWithoutLimit)
{
    OpenAndConfigure();
    SetReadTimeout(0, 0); // wait for at least one byte, however long
    // The read has no time limit, so only another thread can end it by closing the master.
    std::thread hangUp([this] {
        std::this_thread::sleep_for(milliseconds(50));
        pty.CloseMaster();
    });
    std::uint8_t byte = 0;
    DWORD read = 9;
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(ReadFile(handle, &byte, 1, &read, nullptr));
    const milliseconds elapsed = Since(start);
    hangUp.join();
    EXPECT_EQ(read, 0u);
    // The master closes after about 50 ms, so reaching 80 shows that the failing read paused after
    // the hang-up as well.
    EXPECT_GE(elapsed, milliseconds(80));
    EXPECT_LT(elapsed, milliseconds(5000));
    // Without a time-out of its own a failing read still pauses.
    const Clock::time_point again = Clock::now();
    // The device is already gone and the time-outs are 0, so the whole 80 ms must come from the
    // pause itself.
    EXPECT_FALSE(ReadFile(handle, &byte, 1, &read, nullptr));
    EXPECT_GE(Since(again), milliseconds(80));
}

TEST_F(SerialDeviceTest, WrittenBytesArriveUnchanged)
{
    OpenAndConfigure();
    // The length of 15 takes in the literal's closing zero byte. With the one in the middle, two
    // zero bytes are sent, besides line ends, 0xFF and the flow control characters.
    const std::string sent("line\n\r\0\xFF\x11\x13 end", 15);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(handle, sent.data(), static_cast<DWORD>(sent.size()), &written, nullptr));
    EXPECT_EQ(written, sent.size());
    // Waits for one byte more than was sent, so an added byte would appear in the comparison.
    const std::vector<std::uint8_t> got = pty.ReadFromMaster(sent.size() + 1, milliseconds(300));
    EXPECT_EQ(std::string(got.begin(), got.end()), sent);
}

// Nobody reads the master: the pty's buffer fills and the write waits for room.
TEST_F(SerialDeviceTest, WriteWaitsForRoomUntilItsTimeoutOrAHangUp)
{
    OpenAndConfigure();
    // One mebibyte is far more than a pseudo-terminal buffers, so the write cannot finish unless
    // the master is read.
    const std::vector<std::uint8_t> data = Pattern(1 << 20);

    COMMTIMEOUTS timeouts;
    timeouts.WriteTotalTimeoutConstant = 200;
    ASSERT_TRUE(SetCommTimeouts(handle, &timeouts));
    DWORD written = 0;
    Clock::time_point start = Clock::now();
    // Running out of time counts as success here too, and `written` tells how much of the data was
    // taken.
    EXPECT_TRUE(WriteFile(handle, data.data(), static_cast<DWORD>(data.size()), &written, nullptr));
    EXPECT_GE(Since(start), milliseconds(160));
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, data.size());

    // Without a write time-out only a hang-up ends the wait, and the write then fails.
    timeouts.WriteTotalTimeoutConstant = 0;
    // The buffer is still full from the first write, so the second one has to wait from early on.
    ASSERT_TRUE(SetCommTimeouts(handle, &timeouts));
    std::thread hangUp([this] {
        std::this_thread::sleep_for(milliseconds(100));
        pty.CloseMaster();
    });
    start = Clock::now();
    written = 9;
    EXPECT_FALSE(WriteFile(handle, data.data(), static_cast<DWORD>(data.size()), &written, nullptr));
    const milliseconds elapsed = Since(start);
    // The thread uses the fixture's pair, so it has to end before the test does.
    hangUp.join();
    EXPECT_LT(written, data.size());
    EXPECT_GE(elapsed, milliseconds(80));
    EXPECT_LT(elapsed, milliseconds(5000));
}

TEST_F(SerialDeviceTest, AMegabyteCrossesIntactBothWays)
{
    OpenAndConfigure(115200);
    SetReadTimeout(0, 1000);
    const std::vector<std::uint8_t> data = Pattern(1 << 20);

    // Device to master: WriteFile waits for room while the master side drains.
    DWORD written = 0;
    BOOL writeOk = FALSE;
    // The write cannot finish before the master is drained, so it needs its own thread while this
    // one reads. Its results are looked at only after the join, which makes them visible here.
    std::thread writer([&] {
        writeOk = WriteFile(handle, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    });
    const std::vector<std::uint8_t> atMaster = pty.ReadFromMaster(data.size(), std::chrono::seconds(30));
    writer.join();
    EXPECT_TRUE(writeOk);
    EXPECT_EQ(written, data.size());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print the contents of both vectors on a
    // mismatch; the size is enough to spot a loss.
    EXPECT_TRUE(atMaster == data) << "got " << atMaster.size() << " bytes";

    // Master to device, one-byte reads through the read-ahead (0xFF arrives doubled by PARMRK).
    bool sent = false;
    // The master side fills up as well, so the feeding runs beside the reads. `sent` is read only
    // after the join.
    std::thread feeder([&] { sent = pty.WriteToMaster(data.data(), data.size(), std::chrono::seconds(30)); });
    const std::vector<std::uint8_t> atDevice = ReadBytes(data.size(), std::chrono::seconds(30));
    feeder.join();
    EXPECT_TRUE(sent);
    EXPECT_TRUE(atDevice == data) << "got " << atDevice.size() << " bytes";
}

} // namespace
