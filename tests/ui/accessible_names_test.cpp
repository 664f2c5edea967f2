// The names the main dialog's controls give screen readers and UI automation: a control with a
// caption is named by it; an edit or combo box by its label, read over Qt's accessibility
// interface of the real dialog.
#include <QAccessible>
#include <QComboBox>

#include "tests/ui/dialog_fixture.h"

namespace tarvelo_test {
namespace {

using namespace std::chrono_literals;

QString AccessibleText(QWidget* widget, QAccessible::Text which)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface != nullptr ? iface->text(which) : QStringLiteral("<no interface>");
}

TEST_F(MainDialogTest, EveryControlIsNamedByItsCaptionOrItsLabel)
{
    StartDialog();
    // In template order (UTF-8).
    const char* const expected[] = {
        "",         // receive box: no label, no group box around it
        "Hex显示",  //
        "清空显示", //
        "配置",     // group box
        "串口选择", // port: the label on its row
        "串口选择", //
        "发送",     // group box
        "发送",     // send box: its group box
        "Hex",      //
        "自动",     //
        "间隔",     // interval: the label on its row
        "ms",       //
        "发送",     // send button
        "波特率",   //
        "波特率",   // baud
        "数据位",   //
        "数据位",   // data bits
        "停止位",   //
        "停止位",   // stop bits
        "检验位",   //
        "检验位",   // parity
        "暂停接收", //
        "间隔",     //
    };
    const auto& controls = dlg->Controls();
    ASSERT_EQ(controls.size(), std::size(expected));
    for (std::size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(AccessibleText(controls[i]->Widget(), QAccessible::Name), Utf8(expected[i]));
    }

    // A combo box keeps its label as its name whatever it shows; what it shows is its value.
    QWidget* baud = Control(IDC_COMBO_BAUD);
    EXPECT_EQ(AccessibleText(baud, QAccessible::Value), QStringLiteral("9600"));
    qobject_cast<QComboBox*>(baud)->setCurrentIndex(4);
    EXPECT_EQ(AccessibleText(baud, QAccessible::Name), Utf8("波特率"));
    EXPECT_EQ(AccessibleText(baud, QAccessible::Value), QStringLiteral("19200"));
    QWidget* parity = Control(IDC_COMBO_PARITY);
    EXPECT_EQ(AccessibleText(parity, QAccessible::Value), QStringLiteral("None"));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(parity);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::ComboBox);
    // Children: the list, and for an editable box its field.
    EXPECT_EQ(iface->childCount(), 1);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(baud)->childCount(), 2);
}

} // namespace
} // namespace tarvelo_test
