// The receive view: both renderings, the displayed text through pause, form switches and clear,
// and the counts in the status bar and the caption.
#include <QLabel>
#include <vector>

#include "framework/strings/gbk.h"
#include "serial/PortMessages.h"
#include "tests/ui/dialog_fixture.h"

namespace tarvelo_test {
namespace {

using namespace std::chrono_literals;

// Builds a string from byte values given as ints. Each value is appended on its own, so a 0x00
// stays in the string, where a plain literal would end at it, and values above 0x7F need no cast
// at the call.
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values)
        bytes.push_back(static_cast<char>(v));
    return bytes;
}

TEST_F(MainDialogTest, EveryReceivedByteIsRenderedAndCounted)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    // Text with line ends, a 0x00, the full upper half and a GBK character.
    std::string sent = "A\r\nB" + Bytes({0x00, 0x7F, 0x80, 0xFF}) + std::string(Gbk("发").ToStdString());
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end. With the 10 bytes above, `sent` comes to 266.
    for (int b = 0; b < 256; ++b)
        sent.push_back(static_cast<char>(b));
    ASSERT_TRUE(WriteToPort(sent));
    ASSERT_TRUE(WaitForReceiveCount(static_cast<long long>(sent.size())));

    EXPECT_EQ(dlg->m_strRecvText.ToStdString(), sent);
    std::string hex;
    // Reading each byte as unsigned matters: a signed char 0xFF would widen to ffffffff, and
    // `pair`, which has room for two digits, a blank and the terminator, would keep only "fff".
    for (unsigned char c : sent) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02x ", c);
        hex += pair;
    }
    EXPECT_EQ(dlg->m_strRecvHex.ToStdString(), hex);
    // Each byte takes two digits and a blank in the hex form, so 266 bytes give 798 characters.
    EXPECT_EQ(dlg->m_strRecvHex.GetLength(), 3 * dlg->m_strRecvText.GetLength());
    // The receive box holds the displayed text, 0x00 and all.
    EXPECT_EQ(ReceiveBoxText().ToStdString(), sent);

    const std::string count = std::to_string(sent.size());
    EXPECT_EQ(PaneText(1), Gbk(("接收 " + count).c_str()));
    EXPECT_EQ(Caption(), CString(("(" + count + ")Lunqeta").c_str()));
    EXPECT_EQ(PaneText(0), Gbk("发送 0"));
    EXPECT_TRUE(PumpUntil([&] { return dlg->Widget()->windowTitle() == QString::fromStdString("(" + count + ")Lunqeta"); }));
    // The panes show what they hold once the next frame has pushed it.
    const QString shownPane = Utf8("接收 ") + QString::fromStdString(count);
    // The labels are looked up afresh at each pass, and only the status bar's direct children
    // count. The text may sit in whichever of them shows the pane.
    EXPECT_TRUE(PumpUntil([&] {
        for (QLabel* label : dlg->m_wndStatusBar.Widget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (label->text() == shownPane)
                return true;
        return false;
    }));
}

// One step of a receive-view scenario and what the view shows after it.
struct ViewStep {
    // Only Receive uses `bytes`; the other kinds leave it empty. `shown` and `count` are checked
    // after every kind.
    enum Kind { Receive, ToggleHex, TogglePause, Clear } kind;
    std::string bytes;       // for Receive
    std::string shown;       // the receive box afterwards
    long long count;         // the receive count afterwards
};

// The steps run in order on one dialog, so each expected text and count builds on the steps before
// it.
struct ViewScenario {
    const char* name;
    std::vector<ViewStep> steps;
};

// googletest finds this by argument-dependent lookup and prints the scenario's name instead of the
// raw bytes of the struct.
void PrintTo(const ViewScenario& scenario, std::ostream* out)
{
    *out << scenario.name;
}

// Counts the received bytes the dialog has handled, shown or dropped.
class ByteCountingDlg : public TestableDlg {
public:
    // Counts before the base class handles the message, so a byte that a paused dialog drops is
    // counted too. Messages with another lParam are refreshes and are left out.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_PORT_RX_BYTE && lParam == 1)
            ++handledBytes;
        return TestableDlg::HandleMessage(message, wParam, lParam);
    }
    long long handledBytes = 0;
};

class ReceiveViewScenarioTest : public MainDialogTest, public ::testing::WithParamInterface<ViewScenario> {
protected:
    std::unique_ptr<TestableDlg> MakeDialog() override { return std::make_unique<ByteCountingDlg>(); }
    // The cast holds only because MakeDialog above creates a ByteCountingDlg; change the two
    // together.
    long long HandledBytes() const { return static_cast<const ByteCountingDlg&>(*dlg).handledBytes; }
};

