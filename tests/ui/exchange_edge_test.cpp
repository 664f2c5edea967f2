// What the data exchange moves at the edges: a load into lists that have items, the send text a
// settings edit took coming back with a clear, and text typed into the receive box giving way to
// the next received byte.

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "platform/messages/window_messages.h"
#include "tests/ui/dialog_fixture.h"

namespace tarvelo_test {
namespace {

class ExchangeEdgeTest : public MainDialogTest {
protected:
    void StartOnPort()
    {
        StartDialog();
        ASSERT_TRUE(WaitForPortOpen());
        firstWorker = dlg->m_dwListenThreadId;
    }

    QComboBox* Combo(int id) const { return qobject_cast<QComboBox*>(Control(id)); }
    QLineEdit* Edit(int id) const { return qobject_cast<QLineEdit*>(Control(id)); }
    int Restarts() const { return static_cast<int>(dlg->m_dwListenThreadId - firstWorker); }

    DWORD firstWorker = 0;
};

// A load into an editable box whose list has items selects the first item that begins with the
// member's text, whatever the case of its letters; a text that begins none only goes into the
// field, with no item selected. Neither restarts anything.
TEST_F(ExchangeEdgeTest, ALoadIntoFilledListsSelectsTheFirstItemBegunByTheText)
{
    StartOnPort();
    dlg->m_strPort = "com9";
    dlg->m_strBaud = "96";
    dlg->m_strDataBits = "9";
    dlg->UpdateData(FALSE);
    EXPECT_EQ(Combo(IDC_COMBO_PORT)->currentIndex(), -1);
    EXPECT_EQ(ControlText(IDC_COMBO_PORT), CString("com9"));
    EXPECT_EQ(Combo(IDC_COMBO_BAUD)->currentText(), QString("9600"));
    EXPECT_EQ(Combo(IDC_COMBO_BAUD)->currentIndex(), Combo(IDC_COMBO_BAUD)->findText("9600"));
    EXPECT_EQ(Combo(IDC_COMBO_DATA_BITS)->currentIndex(), -1);
    EXPECT_EQ(ControlText(IDC_COMBO_DATA_BITS), CString("9"));

    dlg->m_strPort = "COM";
    dlg->UpdateData(FALSE);
    EXPECT_EQ(Combo(IDC_COMBO_PORT)->currentIndex(), Combo(IDC_COMBO_PORT)->findText("com1"));
    EXPECT_EQ(ControlText(IDC_COMBO_PORT), CString("com1"));
    // The members keep their texts; the worker is not touched.
    EXPECT_EQ(dlg->m_strPort, CString("COM"));
    EXPECT_EQ(dlg->m_strBaud, CString("96"));
    PumpUntil([] { return platform::PendingMessageCount() == 0; });
    EXPECT_EQ(Restarts(), 0);
}

// A settings edit takes the send box's text into its member without sending it; a later clear of
// the receive view writes the members back, so the send box shows that text again rather than
// what was typed since.
TEST_F(ExchangeEdgeTest, AClearRestoresTheSendTextASettingsEditTook)
{
    StartOnPort();
    QTest::keyClicks(Edit(IDC_EDIT_SEND), "abc");
    Combo(IDC_COMBO_BAUD)->setEditText("960");
    QTest::keyClicks(Combo(IDC_COMBO_BAUD)->lineEdit(), "0");
    ASSERT_EQ(Restarts(), 1);
    ASSERT_EQ(dlg->m_strSend, CString("abc"));

    Edit(IDC_EDIT_SEND)->selectAll();
    QTest::keyClicks(Edit(IDC_EDIT_SEND), "xyz");
    Click(IDC_BUTTON_CLEAR);
    EXPECT_EQ(ControlText(IDC_EDIT_SEND), CString("abc"));
    EXPECT_EQ(dlg->m_strSend, CString("abc"));
    EXPECT_EQ(dlg->m_nSendCount, 0);
}

// The receive box takes typing, but what it shows is the member: the next byte received replaces
// the typed text with the member's text and the byte.
TEST_F(ExchangeEdgeTest, TextTypedIntoTheReceiveBoxGivesWayToTheNextByte)
{
    StartOnPort();
    ASSERT_TRUE(WriteToPort("rx"));
    ASSERT_TRUE(WaitForReceiveCount(2));
    ReceiveView()->setFocus();
    QTest::keyClick(ReceiveView(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(ReceiveView(), "typed");
    ASSERT_EQ(ReceiveBoxText(), CString("rxtyped"));

    ASSERT_TRUE(WriteToPort("!"));
    ASSERT_TRUE(WaitForReceiveCount(3));
    EXPECT_EQ(ReceiveBoxText(), CString("rx!"));
    EXPECT_EQ(dlg->m_strReceive, CString("rx!"));
}

}  // namespace
}  // namespace tarvelo_test
