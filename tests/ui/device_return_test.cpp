// The dialog while its port's device goes away and comes back: reception, counts, the receive box
// and the receive log go on as if the port had never left; a settings change meanwhile follows
// the usual restart; the system menu's auto-reconnect tick reaches the running worker. "com1" is
// a link in a folder of the test's own, so a new pseudo-terminal appears under the same name.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "framework/windows/file_dialog.h"
#include "platform/messages/window_messages.h"
#include "tests/support/device_folder.h"
#include "tests/ui/dialog_fixture.h"

namespace tarvelo_test {
namespace {

using namespace std::chrono_literals;

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class DialogDeviceReturnTest : public MainDialogTest {
protected:
    void SetUp() override
    {
        MainDialogTest::SetUp();
        ASSERT_TRUE(m_devices.ok());
        ASSERT_TRUE(m_devices.Place(pty->slavePath()));
        platform::serial_test::MapDeviceName("com1", LinkPath());
    }

    void TearDown() override
    {
        MainDialogTest::TearDown();
        framework_test::SetSaveFileChooser({});
    }

    std::string LinkPath() const { return m_devices.LinkPath(); }
    std::string LogPath() const { return m_devices.folder() + "/received.log"; }

    void Choose(UINT command) { ChooseSystemMenuItem(command); }

    // The device goes away; returns once nothing of the program holds it.
    void Unplug()
    {
        struct stat node {};
        ASSERT_EQ(::stat(pty->slavePath().c_str(), &node), 0);
        pty->CloseMaster();
        pty->CloseSlave();
        m_devices.Remove();
        ASSERT_TRUE(PumpUntil([&] { return !ProcessHolds(node.st_rdev); })) << "the vanished device is held";
    }

    // A new device appears under the name, as udev makes its node.
    PtyPair& Plug()
    {
        returned = std::make_unique<PtyPair>();
        EXPECT_TRUE(returned->ok()) << returned->error();
        EXPECT_TRUE(m_devices.Place(returned->slavePath()));
        return *returned;
    }

    DeviceFolder m_devices{"ttyACM0"};
    std::unique_ptr<PtyPair> returned;
};

TEST_F(DialogDeviceReturnTest, ReceptionCountsAndTheLogGoOnAcrossTheReturn)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    const std::string log = LogPath();
    framework_test::SetSaveFileChooser([log] { return std::optional<std::string>(log); });
    Choose(IDM_LOG_TO_FILE);
    ASSERT_TRUE(WriteToPort("ab"));
    ASSERT_TRUE(WaitForReceiveCount(2));

    ASSERT_NO_FATAL_FAILURE(Unplug());
    EXPECT_TRUE(VisibleMessageBoxes().empty()) << "no box for a device that went away";

    PtyPair& device = Plug();
    ASSERT_TRUE(PumpUntil([&] { return device.SlaveOutputRate() == 9600; })) << "not opened again";
    ASSERT_TRUE(device.WriteToMaster("cd"));
    ASSERT_TRUE(WaitForReceiveCount(4));
    EXPECT_EQ(ReceiveBoxText(), CString("abcd"));
    EXPECT_EQ(Caption(), CString("(4)Lunqeta"));

    dlg->SetDlgItemText(IDC_EDIT_SEND, "hi");
    Click(IDC_BUTTON_SEND);
    const std::vector<std::uint8_t> sent = device.ReadFromMaster(2, 5s);
    EXPECT_EQ(std::string(sent.begin(), sent.end()), "hi");
    EXPECT_TRUE(PumpUntil([&] { return dlg->m_nSendCount == 2; }));

    Choose(IDM_LOG_TO_FILE);
    EXPECT_EQ(FileText(log), "abcd") << "the log is continuous";
    EXPECT_TRUE(VisibleMessageBoxes().empty());
}

// A settings change while the device is away restarts the worker as usual: the new worker finds
// nothing under the name (the usual box), then waits for it and opens it with the new settings.
TEST_F(DialogDeviceReturnTest, ASettingsChangeWhileAwayRestartsAndTheWaitGoesOn)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    ASSERT_NO_FATAL_FAILURE(Unplug());

    dlg->m_strBaud = "19200";
    dlg->RestartListenThread();
    QMessageBox* box = WaitForMessageBox(Utf8("串口(com1)打开失败!"));
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::Ok)->click();

    PtyPair& device = Plug();
    ASSERT_TRUE(PumpUntil([&] { return device.SlaveOutputRate() == 19200; }))
        << "not opened with the new rate";
    ASSERT_TRUE(device.WriteToMaster("x"));
    EXPECT_TRUE(WaitForReceiveCount(1));
}

TEST_F(DialogDeviceReturnTest, TheTickReachesTheRunningWorker)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    EXPECT_EQ(dlg->m_bAutoReconnect, 1) << "on at start";
    Choose(IDM_AUTO_RECONNECT);
    EXPECT_EQ(dlg->m_bAutoReconnect, 0);
    ASSERT_NO_FATAL_FAILURE(Unplug());

    PtyPair& device = Plug();
    PumpFor(1500ms);
    EXPECT_NE(device.SlaveOutputRate(), 9600u) << "opened again with the tick off";
    EXPECT_TRUE(VisibleMessageBoxes().empty());

    Choose(IDM_AUTO_RECONNECT);
    EXPECT_EQ(dlg->m_bAutoReconnect, 1);
    ASSERT_TRUE(PumpUntil([&] { return device.SlaveOutputRate() == 9600; }));
    ASSERT_TRUE(device.WriteToMaster("y"));
    EXPECT_TRUE(WaitForReceiveCount(1));
}

} // namespace
} // namespace tarvelo_test
