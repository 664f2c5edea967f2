// What the main dialog's controls give screen readers, read over Qt's accessibility interface of
// the real dialog (which the AT-SPI bridge hands on as it is): a control with a caption is named
// by it; an edit or combo box is tied to its label by a labelled-by relation (and the label to it
// by label-for), and its current value is readable: a combo box's name and value are its current
// text, as Linux toolkits do it; an edit box keeps its label as name and its text as value.
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <memory>
#include <QTest>

#include "tests/ui/dialog_fixture.h"

namespace tarvelo_test {
namespace {

using namespace std::chrono_literals;

QAccessibleInterface* Iface(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

QString AccessibleText(QWidget* widget, QAccessible::Text which)
{
    QAccessibleInterface* iface = Iface(widget);
    return iface != nullptr ? iface->text(which) : QStringLiteral("<no interface>");
}

// The names of the objects `widget` reports in relation `relation`.
QStringList Related(QWidget* widget, QAccessible::Relation relation)
{
    QStringList names;
    for (const auto& [other, kind] : Iface(widget)->relations(relation)) {
        if (other != nullptr && (kind & relation))
            names << other->text(QAccessible::Name);
    }
    return names;
}

bool RelatesTo(QWidget* widget, QAccessible::Relation relation, QWidget* target)
{
    for (const auto& [other, kind] : Iface(widget)->relations(relation)) {
        if (other != nullptr && (kind & relation) && other->object() == target)
            return true;
    }
    return false;
}

TEST_F(MainDialogTest, EveryControlWithACaptionIsNamedByIt)
{
    StartDialog();
    const std::pair<int, const char*> captioned[] = {
        {IDC_CHECK_HEX_DISPLAY, "Hex显示"}, {IDC_BUTTON_CLEAR, "清空显示"},
        {IDC_CHECK_HEX_SEND, "Hex"},        {IDC_CHECK_AUTO_SEND, "自动"},
        {IDC_BUTTON_SEND, "发送"},          {IDC_CHECK_PAUSE_RECEIVE, "暂停接收"},
    };
    for (const auto& [id, name] : captioned)
        EXPECT_EQ(AccessibleText(Control(id), QAccessible::Name), Utf8(name)) << id;
    // No label, no group box around it: named by the program.
    EXPECT_EQ(AccessibleText(Control(IDC_EDIT_RECEIVE), QAccessible::Name), Utf8("接收区"));
    EXPECT_TRUE(Iface(Control(IDC_EDIT_RECEIVE))->state().editable) << "the receive box takes typing";
    QWidget* bar = Control(IDC_EDIT_RECEIVE)->window()->findChild<QWidget*>(QStringLiteral("statusBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(AccessibleText(bar, QAccessible::Name), Utf8("状态栏"));
}

// The toolkit's own texts (standard buttons, a text box's context menu, the file dialogs) are in
// the window's language.
TEST_F(MainDialogTest, TheToolkitsOwnTextsAreChinese)
{
    StartDialog();
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), Utf8("确定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), Utf8("取消"));
    auto* send = qobject_cast<QLineEdit*>(Control(IDC_EDIT_SEND));
    ASSERT_NE(send, nullptr);
    std::unique_ptr<QMenu> menu(send->createStandardContextMenu());
    QStringList items;
    for (const QAction* action : menu->actions())
        items << action->text();
    EXPECT_TRUE(items.join(u'|').contains(Utf8("复制"))) << items.join(u'|').toStdString();
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("&Open")) << "the file dialogs";
}

// Each captionless control, its label and its value at start, in both directions of the relation.
TEST_F(MainDialogTest, EveryCaptionlessControlHasItsLabelAndItsValue)
{
    StartDialog();
    struct Expected {
        int id;
        const char* label;
        const char* value;
        QAccessible::Role role;
    };
    const Expected expected[] = {
        {IDC_COMBO_PORT, "串口选择", "com1", QAccessible::ComboBox},
        {IDC_COMBO_BAUD, "波特率", "9600", QAccessible::ComboBox},
        {IDC_COMBO_DATA_BITS, "数据位", "8", QAccessible::ComboBox},
        {IDC_COMBO_STOP_BITS, "停止位", "One", QAccessible::ComboBox},
        {IDC_COMBO_PARITY, "检验位", "None", QAccessible::ComboBox},
        {IDC_EDIT_SEND, "发送", "", QAccessible::EditableText},
        {IDC_EDIT_INTERVAL, "间隔", "1000", QAccessible::EditableText},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.label);
        QWidget* control = Control(e.id);
        ASSERT_NE(Iface(control), nullptr);
        EXPECT_EQ(Iface(control)->role(), e.role);
        // Labelled by: one label, whose own name is the label's text and which is label for the
        // control.
        EXPECT_EQ(Related(control, QAccessible::Label), QStringList{Utf8(e.label)});
        const auto labels = Iface(control)->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1);
        auto* label = qobject_cast<QWidget*>(labels.front().first->object());
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(RelatesTo(label, QAccessible::Labelled, control));
        // The value.
        EXPECT_EQ(AccessibleText(control, QAccessible::Value), QString(e.value));
        if (e.role == QAccessible::ComboBox) {
            EXPECT_EQ(AccessibleText(control, QAccessible::Name), QString(e.value));
        } else {
            EXPECT_EQ(AccessibleText(control, QAccessible::Name), Utf8(e.label));
            QAccessibleTextInterface* text = Iface(control)->textInterface();
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->text(0, text->characterCount()), QString(e.value));
        }
    }
    // The group box that labels the send box is the "发送" frame, and stays a grouping.
    const auto sendLabels = Iface(Control(IDC_EDIT_SEND))->relations(QAccessible::Label);
    ASSERT_EQ(sendLabels.size(), 1);
    EXPECT_EQ(sendLabels.front().first->role(), QAccessible::Grouping);
}

// The value follows what the control shows: a choice in a list, a text typed into a field.
TEST_F(MainDialogTest, TheValueFollowsWhatTheControlShows)
{
    StartDialog();
    for (int id : {IDC_COMBO_STOP_BITS, IDC_COMBO_BAUD}) {
        auto* combo = qobject_cast<QComboBox*>(Control(id));
        combo->setCurrentIndex(2);
        EXPECT_EQ(AccessibleText(combo, QAccessible::Name), combo->itemText(2)) << id;
        EXPECT_EQ(AccessibleText(combo, QAccessible::Value), combo->itemText(2)) << id;
        EXPECT_EQ(Related(combo, QAccessible::Label).size(), 1) << "the label stays";
    }
    auto* send = qobject_cast<QLineEdit*>(Control(IDC_EDIT_SEND));
    send->setFocus();
    QTest::keyClicks(send, "5ee5");
    QAccessibleInterface* iface = Iface(send);
    EXPECT_EQ(iface->text(QAccessible::Value), QString("5ee5"));
    EXPECT_EQ(iface->text(QAccessible::Name), Utf8("发送"));
    QAccessibleTextInterface* text = iface->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterCount(), 4);
    EXPECT_EQ(text->cursorPosition(), 4);
    EXPECT_EQ(text->text(1, 3), QString("ee"));
    int start = 0;
    int end = 0;
    EXPECT_EQ(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end), QString("5ee5"));
    EXPECT_TRUE(iface->state().editable);
    EXPECT_FALSE(text->characterRect(0).isEmpty());
    ASSERT_NE(iface->editableTextInterface(), nullptr);

    // Children of a combo box: the list, and for an editable box its field.
    EXPECT_EQ(Iface(Control(IDC_COMBO_PARITY))->childCount(), 1);
    EXPECT_EQ(Iface(Control(IDC_COMBO_BAUD))->childCount(), 2);
}

} // namespace
} // namespace tarvelo_test
