// Sending through the real dialog: the send box written to the port as text or as hex pairs, the
// send count, the hex-format message and the requests lost while it is open, and the auto-send
// timer (its period, its first tick, its limits, coalescing, and stopping it).
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/kernel/events.h"
#include "platform/kernel/kernel_object.h"
#include "platform/kernel/thread_queue.h"
#include "platform/messages/ui_timers.h"
#include "framework/windows/menu.h"
#include "platform/messages/window_messages.h"
#include "serial/PortMessages.h"
#include "tests/support/line_feeder.h"
#include "tests/ui/dialog_fixture.h"

namespace tarvelo_test {
namespace {

using namespace std::chrono_literals;

const char* const kHexFormatMessage = "Hex数据格式不对，2个字符组成一个数据。如5ee5表示0x5e0xe5";

std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values)
        bytes.push_back(static_cast<char>(v));
    return bytes;
}

std::string Printable(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x ", c);
        out += hex;
    }
    return out;
}

class SendTest : public MainDialogTest {
protected:
    void StartOnPort()
    {
        StartDialog();
        ASSERT_TRUE(WaitForPortOpen());
    }

    QLineEdit* Edit(int id) const { return qobject_cast<QLineEdit*>(Control(id)); }
    // As if typed: the box's text changes, the dialog's members do not.
    void SetSendText(const char* utf8) { Edit(IDC_EDIT_SEND)->setText(Utf8(utf8)); }
    void SetInterval(const char* text) { Edit(IDC_EDIT_INTERVAL)->setText(Utf8(text)); }

    void SetHexSend(bool on)
    {
        if ((dlg->m_bHexSend != 0) != on)
            Click(IDC_CHECK_HEX_SEND);
        ASSERT_EQ(dlg->m_bHexSend, on ? 1 : 0);
    }

    // What has reached the far end of the line so far.
    const std::string& Written()
    {
        const std::vector<std::uint8_t> got = pty->ReadFromMaster(std::size_t{1} << 20, 0ms);
        m_written.append(got.begin(), got.end());
        return m_written;
    }

    // Pumps until `count` bytes have been written; returns them all.
    std::string WaitForWritten(std::size_t count, std::chrono::milliseconds timeout = 10s)
    {
        PumpUntil([&] { return Written().size() >= count; }, timeout);
        return Written();
    }

    // Pumps until no byte has been written for `quiet`, at most `timeout`; returns all.
    std::string WaitUntilQuiet(std::chrono::milliseconds quiet = 400ms,
                               std::chrono::milliseconds timeout = 15s)
    {
        QElapsedTimer sinceLast;
        sinceLast.start();
        std::size_t seen = Written().size();
        PumpUntil(
            [&] {
                if (Written().size() != seen) {
                    seen = Written().size();
                    sinceLast.restart();
                }
                return sinceLast.elapsed() >= quiet.count();
            },
            timeout);
        return Written();
    }

    bool SendCountShows(long long count)
    {
        return PumpUntil([&] { return PaneText(0) == Gbk(("发送 " + std::to_string(count)).c_str()); });
    }

    // Chooses a system-menu item as the menu does, and lets the dialog handle it.
    void Choose(UINT command)
    {
        dlg->PostMessage(WM_SYSCOMMAND, command, 0);
        ASSERT_TRUE(PumpUntil([] { return platform::PendingMessageCount() == 0; }));
    }

    std::string m_written;
};

struct SendCase {
    const char* name;
    bool hex;
    const char* text;  // UTF-8, as typed into the send box
    std::string bytes; // what reaches the line
};

void PrintTo(const SendCase& c, std::ostream* out)
{
    *out << c.name;
}

class SendCaseTest : public SendTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SendCaseTest, ClickWritesTheSendBoxAndCountsEveryByte)
{
    const SendCase& c = GetParam();
    StartOnPort();
    SetHexSend(c.hex);
    SetSendText(c.text);
    Click(IDC_BUTTON_SEND);

