// The line settings on their way to the port: CSerialCom applies a settings snapshot (or refuses
// it, closing and releasing the port), and successive listen workers, as restarts start them,
// each leave the port with their own snapshot. What is read back from the pseudo-terminal is what
// a pty keeps (rate, CSTOPB, PARODD, CMSPAR, the error-marking flags); the full DCB-to-termios
// table is the platform's own test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/kernel/kernel_object.h"
#include "platform/serial/serial_api.h"
#include "platform/kernel/threads.h"
#include "serial/ListenThread.h"
#include "serial/SendState.h"
#include "serial/SerialCom.h"
#include "tests/support/pty_pair.h"

namespace {

using namespace std::chrono_literals;
using tarvelo_test::PtyPair;

struct Snapshot {
    const char* name;
    DWORD baudRate;
    BYTE dataBits;
    BYTE parity;
    BYTE stopBits;
};

void PrintTo(const Snapshot& s, std::ostream* out)
{
    *out << s.name;
}

std::string SnapshotName(const testing::TestParamInfo<Snapshot>& info)
{
    return info.param.name;
}

// What a pseudo-terminal keeps of the snapshot's line state.
struct Kept {
    std::uint32_t rate;
    tcflag_t cflag; // within CSTOPB | PARODD | CMSPAR
};

Kept Expected(const Snapshot& s)
{
    tcflag_t cflag = s.stopBits != ONESTOPBIT ? CSTOPB : 0;
    if (s.parity == ODDPARITY || s.parity == MARKPARITY)
        cflag |= PARODD;
    if (s.parity == MARKPARITY || s.parity == SPACEPARITY)
        cflag |= CMSPAR;
    return {s.baudRate, cflag};
}

Kept ReadBack(const PtyPair& pty)
{
    return {pty.SlaveOutputRate(), pty.SlaveTermios().c_cflag & (CSTOPB | PARODD | CMSPAR)};
}

bool operator==(const Kept& a, const Kept& b)
{
    return a.rate == b.rate && a.cflag == b.cflag;
}

std::ostream& operator<<(std::ostream& out, const Kept& k)
{
    return out << "rate " << k.rate << " CSTOPB " << ((k.cflag & CSTOPB) != 0) << " PARODD "
               << ((k.cflag & PARODD) != 0) << " CMSPAR " << ((k.cflag & CMSPAR) != 0);
}

std::uint32_t FlagWord(const DCB& dcb)
{
    std::uint32_t word = 0;
    std::memcpy(&word, reinterpret_cast<const char*>(&dcb) + 2 * sizeof(DWORD), sizeof word);
    return word;
}

// The line state as the kernel holds it, for "nothing changed" comparisons.
struct LineState {
    termios attrs;
    std::uint32_t rate;
};

bool SameLine(const LineState& a, const LineState& b)
{
    return a.rate == b.rate && a.attrs.c_cflag == b.attrs.c_cflag && a.attrs.c_iflag == b.attrs.c_iflag &&
           a.attrs.c_oflag == b.attrs.c_oflag && a.attrs.c_lflag == b.attrs.c_lflag;
}

class LineSettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.ok()) << pty.error();
        platform::serial_test::MapDeviceName("com1", pty.slavePath());
    }
    void TearDown() override { platform::serial_test::ClearDeviceNameMap(); }

    LineState Line() const { return {pty.SlaveTermios(), pty.SlaveOutputRate()}; }

    PtyPair pty;
};

// ---------------------------------------------------------------------------------------------
// CSerialCom with snapshots the device takes.

class AcceptedSnapshotTest : public LineSettingsTest, public testing::WithParamInterface<Snapshot> {};

const Snapshot kAccepted[] = {
    {"Baud9600_8None1", 9600, 8, NOPARITY, ONESTOPBIT},
    {"Baud19200_8Odd2", 19200, 8, ODDPARITY, TWOSTOPBITS},
    {"Baud1200_5Mark1Half", 1200, 5, MARKPARITY, ONE5STOPBITS},
    {"Baud115200_7Space1", 115200, 7, SPACEPARITY, ONESTOPBIT},
    {"Baud38400_6Even2", 38400, 6, EVENPARITY, TWOSTOPBITS},
    // Rates typed rather than chosen: no standard speed code, set through termios2.
    {"Baud250000_8None1", 250000, 8, NOPARITY, ONESTOPBIT},
    {"Baud1_8None1", 1, 8, NOPARITY, ONESTOPBIT},
    {"Baud1920_8Mark2", 1920, 8, MARKPARITY, TWOSTOPBITS},
};

