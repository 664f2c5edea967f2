// Devices that come and go, below the worker: which failures are hang-ups, what the keeper lets
// go of, and the watch for a device appearing under a name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/serial/serial_api.h"
#include "platform/serial/internal/serial_device.h"
#include "platform/serial/serial_presence.h"
#include "tests/support/device_folder.h"
#include "tests/support/pty_pair.h"

namespace {

using namespace std::chrono_literals;
using platform::serial::DeviceArrivalWatch;
using platform::serial::HasHungUp;
using platform::serial::OpenFailureKind;
using tarvelo_test::DescriptorsOn;
using tarvelo_test::PtyPair;

HANDLE OpenPort(const std::string& path)
{
    return CreateFileA(("//./" + path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

void SetReadTimeout(HANDLE handle)
{
    COMMTIMEOUTS timeouts{};
    timeouts.ReadTotalTimeoutMultiplier = 100;
    ASSERT_TRUE(SetCommTimeouts(handle, &timeouts));
}

// The far end hangs up: the failed read says so, and the keeper's descriptor is gone at once,
// before the handle closes; the line state is not written back to a device that has gone.
TEST(SerialPresence, AHangUpIsSeenAndTheKeptDescriptorGoesAtOnce)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    struct stat node {};
    ASSERT_EQ(stat(pty.slavePath().c_str(), &node), 0);
    HANDLE handle = OpenPort(pty.slavePath());
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    SetReadTimeout(handle);
    EXPECT_FALSE(HasHungUp(handle));
    EXPECT_EQ(DescriptorsOn(node.st_rdev), 3) << "the fixture's, the handle's and the keeper's";

    pty.CloseMaster();
    pty.CloseSlave();
    char byte = 0;
    DWORD read = 0;
    EXPECT_FALSE(ReadFile(handle, &byte, 1, &read, nullptr));
    EXPECT_TRUE(HasHungUp(handle));
    EXPECT_EQ(DescriptorsOn(node.st_rdev), 1) << "only the handle's own is left";
    CloseHandle(handle);
    EXPECT_EQ(DescriptorsOn(node.st_rdev), 0);
}

// A line error keeps the design's abort-on-error: reads fail, but the device has not gone.
TEST(SerialPresence, ALineErrorIsNotAHangUp)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    HANDLE handle = platform::serial_test::AdoptByteStream(fds[0], true, true);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    SetReadTimeout(handle);
    ASSERT_EQ(write(fds[1], "a\xFF\x00X", 4), 4);
    char byte = 0;
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(handle, &byte, 1, &read, nullptr));
    EXPECT_FALSE(ReadFile(handle, &byte, 1, &read, nullptr)) << "the line error";
    EXPECT_FALSE(HasHungUp(handle));
    close(fds[1]);
    EXPECT_FALSE(ReadFile(handle, &byte, 1, &read, nullptr));
    CloseHandle(handle);
    EXPECT_FALSE(HasHungUp(INVALID_HANDLE_VALUE));
}

TEST(SerialPresence, OpenFailuresAreSorted)
{
    const struct {
        int error;
        OpenFailureKind kind;
    } cases[] = {
        {ENOENT, OpenFailureKind::Absent},  {ENODEV, OpenFailureKind::Absent},
        {ENXIO, OpenFailureKind::Absent},   {EACCES, OpenFailureKind::Settling},
        {EBUSY, OpenFailureKind::Settling}, {ENOTTY, OpenFailureKind::Other},
        {EPERM, OpenFailureKind::Other},    {EINVAL, OpenFailureKind::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::serial::ClassifyOpenFailure(c.error), c.kind) << c.error;
}

class ArrivalWatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/tarvelo-watch-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        ASSERT_TRUE(pty.ok()) << pty.error();
    }
    void TearDown() override
    {
        platform::serial_test::ClearDeviceNameMap();
        std::filesystem::remove_all(m_folder);
    }

    // A link to the pty made beside it and renamed to `path`, as udev makes a node.
    void Appear(const std::string& path)
    {
        ASSERT_TRUE(tarvelo_test::PlaceLink(pty.slavePath(), path));
    }

    // Waits for the device under `name` while `appear` runs on another thread a moment later.
    bool WaitWhile(const std::string& name, const std::function<void()>& appear)
    {
        DeviceArrivalWatch watch(name);
        EXPECT_FALSE(watch.WaitForDevice(50)) << "there before it appeared";
        std::thread later([&] {
            std::this_thread::sleep_for(100ms);
            appear();
        });
        bool found = false;
        for (int pass = 0; pass < 100 && !found; ++pass)
            found = watch.WaitForDevice(100);
        later.join();
        return found;
    }

    std::string m_folder;
    PtyPair pty;
};

TEST_F(ArrivalWatchTest, ADeviceThereAlreadyIsFoundAtOnce)
{
    platform::serial_test::MapDeviceName("com1", pty.slavePath());
    DeviceArrivalWatch watch("com1");
    EXPECT_TRUE(watch.WaitForDevice(0));
}

TEST_F(ArrivalWatchTest, NothingThereWaitsOutItsTime)
{
    platform::serial_test::MapDeviceName("com1", m_folder + "/ttyUSB9");
    DeviceArrivalWatch watch("com1");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(watch.WaitForDevice(200));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    // A plain file under the name is no device.
    ASSERT_TRUE(std::ofstream(m_folder + "/ttyUSB9").good());
    EXPECT_FALSE(watch.WaitForDevice(200));
}

// The ways a device appears: a node (here a link) put in the watched folder; a link in a folder
// that is made only then (as /dev/serial/by-id with the first adapter), found by the slow look;
// and a link that was there all along, dangling, whose target appears in its own folder.
TEST_F(ArrivalWatchTest, AnAppearingDeviceIsFound)
{
    const std::string node = m_folder + "/ttyUSB0";
    platform::serial_test::MapDeviceName("com1", node);
    EXPECT_TRUE(WaitWhile("com1", [&] { Appear(node); }));

    const std::string byId = m_folder + "/by-id/usb-board";
    platform::serial_test::MapDeviceName("com2", byId);
    EXPECT_TRUE(WaitWhile("com2", [&] {
        std::filesystem::create_directory(m_folder + "/by-id");
        Appear(byId);
    }));

    const std::string target = m_folder + "/dev/ttyACM0";
    std::filesystem::create_directory(m_folder + "/dev");
    std::filesystem::create_directory(m_folder + "/serial");
    const std::string link = m_folder + "/serial/board";
    ASSERT_EQ(symlink("../dev/ttyACM0", link.c_str()), 0);
    platform::serial_test::MapDeviceName("com3", link);
    EXPECT_TRUE(WaitWhile("com3", [&] { Appear(target); }));
}

TEST(SerialPresence, VanishingAndReturnInWords)
{
    platform::serial_test::MapDeviceName("com1", "/dev/ttyUSB0");
    EXPECT_EQ(platform::serial::DescribeDeviceGone("com1", true),
              "/dev/ttyUSB0 went away; it is opened again when it returns");
    EXPECT_EQ(platform::serial::DescribeDeviceGone("com1", false), "/dev/ttyUSB0 went away");
    EXPECT_EQ(platform::serial::DescribeDeviceBack("//./com1"), "/dev/ttyUSB0 is back");
    EXPECT_EQ(platform::serial::DescribeDeviceBack("ttyACM0"), "/dev/ttyACM0 is back");
    EXPECT_EQ(platform::serial::DescribeDeviceGone("tty\x1b[2J", false), "/dev/tty\\x1b[2J went away");
    platform::serial_test::ClearDeviceNameMap();
}

} // namespace
