// Line-settings changes through the real dialog: every user change in a settings box restarts the
// listen worker exactly once, and the new worker configures the port with the settings now shown;
// typed texts, refused values, unknown names, the save exchange, a late worker holding the port,
// leaving a typed field, input and the close box during a restart's wait, auto-send across
// restarts, and no leaks over many restarts that fail.

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <thread>

#include "platform/kernel/thread_queue.h"
#include "platform/kernel/threads.h"
#include "platform/messages/window_messages.h"
#include "serial/ListenThread.h"
#include "serial/PortMessages.h"
#include "serial/SendState.h"
#include "tests/support/line_feeder.h"
#include "tests/support/process_census.h"
#include "tests/ui/dialog_fixture.h"

namespace tarvelo_test {
namespace {

using namespace std::chrono_literals;

const char* const kHexFormatMessage = "Hex数据格式不对，2个字符组成一个数据。如5ee5表示0x5e0xe5";

// What a pseudo-terminal keeps of a line state (it forces 8 data bits and drops PARENB).
struct KeptLine {
    std::uint32_t rate;
    bool cstopb; // 1.5 or 2 stop bits
    bool parodd; // odd or mark parity
    bool cmspar; // mark or space parity
};

bool Shows(const PtyPair& pty, const KeptLine& line)
{
    if (pty.SlaveOutputRate() != line.rate)
        return false;
    const termios t = pty.SlaveTermios();
    return ((t.c_cflag & CSTOPB) != 0) == line.cstopb && ((t.c_cflag & PARODD) != 0) == line.parodd &&
           ((t.c_cflag & CMSPAR) != 0) == line.cmspar;
}

std::string Describe(const PtyPair& pty)
{
    const termios t = pty.SlaveTermios();
    return "rate " + std::to_string(pty.SlaveOutputRate()) + " CSTOPB " +
           std::to_string((t.c_cflag & CSTOPB) != 0) + " PARODD " +
           std::to_string((t.c_cflag & PARODD) != 0) + " CMSPAR " + std::to_string((t.c_cflag & CMSPAR) != 0);
}

// A listen worker started directly with its own settings snapshot: it stands for a worker that
// outlived a restart's wait and still holds its port.
class LooseWorker {
public:
    LooseWorker(const char* port, DWORD baudRate, HWND dialog, std::shared_ptr<SendState> sendState)
    {
        auto* start = new ListenWorkerStart;
        start->portName = port;
        start->baudRate = baudRate;
        start->dataBits = 8;
        start->parity = NOPARITY;
        start->stopBits = ONESTOPBIT;
        start->dialog = dialog;
        start->stop = m_stop;
        start->sendState = std::move(sendState);
        unsigned id = 0;
        m_thread = reinterpret_cast<HANDLE>(BeginThreadEx(nullptr, 0, &ListenThreadProc, start, 0, &id));
        m_id = id;
    }
    ~LooseWorker()
    {
        Stop();
        if (m_thread != nullptr)
            CloseHandle(m_thread);
    }

    bool started() const { return m_thread != nullptr; }
    DWORD id() const { return m_id; }
    void Stop() { m_stop.SetEvent(); }
    bool Ended() const { return m_thread == nullptr || WaitForSingleObject(m_thread, 0) == WAIT_OBJECT_0; }

private:
    CEvent m_stop{FALSE, TRUE};
    HANDLE m_thread = nullptr;
    DWORD m_id = 0;
};

class SettingsChangeTest : public MainDialogTest {
protected:
    void SetUp() override
    {
        MainDialogTest::SetUp();
        secondPty = std::make_unique<PtyPair>();
        ASSERT_TRUE(secondPty->ok()) << secondPty->error();
        platform::serial_test::MapDeviceName("com2", secondPty->slavePath());
    }

