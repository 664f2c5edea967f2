// Start-up of the main dialog: its first state, the worker's port set-up and its failures.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <termios.h>

#include "framework/strings/gbk.h"
#include "platform/kernel/threads.h"
#include "tests/ui/dialog_fixture.h"

namespace tarvelo_test {
namespace {

using namespace std::chrono_literals;

TEST_F(MainDialogTest, FreshStartShowsTheDefaultSettings)
{
    StartDialog();
    // Panes 0, 1 and 3 are compared with no pumping in between, so their texts must be set by the
    // time StartDialog returns. Pane 2 is polled further down, because it reports the port's
    // state.
    EXPECT_EQ(Caption(), CString("Lunqeta"));
    EXPECT_EQ(PaneText(0), Gbk("发送 0"));
    EXPECT_EQ(PaneText(1), Gbk("接收 0"));
    EXPECT_EQ(PaneText(3), CString("                             http://tarvelo.example.com/blog/"));
    // Between the counts and the link, the port's state.
    EXPECT_TRUE(PumpUntil([&] { return PaneText(2) == CString("com1 9600-8-N-1"); }));

    // Text and selection are checked apart. A `selected` of -1 means the box shows its text with
    // no entry chosen: "com1" is shown with index -1 although the list below holds it. The two
    // boxes with 0 stand on their first entry, "One" and "None".
    const struct {
        int id;
        const char* text;
        int selected;
    } combos[] = {
        {IDC_COMBO_PORT, "com1", -1},  {IDC_COMBO_BAUD, "9600", -1}, {IDC_COMBO_DATA_BITS, "8", -1},
        {IDC_COMBO_STOP_BITS, "One", 0}, {IDC_COMBO_PARITY, "None", 0},
    };
    for (const auto& combo : combos) {
        auto* box = qobject_cast<QComboBox*>(Control(combo.id));
        ASSERT_NE(box, nullptr) << combo.id;
        EXPECT_EQ(box->currentText(), QString(combo.text)) << combo.id;
        EXPECT_EQ(box->currentIndex(), combo.selected) << combo.id;
    }
    // Joining the entries in list order lets one comparison cover their texts, number and order.
    // The lambda uses `box` without a null check, relying on the loop above, whose ASSERT_NE has
    // already ended the test if one of these five ids is not a combo box.
    auto items = [&](int id) {
        QStringList list;
        auto* box = qobject_cast<QComboBox*>(Control(id));
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list.join(',');
    };
    EXPECT_EQ(items(IDC_COMBO_PORT), "com1,com2");
    EXPECT_EQ(items(IDC_COMBO_BAUD), "1200,2400,4800,9600,19200,38400,115200");
    EXPECT_EQ(items(IDC_COMBO_DATA_BITS), "5,6,7,8");
    EXPECT_EQ(items(IDC_COMBO_STOP_BITS), "One,One5,Two");
    EXPECT_EQ(items(IDC_COMBO_PARITY), "None,Odd,Even,Mark,Space");

    EXPECT_EQ(ControlText(IDC_EDIT_SEND), CString(""));
    EXPECT_EQ(ControlText(IDC_EDIT_INTERVAL), CString("1000"));
    for (int id : {IDC_CHECK_HEX_DISPLAY, IDC_CHECK_PAUSE_RECEIVE, IDC_CHECK_HEX_SEND, IDC_CHECK_AUTO_SEND})
        EXPECT_EQ(dlg->GetDlgItem(id)->SendMessage(BM_GETCHECK), 0) << id;
    EXPECT_EQ(ReceiveBoxText(), CString(""));
    // Focus depends on the window becoming active, which the window system reports through events,
    // so it is polled rather than read once.
    EXPECT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == ReceiveView(); }, 2s));

    // The panes show their stored texts once the bar repaints.
    auto* bar = dlg->m_wndStatusBar.Widget();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(PumpUntil([&] {
        QStringList texts;
        for (QLabel* label : bar->findChildren<QLabel*>())
            texts << label->text();
        return texts.contains(Utf8("发送 0")) && texts.contains(Utf8("接收 0"));
    }));
}

