// The system menu's items below About, through the real dialog over a pseudo-terminal: the modem
// lines (seen on a recording double: a pty has none), a break, the receive log and following new
// data.
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/windows/file_dialog.h"
#include "framework/windows/menu.h"
#include "framework/windows/internal/system_menu.h"
#include "platform/kernel/threads.h"
#include "platform/messages/window_messages.h"
#include "platform/serial/internal/serial_line_control.h"
#include "tests/ui/dialog_fixture.h"

namespace tarvelo_test {
namespace {

using namespace std::chrono_literals;
using platform::serial::LineSignal;

// The double behind the modem-line and break calls: records each call, with when it came.
struct SignalCall {
    LineSignal signal;
    bool on;
    std::chrono::steady_clock::time_point at;
};

// Typed as optionals to match what LastState returns. A line with no recorded call yields an empty
// optional, which equals neither constant, so "never touched" cannot pass for "dropped".
constexpr std::optional<bool> kRaised = true;
constexpr std::optional<bool> kDropped = false;

// Guards g_calls, which the double appends to while the test thread polls, copies and clears it.
// Go through the functions below rather than reading the vector directly.
std::mutex g_callsMutex;
std::vector<SignalCall> g_calls;

bool RecordSignal(LineSignal signal, bool on)
{
    std::lock_guard lock(g_callsMutex);
    // The time is taken while the lock is held, so entries stand in the order of their times and
    // subtracting neighbours cannot give a negative span.
    g_calls.push_back({signal, on, std::chrono::steady_clock::now()});
    return true;
}

// Hands out a copy, so callers can walk it without the lock. Calls recorded afterwards are not in
// it, which is why the waits in the tests ask again on each poll.
std::vector<SignalCall> Calls()
{
    std::lock_guard lock(g_callsMutex);
    return g_calls;
}

// The break's calls only: the set-up's DTR and RTS may still come after the port's rate is set.
std::vector<SignalCall> BreakCalls()
{
    std::vector<SignalCall> breaks;
    for (const SignalCall& call : Calls())
        if (call.signal == LineSignal::Break)
            breaks.push_back(call);
    return breaks;
}

// Used just before an action whose effects are awaited: without it an older call could satisfy
// LastState or a size check at once.
void ClearCalls()
{
    std::lock_guard lock(g_callsMutex);
    g_calls.clear();
}

// The state the last call left the signal in; nothing when no call was made.
std::optional<bool> LastState(LineSignal signal)
{
    // Walks the calls in order and lets later ones overwrite earlier ones: DTR off, RTS off, DTR
    // on gives true for DTR and false for RTS.
    std::optional<bool> state;
    for (const SignalCall& call : Calls()) {
        if (call.signal == signal)
            state = call.on;
    }
    return state;
}

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty string, the
// same as an empty file; FileSize tells the two apart.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

long long FileSize(const std::string& path)
{
    struct stat info {};
    // A missing file gives -1 rather than 0, so a wait for a given size simply goes on until the
    // file exists and has grown to it.
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

std::string AllByteValues()
{
    std::string bytes;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop. The result includes NUL, CR and LF, so it must be handled by length, not as a C
    // string.
    for (int value = 0; value < 256; ++value)
        bytes.push_back(static_cast<char>(value));
    return bytes;
}

// Dismisses the message boxes of the user-interface thread as they show (they run a nested loop
// of their own, inside whatever the test pumps), keeping their texts.
class BoxCatcher {
public:
    BoxCatcher()
    {
        // The slot captures this without a context object; the connection ends with m_timer, which
        // is a member, so it cannot fire after the catcher is gone.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QMessageBox* box : VisibleMessageBoxes()) {
                m_texts << box->text();
                // The text is taken first, since the click ends the box. Every box caught must
                // have an OK button: QMessageBox::button returns null for a button it lacks.
                box->button(QMessageBox::Ok)->click();
            }
        });
        m_timer.start(20);
    }
    const QStringList& texts() const { return m_texts; }

private:
    QTimer m_timer;
    QStringList m_texts;
};

// Gives each test its own empty directory for the log, so LogPath names no file until the test or
// the dialog creates one.
class SystemMenuToolsTest : public MainDialogTest {
protected:
    void SetUp() override
    {
        MainDialogTest::SetUp();
        // A writable array, because mkdtemp replaces the X's in place with the name it made.
        char dir[] = "/tmp/tarvelo-log-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        m_dir = dir;
    }