    // Starts the dialog and waits for its worker to have the port open (com1 unless changed).
    void StartOnPort(const std::function<void(TestableDlg&)>& beforeCreate = {})
    {
        StartDialog(beforeCreate);
        firstWorker = dlg->m_dwListenThreadId;
        const PtyPair& port = dlg->m_strPort == CString("com2") ? *secondPty : *pty;
        ASSERT_TRUE(WaitForLine(port, {9600, false, false, false})) << Describe(port);
    }

public:
    TestableDlg& Dialog() const { return *dlg; }
    QComboBox* Combo(int id) const { return qobject_cast<QComboBox*>(Control(id)); }
    QLineEdit* Field(int id) const { return Combo(id)->lineEdit(); }

    // A user's pick in the drop-down list, the item already selected included.
    void Choose(int id, int index)
    {
        Combo(id)->setCurrentIndex(index);
        emit Combo(id)->activated(index);
    }
    // A change of the edit field made by the program: no notification.
    void SetFieldText(int id, const char* text) { Combo(id)->setEditText(QString::fromUtf8(text)); }
    void Type(int id, const char* keys) { QTest::keyClicks(Field(id), QString::fromUtf8(keys)); }

protected:
    // Thread ids are handed out in order, one per thread started: the distance from the first
    // worker's id counts the workers started since.
    int Restarts() const { return static_cast<int>(dlg->m_dwListenThreadId - firstWorker); }

    // Handles every notification posted so far, then gives a stray one time to show.
    void HandleNotifications()
    {
        ASSERT_TRUE(
            PumpUntil([] { return platform::PendingMessageCount() == 0 && !platform::InBoundedWait(); }));
        PumpFor(150ms);
    }

    bool WaitForLine(const PtyPair& on, const KeptLine& line)
    {
        return PumpUntil([&] { return Shows(on, line); }, 5s);
    }