    EXPECT_EQ(Printable(WaitForWritten(c.bytes.size())), Printable(c.bytes));
    // Nothing more follows: no terminator, no line end.
    EXPECT_EQ(Printable(WaitUntilQuiet(300ms)), Printable(c.bytes));
    EXPECT_TRUE(SendCountShows(static_cast<long long>(c.bytes.size()))) << PaneText(0).ToStdString();
    EXPECT_EQ(dlg->m_nSendCount, static_cast<long long>(c.bytes.size()));
    // The caption and the receive pane show the receive count only.
    EXPECT_EQ(Caption(), CString("Lunqeta"));
    EXPECT_EQ(PaneText(1), Gbk("接收 0"));
    EXPECT_TRUE(VisibleMessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SendCaseTest,
    ::testing::Values(SendCase{"TextAsIs", false, "AB", "AB"},
                      SendCase{"TextKeepsHexLookingCharacters", false, "5e e5", "5e e5"},
                      SendCase{"TextChineseAsGbk", false, "发送a", Bytes({0xB7, 0xA2, 0xCB, 0xCD, 'a'})},
                      SendCase{"HexLowerCase", true, "5ee5", Bytes({0x5E, 0xE5})},
                      SendCase{"HexUpperCase", true, "5E0A", Bytes({0x5E, 0x0A})},
                      SendCase{"HexSignsAndBlanks", true, "-1+f-f 77 ",
                               Bytes({0xFF, 0x0F, 0xF1, 0x07, 0x07})},
                      SendCase{"HexPartialDigits", true, "ag0g", Bytes({0x0A, 0x00})},
                      // A pair that yields no number writes nothing; its neighbours are written.
                      SendCase{"HexNoNumberPairBetween", true, "5ezze5", Bytes({0x5E, 0xE5})},
                      SendCase{"HexBlankPairBetween", true, "5e  e5", Bytes({0x5E, 0xE5})},
                      SendCase{"HexPrefixPairFirst", true, "0x5e0X", Bytes({0x5E})},
                      SendCase{"HexSignWithoutDigit", true, "-g+ x5", ""},
                      // Two GBK bytes make one pair that is not hexadecimal.
                      SendCase{"HexChinesePair", true, "0a发", Bytes({0x0A})}),
    [](const auto& info) { return std::string(info.param.name); });

// The worker's queue exists from the moment its thread is created: a request made while it is
// still opening the port waits for its first pass.
TEST_F(SendTest, ARequestMadeWhileTheWorkerSetsUpIsWrittenAtItsFirstPass)
{
    StartDialog();
    SetSendText("early");
    Click(IDC_BUTTON_SEND);
    EXPECT_EQ(WaitForWritten(5), "early");
    EXPECT_TRUE(SendCountShows(5));
}

TEST_F(SendTest, EmptyTextWritesNothingAndShowsNoMessageInEitherMode)
{
    StartOnPort();
    Click(IDC_BUTTON_SEND);
    SetHexSend(true);
    Click(IDC_BUTTON_SEND);
    // Several passes of the worker (one every 100 ms on a quiet line).
    EXPECT_EQ(WaitUntilQuiet(600ms), "");
    EXPECT_TRUE(VisibleMessageBoxes().empty());
    EXPECT_EQ(PaneText(0), Gbk("发送 0"));

    // The worker is alive: the next request is written. (Were the empty requests still
    // waiting, they would now read this text too, as every request reads it when taken.)
    SetSendText("5a");
    Click(IDC_BUTTON_SEND);
    ASSERT_FALSE(WaitForWritten(1).empty());
    const std::string written = WaitUntilQuiet(300ms);
    EXPECT_EQ(written, std::string(written.size(), 'Z'));
    EXPECT_TRUE(SendCountShows(static_cast<long long>(written.size())));
}

TEST_F(SendTest, OddLengthHexShowsTheFormatMessageAndWritesNothing)
{
    StartOnPort();
    SetHexSend(true);
    SetSendText("5e e5");
    Click(IDC_BUTTON_SEND);

    QMessageBox* box = WaitForMessageBox(Utf8(kHexFormatMessage));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->windowTitle(), QString("Tarvelo"));
    // The worker's box has no owner: the main window stays usable.
    EXPECT_EQ(box->parentWidget(), nullptr);
    EXPECT_TRUE(dlg->Widget()->isEnabled());
    EXPECT_EQ(Written(), "");
    box->button(QMessageBox::Ok)->click();

