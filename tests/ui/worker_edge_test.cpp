// The dialog and a worker that does not do its part: one whose set-up failed takes no send
// request, and one that does not stop does not keep the dialog from closing.

#include <QLineEdit>
#include <QTest>

#include "platform/kernel/threads.h"
#include "platform/messages/window_messages.h"
#include "tests/ui/dialog_fixture.h"

namespace tarvelo_test {
namespace {

using namespace std::chrono_literals;

const char* const kConfigureFailed = "串口(com1)配置失败!";

// A baud rate the port refuses: the worker opens the port, fails to configure it, reports that
// in a box and ends once the box is dismissed.
void RefusedBaud(TestableDlg& d)
{
    d.m_strBaud = "0";
}

// Send requests while the failed worker's box is open and after it has ended: nothing is written
// or counted, and nothing else goes wrong.
TEST_F(MainDialogTest, ASendRequestAfterASetUpFailureDoesNothing)
{
    StartDialog(&RefusedBaud);
    QMessageBox* box = WaitForMessageBox(Utf8(kConfigureFailed));
    ASSERT_NE(box, nullptr);
    qobject_cast<QLineEdit*>(Control(IDC_EDIT_SEND))->setText("abc");
    Click(IDC_BUTTON_SEND);
    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(PumpUntil([] { return platform::threads_test::RunningThreadCount() == 0; }));
    Click(IDC_BUTTON_SEND);

    PumpFor(200ms);
    EXPECT_TRUE(pty->ReadFromMaster(16, 200ms).empty());
    EXPECT_EQ(dlg->m_nSendCount, 0);
    EXPECT_EQ(PaneText(0), Gbk("发送 0"));
    EXPECT_TRUE(VisibleMessageBoxes().empty());
}

// Closing while the worker waits for its box to be dismissed: the close waits for it as long as
// the stop wait allows (10 s), then the dialog ends all the same; the worker ends on its own once
// its box is dismissed.
TEST_F(MainDialogTest, ClosingWaitsAtMostTheStopWaitForAWorkerThatDoesNotStop)
{
    StartDialog(&RefusedBaud);
    QMessageBox* box = WaitForMessageBox(Utf8(kConfigureFailed));
    ASSERT_NE(box, nullptr);

    dlg->PostMessage(WM_CLOSE);
    EXPECT_TRUE(PumpUntil([&] { return dlg->IsEnded(); }, 60s)) << "the close never ended the dialog";
    EXPECT_EQ(dlg->GetResult(), IDCANCEL);
    EXPECT_EQ(dlg->m_bListenRunning, 0);
    ASSERT_TRUE(box->isVisible()) << "the worker's box went away by itself";
    EXPECT_EQ(platform::threads_test::RunningThreadCount(), 1) << "the worker outlived the wait";

    box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(PumpUntil([] { return platform::threads_test::RunningThreadCount() == 0; }));
}

}  // namespace
}  // namespace tarvelo_test