    void TearDown() override
    {
        MainDialogTest::TearDown();
        // The recorder, the chooser and the call list live outside the fixture, so whatever a test
        // leaves there would still be in force for the next one.
        platform::serial_test::SetLineSignalRecorder(nullptr);
        framework_test::SetSaveFileChooser({});
        ClearCalls();
        // The file has to go before the directory, as rmdir removes only an empty one. Tests that
        // never logged have no file here, and the failed remove is ignored.
        std::remove(LogPath().c_str());
        ::rmdir(m_dir.c_str());
    }

    std::string LogPath() const { return m_dir + "/received.log"; }

    // The descriptor this process holds on the log file (found through /proc), or -1.
    int LogDescriptor() const
    {
        // Starts after standard input, output and error. Numbers not in use make readlink return
        // -1 and are passed over.
        for (int fd = 3; fd < 1024; ++fd) {
            char link[4096];
            const std::string proc = "/proc/self/fd/" + std::to_string(fd);
            const ssize_t length = ::readlink(proc.c_str(), link, sizeof link);
            // readlink writes no terminating NUL, so the string is built from the returned length.
            // The match needs the file to be still in place: Linux marks the link target of a
            // deleted file.
            if (length > 0 && std::string(link, static_cast<std::size_t>(length)) == LogPath())
                return fd;
        }
        return -1;
    }

    void Choose(UINT command) { ChooseSystemMenuItem(command); }

    const CMenu::Item* MenuItem(UINT command) const { return FindItem(*dlg->GetSystemMenu(FALSE), command); }

    // Also in submenus.
    static const CMenu::Item* FindItem(const CMenu& menu, UINT command)
    {
        // Depth-first: an entry with a popup is searched inside and never compared itself.
        // IDM_LINE_END_LF, for instance, is found within the line-end submenu, whose own entry has
        // id 0.
        for (const CMenu::Item& item : menu.Items()) {
            if (item.popup != nullptr) {
                if (const CMenu::Item* inner = FindItem(*item.popup, command))
                    return inner;
            } else if (item.id == command && (item.flags & MF_SEPARATOR) == 0) {
                return &item;
            }
        }
        return nullptr;
    }

    // False means either no tick or no such item, so a test that must tell these apart has to look
    // the item up with MenuItem.
    bool Ticked(UINT command) const
    {
        const CMenu::Item* item = MenuItem(command);
        return item != nullptr && (item->flags & MF_CHECKED) != 0;
    }

    // Logging to `path` through the save-dialog seam.
    void StartLogTo(const std::string& path)
    {
        // The path is captured by value because the chooser stays installed after this function
        // returns. The menu command is a toggle, so call this only while no log is running;
        // otherwise it would stop the current one.
        framework_test::SetSaveFileChooser([path] { return std::optional<std::string>(path); });
        Choose(IDM_LOG_TO_FILE);
    }

    void Restart(const char* baud, unsigned rate)
    {
        // The text and the number must name the same rate. Callers pass one that differs from the
        // rate in use, so that the wait is not met by the port's earlier setting.
        dlg->m_strBaud = baud;
        dlg->RestartListenThread();
        ASSERT_TRUE(WaitForPortOpen(rate));
    }

    std::string m_dir;
};

