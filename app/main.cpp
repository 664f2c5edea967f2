// The program's entry point: the command line, the one application object and the framework's
// start.
#include <cstdio>
#include <string>

#include "app/CommandLine.h"
#include "app/TarveloApp.h"

namespace {
CTarveloApp theApp;

void Write(std::FILE* stream, const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}
}  // namespace

int main(int argc, char** argv)
{
    // Read before the toolkit exists: a bad command line ends the program without a window.
    const CommandLine commandLine = ParseCommandLine(argc, argv);
    const std::string program = ProgramName(argc, argv);
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        Write(stdout, CommandLineUsage(program));
        return 0;
    case CommandLine::Action::Version:
        Write(stdout, VersionLine(program));
        return 0;
    case CommandLine::Action::Error:
        Write(stderr, program + ": " + commandLine.message + "\n" + CommandLineUsage(program));
        return 2;
    case CommandLine::Action::Run:
        break;
    }
    theApp.m_arguments.assign(argv, argv + argc);
    // Every argument has been taken: the toolkit sees none (its own options included).
    return AfxWinMain(1, argv);
}
