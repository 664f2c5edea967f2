// The status bar's state pane through the port's life, and letting the port go: open with its
// settings, the device gone and back, a failed open with its reason, the port let go by the user
// (关闭串口, F6) and taken back (打开串口, F5, a settings change), and a file send's progress and
// end. "com1" is a pseudo-terminal; where it must come and go, a link in a folder of the test's own.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLabel>
#include <QTest>
#include <QTimer>
#include <array>
#include <cstdio>
#include <map>
#include <random>

#include "framework/strings/gbk.h"
#include "framework/windows/file_dialog.h"
#include "framework/windows/menu.h"
#include "platform/messages/window_messages.h"
#include "tests/support/device_folder.h"
#include "tests/ui/dialog_fixture.h"

extern char** environ;

namespace tarvelo_test {
namespace {

using namespace std::chrono_literals;

constexpr int kStatePane = 2;

class PortStateTest : public MainDialogTest {
protected:
    void TearDown() override
    {
        if (m_holder > 0) {
            ::kill(m_holder, SIGKILL);
            ::waitpid(m_holder, nullptr, 0);
        }
        MainDialogTest::TearDown();
        framework_test::SetOpenFileChooser({});
        if (!m_file.empty())
            std::remove(m_file.c_str());
    }

    CString StatePane() const { return PaneText(kStatePane); }
    bool WaitForPane(const char* utf8, std::chrono::milliseconds timeout = 10s)
    {
        return PumpUntil([&] { return StatePane() == Gbk(utf8); }, timeout);
    }
    std::string PaneUtf8() const { return Shown(StatePane()).toStdString(); }
    static QString Shown(const CString& gbk) { return GbkToUnicode(gbk); }

    CString ItemText(UINT command) const
    {
        for (const CMenu::Item& item : dlg->GetSystemMenu(FALSE)->Items()) {
            if (item.id == command)
                return item.text;
        }
        return CString();
    }

