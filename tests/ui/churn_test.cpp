// Churn: the listen worker restarted a few hundred times while bytes flow both ways and auto-send
// runs. Nothing may leak (descriptors, threads) and no byte may be lost or counted twice between
// the pseudo-terminal's master and the dialog's renderings and counters.
#include <QComboBox>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/kernel/threads.h"
#include "tests/support/process_census.h"
#include "tests/ui/dialog_fixture.h"

namespace tarvelo_test {
namespace {

using namespace std::chrono_literals;

constexpr int kRestarts = 200;

// Every byte value, in an order that does not repeat, so that a lost, doubled or reordered
// stretch shows; 0x00 and 0xFF are frequent (the line discipline doubles a 0xFF while it marks line
// errors, so a restart must never take a doubled one as two bytes, or half of it as one).
char PatternByte(std::size_t index)
{
    std::uint64_t x = (index + 1) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    return static_cast<char>(x % 8 == 0 ? 0x00 : x % 8 == 1 ? 0xFF : (x >> 8) % 256);
}

// The far end of the line: writes the pattern to the master until stopped, and collects what the
// program sends.
class FarEnd {
public:
    explicit FarEnd(PtyPair& pty) : m_pty(pty)
    {
        m_writer = std::thread([this] { Write(); });
        m_reader = std::thread([this] { Read(); });
    }
    ~FarEnd() { Join(); }