TEST_P(AcceptedSnapshotTest, AppliesTheLineStateAndLeavesItForTheNextWorker)
{
    const Snapshot& s = GetParam();
    CSerialCom port;
    ASSERT_TRUE(port.OpenPort("com1"));
    DCB found;
    ASSERT_TRUE(GetCommState(port.m_hCom, &found));

    ASSERT_TRUE(port.ConfigurePort(s.baudRate, s.dataBits, s.parity, s.stopBits));
    EXPECT_TRUE(port.m_bOk);
    EXPECT_TRUE(port.IsOpen());
    // The wrapper's DCB: the four settings, the fixed flags, the rest as found.
    EXPECT_EQ(port.m_dcb.BaudRate, s.baudRate);
    EXPECT_EQ(port.m_dcb.ByteSize, s.dataBits);
    EXPECT_EQ(port.m_dcb.Parity, s.parity);
    EXPECT_EQ(port.m_dcb.StopBits, s.stopBits);
    EXPECT_EQ(FlagWord(port.m_dcb), (FlagWord(found) & 0xFFFFC483u) | 0x4003u);
    EXPECT_EQ(port.m_dcb.XonChar, found.XonChar);
    EXPECT_EQ(port.m_dcb.XoffChar, found.XoffChar);
    EXPECT_EQ(port.m_dcb.XonLim, found.XonLim);
    EXPECT_EQ(port.m_dcb.XoffLim, found.XoffLim);
    EXPECT_EQ(port.m_dcb.EofChar, found.EofChar);
    EXPECT_EQ(port.m_dcb.EvtChar, found.EvtChar);

    // On the device: what a pty keeps, parity checked and line errors marked, no flow control.
    EXPECT_EQ(ReadBack(pty), Expected(s));
    const termios t = pty.SlaveTermios();
    EXPECT_EQ(t.c_iflag & (INPCK | PARMRK), tcflag_t{INPCK | PARMRK});
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IGNPAR), 0u);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    DCB now;
    ASSERT_TRUE(GetCommState(port.m_hCom, &now));
    EXPECT_EQ(now.BaudRate, s.baudRate);
    EXPECT_EQ(now.fAbortOnError, 1u);

    ASSERT_TRUE(port.SetPortTimeouts());
    COMMTIMEOUTS timeouts;
    ASSERT_TRUE(GetCommTimeouts(port.m_hCom, &timeouts));
    EXPECT_EQ(timeouts.ReadIntervalTimeout, 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 100u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 0u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 0u);

    const LineState set = Line();
    port.ClosePort();
    EXPECT_FALSE(port.IsOpen());
    port.ClosePort(); // closing twice is harmless
    // Until the next worker opens it, the port stays as set (the line found at open comes back
    // when the program moves to another port or ends).
    EXPECT_TRUE(SameLine(Line(), set)) << "closing changed the line";
}

INSTANTIATE_TEST_SUITE_P(Snapshots, AcceptedSnapshotTest, testing::ValuesIn(kAccepted), SnapshotName);

// ---------------------------------------------------------------------------------------------
// CSerialCom with snapshots the device refuses: the port is closed at once and free again, its
// line as the open left it.

class RefusedSnapshotTest : public LineSettingsTest, public testing::WithParamInterface<Snapshot> {};

TEST_P(RefusedSnapshotTest, ClosesThePortAndLeavesTheLineAsItWas)
{
    const Snapshot& s = GetParam();
    LineState opened{};
    {
        CSerialCom port;
        ASSERT_TRUE(port.OpenPort("com1"));
        opened = Line();
        EXPECT_FALSE(port.ConfigurePort(s.baudRate, s.dataBits, s.parity, s.stopBits));
        EXPECT_FALSE(port.m_bOk);
        EXPECT_FALSE(port.IsOpen()) << "the wrapper closes the port on a refusal";
        EXPECT_EQ(port.m_hCom, INVALID_HANDLE_VALUE);
    }
    EXPECT_TRUE(SameLine(Line(), opened));
    // Released: the next worker opens and configures it at once.
    CSerialCom next;
    ASSERT_TRUE(next.OpenPort("com1"));
    EXPECT_TRUE(next.ConfigurePort(9600, 8, NOPARITY, ONESTOPBIT));
    EXPECT_EQ(ReadBack(pty), (Kept{9600, 0}));
    next.ClosePort();
}