    // The state pane's label, as the screen and a screen reader have it.
    QLabel* StateLabel() const
    {
        std::map<int, QLabel*> panes;
        for (QLabel* label : dlg->m_wndStatusBar.Widget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            panes[label->x()] = label;
        auto it = panes.begin();
        std::advance(it, kStatePane);
        return it->second;
    }

    // Another program that holds the device open (as `sleep`, the device as its input).
    pid_t HoldDevice(const std::string& path)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, path.c_str(), O_RDWR | O_NOCTTY, 0);
        char sleep[] = "sleep";
        char seconds[] = "60";
        char* argv[] = {sleep, seconds, nullptr};
        pid_t pid = 0;
        EXPECT_EQ(posix_spawnp(&pid, "sleep", &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        m_holder = pid;
        // Once it has the device open.
        const dev_t device = DeviceNumber(path);
        EXPECT_TRUE(PumpUntil([&] {
            char target[256] = {};
            const ssize_t n =
                ::readlink(("/proc/" + std::to_string(pid) + "/fd/0").c_str(), target, sizeof target - 1);
            struct stat node {};
            return n > 0 && ::stat(target, &node) == 0 && node.st_rdev == device;
        }));
        return pid;
    }

    void ReleaseHolder()
    {
        ::kill(m_holder, SIGKILL);
        ::waitpid(m_holder, nullptr, 0);
        m_holder = 0;
    }

    void PressKey(Qt::Key key)
    {
        QTest::keyClick(ReceiveView(), key);
        ASSERT_TRUE(PumpUntil([] { return platform::PendingMessageCount() == 0; }));
    }

    std::string WriteFile(std::size_t size)
    {
        char path[] = "/tmp/tarvelo-state-XXXXXX";
        const int fd = ::mkstemp(path);
        EXPECT_GE(fd, 0);
        std::mt19937 random(32);
        std::string bytes(size, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random() & 0xFF);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
        m_file = path;
        return m_file;
    }

    void SendFile(const std::string& path)
    {
        framework_test::SetOpenFileChooser([path] { return std::optional<std::string>(path); });
        ChooseSystemMenuItem(IDM_SEND_FILE);
    }

    // Reads at the far end until `count` bytes have arrived in all, the dialog going on meanwhile;
    // the time allowed is generous, since a sanitizer slows the sender a great deal.
    bool ReadAtFarEnd(std::size_t count)
    {
        return PumpUntil(
            [&] {
                char buffer[65536];
                ssize_t got = 0;
                while ((got = ::read(pty->masterFd(), buffer, sizeof buffer)) > 0)
                    m_read += static_cast<std::size_t>(got);
                return m_read >= count;
            },
            std::chrono::seconds(60));
    }

    // Whether bytes reach the far end within `timeout`, the dialog going on meanwhile.
    bool BytesArrive(std::chrono::milliseconds timeout)
    {
        return PumpUntil([&] { return !pty->ReadFromMaster(4096, 0ms).empty(); }, timeout);
    }

    pid_t m_holder = 0;
    std::string m_file;
    std::size_t m_read = 0;
};

TEST_F(PortStateTest, OpenGoneBackAndTheLongNameWholeInTheTipAndTheAccessibleText)
{
    DeviceFolder devices("ttyACM0");
    ASSERT_TRUE(devices.ok());
    ASSERT_TRUE(devices.Place(pty->slavePath()));
    platform::serial_test::MapDeviceName("com1", devices.LinkPath());
    StartDialog([](TestableDlg& d) { d.m_strBaud = "115200"; });
    ASSERT_TRUE(WaitForPortOpen(115200));
    EXPECT_TRUE(WaitForPane("com1 115200-8-N-1")) << PaneUtf8();
    // The design's panes keep their texts.
    EXPECT_EQ(PaneText(0), Gbk("发送 0"));
    EXPECT_EQ(PaneText(1), Gbk("接收 0"));
    EXPECT_EQ(PaneText(3), CString("                             http://tarvelo.example.com/blog/"));

    // The far end goes: the port is let go and the pane says it waits.
    const dev_t node = DeviceNumber(pty->slavePath());
    pty->CloseMaster();
    pty->CloseSlave();
    devices.Remove();
    EXPECT_TRUE(WaitForPane("com1 已断开，等待设备")) << PaneUtf8();
    EXPECT_TRUE(PumpUntil([&] { return !ProcessHolds(node); }));
    EXPECT_TRUE(VisibleMessageBoxes().empty());

    // It is back.
    PtyPair returned;
    ASSERT_TRUE(returned.ok());
    ASSERT_TRUE(devices.Place(returned.slavePath()));
    EXPECT_TRUE(WaitForPane("com1 115200-8-N-1")) << PaneUtf8();

    // With auto-reconnect off a vanished device stays gone, and the pane says only that.
    ChooseSystemMenuItem(IDM_AUTO_RECONNECT);
    returned.CloseMaster();
    returned.CloseSlave();
    devices.Remove();
    EXPECT_TRUE(WaitForPane("com1 已断开")) << PaneUtf8();
    ChooseSystemMenuItem(IDM_AUTO_RECONNECT);
    EXPECT_TRUE(WaitForPane("com1 已断开，等待设备")) << PaneUtf8();

    // A name too long for the pane shows its beginning; the tip and the screen reader get it whole.
    const std::string longName =
        devices.folder() + "/usb-Tarvelo_Test_Board_0123456789ABCDEF_with_a_long_serial-if00-port0";
    dlg->m_strPort = longName.c_str();
    dlg->RestartListenThread();
    const std::string expected = longName + " 打开失败：设备不存在，等待设备";
    EXPECT_TRUE(WaitForPane(expected.c_str())) << PaneUtf8();
    ASSERT_NE(WaitForMessageBox(QString::fromStdString("串口(" + longName + ")打开失败!")), nullptr);
    DismissAllMessageBoxes();
    QLabel* label = StateLabel();
    ASSERT_TRUE(PumpUntil([&] { return label->toolTip() == QString::fromStdString(expected); }));
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
    EXPECT_EQ(label->accessibleName(), QString::fromStdString(expected));
}

// A set-up the user asked for that fails: the pane says why (the words standard error uses, in
// the window's language where it has them) while the design's box is up, and after it.
TEST_F(PortStateTest, AFailedOpenSaysWhy)
{
    const struct {
        const char* port;
        const char* pane;
    } cases[] = {
        {"/dev/null", "/dev/null 打开失败：不是串口设备"},
        {"/tmp/tarvelo-no-such-dir/ttyUSB9",
         "/tmp/tarvelo-no-such-dir/ttyUSB9 打开失败：设备不存在，等待设备"},
    };
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        dlg->m_strPort = c.port;
        dlg->RestartListenThread();
        EXPECT_TRUE(WaitForPane(c.pane)) << PaneUtf8();
        QMessageBox* box =
            WaitForMessageBox(QString::fromUtf8((std::string("串口(") + c.port + ")打开失败!").c_str()));
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Ok)->click();
        PumpFor(100ms);
        EXPECT_TRUE(StatePane() == Gbk(c.pane)) << PaneUtf8();
    }

