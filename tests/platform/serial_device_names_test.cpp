// Device names: the name -> path table, the test seam, and the checks made before anything is
// opened. Nothing here opens a device.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/serial/serial_api.h"
#include "platform/serial/serial_device_names.h"
#include "tests/support/pty_pair.h"

namespace {

using namespace platform::serial;

struct NameCase {
    const char* name;
    const char* path; // nullptr: refused
};

// The prefix is dropped and case ignored for port names, and port N becomes ttyS(N-1): com10 gives
// ttyS9. Other names are taken below /dev, and climbing above it is refused. In "pts/../ttyUSB0"
// the depth goes 1, 0, 1 and is accepted; "pts/../../tmp/x" drops below 0. A "." or an empty
// component adds no depth, so neither can hide a climb.
const NameCase kNames[] = {
    {"//./com1", "/dev/ttyS0"},
    {"//./COM1", "/dev/ttyS0"},
    {"//./Com2", "/dev/ttyS1"},
    {"//./com10", "/dev/ttyS9"},
    {"//./com256", "/dev/ttyS255"},
    {"\\\\.\\COM3", "/dev/ttyS2"},
    {"com4", "/dev/ttyS3"},
    {"//./ttyUSB0", "/dev/ttyUSB0"},
    {"//./ttyACM1", "/dev/ttyACM1"},
    {"//./pts/3", "/dev/pts/3"},
    {"//./serial/by-id/usb-Vendor_Adapter-if00-port0", "/dev/serial/by-id/usb-Vendor_Adapter-if00-port0"},
    {"//.//dev/pts/7", "/dev/pts/7"},
    {"///dev/pts/7", "///dev/pts/7"},
    {"/dev/ttyUSB1", "/dev/ttyUSB1"},
    {"//./com0", "/dev/com0"},   // no port 0: an ordinary (missing) node
    {"//./com01", "/dev/com01"}, // leading zero: not a port number
    {"//./com", "/dev/com"},
    {"//./com1x", "/dev/com1x"},
    {"//./com1234567890", "/dev/com1234567890"},
    {"//./pts/../ttyUSB0", "/dev/pts/../ttyUSB0"}, // stays inside /dev
    {"//./", nullptr},
    {"", nullptr},
    {"//./../etc/passwd", nullptr},
    {"../etc/passwd", nullptr},
    {"//./pts/../../tmp/x", nullptr},
    {"//./pts/./../../tmp/x", nullptr},
    {"//./a//../../x", nullptr},
    {"//./..", nullptr},
};

TEST(SerialDeviceNames, MapsNamesToPaths)
{
    for (const NameCase& c : kNames) {
        const std::optional<std::string> path = DevicePathForName(c.name);
        if (c.path == nullptr)
            EXPECT_FALSE(path) << c.name << " gave " << path.value_or("");
        else
            EXPECT_EQ(path.value_or("<refused>"), c.path) << c.name;
    }
}

TEST(SerialDeviceNames, SeamMapsANameBeforeAllElse)
{
    // The map is shared by the process, so entries left by another test have to go first.
    platform::serial_test::ClearDeviceNameMap();
    platform::serial_test::MapDeviceName("COM7", "/dev/pts/42");
    platform::serial_test::MapDeviceName("weird/../name", "/dev/pts/43");
    // The entry was made as "COM7" without a prefix, yet both prefixes and any letter case find
    // it.
    EXPECT_EQ(ResolveDeviceName("//./com7").value_or(""), "/dev/pts/42");
    EXPECT_EQ(ResolveDeviceName("\\\\.\\Com7").value_or(""), "/dev/pts/42");
    EXPECT_EQ(ResolveDeviceName("//./WEIRD/../NAME").value_or(""), "/dev/pts/43");
    EXPECT_EQ(ResolveDeviceName("//./com8").value_or(""), "/dev/ttyS7");
    platform::serial_test::ClearDeviceNameMap();
    // With the map empty the ordinary rule applies again, and port 7 gives ttyS6.
    EXPECT_EQ(ResolveDeviceName("//./com7").value_or(""), "/dev/ttyS6");
}

TEST(SerialDeviceNames, SeamIsSafeAcrossThreads)
{
    std::thread writer([] {
        for (int i = 0; i < 500; ++i) {
            // Cycles through com1 to com7, so com3 is rewritten for i = 2, 9, 16 and so on, with
            // the whole map dropped every 50 rounds.
            platform::serial_test::MapDeviceName("com" + std::to_string(i % 7 + 1),
                                                 "/dev/pts/" + std::to_string(i));
            if (i % 50 == 0)
                platform::serial_test::ClearDeviceNameMap();
        }
    });
    for (int i = 0; i < 500; ++i) {
        const std::optional<std::string> path = ResolveDeviceName("//./com3");
        ASSERT_TRUE(path);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. It holds for a mapped path as well as for the fallback, /dev/ttyS2.
        EXPECT_EQ(path->rfind("/dev/", 0), 0u) << *path;
    }
    writer.join();
    platform::serial_test::ClearDeviceNameMap();
}

TEST(SerialDeviceNames, OnlyTerminalDevicesPassTheCheck)
{
    tarvelo_test::PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    const std::vector<dev_t> consoles = ConsoleDevices();

    const std::optional<CheckedDevice> slave = CheckDevicePath(pty.slavePath(), consoles);
    ASSERT_TRUE(slave);
    EXPECT_EQ(slave->path, pty.slavePath());

    // A symbolic link resolves to the terminal behind it.
    char dir[] = "/tmp/serial-names-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string link = std::string(dir) + "/port";
    ASSERT_EQ(symlink(pty.slavePath().c_str(), link.c_str()), 0);
    const std::string file = std::string(dir) + "/plain";
    std::ofstream(file) << "not a device";

    const std::optional<CheckedDevice> linked = CheckDevicePath(link, consoles);
    ASSERT_TRUE(linked);
    // The result names the real terminal, not the link, and carries the same device number, so
    // both names are known as one device.
    EXPECT_EQ(linked->path, pty.slavePath());
    EXPECT_EQ(linked->device, slave->device);

    struct Refusal {
        std::string path;
        int error;
    };
    // The error tells the reasons apart: ENOTTY for what is no terminal, ENOENT for a missing
    // path, and EPERM for a console, which is a terminal but not to be used.
    const Refusal refusals[] = {
        {"/dev/null", ENOTTY},
        {"/dev/zero", ENOTTY},
        {file, ENOTTY},
        {dir, ENOTTY},
        {std::string(dir) + "/missing", ENOENT},
        {"/dev/console", EPERM},
        {"/dev/tty", EPERM},
    };
    for (const Refusal& r : refusals) {
        // Cleared for each row, so that an error left by the previous one cannot satisfy the
        // check.
        errno = 0;
        EXPECT_FALSE(CheckDevicePath(r.path, consoles)) << r.path;
        EXPECT_EQ(errno, r.error) << r.path;
    }
    // A device on the console list is refused like the console itself.
    std::vector<dev_t> withPty = consoles;
    // The same terminal passed above, so the longer list alone causes the refusal.
    withPty.push_back(slave->device);
    errno = 0;
    EXPECT_FALSE(CheckDevicePath(pty.slavePath(), withPty));
    EXPECT_EQ(errno, EPERM);

    unlink(link.c_str());
    unlink(file.c_str());
    // Removes only an empty directory, so the link and the file have to go first.
    rmdir(dir);
}

TEST(SerialDeviceNames, ReadsTheActiveConsolesFromSysfs)
{
    char root[] = "/tmp/serial-sysfs-XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    const std::string tty = std::string(root) + "/class/tty";
    for (const char* dir :
         {"/class", "/class/tty", "/class/tty/console", "/class/tty/ttyS3", "/class/tty/ttyUSB0"})
        ASSERT_EQ(mkdir((std::string(root) + dir).c_str(), 0755), 0);
    // The last entry would lead out of class/tty if it were joined to the path; the count of four
    // below shows that it adds nothing.
    std::ofstream(tty + "/console/active") << "ttyS3 ttyUSB0 ../escape\n";
    std::ofstream(tty + "/ttyS3/dev") << "4:67\n";
    std::ofstream(tty + "/ttyUSB0/dev") << "188:0\n";

    const std::vector<dev_t> consoles = ConsoleDevices(root);
    // The first two numbers come from the `dev` files made above. 5:0 and 5:1 are /dev/tty and
    // /dev/console on Linux and are listed although this tree has no `dev` file for them.
    for (dev_t expected : {makedev(4, 67), makedev(188, 0), makedev(5, 0), makedev(5, 1)})
        EXPECT_NE(std::find(consoles.begin(), consoles.end(), expected), consoles.end())
            << major(expected) << ":" << minor(expected);
    // An exact count, so duplicates and stray entries would show.
    EXPECT_EQ(consoles.size(), 4u);
    EXPECT_TRUE(IsRefusedDevice(makedev(188, 0), consoles));
    EXPECT_FALSE(IsRefusedDevice(makedev(188, 1), consoles));
    EXPECT_TRUE(IsRefusedDevice(makedev(4, 1), {})) << "virtual consoles are never serial ports";
    // Major 4 is shared: minors from 64 up are serial ports, so 4:65 is ttyS1 and passes where the
    // virtual console 4:1 does not.
    EXPECT_FALSE(IsRefusedDevice(makedev(4, 65), {}));

    std::filesystem::remove_all(root);
}

// This machine's console is ttyS0: the check refuses it by its device number, before any open.
TEST(SerialDeviceNames, RefusesThisMachinesConsole)
{
    std::ifstream active("/sys/class/tty/console/active");
    std::string names;
    std::getline(active, names);
    // Without ttyS0 as console the refusal would not have to happen, so there is nothing to test.
    if (names.find("ttyS0") == std::string::npos)
        GTEST_SKIP() << "ttyS0 is not the console here";
    errno = 0;
    EXPECT_FALSE(CheckDevicePath(DevicePathForName("//./com1").value(), ConsoleDevices()));
    EXPECT_EQ(errno, EPERM);
}

} // namespace