    // Returns once the writer has ended: Written() is final then.
    void StopWriting()
    {
        m_stopWriting = true;
        if (m_writer.joinable())
            m_writer.join();
    }
    void Join()
    {
        m_stopWriting = m_stopReading = true;
        if (m_writer.joinable())
            m_writer.join();
        if (m_reader.joinable())
            m_reader.join();
    }
    std::size_t WrittenCount() const { return m_written; }
    std::string Written() const
    {
        std::string bytes(m_written, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = PatternByte(i);
        return bytes;
    }
    std::string Received() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    bool writeFailed() const { return m_writeFailed; }

private:
    void Write()
    {
        char chunk[97];
        while (!m_stopWriting) {
            const std::size_t first = m_written;
            for (std::size_t i = 0; i < sizeof chunk; ++i)
                chunk[i] = PatternByte(first + i);
            // Waits for room while no worker reads (the pty holds the bytes for the next one).
            if (!m_pty.WriteToMaster(chunk, sizeof chunk, 20s)) {
                m_writeFailed = true;
                return;
            }
            m_written += sizeof chunk;
            std::this_thread::sleep_for(1ms);
        }
    }
    void Read()
    {
        while (!m_stopReading) {
            const std::vector<std::uint8_t> got = m_pty.ReadFromMaster(4096, 5ms);
            std::lock_guard lock(m_mutex);
            m_received.append(got.begin(), got.end());
        }
    }

    PtyPair& m_pty;
    std::atomic<bool> m_stopWriting{false};
    std::atomic<bool> m_stopReading{false};
    std::atomic<bool> m_writeFailed{false};
    std::atomic<std::size_t> m_written{0};
    mutable std::mutex m_mutex;
    std::string m_received;
    std::thread m_writer;
    std::thread m_reader;
};

// Where two byte strings first differ, for a readable failure.
std::string FirstDifference(const std::string& expected, const std::string& got)
{
    std::size_t at = 0;
    while (at < expected.size() && at < got.size() && expected[at] == got[at])
        ++at;
    return "lengths " + std::to_string(expected.size()) + " (sent) and " + std::to_string(got.size()) +
           " (shown), first difference at byte " + std::to_string(at);
}

TEST_F(MainDialogTest, RestartsUnderTrafficLoseNothingAndLeakNothing)
{
    // As another program leaves a pseudo-terminal: canonical input, echo on. Between two workers
    // the line must stay as the program set it, or the far end's bytes come back to it.
    ASSERT_TRUE(pty->MakeSlaveCooked());
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    dlg->SetDlgItemText(IDC_EDIT_SEND, "ping");
    dlg->SetDlgItemText(IDC_EDIT_INTERVAL, "10");
    // Every byte value drawn once first: a glyph drawn for the first time (0xFF shows as a
    // private-use character) can make Qt set up font fallback, with descriptors of its own.
    std::string everyByte;
    for (int value = 1; value < 256; ++value)
        everyByte += static_cast<char>(value);
    dlg->SetDlgItemText(IDC_EDIT_RECEIVE, CString(everyByte.c_str()));
    PumpFor(100ms);
    dlg->SetDlgItemText(IDC_EDIT_RECEIVE, "");
    // Once set up: the dialog, its first worker with the port open, Qt's own threads. The count
    // is taken once it holds still: a descriptor the toolkit holds for a moment (seen under
    // ThreadSanitizer on a busy machine) must not become the standard.
    const int descriptors = SteadyOpenDescriptors();
    const std::string described = DescribeOpenDescriptors();
    const int threads = ProcessThreads();
    ASSERT_EQ(platform::threads_test::RunningThreadCount(), 1);

    Click(IDC_CHECK_AUTO_SEND);
    ASSERT_EQ(dlg->m_bAutoSend, 1);
    {
        FarEnd farEnd(*pty);
        auto* stopBits = qobject_cast<QComboBox*>(Control(IDC_COMBO_STOP_BITS));
        ASSERT_NE(stopBits, nullptr);
        for (int restart = 0; restart < kRestarts; ++restart) {
            // The user picks "Two" and "One" in turn; each choice restarts the worker.
            const int item = restart % 2 == 0 ? 2 : 0;
            const DWORD before = dlg->m_dwListenThreadId;
            stopBits->setCurrentIndex(item);
            emit stopBits->activated(item);
            ASSERT_TRUE(PumpUntil([&] { return dlg->m_dwListenThreadId != before; })) << "restart " << restart;
            PumpFor(2ms);
        }
        EXPECT_TRUE(VisibleMessageBoxes().empty()) << "a restart failed";

        farEnd.StopWriting();
        Click(IDC_CHECK_AUTO_SEND);
        ASSERT_EQ(dlg->m_bAutoSend, 0);
        ASSERT_FALSE(farEnd.writeFailed());

        // Everything written to the line arrives once, in order, in the text rendering.
        const std::string written = farEnd.Written();
        ASSERT_GT(written.size(), 10000u) << "too little traffic to tell";
        PumpUntil([&] { return dlg->m_nRecvCount >= static_cast<long long>(written.size()); }, 10s);
        PumpFor(100ms);
        const std::string shown = dlg->m_strRecvText.ToStdString();
        EXPECT_EQ(dlg->m_nRecvCount, static_cast<long long>(written.size()));
        EXPECT_TRUE(shown == written) << FirstDifference(written, shown);
        EXPECT_EQ(dlg->m_strRecvHex.GetLength(), 3 * dlg->m_strRecvText.GetLength());

        // Everything counted as sent reached the line, whole requests only.
        PumpUntil([&] { return farEnd.Received().size() >= static_cast<std::size_t>(dlg->m_nSendCount); }, 5s);
        const std::string echoed = farEnd.Received();
        EXPECT_GT(dlg->m_nSendCount, 0);
        EXPECT_EQ(static_cast<long long>(echoed.size()), dlg->m_nSendCount);
        std::string requests;
        while (requests.size() < echoed.size())
            requests += "ping";
        EXPECT_TRUE(echoed == requests) << "sent bytes arrive as whole texts, in order, and nothing else";
    }

    EXPECT_EQ(platform::threads_test::RunningThreadCount(), 1) << "one worker, no late ones";
    // A stopped worker's thread may still be leaving the kernel's list of the process's threads.
    EXPECT_TRUE(PumpUntil([&] { return ProcessThreads() == threads; })) << ProcessThreads() << " threads";
    EXPECT_TRUE(PumpUntil([&] { return OpenDescriptors() == descriptors; }))
        << OpenDescriptors() << " descriptors, " << descriptors << " before.\nNow:\n"
        << DescribeOpenDescriptors() << "Before:\n" << described;
    FinishDialog();
    EXPECT_TRUE(PumpUntil([] { return platform::threads_test::RunningThreadCount() == 0; }));
}

} // namespace
} // namespace tarvelo_test
