// Why an open failed, in words: the line for each reason, and the reasons CreateFileA really
// gives for a missing device, a file that is no terminal, the console, a port another program
// holds and a port the user may not use. The console is only looked at (stat), never opened.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/serial/serial_api.h"
#include "platform/serial/serial_open_failure.h"
#include "tests/support/child_run.h"
#include "tests/support/pty_pair.h"

namespace {

using platform::serial::DescribeOpenFailure;
using tarvelo_test::PtyPair;

constexpr const char kPermissionHint[] =
    "permission denied; join the dialout group (sudo adduser $USER dialout), then log out and log in again";

struct Opened {
    bool ok = false;
    int error = 0;
};

Opened TryOpen(const std::string& name)
{
    errno = 0;
    const HANDLE handle = CreateFileA(("//./" + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    const int error = errno;
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return {true, 0};
    }
    return {false, error};
}

TEST(SerialOpenFailure, SaysWhyWithThePathAndAHint)
{
    platform::serial_test::ClearDeviceNameMap();
    EXPECT_EQ(
        DescribeOpenFailure("//./ttyUSB0", ENOENT),
        "cannot open /dev/ttyUSB0 (ttyUSB0): no such device; the port list offers the serial ports present");
    EXPECT_EQ(DescribeOpenFailure("//./com1", EBUSY),
              "cannot open /dev/ttyS0 (com1): held by another program; close it first (fuser -v /dev/ttyS0 "
              "names it)");
    EXPECT_EQ(DescribeOpenFailure("/dev/serial/by-id/usb-x-if00", ENOTTY),
              "cannot open /dev/serial/by-id/usb-x-if00: not a serial device (not a terminal)");
    EXPECT_EQ(DescribeOpenFailure("//./COM1", EPERM),
              "cannot open /dev/ttyS0 (COM1): it is the system console, which is never opened as a port");
    EXPECT_EQ(DescribeOpenFailure("//./ttyUSB9", EACCES),
              std::string("cannot open /dev/ttyUSB9 (ttyUSB9): ") + kPermissionHint);
    EXPECT_EQ(DescribeOpenFailure("//./ttyUSB0", EIO),
              "cannot open /dev/ttyUSB0 (ttyUSB0): input/output error");
}

TEST(SerialOpenFailure, ANameThatLeadsToNoDeviceIsQuoted)
{
    EXPECT_EQ(DescribeOpenFailure("//./", ENOENT),
              "cannot open \"\": no such device; the port list offers the serial ports present");
    EXPECT_EQ(DescribeOpenFailure("//./../etc/passwd", ENOENT),
              "cannot open \"../etc/passwd\": no such device; the port list offers the serial ports present");
}

TEST(SerialOpenFailure, StaysOneLineOfPlainText)
{
    // A typed name in the code page (GBK "串口"), a line break, a backslash.
    const std::string line = DescribeOpenFailure("//./\xb4\xae\xbf\xda\n\\x", ENOENT);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(
        line.rfind("cannot open /dev/\\xb4\\xae\\xbf\\xda\\x0a\\x5cx (\\xb4\\xae\\xbf\\xda\\x0a\\x5cx): ", 0),
        0u)
        << line;
    for (const char c : line)
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;
}

TEST(SerialOpenFailure, AMissingDeviceIsNoSuchDevice)
{
    const Opened opened = TryOpen("pts/no-such-terminal");
    ASSERT_FALSE(opened.ok);
    EXPECT_EQ(
        DescribeOpenFailure("//./pts/no-such-terminal", opened.error),
        "cannot open /dev/pts/no-such-terminal (pts/no-such-terminal): no such device; the port list offers "
        "the serial ports present");
}

TEST(SerialOpenFailure, ARegularFileIsNotASerialDevice)
{
    const std::string file = (std::filesystem::temp_directory_path() / "tarvelo-not-a-tty").string();
    std::ofstream(file) << "x";
    const Opened opened = TryOpen(file);
    std::filesystem::remove(file);
    ASSERT_FALSE(opened.ok);
    EXPECT_EQ(DescribeOpenFailure(file, opened.error),
              "cannot open " + file + ": not a serial device (not a terminal)");
}

TEST(SerialOpenFailure, TheConsoleIsRefusedBeforeItIsOpened)
{
    struct stat node {};
    if (stat("/dev/console", &node) != 0 || !S_ISCHR(node.st_mode))
        GTEST_SKIP() << "no /dev/console here";
    const Opened opened = TryOpen("/dev/console");
    ASSERT_FALSE(opened.ok);
    EXPECT_EQ(DescribeOpenFailure("/dev/console", opened.error),
              "cannot open /dev/console: it is the system console, which is never opened as a port");
}

// Another program holds the port: it opened it and made it exclusive (TIOCEXCL, refused also to
// root, whom the kernel lets past), or it locked it (flock). Free again once the holder has gone.
TEST(SerialOpenFailure, APortAnotherProgramHoldsIsHeldByAnotherProgram)
{
    const struct {
        const char* way;
        int (*hold)(int fd);
    } ways[] = {
        {"exclusive", [](int fd) { return ioctl(fd, TIOCEXCL); }},
        {"locked", [](int fd) { return flock(fd, LOCK_EX | LOCK_NB); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        PtyPair pty;
        ASSERT_TRUE(pty.ok()) << pty.error();
        const int holder = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(way.hold(holder), 0);
        const Opened opened = TryOpen(pty.slavePath());
        ioctl(holder, TIOCNXCL);
        close(holder);
        ASSERT_FALSE(opened.ok);
        EXPECT_EQ(opened.error, EBUSY);
        EXPECT_EQ(DescribeOpenFailure(pty.slavePath(), opened.error),
                  "cannot open " + pty.slavePath() + ": held by another program; close it first (fuser -v " +
                      pty.slavePath() + " names it)");
        EXPECT_TRUE(TryOpen(pty.slavePath()).ok) << "free again once the holder has gone";
    }
}

// A program that made the pseudo-terminal exclusive and ended leaves the flag behind (the slave
// keeps it while its master lives): no process holds the port, and the line says so, and how to
// clear the flag, instead of naming a holder that is not there.
TEST(SerialOpenFailure, AnExclusiveFlagWithoutAHolderIsNamedAsSuch)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    pty.CloseSlave(); // this process holds the master only, as the far end
    const int marker = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(marker, 0);
    ASSERT_EQ(ioctl(marker, TIOCEXCL), 0);
    close(marker);

    const Opened opened = TryOpen(pty.slavePath());
    ASSERT_FALSE(opened.ok);
    EXPECT_EQ(opened.error, platform::serial::kExclusiveWithoutHolder);
    EXPECT_EQ(DescribeOpenFailure(pty.slavePath(), opened.error),
              "cannot open " + pty.slavePath() +
                  ": marked exclusive by a program that has ended; TIOCNXCL or replugging clears it");

    if (geteuid() != 0)
        return; // only root gets past the flag to clear it
    const int clearer = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(clearer, 0);
    ASSERT_EQ(ioctl(clearer, TIOCNXCL), 0);
    close(clearer);
    EXPECT_TRUE(TryOpen(pty.slavePath()).ok) << "opens once the flag is cleared";
}

// A program that takes no lock (here cat, reading the port) holds it all the same: two readers
// would split the bytes. The line names it; once it has gone the port opens.
TEST(SerialOpenFailure, APortAnotherProgramReadsWithoutALockIsHeldByIt)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    posix_spawn_file_actions_t actions;
    ASSERT_EQ(posix_spawn_file_actions_init(&actions), 0);
    posix_spawn_file_actions_addopen(&actions, 0, pty.slavePath().c_str(), O_RDONLY | O_NOCTTY, 0);
    char cat[] = "cat";
    char* argv[] = {cat, nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "cat", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    struct stat slave {};
    ASSERT_EQ(stat(pty.slavePath().c_str(), &slave), 0);
    const std::string childInput = "/proc/" + std::to_string(child) + "/fd/0";
    const auto holdsTheSlave = [&] {
        struct stat input {};
        std::string name;
        std::getline(std::ifstream("/proc/" + std::to_string(child) + "/comm"), name);
        return stat(childInput.c_str(), &input) == 0 && input.st_rdev == slave.st_rdev && name == "cat";
    };
    for (int i = 0; i < 500 && !holdsTheSlave(); ++i)
        usleep(10'000);
    ASSERT_TRUE(holdsTheSlave());

    const Opened opened = TryOpen(pty.slavePath());
    const std::string line = DescribeOpenFailure(pty.slavePath(), opened.error);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    ASSERT_FALSE(opened.ok);
    EXPECT_EQ(opened.error, EBUSY);
    EXPECT_EQ(line, "cannot open " + pty.slavePath() + ": held by another program (cat, pid " +
                        std::to_string(child) + "); close it first");
    EXPECT_TRUE(TryOpen(pty.slavePath()).ok) << "free again once the holder has gone";
}

// The program that made a pseudo-terminal pair (socat's "pty", as README's trial uses it) keeps
// the slave open beside the master, and reads the master: it is the far end, not a second reader,
// so the slave opens.
TEST(SerialOpenFailure, TheProgramThatMadeAPseudoTerminalDoesNotHoldItsSlave)
{
    constexpr const char* kRole = "TARVELO_TEST_PTY_MAKER";
    constexpr int kChildDone = 42;
    if (const std::optional<std::string> folder = tarvelo_test::ChildRole(kRole)) {
        PtyPair pty;
        if (!pty.ok())
            std::exit(2);
        std::ofstream(*folder + "/slave.tmp") << pty.slavePath();
        std::filesystem::rename(*folder + "/slave.tmp", *folder + "/slave");
        for (int i = 0; i < 3000 && !std::filesystem::exists(*folder + "/done"); ++i)
            usleep(10'000);
        std::exit(kChildDone);
    }
    char folderTemplate[] = "/tmp/tarvelo-pty-maker-XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;
    int childResult = -1;
    std::thread child([&] { childResult = tarvelo_test::RunThisTestInChild(kRole, folder); });
    std::string slavePath;
    for (int i = 0; i < 3000 && slavePath.empty(); ++i) {
        std::getline(std::ifstream(folder + "/slave"), slavePath);
        if (slavePath.empty())
            usleep(10'000);
    }
    const Opened opened = slavePath.empty() ? Opened{} : TryOpen(slavePath);
    std::ofstream(folder + "/done") << "done";
    child.join();
    std::filesystem::remove_all(folder);
    ASSERT_FALSE(slavePath.empty()) << "the child made no pair";
    EXPECT_TRUE(opened.ok) << std::strerror(opened.error);
    EXPECT_EQ(childResult, kChildDone);
}

// The user may not use the device: a pseudo-terminal with mode 000, opened by a user other than
// root (this test drops root's rights in a child process when it runs as root).
TEST(SerialOpenFailure, APortTheUserMayNotUseSaysToJoinTheGroup)
{
    constexpr const char* kRole = "TARVELO_TEST_NO_PERMISSION";
    constexpr int kChildDone = 42;
    if (const std::optional<std::string> path = tarvelo_test::ChildRole(kRole)) {
        if (geteuid() == 0) {
            constexpr uid_t kNobody = 65534;
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
                std::exit(2);
        }
        const Opened opened = TryOpen(*path);
        const std::string line = DescribeOpenFailure(*path, opened.error);
        std::printf("child: %s\n", line.c_str());
        std::exit(!opened.ok && opened.error == EACCES &&
                          line == "cannot open " + *path + ": " + kPermissionHint
                      ? kChildDone
                      : 1);
    }
    PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    ASSERT_EQ(chmod(pty.slavePath().c_str(), 0), 0);
    EXPECT_EQ(tarvelo_test::RunThisTestInChild(kRole, pty.slavePath()), kChildDone);
}

// The group named is the one whose members may use the device, when that is not root's.
TEST(SerialOpenFailure, ThePermissionHintNamesTheDevicesGroup)
{
    const std::string file = (std::filesystem::temp_directory_path() / "tarvelo-group-node").string();
    std::ofstream(file) << "";
    const group* found = getgrnam("dialout");
    const group* other = getgrnam("tty");
    if (other == nullptr || found == nullptr) {
        std::filesystem::remove(file);
        GTEST_SKIP() << "no tty or dialout group here";
    }
    if (chown(file.c_str(), static_cast<uid_t>(-1), other->gr_gid) != 0) {
        std::filesystem::remove(file);
        GTEST_SKIP() << "cannot give a file to the tty group";
    }
    ASSERT_EQ(chmod(file.c_str(), 0660), 0);
    const std::string withGroup = DescribeOpenFailure(file, EACCES);
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    const std::string withoutGroupRights = DescribeOpenFailure(file, EACCES);
    std::filesystem::remove(file);
    EXPECT_EQ(withGroup,
              "cannot open " + file +
                  ": permission denied; join the tty group (sudo adduser $USER tty), then log out and "
                  "log in again");
    EXPECT_EQ(withoutGroupRights, "cannot open " + file + ": " + kPermissionHint);
}

} // namespace
