// The program run as a user runs it, on a pseudo-terminal, and ended from outside: SIGTERM,
// SIGINT and SIGHUP end it the way Escape does (the line state put back, the settings kept), in
// about the time Escape takes, also while a message box is up; and a start without arguments
// begins with the kept settings, the command line overriding them.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pty_pair.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tarvelo_test::PtyPair;

// Generous: Escape ends the program in about 0.1 s; a loaded machine may take several times that,
// and a sanitizer build (its exit checks included) several times more. A signal not handled as
// Escape ends it either at once, with the line not put back, or far slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr auto kEndBound = 4000ms;
#else
constexpr auto kEndBound = 1500ms;
#endif

std::string ReadAll(const std::string& path)
{
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// The program, started with `arguments`, its own config folder and standard error in a file.
class Program {
public:
    Program(const std::string& configHome, std::vector<std::string> arguments)
        : m_errFile(configHome + "/stderr.txt")
    {
        std::string program = TARVELO_PROGRAM;
        std::vector<char*> argv{program.data()};
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // The folder is the program's runtime folder too (a private one, as the toolkit wants).
        std::vector<std::string> own = {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + configHome,
                                        "XDG_RUNTIME_DIR=" + configHome};
        std::vector<char*> env;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view e(*entry);
            if (!e.starts_with("QT_QPA_PLATFORM=") && !e.starts_with("XDG_CONFIG_HOME=") &&
                !e.starts_with("XDG_RUNTIME_DIR="))
                env.push_back(*entry);
        }
        for (std::string& e : own)
            env.push_back(e.data());
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, m_errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), env.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program()
    {
        if (m_pid > 0 && !m_ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    bool Started() const { return m_pid > 0; }
    std::string Errors() const { return ReadAll(m_errFile); }

    // Waits until the program has the device open (or `part` shows on standard error).
    bool WaitForDevice(dev_t device) const
    {
        const std::string fds = "/proc/" + std::to_string(m_pid) + "/fd";
        for (auto deadline = Clock::now() + 20s; Clock::now() < deadline; std::this_thread::sleep_for(10ms)) {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(fds, error)) {
                struct stat node {};
                if (stat(entry.path().c_str(), &node) == 0 && S_ISCHR(node.st_mode) && node.st_rdev == device)
                    return true;
            }
        }
        return false;
    }
    bool WaitForError(const std::string& part) const
    {
        for (auto deadline = Clock::now() + 20s; Clock::now() < deadline; std::this_thread::sleep_for(10ms)) {
            if (Errors().find(part) != std::string::npos)
                return true;
        }
        return false;
    }

    // Sends `signal` and waits for the end: the time it took, and the exit code (-1: a signal
    // ended it, or it was still running after 20 s).
    std::pair<Clock::duration, int> EndWith(int signal)
    {
        const auto sent = Clock::now();
        kill(m_pid, signal);
        int status = 0;
        for (auto deadline = sent + 20s; Clock::now() < deadline; std::this_thread::sleep_for(1ms)) {
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_ended = true;
                return {Clock::now() - sent, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
            }
        }
        return {Clock::now() - sent, -1};
    }

private:
    std::string m_errFile;
    pid_t m_pid = -1;
    bool m_ended = false;
};

class RunningProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tarvelo-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_home = pattern;
        ASSERT_TRUE(m_pty.ok()) << m_pty.error();
        // A fresh terminal's state, which the program must give back.
        ASSERT_TRUE(m_pty.MakeSlaveCooked());
        struct stat node {};
        ASSERT_EQ(stat(m_pty.slavePath().c_str(), &node), 0);
        m_device = node.st_rdev;
        m_port = m_pty.slavePath().substr(5); // "pts/N"
    }
    void TearDown() override { fs::remove_all(m_home); }

    std::string ConfigFile() const { return m_home + "/tarvelo/tarvelo.conf"; }

    std::string m_home;
    PtyPair m_pty;
    dev_t m_device = 0;
    std::string m_port;
};

