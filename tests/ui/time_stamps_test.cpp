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
constexpr char kStampForm[] = "99:99:99.999 ";
constexpr std::size_t kStampLength = sizeof kStampForm - 1;

// A stamp "hh:mm:ss.mmm " at `at`.
bool IsStampAt(const std::string& text, std::size_t at)
{
    if (at + kStampLength > text.size())
        return false;
    for (std::size_t i = 0; i < kStampLength; ++i) {
        const char c = text[at + i];
        if (kStampForm[i] == '9' ? (c < '0' || c > '9') : c != kStampForm[i])
            return false;
    }
    return true;
}

// Where the stamps in `text` begin.
std::vector<std::size_t> StampPlaces(const std::string& text)
{
    std::vector<std::size_t> places;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (IsStampAt(text, at)) {
            places.push_back(at);
            at += kStampLength - 1;
        }
    }
    return places;
}

// `text` with each stamp written as "S ".
std::string Masked(const std::string& text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (IsStampAt(text, at)) {
            out += "S ";
            at += kStampLength - 1;
        } else {
            out += text[at];
        }
    }
    return out;
}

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
// Milliseconds of the day the stamp at `at` names.
int StampMs(const std::string& text, std::size_t at)
{
    auto number = [&](std::size_t from, std::size_t count) { return std::stoi(text.substr(at + from, count)); };
    return ((number(0, 2) * 60 + number(3, 2)) * 60 + number(6, 2)) * 1000 + number(9, 3);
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
    const std::vector<std::size_t> stamps = StampPlaces(text);
    ASSERT_EQ(stamps.size(), writeOfLine.size()) << text;
    for (std::size_t line = 0; line < stamps.size(); ++line) {
        const int written = m_writeTimes[writeOfLine[line]];
        EXPECT_LE(DayDistance(StampMs(text, stamps[line]), written), 20)
            << "line " << line << ": stamp " << text.substr(stamps[line], kStampLength) << " for a write at "
            << written << " ms";
    }
    EXPECT_EQ(Masked(text), "S one\nS two\r\nS three\rS four more\nS five") << text;

    // Counts and caption count the received bytes only.
    EXPECT_EQ(dlg->m_nRecvCount, static_cast<long long>(m_sent.size()));
    EXPECT_EQ(Caption(), CString(("(" + std::to_string(m_sent.size()) + ")Lunqeta").c_str()));
    // The box shows the stamps as text: what copying the whole box takes has them.
    ByteTextView* view = ReceiveView();
    view->SelectAll();
    // (as shown: each line end, CR LF or a lone CR, is one '\n')
    std::string shown;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
            continue;
        shown += text[at] == '\r' ? '\n' : text[at];
    }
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
    const std::string expected[] = {"61 0a ", "62 ", "63 64 "};
    const int writeOf[] = {0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(IsStampAt(lines[i], 0)) << lines[i];
        EXPECT_EQ(lines[i].substr(kStampLength), expected[i]);
        EXPECT_LE(DayDistance(StampMs(lines[i], 0), m_writeTimes[writeOf[i]]), 20) << lines[i];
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
    EXPECT_EQ(Masked(text), "S one\nS two\nthree\n") << text;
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