// Each item's key is its own, but for auto-reconnect's R, which it shares with Restore: Restore
// is greyed while the dialog is neither minimised nor maximised, and a greyed item's key counts
// for nothing.
TEST_F(SystemMenuToolsTest, ItemsFollowAboutWithTheirTicksAndAccessKeys)
{
    StartDialog();
    const std::vector<CMenu::Item>& items = dlg->GetSystemMenu(FALSE)->Items();
    std::size_t about = 0;
    while (about < items.size() && items[about].id != IDM_ABOUTBOX)
        ++about;
    ASSERT_LT(about, items.size());
    // A null text stands for a separator, of which only the flag is checked. An entry with text
    // but id 0 is the one that opens a submenu.
    const struct {
        UINT id;
        const char* text;
        bool checkable;
        bool ticked;
    } expected[] = {
        {0, nullptr, false, false},
        {IDM_CLOSE_PORT, "关闭串口(&O)", false, false},
        {IDM_DTR, "DTR(&D)", true, false},
        {IDM_RTS, "RTS(&S)", true, false},
        {IDM_SEND_BREAK, "发送 Break(&B)", false, false},
        {0, nullptr, false, false},
        {IDM_LOG_TO_FILE, "记录到文件(&L)…", true, false},
        {IDM_FOLLOW_NEW_DATA, "跟随最新数据(&F)", true, false},
        {IDM_AUTO_RECONNECT, "自动重连(&R)", true, true},
        {IDM_UTF8_TEXT, "UTF-8 文本(&U)", true, false},
        {IDM_SEND_FILE, "发送文件(&E)…", false, false},
        {0, "发送行尾(&W)", false, false},
        {IDM_TIMESTAMPS, "时间戳(&T)", true, false},
        {IDM_FIND, "查找(&I)…", false, false},
    };
    // Checks the exact size, so an item added after the last expected one fails here too. It also
    // keeps the indexing below in range: expected[0] is compared with items[about + 1].
    ASSERT_EQ(items.size(), about + 1 + std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const CMenu::Item& item = items[about + 1 + i];
        SCOPED_TRACE(i);
        if (expected[i].text == nullptr) {
            EXPECT_NE(item.flags & MF_SEPARATOR, 0u);
            continue;
        }
        EXPECT_EQ(item.id, expected[i].id);
        EXPECT_EQ(item.text, Gbk(expected[i].text)) << "GBK bytes";
        EXPECT_EQ(item.checkable, expected[i].checkable);
        EXPECT_EQ((item.flags & MF_CHECKED) != 0, expected[i].ticked) << "the tick at start";
        // Windows uses the low four bits of a WM_SYSCOMMAND value internally and handlers mask
        // them off with 0xFFF0, so an id that used them would not survive the mask.
        EXPECT_EQ(item.id & 0xF, 0u);
    }
    std::set<char> keys;
    for (const CMenu::Item& item : items) {
        if (item.flags & MF_SEPARATOR)
            continue;
        const std::string text = item.text.ToStdString();
        // Searching bytes is sound in GBK text: the second byte of a two-byte character is at
        // least 0x40, so it cannot be mistaken for '&' (0x26).
        const std::size_t amp = text.find('&');
        ASSERT_NE(amp, std::string::npos) << text;
        if ((item.id & 0xFFF0) == SC_RESTORE)
            continue;
        // insert reports false in second when the key is already taken. Upper-casing first makes
        // "&d" and "&D" count as the same key.
        EXPECT_TRUE(keys.insert(static_cast<char>(std::toupper(text[amp + 1]))).second)
            << "access key of " << text << " clashes";
    }
}

// The line-end submenu shows its four choices as one group, the design's "none" chosen; choosing
// another through the shown menu reaches the dialog.
TEST_F(SystemMenuToolsTest, LineEndSubmenuOffersOneChoiceOfFour)
{
    StartDialog();
    QMenu* menu = ShowSystemMenuFromKeyboard(dlg.get());
    ASSERT_NE(menu, nullptr);
    QMenu* lineEnds = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == Utf8("发送行尾(&W)"))
            lineEnds = action->menu();
    }
    ASSERT_NE(lineEnds, nullptr);
    const QList<QAction*> choices = lineEnds->actions();
    ASSERT_EQ(choices.size(), 4);
    const char* texts[] = {"无", "CR", "LF", "CR LF"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(choices[i]->text(), Utf8(texts[i]));
        EXPECT_TRUE(choices[i]->isCheckable());
        ASSERT_NE(choices[i]->actionGroup(), nullptr);
        EXPECT_TRUE(choices[i]->actionGroup()->isExclusive());
        EXPECT_EQ(choices[i]->isChecked(), i == 0);
    }
    // Index 2 is LF. The choice reaches the dialog through its event processing, hence the wait
    // before the menu is closed and the ticks are read.
    choices[2]->trigger();
    ASSERT_TRUE(PumpUntil([&] { return dlg->m_nSendLineEnd == IDM_LINE_END_LF; }));
    menu->close();
    EXPECT_TRUE(Ticked(IDM_LINE_END_LF));
    EXPECT_FALSE(Ticked(IDM_LINE_END_NONE));
}