TEST_F(MainDialogTest, WorkerConfiguresThePortFromTheSettings)
{
    StartDialog();
    // The terminal attributes mean something only after the worker has applied its settings;
    // reading them before this wait would race with it.
    ASSERT_TRUE(WaitForPortOpen(9600));
    const termios state = pty->SlaveTermios();
    // CSTOPB clear is the "1" of 8-N-1, since the flag set would ask for two stop bits. PARODD and
    // CMSPAR clear rule out odd, mark and space parity.
    EXPECT_EQ(state.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(state.c_cflag & PARODD, 0u);
    EXPECT_EQ(state.c_cflag & CMSPAR, 0u);
    EXPECT_EQ(state.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(state.c_iflag & (IXON | IXOFF), 0u);
    // With ICANON set, input would be held until a line ends; with ECHO set, received bytes would
    // be sent back to the other side.
    EXPECT_EQ(state.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_NE(state.c_cflag & CREAD, 0u);
    EXPECT_EQ(dlg->m_bListenRunning, 1);
}

struct SetupFailure {
    // Becomes the last part of the test's name, so it must be unique within the suite and hold
    // only letters, digits and underscores.
    const char* name;
    const char* baud;
    const char* dataBits;
    // Decides two things: whether "com1" is mapped to a path that does not exist, and which end of
    // the worker is expected after the box is dismissed.
    bool portMissing;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SetupFailure. Without it, a failing case would be printed as the raw bytes of the struct.
void PrintTo(const SetupFailure& failure, std::ostream* out)
{
    *out << failure.name;
}

class SetupFailureTest : public MainDialogTest, public ::testing::WithParamInterface<SetupFailure> {};

TEST_P(SetupFailureTest, ShowsItsMessageInAnUnownedBoxAndTheDialogStaysUsable)
{
    const SetupFailure& failure = GetParam();
    // The mapping has to be in place before StartDialog, because the worker may open the port as
    // soon as it runs.
    if (failure.portMissing)
        platform::serial_test::MapDeviceName("com1", "/dev/pts/no-such-terminal");
    StartDialog([&](TestableDlg& d) {
        d.m_strBaud = failure.baud;
        d.m_strDataBits = failure.dataBits;
    });
    QMessageBox* box = WaitForMessageBox(Utf8(failure.message));
    ASSERT_NE(box, nullptr) << failure.message;
    EXPECT_EQ(box->windowTitle(), QString("Tarvelo"));
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(box->parentWidget(), nullptr);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    // It stands over the dialog for the window manager (transient for it: a click on the dialog
    // does not cover it), as a dialog window of its own that is listed like any window, blocks
    // nothing, and comes up raised and active.
    ASSERT_NE(box->windowHandle(), nullptr);
    EXPECT_EQ(box->windowHandle()->transientParent(), dlg->Widget()->windowHandle());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(box->windowType(), Qt::Dialog);
    // The mask gives a nonzero result if even one of the three flags is set, so a single check
    // excludes them all.
    EXPECT_FALSE(box->windowFlags() & (Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus |
                                       Qt::WindowStaysOnBottomHint));
    EXPECT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == box; }, std::chrono::seconds(2)));
    // The main window keeps working: a click through the window system (which honours modality)
    // reaches its controls.
    EXPECT_TRUE(dlg->Widget()->isEnabled());
    QWidget* check = Control(IDC_CHECK_HEX_DISPLAY);
    // The click goes to the main window's handle, so the point must be in that window's
    // coordinates. Five pixels from the left edge at half height falls on the tick box itself.
    const QPoint inWindow = check->mapTo(dlg->Widget(), QPoint(5, check->height() / 2));
    QTest::mouseClick(dlg->Widget()->windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow);
    EXPECT_TRUE(PumpUntil([&] { return dlg->m_bHexDisplay == 1; }, std::chrono::seconds(2)));

    box->button(QMessageBox::Ok)->click();
    // The worker ends once its box is dismissed, but for a missing port, whose worker waits for
    // the device to appear; the flag stays set until the next restart.
    if (failure.portMissing) {
        // An unchanged count cannot be waited for, so the test gives a worker that would end 300
        // ms to do so, then expects it still to be there.
        PumpFor(std::chrono::milliseconds(300));
        EXPECT_EQ(platform::threads_test::RunningThreadCount(), 1);
    } else {
        EXPECT_TRUE(PumpUntil([] { return platform::threads_test::RunningThreadCount() == 0; }));
    }
    EXPECT_EQ(dlg->m_bListenRunning, 1);
}

// Only the missing port yields the message about opening; the other four get past opening and fail
// on configuration. RefusedDataBits, for instance, pairs a good rate with 9 data bits, which the
// combo box does not offer.
INSTANTIATE_TEST_SUITE_P(
    Failures, SetupFailureTest,
    ::testing::Values(SetupFailure{"MissingPort", "9600", "8", true, "串口(com1)打开失败!"},
                      SetupFailure{"ZeroBaud", "0", "8", false, "串口(com1)配置失败!"},
                      SetupFailure{"BaudWithoutDigits", "fast", "8", false, "串口(com1)配置失败!"},
                      SetupFailure{"RefusedDataBits", "9600", "9", false, "串口(com1)配置失败!"},
                      SetupFailure{"EmptyDataBits", "9600", "", false, "串口(com1)配置失败!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainDialogTest, PortNameIsShownAsPlainText)
{
    // With the map empty, the name leads to no device and opening fails, which brings up the box
    // carrying the name. Shown as rich text, the tags would vanish and leave a bold x.
    platform::serial_test::ClearDeviceNameMap();
    StartDialog([](TestableDlg& d) { d.m_strPort = "<b>x</b>"; });
    QMessageBox* box = WaitForMessageBox(Utf8("串口(<b>x</b>)打开失败!"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
}

TEST_F(MainDialogTest, ThreadStartFailureEndsTheProcessWithCodeOne)
{
    // The "threadsafe" style runs the test binary afresh for the child process instead of
    // continuing from a fork, which matters in a program that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so the parent learns about the box only from the exit
    // code and stderr. Both the forced failure and the timer are set up before StartDialog, so
    // that the timer can fire while the box is up. "owned:1" means the box has a parent, unlike
    // the worker's boxes above.
    EXPECT_EXIT(
        {
            platform::threads_test::FailNextThreadStart();
            // Report the box and dismiss it as soon as it shows.
            auto* watcher = new QTimer;
            QObject::connect(watcher, &QTimer::timeout, [] {
                for (QMessageBox* box : VisibleMessageBoxes()) {
                    std::fprintf(stderr, "box:%s owned:%d\n", box->text().toUtf8().constData(),
                                 box->parentWidget() != nullptr);
                    // Clicked only after the line is printed, since dismissing the box lets the
                    // process go on to its exit.
                    box->button(QMessageBox::Ok)->click();
                }
            });
            watcher->start(20);
            StartDialog();
        },
        ::testing::ExitedWithCode(1), "box:监听线程创建失败！ owned:1");
}

}  // namespace
} // namespace tarvelo_test