INSTANTIATE_TEST_SUITE_P(Snapshots, RefusedSnapshotTest,
                         testing::Values(
                             // A baud text without digits converts to 0.
                             Snapshot{"ZeroBaud", 0, 8, NOPARITY, ONESTOPBIT},
                             // An empty data-bits text converts to 0.
                             Snapshot{"ZeroDataBits", 9600, 0, NOPARITY, ONESTOPBIT},
                             Snapshot{"FourDataBits", 9600, 4, NOPARITY, ONESTOPBIT},
                             Snapshot{"NineDataBits", 9600, 9, NOPARITY, ONESTOPBIT},
                             // 265 typed: its low 8 bits are 9.
                             Snapshot{"DataBits265", 9600, static_cast<BYTE>(265 & 0xFF), NOPARITY,
                                      ONESTOPBIT},
                             Snapshot{"OneAndAHalfStopBitsWithEight", 9600, 8, NOPARITY, ONE5STOPBITS},
                             Snapshot{"TwoStopBitsWithFive", 9600, 5, NOPARITY, TWOSTOPBITS},
                             // A list without a selection gives position -1, 0xFF as a code.
                             Snapshot{"NoStopBitsSelection", 9600, 8, NOPARITY, 0xFF},
                             Snapshot{"NoParitySelection", 9600, 8, 0xFF, ONESTOPBIT}),
                         SnapshotName);

// ---------------------------------------------------------------------------------------------
// Restarts: one worker after another on the same port, each with its own snapshot.

class Worker {
public:
    explicit Worker(const Snapshot& s) : m_sendState(std::make_shared<SendState>())
    {
        auto* start = new ListenWorkerStart;
        start->portName = "com1";
        start->baudRate = s.baudRate;
        start->dataBits = s.dataBits;
        start->parity = s.parity;
        start->stopBits = s.stopBits;
        start->dialog = 0; // no window: its posts go nowhere
        start->stop = m_stop;
        start->sendState = m_sendState;
        m_thread = reinterpret_cast<HANDLE>(BeginThreadEx(nullptr, 0, &ListenThreadProc, start, 0, nullptr));
    }
    ~Worker()
    {
        m_stop.SetEvent();
        if (m_thread != nullptr) {
            WaitForSingleObject(m_thread, 10000);
            CloseHandle(m_thread);
        }
    }
    bool started() const { return m_thread != nullptr; }
    // Raises the stop and waits for the end, as a restart does.
    bool Stop()
    {
        m_stop.SetEvent();
        return WaitForSingleObject(m_thread, 10000) == WAIT_OBJECT_0;
    }

private:
    CEvent m_stop{FALSE, FALSE};
    std::shared_ptr<SendState> m_sendState;
    HANDLE m_thread = nullptr;
};

template <typename Condition> bool WaitFor(Condition condition, std::chrono::milliseconds timeout = 5s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return condition();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST_F(LineSettingsTest, EachRestartedWorkerLeavesThePortWithItsOwnSnapshot)
{
    // Each row differs from the one before in what a pty keeps, so every worker shows.
    for (const Snapshot& s : kAccepted) {
        Worker worker(s);
        ASSERT_TRUE(worker.started()) << s.name;
        EXPECT_TRUE(WaitFor([&] { return ReadBack(pty) == Expected(s); })) << s.name << ": " << ReadBack(pty);
        // An idle worker sees its stop within a read time-out; it closes the port and ends.
        const auto stopped = std::chrono::steady_clock::now();
        ASSERT_TRUE(worker.Stop()) << s.name;
        EXPECT_LT(std::chrono::steady_clock::now() - stopped, 2s) << s.name;
        EXPECT_EQ(ReadBack(pty), Expected(s)) << s.name << ": the line stays as the worker left it";
    }
    EXPECT_TRUE(WaitFor([] { return platform::threads_test::RunningThreadCount() == 0; }));
}

} // namespace
