// The command line's settings in the real dialog: they are the fields' starting values, and the
// first worker opens the port with them, once.
#include <QComboBox>

#include "app/CommandLine.h"
#include "platform/kernel/threads.h"
#include "tests/ui/dialog_fixture.h"

namespace tarvelo_test {
namespace {

using namespace std::chrono_literals;

class CommandLineStartTest : public MainDialogTest {
protected:
    std::unique_ptr<TestableDlg> MakeDialog() override { return std::make_unique<TestableDlg>(settings); }
    StartSettings settings;
};

TEST_F(CommandLineStartTest, TheValuesReachThePortWithOneOpen)
{
    const std::string port = pty->slavePath();
    const char* argv[] = {"tarvelo", "--baud",        "115200", port.c_str(), "-d",
                          "7",       "--stop-bits=2", "-p",     "odd"};
    const CommandLine line = ParseCommandLine(static_cast<int>(std::size(argv)), argv);
    ASSERT_EQ(line.action, CommandLine::Action::Run) << line.message;
    settings = line.settings;

    StartDialog();
    const DWORD firstWorker = dlg->m_dwListenThreadId;
    ASSERT_TRUE(WaitForPortOpen(115200));
    PumpFor(300ms);
    // Still the first worker, the only one: the port was opened once, with these settings.
    EXPECT_EQ(dlg->m_dwListenThreadId, firstWorker);
    EXPECT_EQ(platform::threads_test::RunningThreadCount(), 1);
    EXPECT_TRUE(VisibleMessageBoxes().empty());
    const termios line_state = pty->SlaveTermios();
    EXPECT_NE(line_state.c_cflag & CSTOPB, 0u);
    EXPECT_NE(line_state.c_cflag & PARODD, 0u);
    EXPECT_EQ(line_state.c_cflag & CMSPAR, 0u);

    // The fields show what the worker was started with.
    EXPECT_EQ(ControlText(IDC_COMBO_PORT), CString(port.c_str()));
    EXPECT_EQ(ControlText(IDC_COMBO_BAUD), CString("115200"));
    EXPECT_EQ(ControlText(IDC_COMBO_DATA_BITS), CString("7"));
    EXPECT_EQ(dlg->m_strDataBits, CString("7"));
    EXPECT_EQ(dlg->m_cbStopBits.GetCurSel(), 2);
    EXPECT_EQ(dlg->m_cbParity.GetCurSel(), 1);
    EXPECT_EQ(ControlText(IDC_COMBO_PARITY), CString("Odd"));
}

TEST_F(CommandLineStartTest, WithoutArgumentsTheDefaultsStand)
{
    const char* argv[] = {"tarvelo"};
    settings = ParseCommandLine(1, argv).settings;
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen(9600));
    EXPECT_EQ(ControlText(IDC_COMBO_PORT), CString("com1"));
    EXPECT_EQ(ControlText(IDC_COMBO_BAUD), CString("9600"));
    EXPECT_EQ(ControlText(IDC_COMBO_DATA_BITS), CString("8"));
    EXPECT_EQ(ControlText(IDC_COMBO_STOP_BITS), CString("One"));
    EXPECT_EQ(ControlText(IDC_COMBO_PARITY), CString("None"));
    EXPECT_EQ(pty->SlaveTermios().c_cflag & (CSTOPB | PARODD), 0u);
}

} // namespace
} // namespace tarvelo_test