    EXPECT_EQ(WaitUntilQuiet(300ms), "");
    EXPECT_EQ(PaneText(0), Gbk("发送 0"));
    EXPECT_EQ(dlg->m_nSendCount, 0);
}

// The box's own loop takes the worker's thread messages and drops them: a click (or a tick) made
// while it is open is lost, so boxes never pile up behind it.
TEST_F(SendTest, RequestsMadeWhileTheHexMessageIsOpenAreLost)
{
    StartOnPort();
    SetHexSend(true);
    SetSendText("5e e5");
    Click(IDC_BUTTON_SEND);
    QMessageBox* box = WaitForMessageBox(Utf8(kHexFormatMessage));
    ASSERT_NE(box, nullptr);

    // One request that would show the box again, one that would write 0x41 0x42.
    Click(IDC_BUTTON_SEND);
    SetSendText("4142");
    Click(IDC_BUTTON_SEND);
    PumpFor(300ms);
    box->button(QMessageBox::Ok)->click();

    EXPECT_EQ(WaitUntilQuiet(600ms), "");
    EXPECT_TRUE(VisibleMessageBoxes().empty());
    EXPECT_EQ(PaneText(0), Gbk("发送 0"));

    // Requests made after the dismissal are handled again.
    Click(IDC_BUTTON_SEND);
    EXPECT_EQ(Printable(WaitForWritten(2)), Printable("AB"));
    EXPECT_TRUE(SendCountShows(2));
}

// The worker reads the send text and the hex flag when it takes a request, not when the request
// is posted. A long first request keeps the worker writing (the line's buffer fills up until the
// far end reads), so the second request surely waits in the queue while the flag is flipped.
TEST_F(SendTest, HexFlagIsTheOneInForceWhenTheWorkerTakesTheRequest)
{
    StartOnPort();
    std::string longText;
    for (int i = 0; i < 30000; ++i)
        longText += "发"; // two GBK bytes each: 60000 bytes, more than a pty buffers
    const std::string longBytes(Gbk(longText.c_str()).ToStdString());
    ASSERT_EQ(longBytes.size(), 60000u);
    SetSendText(longText.c_str());
    Click(IDC_BUTTON_SEND);
    // The worker is held in its writes: the line takes only part of the text.
    PumpFor(300ms);
    ASSERT_LT(dlg->m_nSendCount, 60000);

    SetSendText("4142");
    Click(IDC_BUTTON_SEND); // posted in text mode
    SetHexSend(true);       // flipped before the worker takes it

    const std::string written = WaitForWritten(60002, 20s);
    ASSERT_EQ(written.size(), 60002u);
    EXPECT_EQ(written.substr(0, 60000), longBytes);
    EXPECT_EQ(Printable(written.substr(60000)), Printable("AB"));
    EXPECT_EQ(WaitUntilQuiet(300ms).size(), 60002u);
    EXPECT_TRUE(SendCountShows(60002));
}

TEST_F(SendTest, AutoSendWritesOncePerIntervalAndStopsWhenSwitchedOff)
{
    StartOnPort();
    LineFeeder feeder(*pty);
    SetSendText("x");
    SetInterval("50");
    QElapsedTimer elapsed;
    elapsed.start();
    Click(IDC_CHECK_AUTO_SEND);
    ASSERT_EQ(dlg->m_bAutoSend, 1);
    EXPECT_EQ(dlg->m_strInterval, CString("50"));
    EXPECT_EQ(platform::ActiveTimerCount(), 1);
    PumpFor(1000ms);
    Click(IDC_CHECK_AUTO_SEND);
    const qint64 window = elapsed.elapsed();
    EXPECT_EQ(dlg->m_bAutoSend, 0);
    EXPECT_EQ(platform::ActiveTimerCount(), 0);

    // Every tick's request is written (requests wait in the worker's queue, none is lost).
    const std::size_t requests = WaitUntilQuiet().size();
    EXPECT_GE(requests, static_cast<std::size_t>(window / 50 / 4)) << "in " << window << " ms";
    EXPECT_LE(requests, static_cast<std::size_t>(window / 45 + 1)) << "in " << window << " ms";
    EXPECT_EQ(Written(), std::string(requests, 'x'));
    EXPECT_TRUE(SendCountShows(static_cast<long long>(requests)));

    // Switched off: nothing more.
    PumpFor(500ms);
    EXPECT_EQ(Written().size(), requests);
}