TEST_F(SystemMenuToolsTest, ShownMenuExposesTicksAndAnAccessKeyTicksDtr)
{
    // Installed before the dialog starts, so that the first worker's set-up calls are recorded as
    // well.
    platform::serial_test::SetLineSignalRecorder(&RecordSignal);
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    QMenu* menu = ShowSystemMenuFromKeyboard(dlg.get());
    ASSERT_NE(menu, nullptr);
    QAction* dtr = nullptr;
    QAction* breakItem = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == Utf8("DTR(&D)"))
            dtr = action;
        if (action->text() == Utf8("发送 Break(&B)"))
            breakItem = action;
    }
    ASSERT_NE(dtr, nullptr);
    ASSERT_NE(breakItem, nullptr);
    EXPECT_TRUE(dtr->isCheckable());
    EXPECT_FALSE(dtr->isChecked());
    EXPECT_FALSE(breakItem->isCheckable());
    QAccessibleInterface* accessibleMenu = QAccessible::queryAccessibleInterface(menu);
    ASSERT_NE(accessibleMenu, nullptr);
    // The accessible children are addressed by the action's position in the menu, separators
    // included.
    const int dtrIndex = static_cast<int>(menu->actions().indexOf(dtr));
    QAccessibleInterface* accessibleDtr = accessibleMenu->child(dtrIndex);
    ASSERT_NE(accessibleDtr, nullptr);
    EXPECT_TRUE(accessibleDtr->state().checkable);
    EXPECT_FALSE(accessibleDtr->state().checked);

    QTest::keyClick(menu, Qt::Key_D);
    // Waits for both ends: the dialog's own setting and the call that reached the line, since the
    // second may lag behind the first.
    ASSERT_TRUE(PumpUntil([&] { return dlg->m_bDtr == 1 && LastState(LineSignal::Dtr) == kRaised; }));
    EXPECT_TRUE(Ticked(IDM_DTR));
    menu = ShowSystemMenuFromKeyboard(dlg.get());
    ASSERT_NE(menu, nullptr);
    // Looked up again because the menu has been shown anew; the earlier action pointer is not
    // relied on after the choice.
    dtr = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == Utf8("DTR(&D)"))
            dtr = action;
    }
    ASSERT_NE(dtr, nullptr);
    EXPECT_TRUE(dtr->isChecked());
    menu->close();
}

// R is Restore's key too, but Restore is greyed in the dialog's usual state (neither minimised
// nor maximised): R alone chooses auto-reconnect.
TEST_F(SystemMenuToolsTest, AutoReconnectIsChosenWithItsAccessKey)
{
    StartDialog();
    QMenu* menu = ShowSystemMenuFromKeyboard(dlg.get());
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_R);
    ASSERT_TRUE(PumpUntil([&] { return dlg->m_bAutoReconnect == 0; }));
    EXPECT_FALSE(Ticked(IDM_AUTO_RECONNECT));
}

TEST_F(SystemMenuToolsTest, TickedLinesAreRaisedAtOnceAndByEveryLaterWorker)
{
    platform::serial_test::SetLineSignalRecorder(&RecordSignal);
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    // The design's set-up holds both lines low; nothing raises them untouched.
    ASSERT_TRUE(PumpUntil([] { return Calls().size() >= 2; }));
    // Gives a wrong raise time to appear; the two set-up calls alone would not show that nothing
    // follows them.
    PumpFor(50ms);
    EXPECT_EQ(LastState(LineSignal::Dtr), kDropped);
    EXPECT_EQ(LastState(LineSignal::Rts), kDropped);

    Choose(IDM_DTR);
    // The tick is there as soon as Choose returns, while the line call has to be polled for.
    EXPECT_TRUE(Ticked(IDM_DTR));
    ASSERT_TRUE(PumpUntil([] { return LastState(LineSignal::Dtr) == kRaised; }));
    EXPECT_EQ(LastState(LineSignal::Rts), kDropped);

    // A new worker: its set-up drops both, then it raises the ticked one.
    ClearCalls();
    Restart("19200", 19200);
    ASSERT_TRUE(PumpUntil([] { return LastState(LineSignal::Dtr) == kRaised; }));
    std::vector<SignalCall> calls = Calls();
    // Three is the least that can happen: both lines dropped, then DTR raised.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_TRUE(calls[0].signal == LineSignal::Dtr && !calls[0].on);
    EXPECT_EQ(LastState(LineSignal::Rts), kDropped);

    Choose(IDM_RTS);
    Choose(IDM_DTR);
    EXPECT_TRUE(Ticked(IDM_RTS));
    EXPECT_FALSE(Ticked(IDM_DTR));
    // One condition for both lines, as the two requests may take effect at different moments.
    ASSERT_TRUE(PumpUntil(
        [] { return LastState(LineSignal::Rts) == kRaised && LastState(LineSignal::Dtr) == kDropped; }));

    ClearCalls();
    Restart("38400", 38400);
    ASSERT_TRUE(PumpUntil([] { return LastState(LineSignal::Rts) == kRaised; }));
    // RTS is already up here; the pause would let an unwanted raise of DTR show, now that its tick
    // is cleared.
    PumpFor(50ms);
    EXPECT_EQ(LastState(LineSignal::Dtr), kDropped);
    // The worker still reads after the requests.
    ASSERT_TRUE(WriteToPort("ok"));
    EXPECT_TRUE(WaitForReceiveCount(2));
}

