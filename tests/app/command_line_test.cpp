// The command line: what it gives the main dialog, and how the program ends on a bad one.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/CommandLine.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

CommandLine Parse(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "tarvelo");
    return ParseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLine, NoArgumentsKeepTheDialogsDefaults)
{
    const CommandLine line = Parse({});
    EXPECT_EQ(line.action, CommandLine::Action::Run);
    EXPECT_EQ(line.settings.port, CString("com1"));
    EXPECT_EQ(line.settings.baud, CString("9600"));
    EXPECT_EQ(line.settings.dataBits, CString("8"));
    EXPECT_EQ(line.settings.stopBits, 0);
    EXPECT_EQ(line.settings.parity, 0);
}

struct GoodCase {
    std::vector<const char*> arguments;
    const char* port;
    const char* baud;
    const char* dataBits;
    int stopBits;
    int parity;
};

TEST(CommandLine, ValuesInEveryFormReplaceTheDefaults)
{
    const GoodCase cases[] = {
        {{"ttyUSB0"}, "ttyUSB0", "9600", "8", 0, 0},
        {{"/dev/pts/3", "--baud", "115200"}, "/dev/pts/3", "115200", "8", 0, 0},
        {{"--baud=250000", "pts/1"}, "pts/1", "250000", "8", 0, 0},
        {{"-b", "0019200", "-d", "7", "-s", "2", "-p", "even"}, "com1", "19200", "7", 2, 2},
        {{"-b4800", "-d5", "-s1.5", "-pMark"}, "com1", "4800", "5", 1, 3},
        {{"--data-bits=6", "--stop-bits", "1", "--parity=SPACE", "com2"}, "com2", "9600", "6", 0, 4},
        {{"--parity", "odd", "--parity", "none"}, "com1", "9600", "8", 0, 0},
        {{"--", "-odd-name"}, "-odd-name", "9600", "8", 0, 0},
    };
    for (const GoodCase& c : cases) {
        const CommandLine line = Parse(c.arguments);
        SCOPED_TRACE(c.arguments.front());
        ASSERT_EQ(line.action, CommandLine::Action::Run) << line.message;
        EXPECT_EQ(line.settings.port, CString(c.port));
        EXPECT_EQ(line.settings.baud, CString(c.baud));
        EXPECT_EQ(line.settings.dataBits, CString(c.dataBits));
        EXPECT_EQ(line.settings.stopBits, c.stopBits);
        EXPECT_EQ(line.settings.parity, c.parity);
    }
}

struct BadCase {
    std::vector<const char*> arguments;
    const char* named; // what the message must name
};

TEST(CommandLine, BadArgumentsAreNamedInOneLine)
{
    const BadCase cases[] = {
        {{"--baud", "96OO"}, "'96OO'"},
        {{"-b", "0"}, "'0'"},
        {{"--baud=-9600"}, "'-9600'"},
        {{"--baud", "2147483648"}, "'2147483648'"},
        {{"--baud="}, "''"},
        {{"--data-bits", "9"}, "'9'"},
        {{"-d4"}, "'4'"},
        {{"--stop-bits", "3"}, "'3'"},
        {{"-s", "one"}, "'one'"},
        {{"--parity", "evn"}, "'evn'"},
        {{"--flow", "none"}, "'--flow'"},
        {{"-x"}, "'-x'"},
        {{"--bau=9600"}, "'--bau'"},
        {{"com1", "com2"}, "'com2'"},
        {{"com1", "--baud"}, "'--baud'"},
        {{""}, "port"},
    };
    for (const BadCase& c : cases) {
        const CommandLine line = Parse(c.arguments);
        SCOPED_TRACE(c.named);
        EXPECT_EQ(line.action, CommandLine::Action::Error);
        EXPECT_NE(line.message.find(c.named), std::string::npos) << line.message;
        EXPECT_EQ(line.message.find('\n'), std::string::npos) << line.message;
    }
}

TEST(CommandLine, HelpAndVersionWinOverWhatFollows)
{
    EXPECT_EQ(Parse({"--help", "--baud", "x"}).action, CommandLine::Action::Help);
    EXPECT_EQ(Parse({"com3", "-h"}).action, CommandLine::Action::Help);
    EXPECT_EQ(Parse({"--version", "--nonsense"}).action, CommandLine::Action::Version);
    EXPECT_EQ(Parse({"--baud", "x", "--help"}).action, CommandLine::Action::Error);
    EXPECT_EQ(VersionLine("tarvelo"), "tarvelo 1.0.0.1\n");
}

struct Outcome {
    int exitCode = -1; // -1: a signal ended it, or it did not end in time
    std::string out;
    std::string err;
};

// Runs the program with `arguments` and a display platform that does not exist: a program that
// got as far as creating its user interface would abort there, so an exit code proves that no
// window was made.
Outcome RunProgram(std::vector<std::string> arguments)
{
    Outcome outcome;
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return outcome;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);

    std::string program = TARVELO_PROGRAM;
    std::vector<char*> argv{program.data()};
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::string platform = "QT_QPA_PLATFORM=no-such-platform";
    std::vector<char*> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::string_view(*entry).starts_with("QT_QPA_PLATFORM="))
            continue;
        env.push_back(*entry);
    }
    env.push_back(platform.data());
    env.push_back(nullptr);

    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        close(out[0]);
        close(err[0]);
        ADD_FAILURE() << "cannot start " << program;
        return outcome;
    }
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&outcome.out, &outcome.err};
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (poll(fds, 2, 100) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& fd : fds) {
        if (fd.fd >= 0)
            close(fd.fd);
    }
    int status = 0;
    if (open > 0)
        kill(child, SIGKILL);
    waitpid(child, &status, 0);
    if (open == 0 && WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    return outcome;
}

TEST(CommandLineProgram, ABadArgumentEndsWithCodeTwoAndNoWindow)
{
    // A port that exists nowhere: should the program ever get past its command line, it opens nothing.
    const std::vector<std::string> cases[] = {
        {"/dev/no-such-tty", "--baud", "fast"},
        {"/dev/no-such-tty", "--data-bits=9"},
        {"/dev/no-such-tty", "--bogus"},
        {"/dev/no-such-tty", "-p"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(arguments[1]);
        const Outcome outcome = RunProgram(arguments);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_TRUE(outcome.out.empty()) << outcome.out;
        // One line naming the argument, then the usage.
        const std::string first = outcome.err.substr(0, outcome.err.find('\n'));
        EXPECT_TRUE(first.starts_with("tarvelo: ")) << outcome.err;
        EXPECT_NE(first.find(arguments[1].substr(0, arguments[1].find('='))), std::string::npos) << first;
        EXPECT_NE(outcome.err.find("\nUsage: tarvelo [PORT]"), std::string::npos) << outcome.err;
    }
}

TEST(CommandLineProgram, HelpAndVersionPrintAndEndWithoutAWindow)
{
    const Outcome help = RunProgram({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: tarvelo [PORT]")) << help.out;
    EXPECT_TRUE(help.err.empty()) << help.err;
    const Outcome version = RunProgram({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "tarvelo 1.0.0.1\n");
}

} // namespace