TEST_P(ReceiveViewScenarioTest, ShowsTheHistoryInTheFormInForce)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    for (const ViewStep& step : GetParam().steps) {
        switch (step.kind) {
        // The count is taken before writing, so no byte can be handled unnoticed. For "lost" in
        // the pause scenario it goes from 1 to 5 while m_nRecvCount stays at 1; waiting on
        // m_nRecvCount alone would pass before any byte had arrived.
        case ViewStep::Receive: {
            // Dropped bytes still refresh the box: wait until the dialog has handled them all.
            const long long before = HandledBytes();
            ASSERT_TRUE(WriteToPort(step.bytes));
            ASSERT_TRUE(PumpUntil(
                [&] { return HandledBytes() == before + static_cast<long long>(step.bytes.size()); }));
            break;
        }
        case ViewStep::ToggleHex:
            Click(IDC_CHECK_HEX_DISPLAY);
            break;
        case ViewStep::TogglePause:
            Click(IDC_CHECK_PAUSE_RECEIVE);
            break;
        case ViewStep::Clear:
            Click(IDC_BUTTON_CLEAR);
            break;
        }
        ASSERT_TRUE(PumpUntil([&] { return dlg->m_nRecvCount == step.count && ReceiveBoxText().ToStdString() == step.shown; }))
            << "after a step of kind " << step.kind << ": shown '" << ReceiveBoxText().ToStdString() << "' count "
            << dlg->m_nRecvCount;
        // Holds in either display form, while paused and after a clear (0 and 0), so both
        // histories must grow, drop bytes and empty together.
        EXPECT_EQ(dlg->m_strRecvHex.GetLength(), 3 * dlg->m_strRecvText.GetLength());
    }
}

// In the clear scenario the counts run 3, 3, 4, 4, 5 while the box starts again from nothing. The
// last argument names each test after its scenario, so names must be unique and hold only letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, ReceiveViewScenarioTest,
    ::testing::Values(
        ViewScenario{"SwitchShowsWholeHistory",
                     {{ViewStep::Receive, "AB", "AB", 2},
                      {ViewStep::ToggleHex, "", "41 42 ", 2},
                      {ViewStep::Receive, "\r\n", "41 42 0d 0a ", 4},
                      {ViewStep::ToggleHex, "", "AB\r\n", 4},
                      {ViewStep::ToggleHex, "", "41 42 0d 0a ", 4}}},
        ViewScenario{"PauseDropsBytesForGood",
                     {{ViewStep::Receive, "x", "x", 1},
                      {ViewStep::TogglePause, "", "x", 1},
                      {ViewStep::Receive, "lost", "x", 1},
                      {ViewStep::ToggleHex, "", "78 ", 1},
                      {ViewStep::TogglePause, "", "78 ", 1},
                      {ViewStep::Receive, "y", "78 79 ", 2}}},
        ViewScenario{"ClearKeepsCounts",
                     {{ViewStep::Receive, "abc", "abc", 3},
                      {ViewStep::Clear, "", "", 3},
                      {ViewStep::Receive, "d", "d", 4},
                      {ViewStep::ToggleHex, "", "64 ", 4},
                      {ViewStep::Clear, "", "", 4},
                      {ViewStep::Receive, "e", "65 ", 5}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The pane and caption still say 5 when both histories are empty, so the count cannot be taken
// from the length of the text.
TEST_F(MainDialogTest, ClearLeavesCountsPanesAndCaption)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    ASSERT_TRUE(WriteToPort("hello"));
    ASSERT_TRUE(WaitForReceiveCount(5));
    Click(IDC_BUTTON_CLEAR);
    EXPECT_EQ(ReceiveBoxText(), CString(""));
    EXPECT_EQ(dlg->m_strRecvText.GetLength(), 0);
    EXPECT_EQ(dlg->m_strRecvHex.GetLength(), 0);
    EXPECT_EQ(PaneText(1), Gbk("接收 5"));
    EXPECT_EQ(Caption(), CString("(5)Lunqeta"));
}

TEST_F(MainDialogTest, RefreshWithoutAByteCountsNothing)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    // lParam other than 1 only refreshes, whatever wParam is.
    for (LPARAM lParam : {LPARAM{0}, LPARAM{2}, LPARAM{-1}})
        dlg->SendMessage(0x0401, 0x41, lParam);
    // The wParam 0x41 is 'A', so a refresh mistaken for a byte would show in both the count and
    // the text.
    EXPECT_EQ(dlg->m_nRecvCount, 0);
    EXPECT_EQ(dlg->m_strRecvText.GetLength(), 0);
    EXPECT_EQ(Caption(), CString("Lunqeta"));
}

TEST_F(MainDialogTest, CountsBeyondTheSigned32BitRangeStayPositive)
{
    StartDialog();
    // Starts at the largest signed 32-bit value, so one more byte gives 2147483648, where a 32-bit
    // counter would wrap to -2147483648. Setting the member spares receiving two thousand million
    // bytes.
    dlg->m_nRecvCount = 2147483647LL;
    dlg->SendMessage(0x0401, 'z', 1);
    EXPECT_EQ(PaneText(1), Gbk("接收 2147483648"));
    EXPECT_EQ(Caption(), CString("(2147483648)Lunqeta"));
    dlg->m_nSendCount = 2147483647LL;
    // This message carries no byte value, yet it raises the send count by one.
    dlg->SendMessage(0x0402, 0, 0);
    EXPECT_EQ(PaneText(0), Gbk("发送 2147483648"));
}

}  // namespace
}  // namespace tarvelo_test