TEST_F(SystemMenuToolsTest, ModemLinesOnAPseudoTerminalAreIgnoredQuietly)
{
    // No recorder is installed in this test, so the requests go to the pseudo-terminal itself.
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    Choose(IDM_DTR);
    Choose(IDM_RTS);
    Choose(IDM_SEND_BREAK);
    ASSERT_TRUE(WriteToPort("abc"));
    ASSERT_TRUE(WaitForReceiveCount(3));
    EXPECT_TRUE(VisibleMessageBoxes().empty());
    // The ticks keep what the user chose even though this port has no such lines.
    EXPECT_TRUE(Ticked(IDM_DTR) && Ticked(IDM_RTS));
}

TEST_F(SystemMenuToolsTest, BreakHoldsTheLineAboutAQuarterSecondOnlyWithAPortOpen)
{
    platform::serial_test::SetLineSignalRecorder(&RecordSignal);
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    ClearCalls();
    Choose(IDM_SEND_BREAK);
    ASSERT_TRUE(PumpUntil([] { return BreakCalls().size() >= 2; }));
    std::vector<SignalCall> calls = BreakCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].signal == LineSignal::Break && calls[0].on);
    EXPECT_TRUE(calls[1].signal == LineSignal::Break && !calls[1].on);
    // Only a lower bound is checked, because a busy machine can stretch the hold by any amount.
    EXPECT_GE(calls[1].at - calls[0].at, 250ms);
    // The worker carries on.
    ASSERT_TRUE(WriteToPort("after"));
    EXPECT_TRUE(WaitForReceiveCount(5));

    // No worker at its loop: nothing reaches a port.
    dlg->StopListenThread();
    ClearCalls();
    Choose(IDM_SEND_BREAK);
    // Longer than the 250 ms hold, so both the start and the end of a stray break would fall
    // within it.
    PumpFor(400ms);
    EXPECT_TRUE(BreakCalls().empty());
}

TEST_F(SystemMenuToolsTest, LogHoldsEveryDeliveredByteThroughPauseClearDisplayAndRestart)
{
    {
        // The inner scope closes the stream, so the five bytes are on disk before logging starts.
        // They must still be there at the end, which shows that logging appends.
        std::ofstream existing(LogPath(), std::ios::binary);
        existing << "kept\n";
    }
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    StartLogTo(LogPath());
    ASSERT_TRUE(dlg->m_log.Running());
    EXPECT_TRUE(Ticked(IDM_LOG_TO_FILE));

    std::string expected = "kept\n";
    // Adds the bytes to the expected content, then waits for the exact file size: 5 + 256 = 261
    // after the first call, 271 after the second. An ASSERT in here leaves only the lambda, not
    // the test.
    const auto deliver = [&](const std::string& bytes) {
        expected += bytes;
        ASSERT_TRUE(WriteToPort(bytes));
        // Reaches the file on its own, while logging runs.
        ASSERT_TRUE(PumpUntil([&] { return FileSize(LogPath()) == static_cast<long long>(expected.size()); }))
            << FileSize(LogPath()) << " of " << expected.size();
    };
    deliver(AllByteValues());
    Click(IDC_CHECK_PAUSE_RECEIVE);
    // The explicit length of 10 (6 letters, CR, LF, NUL, 0xff) is needed because a plain literal
    // would end at the NUL.
    deliver(std::string("paused\r\n\0\xff", 10));
    Click(IDC_CHECK_PAUSE_RECEIVE);
    Click(IDC_BUTTON_CLEAR);
    deliver("after clear\n");
    Click(IDC_CHECK_HEX_DISPLAY);
    deliver(std::string("\xb7\xa2\xcb\xcd hex", 8));
    Click(IDC_CHECK_HEX_DISPLAY);
    Restart("19200", 19200);
    deliver("after restart\n");
    EXPECT_EQ(ReadFile(LogPath()), expected);

    Choose(IDM_LOG_TO_FILE);
    EXPECT_FALSE(dlg->m_log.Running());
    EXPECT_FALSE(Ticked(IDM_LOG_TO_FILE));
    // Counted from the present value, not from the file's size: the log also holds bytes from
    // before this run and from before the display was cleared. "not logged" adds 10.
    const long long count = dlg->m_nRecvCount;
    ASSERT_TRUE(WriteToPort("not logged"));
    ASSERT_TRUE(WaitForReceiveCount(count + 10));
    PumpFor(150ms);
    EXPECT_EQ(ReadFile(LogPath()), expected);
    EXPECT_TRUE(VisibleMessageBoxes().empty());
}