    // Held by another program: named with its pid. F5 tries again once it has let go.
    dlg->m_strPort = "com1";
    dlg->RestartListenThread();
    ASSERT_TRUE(WaitForPane("com1 9600-8-N-1")) << PaneUtf8();
    ChooseSystemMenuItem(IDM_CLOSE_PORT);
    const pid_t holder = HoldDevice(pty->slavePath());
    PressKey(Qt::Key_F5);
    const std::string held = "com1 打开失败：被 sleep (" + std::to_string(holder) + ") 占用";
    EXPECT_TRUE(WaitForPane(held.c_str())) << PaneUtf8();
    QMessageBox* box = WaitForMessageBox(Utf8("串口(com1)打开失败!"));
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::Ok)->click();
    ReleaseHolder();
    PressKey(Qt::Key_F5);
    EXPECT_TRUE(WaitForPane("com1 9600-8-N-1")) << PaneUtf8();
}

// 关闭串口 lets the device go whole: no descriptor of the program on it, its line state as it was
// before the program, auto-send paused; 打开串口, F5 or a settings change takes it back.
TEST_F(PortStateTest, ClosingLetsTheDeviceGoAndOpeningTakesItBack)
{
    ASSERT_TRUE(pty->MakeSlaveCooked());
    const std::string original = pty->SlaveLineState();
    const dev_t device = DeviceNumber(pty->slavePath());
    const int ownDescriptors = DescriptorsOn(device);
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    ASSERT_TRUE(WaitForPane("com1 9600-8-N-1"));
    EXPECT_GT(DescriptorsOn(device), ownDescriptors);
    EXPECT_EQ(ItemText(IDM_CLOSE_PORT), Gbk("关闭串口(&O)"));
    dlg->SetDlgItemText(IDC_EDIT_SEND, "t");
    dlg->SetDlgItemText(IDC_EDIT_INTERVAL, "30");
    Click(IDC_CHECK_AUTO_SEND);
    ASSERT_TRUE(BytesArrive(5s));

    struct Way {
        const char* name;
        std::function<void()> close;
        std::function<void()> open;
        unsigned rate;
    };
    const Way ways[] = {
        {"the menu", [&] { ChooseSystemMenuItem(IDM_CLOSE_PORT); },
         [&] { ChooseSystemMenuItem(IDM_CLOSE_PORT); }, 9600},
        {"the keys", [&] { PressKey(Qt::Key_F6); }, [&] { PressKey(Qt::Key_F5); }, 9600},
        {"a settings change", [&] { PressKey(Qt::Key_F6); },
         [&] {
             dlg->m_strBaud = "19200";
             dlg->RestartListenThread();
         },
         19200},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        way.close();
        EXPECT_EQ(dlg->m_bListenRunning, 0);
        EXPECT_TRUE(StatePane() == Gbk("com1 已关闭")) << PaneUtf8();
        EXPECT_EQ(ItemText(IDM_CLOSE_PORT), Gbk("打开串口(&O)"));
        EXPECT_EQ(DescriptorsOn(device), ownDescriptors) << "the program still holds the device";
        EXPECT_EQ(pty->SlaveLineState(), original) << "the line state is not back";
        // Auto-send waits, still ticked; F6 again changes nothing.
        PumpFor(100ms);
        (void)pty->ReadFromMaster(4096, 0ms);
        EXPECT_FALSE(BytesArrive(300ms)) << "auto-send went on";
        EXPECT_EQ(dlg->m_bAutoSend, 1);
        PressKey(Qt::Key_F6);
        EXPECT_TRUE(StatePane() == Gbk("com1 已关闭"));

        way.open();
        ASSERT_TRUE(WaitForPortOpen(way.rate));
        const std::string open = "com1 " + std::to_string(way.rate) + "-8-N-1";
        EXPECT_TRUE(WaitForPane(open.c_str())) << PaneUtf8();
        EXPECT_EQ(ItemText(IDM_CLOSE_PORT), Gbk("关闭串口(&O)"));
        EXPECT_TRUE(BytesArrive(5s)) << "auto-send did not resume";
    }
    Click(IDC_CHECK_AUTO_SEND);
}

