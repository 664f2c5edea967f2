// Time stamps on received lines, through the real dialog over a pseudo-terminal: each line's stamp
// is the read time of its first byte, hex rows break at 0a and after a pause, and the stamps are
// text of the box (copy sees them) but no received data (counts, caption, receive log).
#include <sys/stat.h>
#include <unistd.h>

#include <QTime>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/text_view/byte_text_view.h"
#include "framework/windows/file_dialog.h"
#include "platform/messages/window_messages.h"
#include "tests/ui/dialog_fixture.h"

namespace tarvelo_test {
namespace {

using namespace std::chrono_literals;

constexpr int kDayMs = 24 * 3600 * 1000;
const std::regex kStamp("([0-9]{2}):([0-9]{2}):([0-9]{2})\\.([0-9]{3}) ");

class TimeStampsTest : public MainDialogTest {
protected:
    void Choose(UINT command)
    {
        dlg->PostMessage(WM_SYSCOMMAND, command, 0);
        ASSERT_TRUE(PumpUntil([] { return platform::PendingMessageCount() == 0; }));
    }

    void StartWithStamps()
    {
        StartDialog();
        ASSERT_TRUE(WaitForPortOpen());
        Choose(IDM_TIMESTAMPS);
        ASSERT_EQ(dlg->m_bTimestamps, 1);
    }

    // Writes `bytes` and notes the local time of day (ms) just before.
    void WriteNoting(const std::string& bytes)
    {
        m_writeTimes.push_back(QTime::currentTime().msecsSinceStartOfDay());
        ASSERT_TRUE(WriteToPort(bytes));
        m_sent += bytes;
    }

    // Lets the dialog take what was written; the pauses between writes are the test thread's.
    void WaitForAll() { ASSERT_TRUE(WaitForReceiveCount(static_cast<long long>(m_sent.size()))); }

    std::vector<int> m_writeTimes;
    std::string m_sent;
};

// Milliseconds of the day the stamp names.
int StampMs(const std::smatch& m)
{
    return ((std::stoi(m[1]) * 60 + std::stoi(m[2])) * 60 + std::stoi(m[3])) * 1000 + std::stoi(m[4]);
}

int DayDistance(int a, int b)
{
    const int d = ((a - b) % kDayMs + kDayMs) % kDayMs;
    return std::min(d, kDayMs - d);
}

TEST_F(TimeStampsTest, EachLineBeginsWithTheReadTimeOfItsFirstByte)
{
    StartWithStamps();
    // A line end split over writes, a CR LF, a lone CR, and a line still open at the end.
    const std::vector<std::string> writes = {"one\n", "two\r", "\nthree\rfour", " more\n", "five"};
    for (const std::string& w : writes) {
        WriteNoting(w);
        std::this_thread::sleep_for(150ms);
    }
    WaitForAll();

    const std::string text = dlg->m_strRecvText.ToStdString();
    // Lines begin at "one", "two", "three", "four" and "five": a stamp before each, none inside.
    const std::vector<std::size_t> writeOfLine = {0, 1, 2, 2, 4};
    std::string withoutStamps;
    std::size_t line = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kStamp); it != std::sregex_iterator();
         ++it, ++line) {
        ASSERT_LT(line, writeOfLine.size()) << text;
        const int written = m_writeTimes[writeOfLine[line]];
        EXPECT_LE(DayDistance(StampMs(*it), written), 20)
            << "line " << line << ": stamp " << it->str() << " for a write at " << written << " ms";
    }
    EXPECT_EQ(line, writeOfLine.size()) << text;
    EXPECT_EQ(std::regex_replace(text, kStamp, ""), m_sent);
    EXPECT_TRUE(std::regex_search(text, std::regex("^[0-9:.]{12} one\n[0-9:.]{12} two\r\n[0-9:.]{12} "
                                                   "three\r[0-9:.]{12} four more\n[0-9:.]{12} five$")))
        << text;

    // Counts and caption count the received bytes only.
    EXPECT_EQ(dlg->m_nRecvCount, static_cast<long long>(m_sent.size()));
    EXPECT_EQ(Caption(), CString(("(" + std::to_string(m_sent.size()) + ")Lunqeta").c_str()));
    // The box shows the stamps as text: what copying the whole box takes has them.
    ByteTextView* view = ReceiveView();
    view->SelectAll();
    // (as shown: each line end, CR LF or a lone CR, is one '\n')
    std::string shown = std::regex_replace(text, std::regex("\r\n?"), "\n");
    EXPECT_EQ(view->SelectedText().toStdString(), shown);
}

TEST_F(TimeStampsTest, HexRowsBreakAtLineFeedsAndAfterAPauseOf100Ms)
{
    StartWithStamps();
    Click(IDC_CHECK_HEX_DISPLAY);
    WriteNoting("a\nb");
    std::this_thread::sleep_for(150ms); // a row break
    WriteNoting("c");
    std::this_thread::sleep_for(50ms); // no row break
    WriteNoting("d");
    WaitForAll();

    const std::string hex = dlg->m_strRecvHex.ToStdString();
    std::istringstream rows(hex);
    std::vector<std::string> lines;
    for (std::string row; std::getline(rows, row);)
        lines.push_back(row);
    ASSERT_EQ(lines.size(), 3u) << hex;
    std::smatch m;
    const std::string expected[] = {"61 0a ", "62 ", "63 64 "};
    const int writeOf[] = {0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(
            std::regex_match(lines[i], m, std::regex("([0-9]{2}):([0-9]{2}):([0-9]{2})\\.([0-9]{3}) (.*)")))
            << lines[i];
        EXPECT_EQ(m[5].str(), expected[i]);
        EXPECT_LE(DayDistance(StampMs(m), m_writeTimes[writeOf[i]]), 20) << lines[i];
    }
    // The box shows the hex rendering, rows and stamps as they are.
    EXPECT_EQ(ReceiveBoxText().ToStdString(), hex);
}

// The log holds what the port delivered, the counts count it; clearing the tick leaves the lines
// already shown as they are and stamps no new ones.
TEST_F(TimeStampsTest, TheLogAndCountsHaveNoStampsAndUntickingStopsNewOnes)
{
    char dir[] = "/tmp/tarvelo-stamps-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/log.bin";
    StartWithStamps();
    framework_test::SetSaveFileChooser([path] { return std::optional<std::string>(path); });
    Choose(IDM_LOG_TO_FILE);
    framework_test::SetSaveFileChooser({});
    ASSERT_TRUE(dlg->m_log.Running());

    WriteNoting("one\ntw");
    WaitForAll();
    Choose(IDM_TIMESTAMPS);
    ASSERT_EQ(dlg->m_bTimestamps, 0);
    WriteNoting("o\nthree\n");
    WaitForAll();
    Choose(IDM_LOG_TO_FILE); // stops the log, which writes it out

    const std::string text = dlg->m_strRecvText.ToStdString();
    EXPECT_TRUE(std::regex_match(text, std::regex("[0-9:.]{12} one\n[0-9:.]{12} two\nthree\n"))) << text;
    std::ifstream log(path, std::ios::binary);
    const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_EQ(logged, m_sent);
    EXPECT_EQ(dlg->m_nRecvCount, static_cast<long long>(m_sent.size()));
    EXPECT_EQ(PaneText(1), Gbk(("接收 " + std::to_string(m_sent.size())).c_str()));
    std::remove(path.c_str());
    rmdir(dir);
}

} // namespace
} // namespace tarvelo_test