TEST_F(SystemMenuToolsTest, LogHasEveryByteWhenTheDialogEnds)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    StartLogTo(LogPath());
    std::string bytes;
    // 40 × 256 = 10240 bytes. Only their receipt is awaited, not their arrival in the file, so
    // ending the dialog has to write out whatever is still pending.
    for (int i = 0; i < 40; ++i)
        bytes += AllByteValues();
    ASSERT_TRUE(WriteToPort(bytes));
    ASSERT_TRUE(WaitForReceiveCount(static_cast<long long>(bytes.size())));
    FinishDialog();
    EXPECT_EQ(ReadFile(LogPath()), bytes);
}

TEST_F(SystemMenuToolsTest, LogFailuresNameTheFileAndTheReason)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    // Must exist before the log is started: the failure box runs its own loop inside that call,
    // which would not return until something dismissed it.
    BoxCatcher boxes;

    const std::string missing = m_dir + "/no such folder/x.log";
    StartLogTo(missing);
    EXPECT_FALSE(dlg->m_log.Running());
    EXPECT_FALSE(Ticked(IDM_LOG_TO_FILE));
    EXPECT_EQ(boxes.texts(), QStringList{Utf8("记录文件(") + QString::fromStdString(missing) +
                                         Utf8(")打开失败: No such file or directory")});

    // A device that is always full: the first flush fails.
    StartLogTo("/dev/full");
    // Opening /dev/full succeeds and only writing to it fails, so logging counts as running until
    // the first byte arrives.
    ASSERT_TRUE(dlg->m_log.Running());
    EXPECT_TRUE(Ticked(IDM_LOG_TO_FILE));
    ASSERT_TRUE(WriteToPort("x"));
    ASSERT_TRUE(PumpUntil([&] { return boxes.texts().size() == 2; }));
    EXPECT_EQ(boxes.texts().back(), Utf8("记录文件(/dev/full)写入失败，记录已停止: No space left on device"));
    EXPECT_FALSE(dlg->m_log.Running());
    EXPECT_FALSE(Ticked(IDM_LOG_TO_FILE));

    // Receiving goes on; the next choice starts a new log.
    ASSERT_TRUE(WriteToPort("y"));
    ASSERT_TRUE(WaitForReceiveCount(2));
    StartLogTo(LogPath());
    ASSERT_TRUE(WriteToPort("z"));
    // Size 1 means "z" alone: "y" came while no log was running and is not added later.
    ASSERT_TRUE(PumpUntil([&] { return FileSize(LogPath()) == 1; }));
    EXPECT_EQ(boxes.texts().size(), 2);
}

