// The command line: what it gives the main dialog, and how the program ends on a bad one.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "tests/support/child_run.h"

namespace {

using namespace std::chrono_literals;

// Puts a program name in front, as argv has one, so the cases list just the user's arguments. The
// array has no null pointer after its last entry: the parser has to go by the count.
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

// One accepted command line and the settings it must give. stopBits and parity are expected as
// indexes, not as the typed values: "1", "1.5" and "2" stop bits give 0, 1 and 2, and "even" gives
// 2.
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
    // The rows mix values given as the next argument, after "=" and attached to a short option.
    // They also pin that leading zeros go ("0019200" gives "19200"), that parity names ignore
    // case, that a repeated --parity takes the last value, and that "--" lets a port name begin
    // with a dash.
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
        // front() needs at least one argument in each row.
        SCOPED_TRACE(c.arguments.front());
        // A row that does not parse ends the test here, with the parser's message shown, as its
        // settings would mean nothing.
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
    // 2147483648 is one more than the largest 32-bit signed int, and "96OO" ends in two letters O.
    // A bad value is named by itself, an unknown option or one lacking its value by the option,
    // and a second port by its name. "--bau" shows that shortened option names are refused. An
    // empty port has nothing to quote, so its row looks for the word "port".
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
        // A line break at the end of the message would fail this too.
        EXPECT_EQ(line.message.find('\n'), std::string::npos) << line.message;
    }
}

TEST(CommandLine, HelpAndVersionWinOverWhatFollows)
{
    // Arguments are taken from left to right: --help ends the parse before "x" is looked at, while
    // in the reversed order further down the bad baud rate is met first and gives Error.
    EXPECT_EQ(Parse({"--help", "--baud", "x"}).action, CommandLine::Action::Help);
    EXPECT_EQ(Parse({"com3", "-h"}).action, CommandLine::Action::Help);
    EXPECT_EQ(Parse({"--version", "--nonsense"}).action, CommandLine::Action::Version);
    EXPECT_EQ(Parse({"--baud", "x", "--help"}).action, CommandLine::Action::Error);
    EXPECT_EQ(VersionLine("tarvelo"), "tarvelo 1.0.0.1\n");
}

// Runs the program with `arguments` and a display platform that does not exist: a program that
// got as far as creating its user interface would abort there, so an exit code proves that no
// window was made.
tarvelo_test::ProgramRun RunProgram(std::vector<std::string> arguments)
{
    // TARVELO_PROGRAM comes from the build and names the program to start.
    return tarvelo_test::RunProgram(TARVELO_PROGRAM, std::move(arguments), {"QT_QPA_PLATFORM=no-such-platform"});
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
    // The second entry of each row is the option at fault, so a new row needs at least two
    // entries, in that order.
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(arguments[1]);
        const tarvelo_test::ProgramRun outcome = RunProgram(arguments);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_TRUE(outcome.out.empty()) << outcome.out;
        // One line naming the argument, then the usage.
        const std::string first = outcome.err.substr(0, outcome.err.find('\n'));
        EXPECT_TRUE(first.starts_with("tarvelo: ")) << outcome.err;
        // Looks for the option without its value: "--data-bits=9" is cut to "--data-bits", and
        // "-p", having no "=", stays whole because find returns npos.
        EXPECT_NE(first.find(arguments[1].substr(0, arguments[1].find('='))), std::string::npos) << first;
        // The leading line break makes the usage start on a line of its own, after the error line.
        EXPECT_NE(outcome.err.find("\nUsage: tarvelo [PORT]"), std::string::npos) << outcome.err;
    }
}

TEST(CommandLineProgram, HelpAndVersionPrintAndEndWithoutAWindow)
{
    // This runs under the same missing display platform, so exit code 0 also shows that the help
    // was printed without a user interface. It goes to standard output with standard error empty,
    // the reverse of a bad argument.
    const tarvelo_test::ProgramRun help = RunProgram({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: tarvelo [PORT]")) << help.out;
    EXPECT_TRUE(help.err.empty()) << help.err;
    const tarvelo_test::ProgramRun version = RunProgram({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "tarvelo 1.0.0.1\n");
}

} // namespace
