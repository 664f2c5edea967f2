// The main dialog under the About box: disabled, it takes no input, but its controls keep their
// state and look; when the box closes, the keyboard focus is back on the control that had it.

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <map>

#include "platform/messages/window_messages.h"
#include "res/resource.h"
#include "tests/ui/dialog_fixture.h"

namespace tarvelo_test {
namespace {

using namespace std::chrono_literals;

QWidget* FindAboutBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowTitle() == Utf8("关于 Tarvelo"))
            return widget;
    }
    return nullptr;
}

class AboutOwnerTest : public MainDialogTest {
protected:
    // Opens the About box as its system-menu item does; `whileOpen` runs once the box has the
    // focus, then the box is ended with Escape. False when the box never opened.
    bool WithAboutBoxOpen(const std::function<void()>& whileOpen)
    {
        bool ran = false;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            QWidget* box = FindAboutBox();
            if (box == nullptr || ran || !box->isAncestorOf(QApplication::focusWidget()))
                return;
            ran = true;
            whileOpen();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        watcher.start(10);
        dlg->PostMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
        return PumpUntil([&] { return ran && FindAboutBox() == nullptr && platform::PendingMessageCount() == 0; },
                         15s);
    }

    // The control's widget, which has the keyboard focus for it (a combo box's field too).
    QWidget* FocusTarget(int id) const { return Control(id); }

    // Where the control shows typed text, if it does.
    QLineEdit* TypedInto(int id) const
    {
        if (auto* combo = qobject_cast<QComboBox*>(Control(id)))
            return combo->lineEdit();
        return qobject_cast<QLineEdit*>(Control(id));
    }

    void FocusOn(int id)
    {
        FocusTarget(id)->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == FocusTarget(id); }, 5s));
    }
};

TEST_F(AboutOwnerTest, ControlsKeepTheirStateAndLookWhileTheBoxIsOpen)
{
    StartDialog();
    // A tick and a text, so that a greyed mark or text would show.
    qobject_cast<QCheckBox*>(Control(IDC_CHECK_HEX_SEND))->setChecked(true);
    qobject_cast<QLineEdit*>(Control(IDC_EDIT_SEND))->setText("abc");
    FocusOn(IDC_EDIT_INTERVAL);
    std::map<int, QImage> before;
    for (const auto& control : dlg->Controls()) {
        if (control->GetDlgCtrlID() != IDC_EDIT_INTERVAL)
            before[static_cast<int>(&control - &dlg->Controls()[0])] = control->Widget()->grab().toImage();
    }

    ASSERT_TRUE(WithAboutBoxOpen([&] {
        EXPECT_FALSE(dlg->IsWindowEnabled());
        for (const auto& [index, image] : before) {
            const auto& control = dlg->Controls()[static_cast<std::size_t>(index)];
            SCOPED_TRACE("control " + std::to_string(index) + ", id " + std::to_string(control->GetDlgCtrlID()));
            EXPECT_TRUE(control->Widget()->isEnabled());
            EXPECT_TRUE(control->Widget()->grab().toImage() == image) << "drawn differently";
        }
    }));
    EXPECT_TRUE(dlg->IsWindowEnabled());
}

class FocusReturnTest : public AboutOwnerTest, public ::testing::WithParamInterface<int> {};

TEST_P(FocusReturnTest, TheControlThatHadTheFocusHasItAgain)
{
    StartDialog();
    FocusOn(GetParam());
    ASSERT_TRUE(WithAboutBoxOpen([] {}));
    EXPECT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == FocusTarget(GetParam()); }, 5s))
        << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                        : "nothing");
    EXPECT_TRUE(dlg->Widget()->isActiveWindow());
    // It takes typing again.
    if (QLineEdit* edit = TypedInto(GetParam())) {
        edit->end(false);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_7);
        EXPECT_TRUE(edit->text().endsWith('7')) << edit->text().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(SomeControls, FocusReturnTest,
                         ::testing::Values(IDC_EDIT_RECEIVE, IDC_EDIT_SEND, IDC_EDIT_INTERVAL, IDC_COMBO_BAUD,
                                           IDC_CHECK_AUTO_SEND, IDC_COMBO_PARITY));

}  // namespace
}  // namespace tarvelo_test
