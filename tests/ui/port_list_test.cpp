// The port list offers the serial ports present (issue 17): after com1 and com2, the devices of
// a fake sysfs tree and /dev (tests/support/fake_serial_tree.h), filled when the dialog starts
// and again each time the list drops down, without a notification and without touching the edit
// field; a chosen item goes into the field whole, however long, and the port opens under it.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "platform/kernel/threads.h"
#include "platform/messages/window_messages.h"
#include "tests/ui/dialog_fixture.h"

namespace tarvelo_test {
namespace {

using namespace std::chrono_literals;

// A stable name longer than the port field shows.
const char* const kLongName = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
const char* const kLink = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";

class PortListTest : public MainDialogTest {
protected:
    void SetUp() override
    {
        MainDialogTest::SetUp();
        secondPty = std::make_unique<PtyPair>();
        ASSERT_TRUE(secondPty->ok()) << secondPty->error();
    }

    // Starts the dialog on com1 (the first pty) and waits for its worker to have the port open.
    void StartOnPort()
    {
        StartDialog();
        firstWorker = dlg->m_dwListenThreadId;
        ASSERT_TRUE(WaitForPortOpen());
    }

    QComboBox* Ports() const { return qobject_cast<QComboBox*>(Control(IDC_COMBO_PORT)); }
    QLineEdit* Field() const { return Ports()->lineEdit(); }

    QString Items() const
    {
        QStringList items;
        for (int i = 0; i < Ports()->count(); ++i)
            items << Ports()->itemText(i);
        return items.join(',');
    }

