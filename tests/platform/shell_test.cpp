// Opening a web address: which requests reach the opener, and that the real opener gets the
// address as one argument with no shell, without being waited for and without our descriptors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/shell.h"

namespace {

using namespace std::chrono_literals;

class ShellOpenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::shell_test::SetOpener([this](const std::string& address) {
            opened.push_back(address);
            return opens;
        });
    }
    void TearDown() override
    {
        platform::shell_test::SetOpener([](const std::string&) { return false; });
    }

    std::vector<std::string> opened;
    bool opens = true;
};

TEST_F(ShellOpenTest, OnlyAnOpenOfANonEmptyAddressReachesTheOpener)
{
    const std::string address = "http://tarvelo.example.com/blog/";
    const struct {
        const char* verb;
        const char* file;
        bool reaches;
    } cases[] = {
        {"open", address.c_str(), true},
        {nullptr, address.c_str(), true},
        {"edit", address.c_str(), false},
        {"open", "", false},
        {"open", nullptr, false},
        {"open", "--help", false}, // an option for the opener, not an address
    };
    for (const auto& c : cases) {
        opened.clear();
        const HINSTANCE result = ShellExecuteA(0, c.verb, c.file, nullptr, nullptr, 5);
        EXPECT_EQ(opened.size(), c.reaches ? 1u : 0u) << (c.file ? c.file : "(null)");
        if (c.reaches) {
            EXPECT_EQ(opened.front(), c.file);
            EXPECT_GT(result, 32u);
        } else {
            EXPECT_EQ(result, 2u);
        }
    }
}

TEST_F(ShellOpenTest, AnOpenerThatCannotStartGivesFileNotFound)
{
    opens = false;
    EXPECT_EQ(ShellExecuteA(0, "open", "http://x.example/", nullptr, nullptr, 5), 2u);
    EXPECT_EQ(opened.size(), 1u);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WaitForFile(const std::string& path, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (access(path.c_str(), F_OK) != 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The real opener, with a stand-in xdg-open first on PATH that writes down what it was given.
class RealOpenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::shell_test::SetOpener({});
        char pattern[] = "/tmp/tarvelo-opener-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        const char* path = std::getenv("PATH");
        savedPath = path != nullptr ? path : "";
    }

    void TearDown() override
    {
        setenv("PATH", savedPath.c_str(), 1);
        platform::shell_test::SetOpener([](const std::string&) { return false; });
        // The stand-in has finished by now (each test waits for its "done" file).
        for (const char* name : {"xdg-open", "args", "done", "leak", "pwned"})
            unlink((dir + "/" + name).c_str());
        rmdir(dir.c_str());
    }

    // Writes the stand-in: its arguments one per line, whether descriptor `fd` reached it, then
    // "done" after a pause that ShellExecuteA must not wait for.
    void WriteStandIn(int fd)
    {
        const std::string script = "#!/bin/sh\n"
                                   "PATH=/usr/bin:/bin\n"
                                   "out='" +
                                   dir +
                                   "'\n"
                                   "printf '%s\\n' \"$#\" > \"$out/args\"\n"
                                   "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out/args\"; done\n"
                                   "if [ -e /proc/$$/fd/" +
                                   std::to_string(fd) +
                                   " ]; then : > \"$out/leak\"; fi\n"
                                   "sleep 2\n"
                                   ": > \"$out/done\"\n";
        std::ofstream(dir + "/xdg-open") << script;
        ASSERT_EQ(chmod((dir + "/xdg-open").c_str(), 0700), 0);
        setenv("PATH", (dir + ":" + savedPath).c_str(), 1);
    }

    std::string dir;
    std::string savedPath;
};

TEST_F(RealOpenerTest, PassesTheAddressAsOneArgumentWithoutAShellOrOurDescriptors)
{
    // A descriptor of ours without close-on-exec: the opener must not get it.
    const int devNull = open("/dev/null", O_RDONLY);
    ASSERT_GE(devNull, 0);
    const int leaky = fcntl(devNull, F_DUPFD, 40);
    close(devNull);
    ASSERT_GE(leaky, 40);
    WriteStandIn(leaky);
    // Spaces, quotes and shell syntax stay inside the one argument and run nothing.
    const std::string address =
        "http://x.example/a b;touch '" + dir + "/pwned';$(touch " + dir + "/pwned)\"`";

    const HINSTANCE result = ShellExecuteA(0, "open", address.c_str(), nullptr, nullptr, 5);
    EXPECT_GT(result, 32u);
    // Not waited for: the stand-in is still in its pause.
    EXPECT_NE(access((dir + "/done").c_str(), F_OK), 0);

    ASSERT_TRUE(WaitForFile(dir + "/done", 10s));
    EXPECT_EQ(ReadFile(dir + "/args"), "1\n" + address + "\n");
    EXPECT_NE(access((dir + "/pwned").c_str(), F_OK), 0);
    EXPECT_NE(access((dir + "/leak").c_str(), F_OK), 0);
    close(leaky);
}

TEST_F(RealOpenerTest, NoOpenerOnPathGivesFileNotFound)
{
    setenv("PATH", dir.c_str(), 1); // empty directory: no xdg-open
    EXPECT_EQ(ShellExecuteA(0, "open", "http://x.example/", nullptr, nullptr, 5), 2u);
}

} // namespace