// A file that stops taking bytes part-way: what it took before stays.
TEST_F(SystemMenuToolsTest, LogWriteErrorKeepsWhatWasWrittenBefore)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    BoxCatcher boxes;
    StartLogTo(LogPath());
    ASSERT_TRUE(WriteToPort("before"));
    // "before" must be on disk before the descriptor is swapped, or those six bytes would be lost
    // as well.
    ASSERT_TRUE(PumpUntil([&] { return FileSize(LogPath()) == 6; }));
    // The file's descriptor now refers to /dev/full: every later write fails with ENOSPC.
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    const int logFd = LogDescriptor();
    ASSERT_GE(logFd, 0);
    // dup2 closes the log file and gives its number to /dev/full in one step, so the dialog goes
    // on writing to the same number without noticing the change.
    ASSERT_EQ(::dup2(full, logFd), logFd);
    ::close(full);
    ASSERT_TRUE(WriteToPort("after"));
    ASSERT_TRUE(PumpUntil([&] { return boxes.texts().size() == 1; }));
    EXPECT_TRUE(boxes.texts().front().contains(Utf8("写入失败")));
    EXPECT_FALSE(dlg->m_log.Running());
    // Read by path, so this is the real file, which the swap of the descriptor left as it was.
    EXPECT_EQ(ReadFile(LogPath()), "before");
}

// A log file deleted while logging would swallow every byte unseen: the next write notices and
// stops logging as any write failure does.
TEST_F(SystemMenuToolsTest, ALogFileDeletedMeanwhileStopsLoggingWithAMessage)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    BoxCatcher boxes;
    StartLogTo(LogPath());
    ASSERT_TRUE(WriteToPort("before"));
    // With "before" already written, "after" is sure to be the first write that follows the
    // deletion.
    ASSERT_TRUE(PumpUntil([&] { return FileSize(LogPath()) == 6; }));
    ASSERT_EQ(::unlink(LogPath().c_str()), 0);
    ASSERT_TRUE(WriteToPort("after"));
    ASSERT_TRUE(PumpUntil([&] { return boxes.texts().size() == 1; }));
    EXPECT_EQ(boxes.texts().front(), Utf8("记录文件(") + QString::fromStdString(LogPath()) +
                                         Utf8(")写入失败，记录已停止: No such file or directory"));
    EXPECT_FALSE(dlg->m_log.Running());
    EXPECT_FALSE(Ticked(IDM_LOG_TO_FILE));
}

TEST_F(SystemMenuToolsTest, FollowingKeepsTheEndInViewOtherwiseTheViewStays)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    ByteTextView* view = ReceiveView();
    QScrollBar* bar = view->verticalScrollBar();
    std::string lines;
    // 200 lines, 1890 bytes in all, are meant to overflow the box; the wait for a maximum above 0
    // confirms that they do.
    for (int i = 0; i < 200; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    long long count = 0;
    const auto deliver = [&](const std::string& bytes) {
        // A running total, because the box is never cleared here: 1890, 3780, then 5670.
        count += static_cast<long long>(bytes.size());
        ASSERT_TRUE(WriteToPort(bytes));
        ASSERT_TRUE(WaitForReceiveCount(count));
    };

    deliver(lines);
    ASSERT_TRUE(PumpUntil([&] { return bar->maximum() > 0; }));
    EXPECT_EQ(bar->value(), 0) << "the design keeps the view where it is";

    Choose(IDM_FOLLOW_NEW_DATA);
    EXPECT_TRUE(Ticked(IDM_FOLLOW_NEW_DATA));
    ASSERT_TRUE(PumpUntil([&] { return bar->value() == bar->maximum(); })) << "at the end at once";
    const int firstEnd = bar->maximum();
    deliver(lines);
    // The maximum must have grown as well: just after delivery the bar may still stand at the old
    // end, where value and maximum are equal already.
    ASSERT_TRUE(PumpUntil([&] { return bar->maximum() > firstEnd && bar->value() == bar->maximum(); }));
    EXPECT_TRUE(view->VisibleLines().contains(QStringLiteral("line 199")));

    Choose(IDM_FOLLOW_NEW_DATA);
    EXPECT_FALSE(Ticked(IDM_FOLLOW_NEW_DATA));
    // Neither the top nor the end, so both a jump back to the start and a jump to the new data
    // would be seen.
    bar->setValue(10);
    const int secondEnd = bar->maximum();
    deliver(lines);
    ASSERT_TRUE(PumpUntil([&] { return bar->maximum() > secondEnd; }));
    // Leaves time for a late scroll, which could come after the range has grown.
    PumpFor(50ms);
    EXPECT_EQ(bar->value(), 10);
}

} // namespace
} // namespace tarvelo_test
