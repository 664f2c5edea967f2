// The line state a port had before the program: back on the device once the program ends and once
// the user has moved to another port, whatever became of the device meanwhile. The ports are
// pseudo-terminals made as another program makes them (canonical input, echo on).
#include <fcntl.h>
#include <termios.h>

#include <QComboBox>
#include <cstdlib>
#include <optional>

#include "platform/kernel/threads.h"
#include "tests/support/child_run.h"
#include "tests/ui/dialog_fixture.h"

namespace tarvelo_test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRole = "TARVELO_TEST_SERIAL_DEVICE";
// What a child process returns once it has played its part.
constexpr int kChildDone = 42;

bool Cooked(const termios& attrs)
{
    return (attrs.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
}

class PortLineTest : public MainDialogTest {
protected:
    void SetUp() override
    {
        MainDialogTest::SetUp();
        ASSERT_TRUE(pty->MakeSlaveCooked());
        original = pty->SlaveLineState();
        secondPty = std::make_unique<PtyPair>();
        ASSERT_TRUE(secondPty->ok()) << secondPty->error();
        ASSERT_TRUE(secondPty->MakeSlaveCooked());
        platform::serial_test::MapDeviceName("com2", secondPty->slavePath());
    }

    // The user picks a port from the list (item 0 is com1, item 1 com2); the worker restarts.
    void ChoosePort(int item)
    {
        auto* ports = qobject_cast<QComboBox*>(Control(IDC_COMBO_PORT));
        ASSERT_NE(ports, nullptr);
        const DWORD before = dlg->m_dwListenThreadId;
        ports->setCurrentIndex(item);
        emit ports->activated(item);
        ASSERT_TRUE(PumpUntil([&] { return dlg->m_dwListenThreadId != before; }));
    }

    std::string original;
    std::unique_ptr<PtyPair> secondPty;
};

// The program's end, played in a child process: the dialog runs on the port, restarts its worker
// and is closed; then the process exits as the program does after its dialog.
TEST_F(PortLineTest, TheLineIsBackAfterTheDialogEnds)
{
    if (const std::optional<std::string> path = ChildRole(kRole)) {
        platform::serial_test::MapDeviceName("com1", *path);
        // The parent's pty: its line shows when the worker has set it up.
        const int device = open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        const auto setUp = [device] {
            termios attrs{};
            return tcgetattr(device, &attrs) == 0 && cfgetospeed(&attrs) == B9600;
        };
        StartDialog();
        if (device < 0 || !PumpUntil(setUp))
            std::exit(1);
        ChoosePort(0);
        if (HasFailure() || !PumpUntil(setUp))
            std::exit(2);
        dlg->Widget()->close();
        if (!PumpUntil([&] { return dlg->IsEnded(); }, 5s))
            std::exit(3);
        FinishDialog();
        std::exit(kChildDone);
    }

    EXPECT_EQ(RunThisTestInChild(kRole, pty->slavePath()), kChildDone);
    EXPECT_EQ(pty->SlaveLineState(), original);
}

TEST_F(PortLineTest, TheFirstPortsLineIsBackAfterAPortChange)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    ChoosePort(0); // the same port again: the line stays
    ASSERT_TRUE(WriteToPort("a\r\x03"));
    ASSERT_TRUE(WaitForReceiveCount(3));
    EXPECT_FALSE(Cooked(pty->SlaveTermios()));

    ChoosePort(1);
    ASSERT_TRUE(PumpUntil([&] { return secondPty->SlaveOutputRate() == 9600; }));
    EXPECT_EQ(pty->SlaveLineState(), original) << "com1's line is not back";
    ASSERT_TRUE(secondPty->WriteToMaster("b"));
    EXPECT_TRUE(WaitForReceiveCount(4));
    EXPECT_TRUE(VisibleMessageBoxes().empty());
    EXPECT_TRUE(pty->ReadFromMaster(1, 100ms).empty()) << "the far end's bytes were echoed";
}

// The first port's far end goes away while the worker has it (a USB adapter unplugged); the user
// moves on: the vanished device is skipped without a word and the new port works.
TEST_F(PortLineTest, AVanishedFirstPortIsSkippedQuietlyOnAPortChange)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    pty->CloseMaster();
    pty->CloseSlave();

    ChoosePort(1);
    ASSERT_TRUE(PumpUntil([&] { return secondPty->SlaveOutputRate() == 9600; }));
    ASSERT_TRUE(secondPty->WriteToMaster("ok"));
    EXPECT_TRUE(WaitForReceiveCount(2));
    EXPECT_TRUE(VisibleMessageBoxes().empty());
    EXPECT_EQ(platform::threads_test::RunningThreadCount(), 1);
}

} // namespace
} // namespace tarvelo_test
