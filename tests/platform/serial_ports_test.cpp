// The serial port list: which devices of a fake sysfs tree and /dev it offers, under which names.
// Nothing here opens a device, and the machine's own tree is only read.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/serial/serial_device_names.h"
#include "platform/serial/serial_ports.h"
#include "tests/support/fake_serial_tree.h"

namespace {

using platform::serial::ListSerialPorts;
using platform::serial::SerialPortRoots;
using tarvelo_test::FakeSerialTree;
using tarvelo_test::FakeTty;

using Names = std::vector<std::string>;

class SerialPortsTest : public testing::Test {
protected:
    Names List() const { return ListSerialPorts(SerialPortRoots{tree.sys(), tree.dev()}); }

    FakeSerialTree tree;
};

// A PC with a USB adapter, a USB board, one real on-board UART beside the legacy ports that have
// no chip, an ARM board's UART, an Exar adapter, a bound Bluetooth port, and the usual virtual
// terminals.
void AddAMachine(FakeSerialTree& tree)
{
    tree.AddTty({.name = "ttyUSB0", .dev = "188:0", .driver = "ftdi_sio"});
    tree.AddTty({.name = "ttyACM0", .dev = "166:0", .driver = "cdc_acm"});
    tree.AddTty({.name = "ttyS0", .dev = "4:64", .driver = "serial", .uartType = 4}); // 16550A
    tree.AddTty({.name = "ttyS1", .dev = "4:65", .driver = "serial8250", .uartType = 0});
    tree.AddTty({.name = "ttyS2", .dev = "4:66", .driver = "serial8250", .uartType = 0});
    tree.AddTty({.name = "ttyS3", .dev = "4:67", .driver = "port", .uartType = 0});
    tree.AddTty({.name = "ttyAMA0", .dev = "204:64", .driver = "uart-pl011", .uartType = 95});
    tree.AddTty({.name = "ttyXRUSB0", .dev = "266:0", .driver = "cdc_xr_usb_serial"});
    tree.AddTty({.name = "rfcomm0", .dev = "216:0", .device = false, .driver = ""});
    // Virtual: no device behind them.
    tree.AddTty({.name = "tty", .dev = "5:0", .device = false, .driver = ""});
    tree.AddTty({.name = "ptmx", .dev = "5:2", .device = false, .driver = ""});
    tree.AddTty({.name = "tty0", .dev = "4:0", .device = false, .driver = ""});
    tree.AddTty({.name = "tty1", .dev = "4:1", .device = false, .driver = ""});
    tree.AddTty({.name = "ttyprintk", .dev = "5:3", .device = false, .driver = ""});
    tree.SetConsole("tty0");
}

TEST_F(SerialPortsTest, OffersEveryPortWithHardwareBehindIt)
{
    AddAMachine(tree);
    EXPECT_EQ(List(), (Names{"rfcomm0", "ttyACM0", "ttyAMA0", "ttyS0", "ttyUSB0", "ttyXRUSB0"}));
}

TEST_F(SerialPortsTest, LegacyUartsWithoutAChipAreLeftOut)
{
    tree.AddTty({.name = "ttyS0", .dev = "4:64", .driver = "serial8250", .uartType = 0});
    tree.AddTty({.name = "ttyS1", .dev = "4:65", .driver = "serial8250", .uartType = 0});
    tree.AddTty({.name = "ttyS4", .dev = "4:68", .driver = "serial", .uartType = 4});
    EXPECT_EQ(List(), (Names{"ttyS4"}));
}

TEST_F(SerialPortsTest, TheConsoleIsNeverOffered)
{
    AddAMachine(tree);
    // The machines of this project: the kernel's console is the on-board UART.
    tree.SetConsole("tty0 ttyS0");
    EXPECT_EQ(List(), (Names{"rfcomm0", "ttyACM0", "ttyAMA0", "ttyUSB0", "ttyXRUSB0"}));
    // A console on a USB adapter or a board's UART is left out as well.
    tree.SetConsole("ttyUSB0 ttyAMA0");
    EXPECT_EQ(List(), (Names{"rfcomm0", "ttyACM0", "ttyS0", "ttyXRUSB0"}));
}

TEST_F(SerialPortsTest, ADeviceWithAConsolesNumberIsNeverOffered)
{
    // Whatever their names: /dev/console, /dev/tty, a virtual console, the active console's number.
    tree.AddTty({.name = "odd0", .dev = "5:1", .driver = "x"});
    tree.AddTty({.name = "odd1", .dev = "5:0", .driver = "x"});
    tree.AddTty({.name = "odd2", .dev = "4:7", .driver = "x"});
    tree.AddTty({.name = "ttyS0", .dev = "4:64", .driver = "serial", .uartType = 4});
    tree.AddTty({.name = "odd3", .dev = "4:64", .driver = "x"});
    tree.AddTty({.name = "ttyUSB3", .dev = "188:3", .driver = "ftdi_sio"});
    tree.SetConsole("ttyS0");
    EXPECT_EQ(List(), (Names{"ttyUSB3"}));
}

TEST_F(SerialPortsTest, ADeviceNeedsItsDriverAndItsNode)
{
    tree.AddTty({.name = "ttyUSB0", .dev = "188:0", .driver = ""});                      // no driver bound
    tree.AddTty({.name = "ttyUSB1", .dev = "188:1", .driver = "pl2303", .node = false}); // no node
    tree.AddTty({.name = "ttyUSB2", .dev = "188:2", .driver = "pl2303"});
    EXPECT_EQ(List(), (Names{"ttyUSB2"}));
}

TEST_F(SerialPortsTest, ANameWithASubdirectoryIsOfferedAsTheNodeIsNamed)
{
    tree.AddTty({.name = "usb!ttyX0", .dev = "240:0", .driver = "x"});
    EXPECT_EQ(List(), (Names{"usb/ttyX0"}));
}

TEST_F(SerialPortsTest, StableNamesAreOfferedAsAbsolutePathsBesideTheirDevices)
{
    AddAMachine(tree);
    tree.SetConsole("ttyS0");
    tree.AddById("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "../../ttyUSB0");
    tree.AddById("usb-Arduino__www.arduino.cc__0043_75833353035351F0A1B1-if00", tree.dev() + "/ttyACM0");
    // Links to a device not offered (the console, a vanished device), and an entry that is no link.
    tree.AddById("pci-console", "../../ttyS0");
    tree.AddById("usb-gone-if00-port0", "../../ttyUSB7");
    {
        std::ofstream plain(tree.dev() + "/serial/by-id/not-a-link");
    }
    EXPECT_EQ(List(), (Names{"rfcomm0", "ttyACM0", "ttyAMA0", "ttyUSB0", "ttyXRUSB0",
                             "/dev/serial/by-id/usb-Arduino__www.arduino.cc__0043_75833353035351F0A1B1-if00",
                             "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"}));
    // Every name leads where the serial layer opens it: the device's node under /dev.
    for (const std::string& name : List()) {
        const std::optional<std::string> path = platform::serial::DevicePathForName("//./" + name);
        ASSERT_TRUE(path.has_value()) << name;
        EXPECT_EQ(path->rfind("/dev/", 0), 0u) << name;
    }
    EXPECT_EQ(platform::serial::DevicePathForName("//./ttyUSB0"), std::optional<std::string>("/dev/ttyUSB0"));
}

TEST_F(SerialPortsTest, EachAnswerIsOfItsMoment)
{
    tree.AddTty({.name = "ttyUSB0", .dev = "188:0", .driver = "ftdi_sio"});
    EXPECT_EQ(List(), (Names{"ttyUSB0"}));
    tree.AddTty({.name = "ttyACM0", .dev = "166:0", .driver = "cdc_acm"});
    tree.AddById("usb-Board-if00", "../../ttyACM0");
    EXPECT_EQ(List(), (Names{"ttyACM0", "ttyUSB0", "/dev/serial/by-id/usb-Board-if00"}));
    tree.RemoveTty("ttyACM0");
    EXPECT_EQ(List(), (Names{"ttyUSB0"})) << "a link to an unplugged device is not offered";
}

// Kernel names count their numbers as numbers (ttyUSB2 before ttyUSB10), and the stable paths,
// which would sort first as text, come after all of them.
TEST_F(SerialPortsTest, KernelNamesInNaturalOrderThenTheStablePaths)
{
    for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyUSB0", "ttyUSB1", "ttyACM0", "ttyS4", "ttyUSB9"})
        tree.AddTty({.name = name, .dev = "188:0", .driver = "ftdi_sio"});
    tree.AddById("usb-B-if00-port0", "../../ttyUSB10");
    tree.AddById("usb-A-if00-port0", "../../ttyUSB2");
    EXPECT_EQ(List(), (Names{"ttyACM0", "ttyS4", "ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyUSB9", "ttyUSB10",
                             "/dev/serial/by-id/usb-A-if00-port0", "/dev/serial/by-id/usb-B-if00-port0"}));
}

TEST_F(SerialPortsTest, TreesThatCannotBeReadGiveNothing)
{
    EXPECT_TRUE(ListSerialPorts(SerialPortRoots{tree.sys() + "/missing", tree.dev() + "/missing"}).empty());
    EXPECT_TRUE(List().empty());
}

TEST_F(SerialPortsTest, TheSeamPointsTheListAtAnotherTree)
{
    tree.AddTty({.name = "ttyUSB5", .dev = "188:5", .driver = "ch341"});
    platform::serial_test::SetSerialPortRoots(tree.sys(), tree.dev());
    EXPECT_EQ(ListSerialPorts(), (Names{"ttyUSB5"}));
    platform::serial_test::ClearSerialPortRoots();
    EXPECT_EQ(ListSerialPorts(), ListSerialPorts(SerialPortRoots{}));
}

// This machine's own tree, read as the program reads it: its console (ttyS0 on the project's
// machines) is not among the ports, and every port has a device behind it.
TEST(SerialPortsOfThisMachine, NeverOfferTheConsole)
{
    std::set<std::string> consoles;
    std::ifstream active("/sys/class/tty/console/active");
    std::string name;
    while (active >> name)
        consoles.insert(name);
    for (const std::string& port : ListSerialPorts()) {
        EXPECT_EQ(consoles.count(port), 0u) << port;
        if (port.rfind("/dev/", 0) != 0 && port.rfind("rfcomm", 0) != 0) {
            std::ifstream dev("/sys/class/tty/" + port + "/dev");
            EXPECT_TRUE(dev.good()) << port;
        }
    }
}

} // namespace