TEST_F(SendTest, AutoSendReadsTheIntervalAtSwitchOnAndTheSendBoxAtEveryTick)
{
    StartOnPort();
    SetSendText("a");
    SetInterval(" 300ms"); // leading blank skipped, digits up to the first other character
    QElapsedTimer sinceOn;
    sinceOn.start();
    Click(IDC_CHECK_AUTO_SEND);
    // Changing the interval box while on changes nothing.
    SetInterval("10");
    // The first tick comes one period after switching on, not at once: nothing is written in
    // the first half period (only what is seen before 150 ms counts, however slow the machine).
    bool writtenEarly = false;
    PumpUntil([&] {
        const bool written = !Written().empty();
        if (sinceOn.elapsed() >= 150)
            return true;
        writtenEarly = writtenEarly || written;
        return false;
    });
    EXPECT_FALSE(writtenEarly) << Written();
    EXPECT_EQ(WaitForWritten(1), "a");
    SetSendText("b");
    EXPECT_EQ(WaitForWritten(2), "ab");
    Click(IDC_CHECK_AUTO_SEND);
    WaitUntilQuiet();
    // A 10 ms period would have written many more in that time.
    EXPECT_LE(Written().size(), 4u) << Written();
}

// Period 0 becomes the 10 ms minimum; a negative interval, a huge unsigned period, becomes the
// longest period (about 24.8 days). Neither spins nor freezes the dialog.
struct IntervalCase {
    const char* name;
    const char* interval;
    bool ticks; // at the 10 ms minimum; else not at all within the test
};

void PrintTo(const IntervalCase& c, std::ostream* out)
{
    *out << c.name;
}

