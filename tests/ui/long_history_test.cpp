// The receive history beyond the memory budget: with a budget of a few MiB the history's blocks
// go to disk during a flood, and the receive box still shows, selects and copies every byte,
// in either form; a clear gives the disk space back.
#include <QClipboard>
#include <QGuiApplication>
#include <QtTest/QTest>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "framework/strings/history_store.h"
#include "tests/ui/dialog_fixture.h"

namespace tarvelo_test {
namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

// Numbered printable lines ended by CR LF: each line tells where it is.
std::string NumberedLines(std::size_t size)
{
    std::string bytes;
    for (unsigned n = 0; bytes.size() < size; ++n)
        bytes += "line " + std::to_string(n) + ": the quick brown fox jumps over the lazy dog " +
                 std::to_string(n * 7919u % 100000u) + "\r\n";
    return bytes;
}

std::string Hex(const std::string& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        hex += {kDigits[b >> 4], kDigits[b & 15], ' '};
    }
    return hex;
}

class LongHistoryTest : public MainDialogTest {
protected:
    void SetUp() override
    {
        MainDialogTest::SetUp();
        m_cache = std::filesystem::path(::testing::TempDir()) /
                  (std::string("tarvelo-long-history-") +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_cache);
        ::setenv("XDG_CACHE_HOME", m_cache.c_str(), 1);
        framework_test::ResetHistoryStore();
        framework_test::SetHistoryBudget(2 * kMiB);
    }
    void TearDown() override
    {
        MainDialogTest::TearDown();
        framework_test::SetHistoryBudget(history::kHistoryBudgetBytes);
        framework_test::ResetHistoryStore();
        std::error_code ignored;
        std::filesystem::remove_all(m_cache, ignored);
    }

    // Sends `bytes` from a thread of its own while the dialog takes them.
    bool Flood(const std::string& bytes)
    {
        bool written = false;
        std::thread writer(
            [&] { written = pty->WriteToMaster(bytes.data(), bytes.size(), std::chrono::seconds(120)); });
        const bool received =
            WaitForReceiveCount(static_cast<long long>(bytes.size())) ||
            PumpUntil([&] { return dlg->m_nRecvCount == static_cast<long long>(bytes.size()); },
                      std::chrono::seconds(120));
        writer.join();
        return written && received;
    }

    // Ctrl+Home, Ctrl+A and Ctrl+C in the receive box, as the user types them; the clipboard then.
    QString SelectAllAndCopy()
    {
        ByteTextView* view = ReceiveView();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        return QGuiApplication::clipboard()->text();
    }

    std::filesystem::path m_cache;
};

TEST_F(LongHistoryTest, EveryByteIsShownSelectedAndCopiedFromDisk)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    const std::string sent = NumberedLines(static_cast<std::size_t>(6 * kMiB));
    ASSERT_TRUE(Flood(sent));
    const history::Figures during = history::CurrentFigures();
    EXPECT_GT(during.blocksOnDisk, 0);
    EXPECT_LE(during.residentBytes, 2 * kMiB);

    // The top of the history, drawn after Ctrl+Home.
    const QString copied = SelectAllAndCopy();
    ByteTextView* view = ReceiveView();
    EXPECT_TRUE(PumpUntil([&] {
        const QStringList lines = view->VisibleLines();
        return !lines.isEmpty() && lines.front().startsWith(QStringLiteral("line 0: the quick"));
    })) << view->VisibleLines().join('|').toStdString();
    std::string shown = sent;
    for (std::size_t at = shown.find("\r\n"); at != std::string::npos; at = shown.find("\r\n", at))
        shown.replace(at, 2, "\n");
    EXPECT_EQ(copied.size(), static_cast<qsizetype>(shown.size()));
    EXPECT_TRUE(copied.toStdString() == shown);

    // The other form: the whole history again, as hex pairs.
    Click(IDC_CHECK_HEX_DISPLAY);
    const QString copiedHex = SelectAllAndCopy();
    EXPECT_TRUE(copiedHex.toStdString() == Hex(sent)) << copiedHex.size();
    EXPECT_LE(history::CurrentFigures().residentBytes, 2 * kMiB);

    // 清空显示: nothing of the history is left on disk.
    Click(IDC_BUTTON_CLEAR);
    PumpFor(std::chrono::milliseconds(100));
    const history::Figures cleared = history::CurrentFigures();
    EXPECT_EQ(cleared.blocksOnDisk, 0);
    EXPECT_EQ(cleared.fileBytes, 0);
    QGuiApplication::clipboard()->clear();
}

} // namespace
} // namespace tarvelo_test
