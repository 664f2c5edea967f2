// A control's notification reaches the dialog's handler while the input that caused it is handled,
// before the next input is: also for input held back while the user-interface thread waits for an
// old worker to end, which is handled afterwards one event at a time.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <vector>

#include "platform/messages/window_messages.h"
#include "tests/ui/recording_dialog.h"

namespace tarvelo_test {
namespace {

using namespace std::chrono_literals;

class NotificationOrderTest : public MainDialogTest {
protected:
    std::unique_ptr<TestableDlg> MakeDialog() override { return std::make_unique<EditRecordingDlg>(); }
    EditRecordingDlg& Recording() { return static_cast<EditRecordingDlg&>(*dlg); }

    QComboBox* Combo(int id) const { return qobject_cast<QComboBox*>(Control(id)); }
    QLineEdit* BaudField() const { return Combo(IDC_COMBO_BAUD)->lineEdit(); }

    // Runs `act` once from inside the next bounded wait that `start` begins (a restart waiting for
    // the old worker). A worker can end before a timer gets its turn in the wait, so `start` is
    // tried again until `act` has run. True when it has.
    bool DuringARestartsWait(const std::function<void()>& start, const std::function<void()>& act)
    {
        bool acted = false;
        QTimer actor;
        QObject::connect(&actor, &QTimer::timeout, [&] {
            if (platform::InBoundedWait() && !acted) {
                acted = true;
                act();
            }
        });
        actor.start(1);
        for (int attempt = 0; attempt < 20 && !acted; ++attempt) {
            start();
            PumpUntil([&] { return acted || (platform::PendingMessageCount() == 0 && !platform::InBoundedWait()); });
        }
        return acted;
    }

    // Lets held input and the notifications it causes be handled, and a stray one show.
    void Settle()
    {
        ASSERT_TRUE(
            PumpUntil([] { return platform::PendingMessageCount() == 0 && !platform::InBoundedWait(); }));
        PumpFor(200ms);
        ASSERT_TRUE(
            PumpUntil([] { return platform::PendingMessageCount() == 0 && !platform::InBoundedWait(); }));
    }

    void ChooseParity(int index)
    {
        Combo(IDC_COMBO_PARITY)->setCurrentIndex(index);
        emit Combo(IDC_COMBO_PARITY)->activated(index);
    }
};

struct CheckBoxCase {
    const char* name;
    int id;
    int TestableDlg::*member;
};

class HeldKeyThenClickTest : public NotificationOrderTest, public ::testing::WithParamInterface<CheckBoxCase> {};

// A key typed into a settings field, then a click on a check box, both while a restart waits: the
// field's handler takes every box's tick into its member before the click is handled, and the
// click's handler then flips the member along with the box. Box and member agree afterwards.
TEST_P(HeldKeyThenClickTest, TheBoxAndItsMemberAgree)
{
    const CheckBoxCase& c = GetParam();
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    auto* box = qobject_cast<QCheckBox*>(Control(c.id));
    ASSERT_NE(box, nullptr);
    Combo(IDC_COMBO_BAUD)->setEditText("960");
    int parity = 0;
    ASSERT_TRUE(DuringARestartsWait([&] { ChooseParity(++parity % 2); },
                                    [&] {
                                        QTest::keyClicks(BaudField(), "0");
                                        QTest::mouseClick(box, Qt::LeftButton);
                                    }));
    Settle();
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ((*dlg).*c.member, 1) << "the box shows ticked, its member says otherwise";
    EXPECT_EQ(dlg->m_strBaud, CString("9600"));
    EXPECT_EQ(Recording().TextsOf(IDC_COMBO_BAUD), std::vector<CString>{CString("9600")});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    EveryCheckBox, HeldKeyThenClickTest,
    ::testing::Values(CheckBoxCase{"AutoSend", IDC_CHECK_AUTO_SEND, &TestableDlg::m_bAutoSend},
                      CheckBoxCase{"HexSend", IDC_CHECK_HEX_SEND, &TestableDlg::m_bHexSend},
                      CheckBoxCase{"HexDisplay", IDC_CHECK_HEX_DISPLAY, &TestableDlg::m_bHexDisplay},
                      CheckBoxCase{"PauseReceive", IDC_CHECK_PAUSE_RECEIVE, &TestableDlg::m_bPauseReceive}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// "19200" typed quickly: the first key's restart waits for the old worker while the other four
// arrive. Each key is handled with its restart before the next: five restarts, each with the
// text typed so far.
TEST_F(NotificationOrderTest, KeysTypedDuringAWaitRestartOncePerKeyWithTheTextSoFar)
{
    StartDialog();
    ASSERT_TRUE(WaitForPortOpen());
    Combo(IDC_COMBO_BAUD)->setEditText("");
    ASSERT_TRUE(DuringARestartsWait(
        [&] {
            Combo(IDC_COMBO_BAUD)->setEditText("");
            Recording().restarts.clear();
            QTest::keyClicks(BaudField(), "1");
        },
        [&] { QTest::keyClicks(BaudField(), "9200"); }));
    Settle();
    const std::vector<CString> expected = {"1", "19", "192", "1920", "19200"};
    EXPECT_EQ(Recording().TextsOf(IDC_COMBO_BAUD), expected);
    EXPECT_EQ(BaudField()->text(), QString("19200"));
    EXPECT_EQ(dlg->m_strBaud, CString("19200"));
    EXPECT_TRUE(PumpUntil([&] { return pty->SlaveOutputRate() == 19200; }, 5s)) << pty->SlaveOutputRate();
}

// A click handled while no wait is under way: its handler has run when the click returns.
TEST_F(NotificationOrderTest, AClickIsHandledBeforeItReturns)
{
    StartDialog();
    auto* box = qobject_cast<QCheckBox*>(Control(IDC_CHECK_HEX_SEND));
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(dlg->m_bHexSend, 1);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(dlg->m_bHexSend, 0);
}

}  // namespace
}  // namespace tarvelo_test