class IntervalLimitTest : public SendTest, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(IntervalLimitTest, NeitherHangsNorSpins)
{
    const IntervalCase& c = GetParam();
    StartOnPort();
    LineFeeder feeder(*pty);
    SetSendText("y");
    SetInterval(c.interval);
    int probeTicks = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { ++probeTicks; });
    probe.start(20);

    QElapsedTimer elapsed;
    elapsed.start();
    Click(IDC_CHECK_AUTO_SEND);
    EXPECT_EQ(platform::ActiveTimerCount(), 1);
    PumpFor(500ms);
    Click(IDC_CHECK_AUTO_SEND);
    const qint64 window = elapsed.elapsed();
    EXPECT_EQ(platform::ActiveTimerCount(), 0);

    // The dialog's thread stayed free for other timers.
    EXPECT_GE(probeTicks, static_cast<int>(window / 20 / 4)) << "in " << window << " ms";
    const std::size_t requests = WaitUntilQuiet().size();
    if (c.ticks) {
        EXPECT_GE(requests, 1u);
        EXPECT_LE(requests, static_cast<std::size_t>(window / 10 * 3 / 2 + 5)) << "in " << window << " ms";
    } else {
        EXPECT_EQ(requests, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, IntervalLimitTest,
                         ::testing::Values(IntervalCase{"Zero", "0", true}, IntervalCase{"Empty", "", true},
                                           IntervalCase{"NotANumber", "abc", true},
                                           IntervalCase{"Negative", "-5", false},
                                           IntervalCase{"BeyondTheSignedRange", "4294967295", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// While the dialog's thread waits for a worker (a bounded wait, as when it restarts or stops
// one), the ticks that fall due become one tick afterwards, not a burst of requests.
TEST_F(SendTest, TicksDuringABusySpellCoalesceIntoOneRequest)
{
    StartOnPort();
    SetSendText("a");
    SetInterval("100");
    Click(IDC_CHECK_AUTO_SEND);
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    WaitForSingleObject(never, 700);
    CloseHandle(never);
    // Every request handled from here on writes "b".
    SetSendText("b");
    platform::DispatchPendingMessages();
    ::KillTimer(dlg->GetSafeHwnd(), IDT_AUTO_SEND);

    const std::string written = WaitUntilQuiet();
    EXPECT_EQ(std::count(written.begin(), written.end(), 'b'), 1) << written;
}

TEST_F(SendTest, ClosingTheDialogStopsAutoSend)
{
    StartOnPort();
    SetSendText("c");
    SetInterval("50");
    Click(IDC_CHECK_AUTO_SEND);
    ASSERT_FALSE(WaitForWritten(1).empty());
    dlg->Widget()->close();
    ASSERT_TRUE(PumpUntil([&] { return dlg->IsEnded(); }, 15s));
    // Stopped by the close handler, before the dialog's window goes.
    EXPECT_EQ(platform::ActiveTimerCount(), 0);
    const std::size_t written = WaitUntilQuiet(300ms).size();
    PumpFor(300ms);
    EXPECT_EQ(Written().size(), written);
}

struct LineEndCase {
    const char* name;
    UINT command;
    std::string end;
};

void PrintTo(const LineEndCase& c, std::ostream* out)
{
    *out << c.name;
}

class SendLineEndTest : public SendTest, public ::testing::WithParamInterface<LineEndCase> {};

// The chosen end follows each text send, by the button and by auto-send, and is counted; hex
// pairs go out as they are.
TEST_P(SendLineEndTest, TextSendsEndWithTheChosenLineEndAndHexSendsDoNot)
{
    const LineEndCase& c = GetParam();
    StartOnPort();
    Choose(c.command);
    ASSERT_EQ(dlg->m_nSendLineEnd, c.command);
    SetSendText("AB");
    Click(IDC_BUTTON_SEND);
    const std::string once = "AB" + c.end;
    EXPECT_EQ(Printable(WaitUntilQuiet(300ms)), Printable(once));
    EXPECT_TRUE(SendCountShows(static_cast<long long>(once.size()))) << PaneText(0).ToStdString();

    SetHexSend(true);
    SetSendText("4344");
    Click(IDC_BUTTON_SEND);
    EXPECT_EQ(Printable(WaitUntilQuiet(300ms)), Printable(once + "CD"));
    SetHexSend(false);

    SetSendText("z");
    SetInterval("100");
    Click(IDC_CHECK_AUTO_SEND);
    const std::string tick = "z" + c.end;
    PumpUntil([&] { return Written().size() >= once.size() + 2 + 3 * tick.size(); });
    Click(IDC_CHECK_AUTO_SEND);
    const std::string written = WaitUntilQuiet(300ms).substr(once.size() + 2);
    ASSERT_GE(written.size(), 3 * tick.size());
    ASSERT_EQ(written.size() % tick.size(), 0u) << Printable(written);
    for (std::size_t at = 0; at < written.size(); at += tick.size())
        EXPECT_EQ(Printable(written.substr(at, tick.size())), Printable(tick));
    EXPECT_TRUE(SendCountShows(static_cast<long long>(once.size() + 2 + written.size())));
}

INSTANTIATE_TEST_SUITE_P(Cases, SendLineEndTest,
                         ::testing::Values(LineEndCase{"None", IDM_LINE_END_NONE, ""},
                                           LineEndCase{"Cr", IDM_LINE_END_CR, "\r"},
                                           LineEndCase{"Lf", IDM_LINE_END_LF, "\n"},
                                           LineEndCase{"CrLf", IDM_LINE_END_CRLF, "\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// With a line end chosen, an empty send box sends the line end alone; the choice is a radio group
// in the system menu.
TEST_F(SendTest, AnEmptyTextSendsTheLineEndAloneAndTheMenuShowsOneChoice)
{
    StartOnPort();
    Choose(IDM_LINE_END_CRLF);
    Click(IDC_BUTTON_SEND);
    EXPECT_EQ(Printable(WaitUntilQuiet(300ms)), Printable("\r\n"));
    const CMenu* menu = dlg->GetSystemMenu(FALSE);
    const CMenu::Item* popup = nullptr;
    for (const CMenu::Item& item : menu->Items())
        if (item.popup != nullptr)
            popup = &item;
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->text, Gbk("发送行尾(&W)"));
    const char* texts[] = {"无", "CR", "LF", "CR LF"};
    ASSERT_EQ(popup->popup->Items().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const CMenu::Item& item = popup->popup->Items()[i];
        EXPECT_EQ(item.text, Gbk(texts[i]));
        EXPECT_TRUE(item.radio);
        EXPECT_EQ((item.flags & MF_CHECKED) != 0, i == 3) << i;
    }
}

} // namespace
} // namespace tarvelo_test