TEST_F(RunningProgramTest, AnEndSignalEndsItAsEscapeDoesWithTheLineBack)
{
    const std::pair<int, const char*> signals[] = {
        {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& [signal, name] : signals) {
        SCOPED_TRACE(name);
        const std::string before = m_pty.SlaveLineState();
        Program program(m_home, {m_port, "-b", "115200"});
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(program.WaitForDevice(m_device)) << program.Errors();
        for (auto deadline = Clock::now() + 10s;
             Clock::now() < deadline && m_pty.SlaveOutputRate() != 115200;)
            std::this_thread::sleep_for(10ms);
        ASSERT_EQ(m_pty.SlaveOutputRate(), 115200u) << "the program set the line up";

        const auto [took, code] = program.EndWith(signal);
        const double ms = std::chrono::duration<double, std::milli>(took).count();
        std::printf("%s ended the program in %.1f ms\n", name, ms);
        EXPECT_EQ(code, 0) << "ended as Escape ends it";
        EXPECT_LT(took, kEndBound) << ms << " ms";
        EXPECT_EQ(m_pty.SlaveLineState(), before) << "the line state is put back";
        EXPECT_NE(ReadAll(ConfigFile()).find("baud=115200\n"), std::string::npos) << "the settings are kept";
        EXPECT_EQ(program.Errors(), "");
    }
}

// The open-failure box is up (shown for the worker, which waits for it): the signal dismisses it
// and the program still ends at once.
TEST_F(RunningProgramTest, AnEndSignalEndsItWhileABoxIsUp)
{
    Program program(m_home, {"ttyTarveloNoSuchPort"});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForError("cannot open /dev/ttyTarveloNoSuchPort")) << program.Errors();
    std::this_thread::sleep_for(200ms); // the box on screen
    const auto [took, code] = program.EndWith(SIGTERM);
    const double ms = std::chrono::duration<double, std::milli>(took).count();
    std::printf("SIGTERM with a box up ended the program in %.1f ms\n", ms);
    EXPECT_EQ(code, 0);
    EXPECT_LT(took, kEndBound) << ms << " ms";
}

TEST_F(RunningProgramTest, AStartWithoutArgumentsTakesTheKeptSettingsAndTheCommandLineOverridesThem)
{
    fs::create_directories(m_home + "/tarvelo");
    std::ofstream(ConfigFile()) << "[settings]\nport=" << m_port << "\nbaud=57600\nparity=even\n";
    {
        Program program(m_home, {});
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(program.WaitForDevice(m_device)) << program.Errors();
        for (auto deadline = Clock::now() + 10s; Clock::now() < deadline && m_pty.SlaveOutputRate() != 57600;)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(m_pty.SlaveOutputRate(), 57600u);
        EXPECT_EQ(program.EndWith(SIGTERM).second, 0);
    }
    {
        Program program(m_home, {"--baud=19200"});
        ASSERT_TRUE(program.Started());
        ASSERT_TRUE(program.WaitForDevice(m_device)) << program.Errors();
        for (auto deadline = Clock::now() + 10s; Clock::now() < deadline && m_pty.SlaveOutputRate() != 19200;)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(m_pty.SlaveOutputRate(), 19200u) << "the command line's rate, the kept port";
        EXPECT_EQ(program.EndWith(SIGTERM).second, 0);
    }
    const std::string kept = ReadAll(ConfigFile());
    EXPECT_NE(kept.find("baud=19200\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("parity=even\n"), std::string::npos) << kept;
}

TEST_F(RunningProgramTest, ABrokenFileIsIgnoredWithOneLineOnStandardError)
{
    fs::create_directories(m_home + "/tarvelo");
    std::ofstream(ConfigFile()) << "[settings]\nport=" << m_port << "\nbaud=fast\n";
    Program program(m_home, {m_port});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForDevice(m_device)) << program.Errors();
    for (auto deadline = Clock::now() + 10s; Clock::now() < deadline && m_pty.SlaveOutputRate() != 9600;)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(m_pty.SlaveOutputRate(), 9600u) << "the default rate";
    EXPECT_EQ(program.EndWith(SIGTERM).second, 0);
    EXPECT_EQ(program.Errors(), "tarvelo: the kept settings in " + ConfigFile() +
                                    " are ignored: invalid value 'fast' for baud (a whole number from 1 to "
                                    "2147483647)\n");
}

} // namespace