    std::unique_ptr<PtyPair> secondPty;
    DWORD firstWorker = 0;
};

// ---------------------------------------------------------------------------------------------
// Each of the eight notifications restarts the worker once, with the new setting on the port.

struct NotificationCase {
    const char* name;
    void (*act)(SettingsChangeTest&);
    bool onSecondPort; // the new worker has com2 open
    KeptLine line;
    const char* port; // the three members afterwards
    const char* baud;
    const char* dataBits;
};

void PrintTo(const NotificationCase& c, std::ostream* out)
{
    *out << c.name;
}

class NotificationTest : public SettingsChangeTest, public ::testing::WithParamInterface<NotificationCase> {};

// The user's actions of the table. Selection changes in the lists:
void PickCom2(SettingsChangeTest& t)
{
    t.Choose(IDC_COMBO_PORT, 1);
}
void Pick19200(SettingsChangeTest& t)
{
    t.Choose(IDC_COMBO_BAUD, 4);
}
// Down with no selection picks the first item.
void ArrowDownInBaud(SettingsChangeTest& t)
{
    QTest::keyClick(t.Combo(IDC_COMBO_BAUD), Qt::Key_Down);
}
// 1.5 stop bits go only with 5 data bits: with this list position a new worker configures the
// port only if it got 5 data bits, which a pseudo-terminal cannot show by itself.
void OneAndAHalfStopBits(SettingsChangeTest& t)
{
    t.Dialog().m_cbStopBits.SetCurSel(ONE5STOPBITS);
}
void Pick5DataBits(SettingsChangeTest& t)
{
    OneAndAHalfStopBits(t);
    t.Choose(IDC_COMBO_DATA_BITS, 0);
}
void PickTwoStopBits(SettingsChangeTest& t)
{
    t.Choose(IDC_COMBO_STOP_BITS, 2);
}
// The item already selected, chosen again.
void PickOneStopBitAgain(SettingsChangeTest& t)
{
    t.Choose(IDC_COMBO_STOP_BITS, 0);
}
void ArrowDownInParity(SettingsChangeTest& t)
{
    QTest::keyClick(t.Combo(IDC_COMBO_PARITY), Qt::Key_Down);
}
void PickMark(SettingsChangeTest& t)
{
    t.Choose(IDC_COMBO_PARITY, MARKPARITY);
}
void PickSpace(SettingsChangeTest& t)
{
    t.Choose(IDC_COMBO_PARITY, SPACEPARITY);
}
// One keystroke in a field:
void TypeCom2(SettingsChangeTest& t)
{
    t.SetFieldText(IDC_COMBO_PORT, "com");
    t.Type(IDC_COMBO_PORT, "2");
}
void Type38400(SettingsChangeTest& t)
{
    t.SetFieldText(IDC_COMBO_BAUD, "3840");
    t.Type(IDC_COMBO_BAUD, "0");
}
void Type5DataBits(SettingsChangeTest& t)
{
    OneAndAHalfStopBits(t);
    t.SetFieldText(IDC_COMBO_DATA_BITS, "");
    t.Type(IDC_COMBO_DATA_BITS, "5");
}
// A typed data-bits text goes to the port by its low 8 bits: 264 is 8 (refused with 1.5 stop
// bits, accepted here). The baud field, changed by the program, is taken too: it shows the new
// worker.
void Type264DataBits(SettingsChangeTest& t)
{
    t.SetFieldText(IDC_COMBO_BAUD, "4800");
    t.SetFieldText(IDC_COMBO_DATA_BITS, "26");
    t.Type(IDC_COMBO_DATA_BITS, "4");
}

TEST_P(NotificationTest, RestartsOnceWithTheNewSetting)
{
    const NotificationCase& c = GetParam();
    StartOnPort();
    c.act(*this);
    HandleNotifications();
    const PtyPair& port = c.onSecondPort ? *secondPty : *pty;
    EXPECT_TRUE(WaitForLine(port, c.line)) << Describe(port);
    EXPECT_EQ(Restarts(), 1);
    EXPECT_EQ(platform::threads_test::RunningThreadCount(), 1) << "the old worker has ended";
    EXPECT_TRUE(VisibleMessageBoxes().empty());
    EXPECT_EQ(dlg->m_strPort, CString(c.port));
    EXPECT_EQ(dlg->m_strBaud, CString(c.baud));
    EXPECT_EQ(dlg->m_strDataBits, CString(c.dataBits));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    EveryNotification, NotificationTest,
    ::testing::Values(
        //               name                   action               com2   rate  CSTOPB PARODD CMSPAR  port    baud     data bits
        NotificationCase{"PortListChoice",      PickCom2,            true,  {9600,  false, false, false}, "com2", "9600",  "8"},
        NotificationCase{"BaudListChoice",      Pick19200,           false, {19200, false, false, false}, "com1", "19200", "8"},
        NotificationCase{"BaudListByArrowKey",  ArrowDownInBaud,     false, {1200,  false, false, false}, "com1", "1200",  "8"},
        NotificationCase{"DataBitsListChoice",  Pick5DataBits,       false, {9600,  true,  false, false}, "com1", "9600",  "5"},
        NotificationCase{"StopBitsListChoice",  PickTwoStopBits,     false, {9600,  true,  false, false}, "com1", "9600",  "8"},
        NotificationCase{"SameStopBitsAgain",   PickOneStopBitAgain, false, {9600,  false, false, false}, "com1", "9600",  "8"},
        NotificationCase{"ParityByArrowKey",    ArrowDownInParity,   false, {9600,  false, true,  false}, "com1", "9600",  "8"},
        NotificationCase{"ParityMark",          PickMark,            false, {9600,  false, true,  true},  "com1", "9600",  "8"},
        NotificationCase{"ParitySpace",         PickSpace,           false, {9600,  false, false, true},  "com1", "9600",  "8"},
        NotificationCase{"PortTyped",           TypeCom2,            true,  {9600,  false, false, false}, "com2", "9600",  "8"},
        NotificationCase{"BaudTyped",           Type38400,           false, {38400, false, false, false}, "com1", "38400", "8"},
        NotificationCase{"DataBitsTyped",       Type5DataBits,       false, {9600,  true,  false, false}, "com1", "9600",  "5"},
        NotificationCase{"DataBits264IsEight",  Type264DataBits,     false, {4800,  false, false, false}, "com1", "4800",  "264"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---------------------------------------------------------------------------------------------
// Typing: one restart per keystroke, each with the text present when it is handled.

TEST_F(SettingsChangeTest, TypingABaudRateRestartsWithEveryPrefix)
{
    StartOnPort();
    SetFieldText(IDC_COMBO_BAUD, "");
    const std::string rate = "19200";
    for (std::size_t typed = 1; typed <= rate.size(); ++typed) {
        Type(IDC_COMBO_BAUD, rate.substr(typed - 1, 1).c_str());
        HandleNotifications();
        const auto prefix = static_cast<std::uint32_t>(std::stoul(rate.substr(0, typed)));
        EXPECT_TRUE(WaitForLine(*pty, {prefix, false, false, false}))
            << "after " << typed << " keys: " << Describe(*pty);
        EXPECT_EQ(Restarts(), static_cast<int>(typed));
    }
    EXPECT_EQ(dlg->m_strBaud, CString("19200"));
    EXPECT_TRUE(VisibleMessageBoxes().empty());
}

TEST_F(SettingsChangeTest, FastTypingStillRestartsOncePerKeystroke)
{
    StartOnPort();
    SetFieldText(IDC_COMBO_BAUD, "");
    Type(IDC_COMBO_BAUD, "115200");
    HandleNotifications();
    EXPECT_EQ(Restarts(), 6);
    EXPECT_TRUE(WaitForLine(*pty, {115200, false, false, false})) << Describe(*pty);
    EXPECT_EQ(dlg->m_strBaud, CString("115200"));
    EXPECT_TRUE(VisibleMessageBoxes().empty());
}

// Leaving a field whose typed text is also a list item selects nothing and reports nothing: the
// typed text stays the member's, and no further restart follows (with a worker's failure box open,
// one would freeze the dialog until the box is dismissed and then show the failure again).
TEST_F(SettingsChangeTest, LeavingATypedFieldRestartsNothingMore)
{
    StartOnPort();
    Field(IDC_COMBO_BAUD)->setFocus();
    SetFieldText(IDC_COMBO_BAUD, "480");
    Type(IDC_COMBO_BAUD, "0");
    HandleNotifications();
    ASSERT_EQ(Restarts(), 1);
    ASSERT_TRUE(WaitForLine(*pty, {4800, false, false, false})) << Describe(*pty);

    Control(IDC_EDIT_SEND)->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return !Field(IDC_COMBO_BAUD)->hasFocus(); }));
    HandleNotifications();
    EXPECT_EQ(Restarts(), 1);
    EXPECT_EQ(Combo(IDC_COMBO_BAUD)->currentIndex(), -1) << "the list's selection does not follow the text";
    EXPECT_EQ(Field(IDC_COMBO_BAUD)->text(), QString("4800"));
    EXPECT_EQ(dlg->m_strBaud, CString("4800"));
}

TEST_F(SettingsChangeTest, DeletingTheDataBitsGivesTheConfigurationMessage)
{
    StartOnPort();
    Field(IDC_COMBO_DATA_BITS)->setFocus();
    Field(IDC_COMBO_DATA_BITS)->end(false);
    QTest::keyClick(Field(IDC_COMBO_DATA_BITS), Qt::Key_Backspace);
    QMessageBox* box = WaitForMessageBox(Utf8("串口(com1)配置失败!"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Restarts(), 1);
    EXPECT_EQ(dlg->m_strDataBits, CString(""));
    box->button(QMessageBox::Ok)->click();
    // The worker ends; the dialog stays without an open port, its flag still set.
    EXPECT_TRUE(PumpUntil([] { return platform::threads_test::RunningThreadCount() == 0; }));
    EXPECT_EQ(dlg->m_bListenRunning, 1);
    // The next change brings the port back.
    Type(IDC_COMBO_DATA_BITS, "8");
    HandleNotifications();
    EXPECT_TRUE(WaitForLine(*pty, {9600, false, false, false})) << Describe(*pty);
    EXPECT_EQ(Restarts(), 2);
    EXPECT_TRUE(VisibleMessageBoxes().empty());
}

TEST_F(SettingsChangeTest, ATypedUnknownPortNameGivesTheOpenFailureUntilTheNextChange)
{
    StartOnPort();
    SetFieldText(IDC_COMBO_PORT, "");
    Type(IDC_COMBO_PORT, "x");
    QMessageBox* box = WaitForMessageBox(Utf8("串口(x)打开失败!"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(dlg->m_strPort, CString("x"));
    box->button(QMessageBox::Ok)->click();
    // The worker waits for a device named x; com1 is held by nothing meanwhile.
    PumpFor(300ms);
    EXPECT_EQ(platform::threads_test::RunningThreadCount(), 1);

    // Choosing com1 from the list restarts the worker and opens it again.
    Choose(IDC_COMBO_PORT, 0);
    HandleNotifications();
    EXPECT_TRUE(WaitForLine(*pty, {9600, false, false, false})) << Describe(*pty);
    EXPECT_EQ(dlg->m_strPort, CString("com1"));
    EXPECT_EQ(Restarts(), 2);
    EXPECT_TRUE(VisibleMessageBoxes().empty());
}

// ---------------------------------------------------------------------------------------------
// What a change takes into the members.

TEST_F(SettingsChangeTest, ATypedChangeTakesEveryBoundControlIntoItsMember)
{
    StartOnPort();
    ASSERT_TRUE(WriteToPort("rx"));
    ASSERT_TRUE(WaitForReceiveCount(2));
    // The user edits the receive box, the send box, the interval and another settings field;
    // none of that reaches a member by itself.
    ReceiveView()->setFocus();
    QTest::keyClick(ReceiveView(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(ReceiveView(), "!");
    auto* send = qobject_cast<QLineEdit*>(Control(IDC_EDIT_SEND));
    auto* interval = qobject_cast<QLineEdit*>(Control(IDC_EDIT_INTERVAL));
    QTest::keyClicks(send, "hello");
    interval->selectAll();
    QTest::keyClicks(interval, "250");
    SetFieldText(IDC_COMBO_DATA_BITS, "7");
    PumpFor(50ms);
    ASSERT_EQ(dlg->m_strSend, CString(""));
    ASSERT_EQ(dlg->m_strDataBits, CString("8"));

    SetFieldText(IDC_COMBO_BAUD, "240");
    Type(IDC_COMBO_BAUD, "0");
    HandleNotifications();
    EXPECT_EQ(Restarts(), 1);
    EXPECT_EQ(dlg->m_strBaud, CString("2400"));
    EXPECT_EQ(dlg->m_strDataBits, CString("7"));
    EXPECT_EQ(dlg->m_strPort, CString("com1"));
    EXPECT_EQ(dlg->m_strReceive, ReceiveBoxText());
    EXPECT_EQ(dlg->m_strReceive, CString("rx!"));
    EXPECT_EQ(dlg->m_strSend, CString("hello"));
    EXPECT_EQ(dlg->m_strInterval, CString("250"));
    EXPECT_EQ(dlg->m_bHexDisplay, 0);
    EXPECT_EQ(dlg->m_bPauseReceive, 0);
    EXPECT_EQ(dlg->m_bHexSend, 0);
    EXPECT_EQ(dlg->m_bAutoSend, 0);
    EXPECT_TRUE(WaitForLine(*pty, {2400, false, false, false})) << Describe(*pty);
    // Taking the send text sends nothing.
    PumpFor(100ms);
    EXPECT_TRUE(pty->ReadFromMaster(16, 0ms).empty());
    EXPECT_EQ(dlg->m_nSendCount, 0);
}

// The list has no current selection (the initial state of the three editable boxes): the member
// stays as it is and the worker restarts all the same.
TEST_F(SettingsChangeTest, ASelectionChangeWithoutASelectionKeepsTheMemberAndRestarts)
{
    StartOnPort();
    // The new worker reads the parity position itself: it shows that a new worker configured.
    dlg->m_cbParity.SetCurSel(ODDPARITY);
    const int lists[] = {IDC_COMBO_PORT, IDC_COMBO_BAUD, IDC_COMBO_DATA_BITS};
    int restarts = 0;
    for (int id : lists) {
        ASSERT_EQ(Combo(id)->currentIndex(), -1) << id;
        SetFieldText(id, "7"); // what the field shows is not taken on a selection change
        emit Combo(id)->activated(0);
        HandleNotifications();
        EXPECT_EQ(Restarts(), ++restarts) << id;
        SetFieldText(id, id == IDC_COMBO_PORT ? "com1" : id == IDC_COMBO_BAUD ? "9600" : "8");
    }
    EXPECT_EQ(dlg->m_strPort, CString("com1"));
    EXPECT_EQ(dlg->m_strBaud, CString("9600"));
    EXPECT_EQ(dlg->m_strDataBits, CString("8"));
    EXPECT_TRUE(WaitForLine(*pty, {9600, false, true, false})) << Describe(*pty);
    EXPECT_TRUE(VisibleMessageBoxes().empty());
}

// ---------------------------------------------------------------------------------------------
// The old worker during a restart.

// A worker that outlived its stop wait still holds the port: the new worker's open fails with the
// open-failure message; once the late one has ended, the next change opens the port.
TEST_F(SettingsChangeTest, ALateWorkerHoldingThePortMakesTheNewOpenFailUntilItEnds)
{
    StartOnPort([](TestableDlg& d) { d.m_strPort = "com2"; });
    LooseWorker late("com1", 4800, 0, std::make_shared<SendState>());
    ASSERT_TRUE(late.started());
    firstWorker = late.id(); // count the dialog's workers started after it
    ASSERT_TRUE(WaitForLine(*pty, {4800, false, false, false})) << Describe(*pty);

    Choose(IDC_COMBO_PORT, 0);
    QMessageBox* box = WaitForMessageBox(Utf8("串口(com1)打开失败!"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Restarts(), 1);
    EXPECT_TRUE(Shows(*pty, {4800, false, false, false})) << "the late worker's line is untouched";
    box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(PumpUntil([] { return platform::threads_test::RunningThreadCount() == 1; }));

    // The late worker ends at its next stop test and releases the port.
    late.Stop();
    ASSERT_TRUE(PumpUntil([&] { return late.Ended(); }));
    Choose(IDC_COMBO_PARITY, ODDPARITY);
    HandleNotifications();
    EXPECT_TRUE(WaitForLine(*pty, {9600, false, true, false})) << Describe(*pty);
    EXPECT_EQ(Restarts(), 2);
    EXPECT_TRUE(VisibleMessageBoxes().empty());
}

// A worker that outlives the dialog works on its own copies: its posts to the dialog's window go
// nowhere and its requests still write its send text (sanitizer builds catch any use of the
// dialog's released data).
TEST_F(SettingsChangeTest, ALateWorkerOutlivesTheDialogOnItsOwnCopies)
{
    StartOnPort([](TestableDlg& d) { d.m_strPort = "com2"; });
    auto sendState = std::make_shared<SendState>();
    sendState->Publish("late", FALSE);
    LooseWorker late("com1", 4800, dlg->GetSafeHwnd(), std::move(sendState));
    ASSERT_TRUE(WaitForLine(*pty, {4800, false, false, false})) << Describe(*pty);
    FinishDialog();

    ASSERT_TRUE(WriteToPort("gone"));
    PumpFor(150ms);
    ASSERT_TRUE(PostThreadMessageA(late.id(), WM_PORT_SEND_REQUEST, 0, 0));
    const std::vector<std::uint8_t> written = pty->ReadFromMaster(4, 5s);
    EXPECT_EQ(std::string(written.begin(), written.end()), "late");
    late.Stop();
    EXPECT_TRUE(PumpUntil([&] { return late.Ended(); }));
}

// The old worker shows a message box when the restart begins: the box stays usable during the
// wait, and dismissing it ends the wait at once.
TEST_F(SettingsChangeTest, DismissingTheOldWorkersBoxDuringTheWaitEndsItAtOnce)
{
    StartOnPort();
    Click(IDC_CHECK_HEX_SEND);
    QTest::keyClicks(qobject_cast<QLineEdit*>(Control(IDC_EDIT_SEND)), "abc");
    Click(IDC_BUTTON_SEND);
    QMessageBox* box = WaitForMessageBox(Utf8(kHexFormatMessage));
    ASSERT_NE(box, nullptr);

    QElapsedTimer waited;
    bool dismissed = false;
    QTimer dismisser;
    QObject::connect(&dismisser, &QTimer::timeout, [&] {
        if (!platform::InBoundedWait() || dismissed)
            return;
        if (!waited.isValid()) {
            waited.start();
            return;
        }
        // Through the input path, which the wait filters.
        if (waited.elapsed() >= 200) {
            dismissed = true;
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        }
    });
    dismisser.start(5);
    Choose(IDC_COMBO_PARITY, ODDPARITY);
    HandleNotifications();
    EXPECT_TRUE(dismissed);
    EXPECT_LT(waited.elapsed(), 5000) << "the wait ran on after the box was gone";
    EXPECT_EQ(Restarts(), 1);
    EXPECT_TRUE(WaitForLine(*pty, {9600, false, true, false})) << Describe(*pty);
    EXPECT_TRUE(VisibleMessageBoxes().empty());
}

// The close box clicked while a restart waits: the dialog closes the usual way afterwards (its
// close handler stops the worker), rather than vanishing with its worker still running.
TEST_F(SettingsChangeTest, TheCloseBoxDuringARestartClosesTheDialogAfterwards)
{
    StartOnPort();
    bool closed = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (platform::InBoundedWait() && !closed) {
            closed = true;
            // As the window system delivers a click on the close box.
            QCloseEvent event;
            event.setAccepted(false);
            QCoreApplication::sendEvent(dlg->Widget()->windowHandle(), &event);
        }
    });
    closer.start(1);
    Choose(IDC_COMBO_STOP_BITS, 2);
    ASSERT_TRUE(PumpUntil([&] { return closed; }));
    HandleNotifications();
    EXPECT_EQ(Restarts(), 1);
    EXPECT_TRUE(PumpUntil([&] { return dlg->m_bListenRunning == 0; }, 3s)) << "the close handler did not run";
    EXPECT_TRUE(PumpUntil([] { return platform::threads_test::RunningThreadCount() == 0; }));
}

// ---------------------------------------------------------------------------------------------
// Across restarts.

TEST_F(SettingsChangeTest, AutoSendGoesOnAndItsTicksReachTheNewWorker)
{
    StartOnPort();
    QTest::keyClicks(qobject_cast<QLineEdit*>(Control(IDC_EDIT_SEND)), "t");
    auto* interval = qobject_cast<QLineEdit*>(Control(IDC_EDIT_INTERVAL));
    interval->selectAll();
    QTest::keyClicks(interval, "20");
    Click(IDC_CHECK_AUTO_SEND);
    ASSERT_EQ(dlg->m_bAutoSend, 1);
    // The timer ticks on the user-interface thread: read while pumping.
    std::string written;
    auto writtenReaches = [&](std::size_t count) {
        return PumpUntil([&] {
            const std::vector<std::uint8_t> got = pty->ReadFromMaster(64, 0ms);
            written.append(got.begin(), got.end());
            return written.size() >= count;
        });
    };
    ASSERT_TRUE(writtenReaches(3));

    for (int restart = 1; restart <= 3; ++restart) {
        Choose(IDC_COMBO_STOP_BITS, restart % 2 == 1 ? 2 : 0);
        HandleNotifications();
        ASSERT_EQ(Restarts(), restart);
        ASSERT_TRUE(WaitForLine(*pty, {9600, restart % 2 == 1, false, false}));
        // Only the new worker has the port now: what arrives after the old worker's bytes is its
        // writing.
        pty->ReadFromMaster(std::size_t{1} << 16, 0ms);
        written.clear();
        EXPECT_TRUE(writtenReaches(3)) << "after restart " << restart;
        EXPECT_EQ(written.find_first_not_of('t'), std::string::npos) << written;
    }
    EXPECT_EQ(dlg->m_bAutoSend, 1);
    Click(IDC_CHECK_AUTO_SEND);
}

// Restarts whose workers fail (a refused baud rate: the port is opened and closed again; an
// unknown name: nothing is opened) and succeed, a few hundred times: no descriptor and no thread
// is left behind.
TEST_F(SettingsChangeTest, ManyRestartsThatFailOrSucceedLeakNothing)
{
    StartOnPort();
    LineFeeder feeder(*pty);
    // Dismisses every box as it shows, also during a restart's wait.
    QTimer dismisser;
    QObject::connect(&dismisser, &QTimer::timeout, [] {
        for (QMessageBox* box : VisibleMessageBoxes())
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    dismisser.start(1);
    // Warm up once through every path, then count.
    auto restartWith = [&](const char* port, const char* baud) {
        SetFieldText(IDC_COMBO_PORT, port);
        SetFieldText(IDC_COMBO_BAUD, baud);
        const DWORD before = dlg->m_dwListenThreadId;
        dlg->PostMessage(WM_COMMAND, MAKEWPARAM(IDC_COMBO_BAUD, CBN_EDITCHANGE),
                         static_cast<LPARAM>(dlg->GetDlgItem(IDC_COMBO_BAUD)->GetSafeHwnd()));
        return PumpUntil([&] { return dlg->m_dwListenThreadId == before + 1 && !platform::InBoundedWait(); });
    };
    const struct {
        const char* port;
        const char* baud;
    } cycle[] = {{"com1", "0"}, {"nowhere", "9600"}, {"com1", "9600"}};
    for (const auto& step : cycle)
        ASSERT_TRUE(restartWith(step.port, step.baud));
    ASSERT_TRUE(WaitForPortOpen());
    PumpFor(100ms);
    const int descriptors = OpenDescriptors();
    const int threads = ProcessThreads();
    const int restartsBefore = Restarts();

    constexpr int kCycles = 100;
    for (int i = 0; i < kCycles; ++i) {
        for (const auto& step : cycle)
            ASSERT_TRUE(restartWith(step.port, step.baud)) << "cycle " << i << " port " << step.port;
    }
    ASSERT_TRUE(WaitForPortOpen());
    EXPECT_EQ(Restarts() - restartsBefore, 3 * kCycles);
    EXPECT_EQ(platform::threads_test::RunningThreadCount(), 1);
    EXPECT_TRUE(PumpUntil([&] { return ProcessThreads() <= threads; }, 5s))
        << ProcessThreads() << " threads, " << threads << " before";
    EXPECT_TRUE(PumpUntil([&] { return OpenDescriptors() <= descriptors; }, 5s))
        << OpenDescriptors() << " descriptors, " << descriptors << " before";
    dismisser.stop();
}

} // namespace
} // namespace tarvelo_test