TEST_F(PortStateTest, AFileSendShowsItsProgressAndItsEnd)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    ASSERT_TRUE(WaitForPane("com1 9600-8-N-1"));

    // Done: the whole file, then the port's state again after a few seconds.
    SendFile(WriteFile(300));
    ASSERT_TRUE(ReadAtFarEnd(300));
    EXPECT_TRUE(WaitForPane("发送文件完成：300 / 300 字节")) << PaneUtf8();
    EXPECT_EQ(ItemText(IDM_SEND_FILE), Gbk("发送文件(&E)…"));
    EXPECT_EQ(dlg->m_wndStatusBar.GetPaneTipText(kStatePane), CString(m_file.c_str()));
    EXPECT_TRUE(WaitForPane("com1 9600-8-N-1", 10s)) << PaneUtf8();

    // A large one: 0 % while the far end reads nothing, some % once it has read a part; stopped.
    const std::size_t size = 4 * 1024 * 1024;
    SendFile(WriteFile(size));
    EXPECT_TRUE(StatePane() == Gbk("发送文件 0%")) << PaneUtf8();
    EXPECT_EQ(ItemText(IDM_SEND_FILE), Gbk("停止发送文件(&E)"));
    m_read = 0;
    ASSERT_TRUE(ReadAtFarEnd(size / 16));
    ASSERT_TRUE(PumpUntil([&] { return StatePane() != Gbk("发送文件 0%"); }));
    const QString some = Shown(StatePane());
    EXPECT_TRUE(some.startsWith(Utf8("发送文件 ")) && some.endsWith("%")) << some.toStdString();
    const int percent = some.mid(5).chopped(1).toInt();
    EXPECT_GT(percent, 0);
    EXPECT_LT(percent, 100);
    ChooseSystemMenuItem(IDM_SEND_FILE);
    ASSERT_TRUE(PumpUntil([&] { return Shown(StatePane()).startsWith(Utf8("发送文件已停止：")); }))
        << PaneUtf8();
    EXPECT_TRUE(Shown(StatePane()).endsWith(Utf8(" / 4194304 字节"))) << PaneUtf8();
    EXPECT_EQ(ItemText(IDM_SEND_FILE), Gbk("发送文件(&E)…"));
    EXPECT_TRUE(VisibleMessageBoxes().empty());

    // Failed: the far end goes during the send; the box names the file and the failure.
    while (::read(pty->masterFd(), std::array<char, 65536>().data(), 65536) > 0) {
    }
    SendFile(m_file);
    m_read = 0;
    ASSERT_TRUE(ReadAtFarEnd(20000));
    QStringList texts;
    QTimer dismiss;
    QObject::connect(&dismiss, &QTimer::timeout, [&] {
        for (QMessageBox* box : VisibleMessageBoxes()) {
            texts << box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    dismiss.start(20);
    pty->CloseMaster();
    ASSERT_TRUE(PumpUntil([&] { return !texts.empty(); }, 20s));
    const QString prefix = Utf8(("发送文件(" + m_file + ")发送失败，已发送 ").c_str());
    EXPECT_TRUE(texts.front().startsWith(prefix)) << texts.front().toStdString();
    EXPECT_TRUE(texts.front().contains(Utf8(" / 4194304 字节: "))) << texts.front().toStdString();
    EXPECT_TRUE(Shown(StatePane()).startsWith(Utf8("发送文件失败："))) << PaneUtf8();
    EXPECT_EQ(ItemText(IDM_SEND_FILE), Gbk("发送文件(&E)…"));
}

} // namespace
} // namespace tarvelo_test
