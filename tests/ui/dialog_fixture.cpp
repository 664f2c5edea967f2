/*
 * Runs a real main dialog in the test process with a pseudo-terminal as its port, and gives tests
 * the means to drive and inspect it. SetUp maps "com1" to the pty's slave and points the port list
 * at a fake tree, so both must stand before StartDialog creates the dialog and its worker. Waiting
 * is done by pumping the event loop, since the dialog's posted messages are handled there.
 * TearDown undoes this in reverse: boxes, dialog, workers, then the mappings.
 */
#include "tests/ui/dialog_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include "framework/strings/gbk.h"
#include "platform/serial/serial_api.h"
#include "platform/serial/serial_ports.h"
#include "platform/kernel/threads.h"
#include "platform/messages/window_messages.h"
#include "res/catalog.h"
#include "tests/support/qt_app.h"

namespace tarvelo_test {
namespace {

// The application object of the test process: names the message boxes' caption and, as the
// program's does, installs the resources.
class TestApp : public CWinApp {
public:
    TestApp() : CWinApp("Tarvelo") { res::InstallResources(); }
};

}  // namespace

void EnsureFramework()
{
    static bool ready = false;
    if (ready)
        return;
    // Never deleted, so the application object outlives every test; it is made before
    // QApplication, as the preparation below must be.
    static TestApp* app = new TestApp;
    (void)app;
    AfxPrepareBeforeApplication();
    EnsureQtApplication();
    AfxInitUserInterface();
    ready = true;
}




QMessageBox* WaitForMessageBox(const QString& text, std::chrono::milliseconds timeout)
{
    QMessageBox* found = nullptr;
    // The result can be dropped: on a timeout found is still null. With several matching boxes the
    // last in the list wins.
    PumpUntil(
        [&] {
            for (QMessageBox* box : VisibleMessageBoxes()) {
                if (box->text() == text)
                    found = box;
            }
            return found != nullptr;
        },
        timeout);
    return found;
}

void DismissAllMessageBoxes()
{
    // The list is fetched anew each round because a dismissed box can make way for another. The
    // bound, 50 rounds of 20 ms or about a second of pumping, keeps a box that returns forever
    // from hanging the test.
    for (int round = 0; round < 50; ++round) {
        const std::vector<QMessageBox*> boxes = VisibleMessageBoxes();
        if (boxes.empty())
            return;
        for (QMessageBox* box : boxes)
            box->button(QMessageBox::Ok)->click();
        PumpFor(std::chrono::milliseconds(20));
    }
}

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

CString Gbk(const char* utf8)
{
    return UnicodeToGbk(QString::fromUtf8(utf8));
}

void MainDialogTest::SetUp()
{
    EnsureFramework();
    pty = std::make_unique<PtyPair>();
    ASSERT_TRUE(pty->ok()) << pty->error();
    platform::serial_test::MapDeviceName("com1", pty->slavePath());
    serialTree = std::make_unique<FakeSerialTree>();
    platform::serial_test::SetSerialPortRoots(serialTree->sys(), serialTree->dev());
}

void MainDialogTest::TearDown()
{
    // A worker waiting for its box's dismissal would hold the stop for its whole wait.
    DismissAllMessageBoxes();
    FinishDialog();
    DismissAllMessageBoxes();
    // Late workers end at their next stop test.
    PumpUntil([] { return platform::threads_test::RunningThreadCount() == 0; }, std::chrono::seconds(15));
    // Cleared only after the wait above, so that a worker still ending does not have its device
    // name changed under it.
    platform::serial_test::ClearDeviceNameMap();
    platform::serial_test::ClearSerialPortRoots();
    serialTree.reset();
}

void MainDialogTest::StartDialog(const std::function<void(TestableDlg&)>& beforeCreate)
{
    dlg = MakeDialog();
    if (beforeCreate)
        beforeCreate(*dlg);
    AfxGetApp()->m_pMainWnd = dlg.get();
    ASSERT_TRUE(dlg->CreateModal());
}

void MainDialogTest::FinishDialog()
{
    // A test may finish the dialog itself; the call from TearDown then does nothing.
    if (!dlg)
        return;
    dlg->DestroyModal();
    AfxGetApp()->m_pMainWnd = nullptr;
    dlg.reset();
}

bool MainDialogTest::WaitForPortOpen(unsigned expectedRate)
{
    return PumpUntil([&] { return pty->SlaveOutputRate() == expectedRate; });
}

bool MainDialogTest::WaitForReceiveCount(long long count)
{
    // Too many bytes fail at once instead of timing out: waiting for 3 with 4 counted ends the
    // pumping, and the equality test then gives false.
    return PumpUntil([&] { return dlg->m_nRecvCount >= count; }) && dlg->m_nRecvCount == count;
}

QWidget* MainDialogTest::Control(int id) const
{
    CWnd* item = dlg->GetDlgItem(id);
    return item ? item->Widget() : nullptr;
}

ByteTextView* MainDialogTest::ReceiveView() const
{
    return qobject_cast<ByteTextView*>(Control(IDC_EDIT_RECEIVE));
}

CString MainDialogTest::ReceiveBoxText() const
{
    return ControlText(IDC_EDIT_RECEIVE);
}

CString MainDialogTest::PaneText(int pane) const
{
    return dlg->m_wndStatusBar.GetPaneText(pane);
}

CString MainDialogTest::Caption() const
{
    CString caption;
    dlg->GetWindowText(caption);
    return caption;
}

CString MainDialogTest::ControlText(int id) const
{
    CString text;
    dlg->GetDlgItemText(id, text);
    return text;
}

void MainDialogTest::Click(int id)
{
    // An unknown id gives a null widget, which the cast passes on as null, so the assertion
    // catches it together with a control that is no button.
    auto* button = qobject_cast<QAbstractButton*>(Control(id));
    ASSERT_NE(button, nullptr);
    button->click();
    // The notification is posted: let it be handled.
    PumpUntil([] { return platform::PendingMessageCount() == 0; });
}

void MainDialogTest::ChooseSystemMenuItem(UINT command)
{
    dlg->PostMessage(WM_SYSCOMMAND, command, 0);
    ASSERT_TRUE(PumpUntil([] { return platform::PendingMessageCount() == 0; }));
}

}  // namespace tarvelo_test
