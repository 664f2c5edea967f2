// The three ways out of the main dialog, each of which stops the worker and frees the port.
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include "platform/serial/serial_api.h"
#include "platform/kernel/threads.h"
#include "tests/ui/dialog_fixture.h"

namespace tarvelo_test {
namespace {

using namespace std::chrono_literals;

// The port is free again when another exclusive open of it succeeds.
bool PortIsFree(const std::string& path)
{
    HANDLE port = CreateFileA(("//./" + path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(port);
    return true;
}

enum class Exit { CloseBox, EnterInReceiveBox, EnterInSendBox, EnterInComboField, Escape };

class DialogExitTest : public MainDialogTest, public ::testing::WithParamInterface<Exit> {};

TEST_P(DialogExitTest, EndsTheDialogAndClosesThePort)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    EXPECT_FALSE(PortIsFree(pty->slavePath()));

    QWidget* target = nullptr;
    int key = Qt::Key_Return;
    switch (GetParam()) {
    case Exit::CloseBox:
        dlg->Widget()->close();
        break;
    case Exit::EnterInReceiveBox:
        target = ReceiveView();
        break;
    case Exit::EnterInSendBox:
        target = Control(IDC_EDIT_SEND);
        break;
    case Exit::EnterInComboField:
        target = Control(IDC_COMBO_BAUD);
        key = Qt::Key_Enter;
        break;
    case Exit::Escape:
        target = Control(IDC_EDIT_INTERVAL);
        key = Qt::Key_Escape;
        break;
    }
    if (target != nullptr) {
        target->setFocus();
        QTest::keyClick(target->focusProxy() ? target->focusProxy() : target, static_cast<Qt::Key>(key));
    }
    ASSERT_TRUE(PumpUntil([&] { return dlg->IsEnded(); }, 5s));
    const int expected = GetParam() == Exit::CloseBox || GetParam() == Exit::Escape ? IDCANCEL : IDOK;
    EXPECT_EQ(dlg->GetResult(), expected);
    // Enter inserts no line break in the receive box.
    EXPECT_EQ(ReceiveBoxText(), CString(""));
    if (GetParam() == Exit::CloseBox) {
        // The close road stops the worker before the dialog ends.
        EXPECT_EQ(dlg->m_bListenRunning, 0);
        EXPECT_TRUE(PortIsFree(pty->slavePath()));
    }
    FinishDialog();
    EXPECT_TRUE(PortIsFree(pty->slavePath()));
    EXPECT_EQ(platform::threads_test::RunningThreadCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, DialogExitTest,
                         ::testing::Values(Exit::CloseBox, Exit::EnterInReceiveBox, Exit::EnterInSendBox,
                                           Exit::EnterInComboField, Exit::Escape));

TEST_F(MainDialogTest, StopRaisedDuringAReadEndsTheWorkerPromptly)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    PumpFor(150ms);  // the worker now waits in a read on an idle line
    QElapsedTimer timer;
    timer.start();
    dlg->StopListenThread();
    // A read waits at most 100 ms; far below the 10 s the wait would allow.
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(platform::threads_test::RunningThreadCount(), 0);
    EXPECT_TRUE(PortIsFree(pty->slavePath()));
}

TEST_F(MainDialogTest, EnterOnAPushButtonPressesIt)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    ASSERT_TRUE(WriteToPort("abc"));
    ASSERT_TRUE(WaitForReceiveCount(3));
    QWidget* clear = Control(IDC_BUTTON_CLEAR);
    clear->setFocus();
    QTest::keyClick(clear, Qt::Key_Return);
    EXPECT_TRUE(PumpUntil([&] { return ReceiveBoxText().IsEmpty(); }));
    EXPECT_FALSE(dlg->IsEnded());
}

}  // namespace
}  // namespace tarvelo_test