    // Drops the list down as the user does (Alt+Down in the field, the same as a click on its
    // arrow); the list is open when this returns.
    void DropDown()
    {
        QTest::keyClick(Field(), Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(PumpUntil([&] { return Ports()->view()->isVisible(); }, 5s));
    }
    void CloseList()
    {
        Ports()->hidePopup();
        PumpUntil([&] { return !Ports()->view()->isVisible(); }, 5s);
    }
    // Drops the list down, and up again: what a look at the list does.
    void LookAtTheList()
    {
        ASSERT_NO_FATAL_FAILURE(DropDown());
        CloseList();
    }

    // A click on the item in the dropped-down list.
    void ClickItem(const QString& text)
    {
        const int row = Ports()->findText(text);
        ASSERT_GE(row, 0) << text.toStdString();
        QAbstractItemView* view = Ports()->view();
        const QModelIndex index = view->model()->index(row, Ports()->modelColumn());
        view->scrollTo(index);
        const QRect rect = view->visualRect(index);
        ASSERT_FALSE(rect.isEmpty());
        // The list takes no release that comes within a double click's time of its opening (the
        // release of the click that opened it): a user's choice comes later.
        PumpFor(std::chrono::milliseconds(QApplication::doubleClickInterval() + 50));
        QTest::mouseMove(view->viewport(), rect.center());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }

    // Handles every notification posted so far, then gives a stray one time to show.
    void HandleNotifications()
    {
        ASSERT_TRUE(
            PumpUntil([] { return platform::PendingMessageCount() == 0 && !platform::InBoundedWait(); }));
        PumpFor(150ms);
    }

    // Thread ids are handed out in order, one per thread started.
    int Restarts() const { return static_cast<int>(dlg->m_dwListenThreadId - firstWorker); }

    // The long stable name, chosen from the list, is in the field and the setting whole, and the
    // port opened under it with one restart and no message box.
    void ExpectOpenedUnderTheLongName()
    {
        EXPECT_EQ(Field()->text(), QString(kLongName));
        EXPECT_EQ(dlg->m_strPort, CString(kLongName));
        EXPECT_EQ(Restarts(), 1);
        EXPECT_TRUE(PumpUntil([&] { return secondPty->SlaveOutputRate() == 9600; })) << "the port is open";
        EXPECT_TRUE(VisibleMessageBoxes().empty());
    }

    std::unique_ptr<PtyPair> secondPty;
    DWORD firstWorker = 0;
};

// This project's machines as the list sees them, with a USB adapter and a board plugged in: the
// on-board UART is the console, the other legacy UARTs have no chip.
void AddAMachine(FakeSerialTree& tree)
{
    tree.AddTty({.name = "ttyS0", .dev = "4:64", .driver = "port", .uartType = 4});
    tree.AddTty({.name = "ttyS1", .dev = "4:65", .driver = "port", .uartType = 0});
    tree.AddTty({.name = "ttyS2", .dev = "4:66", .driver = "port", .uartType = 0});
    tree.AddTty({.name = "tty0", .dev = "4:0", .device = false, .driver = ""});
    tree.SetConsole("ttyS0");
    tree.AddTty({.name = "ttyUSB0", .dev = "188:0", .driver = "ftdi_sio"});
    tree.AddById(kLink, "../../ttyUSB0");
}

TEST_F(PortListTest, TheDialogStartsWithThePortsPresentAfterCom1AndCom2)
{
    AddAMachine(*serialTree);
    StartOnPort();
    EXPECT_EQ(Items(), "com1,com2,ttyUSB0," + QString(kLongName)) << "the ports present after com1 and com2";
    // Filling the list is the program's change: the field and the selection stay, nothing restarts.
    EXPECT_EQ(Field()->text(), "com1");
    EXPECT_EQ(Ports()->currentIndex(), -1);
    HandleNotifications();
    EXPECT_EQ(Restarts(), 0);
    EXPECT_EQ(dlg->m_strPort, CString("com1"));
    EXPECT_TRUE(VisibleMessageBoxes().empty());
}

TEST_F(PortListTest, ADevicePluggedInBetweenTwoDropsIsOfferedAtTheSecond)
{
    serialTree->AddTty({.name = "ttyUSB0", .dev = "188:0", .driver = "ftdi_sio"});
    StartOnPort();
    ASSERT_NO_FATAL_FAILURE(LookAtTheList());
    EXPECT_EQ(Items(), "com1,com2,ttyUSB0");

    // An item the program put there itself, and a field text of its own.
    CComboBox list;
    list.Attach(dlg->GetDlgItem(IDC_COMBO_PORT)->GetSafeHwnd());
    list.AddString("z9");
    Ports()->setEditText("ttyA");

    serialTree->AddTty({.name = "ttyACM0", .dev = "166:0", .driver = "cdc_acm"});
    serialTree->AddById("usb-Board-if00", "../../ttyACM0");
    ASSERT_NO_FATAL_FAILURE(DropDown());
    EXPECT_EQ(Items(), "com1,com2,ttyACM0,ttyUSB0,/dev/serial/by-id/usb-Board-if00,z9");
    EXPECT_EQ(Ports()->view()->model()->rowCount(), Ports()->count()) << "the open list shows them";
    CloseList();
    EXPECT_EQ(Field()->text(), "ttyA");
    EXPECT_EQ(Ports()->currentIndex(), -1);

    // Unplugged: gone at the next drop; the program's own item stays.
    serialTree->RemoveTty("ttyUSB0");
    ASSERT_NO_FATAL_FAILURE(LookAtTheList());
    EXPECT_EQ(Items(), "com1,com2,ttyACM0,/dev/serial/by-id/usb-Board-if00,z9");
    EXPECT_EQ(Field()->text(), "ttyA");

    HandleNotifications();
    EXPECT_EQ(Restarts(), 0) << "filling the list notifies nothing";
    EXPECT_EQ(dlg->m_strPort, CString("com1"));
    EXPECT_TRUE(VisibleMessageBoxes().empty());
}

// The sorted list would put ttyUSB10 before ttyUSB2 and the paths before com1: the ports keep the
// platform's order, also when one is plugged in between two others.
TEST_F(PortListTest, ThePortsKeepTheirNaturalOrderAfterCom1AndCom2)
{
    serialTree->AddTty({.name = "ttyUSB10", .dev = "188:10", .driver = "ftdi_sio"});
    serialTree->AddTty({.name = "ttyUSB2", .dev = "188:2", .driver = "ftdi_sio"});
    serialTree->AddById("usb-A-if00-port0", "../../ttyUSB2");
    StartOnPort();
    EXPECT_EQ(Items(), "com1,com2,ttyUSB2,ttyUSB10,/dev/serial/by-id/usb-A-if00-port0");

    serialTree->AddTty({.name = "ttyUSB3", .dev = "188:3", .driver = "ftdi_sio"});
    serialTree->AddTty({.name = "ttyACM0", .dev = "166:0", .driver = "cdc_acm"});
    ASSERT_NO_FATAL_FAILURE(LookAtTheList());
    EXPECT_EQ(Items(), "com1,com2,ttyACM0,ttyUSB2,ttyUSB3,ttyUSB10,/dev/serial/by-id/usb-A-if00-port0");
    EXPECT_EQ(Field()->text(), "com1");
    EXPECT_EQ(Ports()->currentIndex(), -1);
}

TEST_F(PortListTest, AChosenDeviceThatIsUnpluggedLeavesTheFieldAlone)
{
    serialTree->AddTty({.name = "ttyUSB0", .dev = "188:0", .driver = "ftdi_sio"});
    platform::serial_test::MapDeviceName("ttyUSB0", secondPty->slavePath());
    StartOnPort();
    ASSERT_NO_FATAL_FAILURE(DropDown());
    ASSERT_NO_FATAL_FAILURE(ClickItem("ttyUSB0"));
    HandleNotifications();
    ASSERT_EQ(dlg->m_strPort, CString("ttyUSB0"));

    serialTree->RemoveTty("ttyUSB0");
    ASSERT_NO_FATAL_FAILURE(LookAtTheList());
    EXPECT_EQ(Items(), "com1,com2");
    EXPECT_EQ(Field()->text(), "ttyUSB0");
    EXPECT_EQ(Ports()->currentIndex(), -1);
    HandleNotifications();
    EXPECT_EQ(Restarts(), 1);
}

// The stable name is wider than the field, where typing and pasting stop; a choice puts it there
// whole, and the port opens under it with one restart and no message box.
TEST_F(PortListTest, AChosenLongNameGoesIntoTheFieldWholeAndOpens)
{
    AddAMachine(*serialTree);
    platform::serial_test::MapDeviceName(kLongName, secondPty->slavePath());
    StartOnPort();
    ASSERT_GT(Field()->fontMetrics().horizontalAdvance(kLongName), Field()->width())
        << "the name must not fit";

    ASSERT_NO_FATAL_FAILURE(DropDown());
    ASSERT_NO_FATAL_FAILURE(ClickItem(kLongName));
    HandleNotifications();
    ExpectOpenedUnderTheLongName();
    EXPECT_EQ(platform::threads_test::RunningThreadCount(), 1);
}

TEST_F(PortListTest, AChoiceByKeyTakesTheWholeNameToo)
{
    AddAMachine(*serialTree);
    platform::serial_test::MapDeviceName(kLongName, secondPty->slavePath());
    StartOnPort();
    Field()->setFocus();
    // Down in the field chooses the next item: after ttyUSB0 (selected by the program, which
    // notifies nothing), the stable name, the last of the list.
    Ports()->setCurrentIndex(2);
    ASSERT_EQ(Ports()->itemText(3), QString(kLongName));
    QTest::keyClick(Field(), Qt::Key_Down);
    HandleNotifications();
    ExpectOpenedUnderTheLongName();
}

// Dropped down, the list is wide enough to tell its long names apart.
TEST_F(PortListTest, TheDroppedListShowsLongNamesWhole)
{
    AddAMachine(*serialTree);
    StartOnPort();
    ASSERT_NO_FATAL_FAILURE(DropDown());
    QAbstractItemView* view = Ports()->view();
    EXPECT_GE(view->viewport()->width(), view->fontMetrics().horizontalAdvance(kLongName));
    CloseList();
}

} // namespace
} // namespace tarvelo_test
