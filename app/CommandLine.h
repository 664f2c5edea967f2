// The program's command line: `tarvelo [PORT] [--baud N] [--data-bits 5..8] [--stop-bits 1|1.5|2]
// [--parity none|odd|even|mark|space]`, short forms -b -d -s -p, plus --help (-h) and --version.
// Read before any window or the user-interface toolkit exists, so a bad one ends the program
// without a window.
//
// Contract:
// - ParseCommandLine never fails: a bad value, a missing value, an unknown option or a second
//   port gives Action::Error with `message`, one line (no line end) that names the argument.
// - An option's value follows it as the next argument or after '=' (--baud=115200), a short
//   option's also directly (-b115200). "--" ends the options: what follows is the port.
// - With Action::Run, `settings` holds `base` (the defaults, unless given) with the values given
//   replacing them: the
//   port as given, the baud rate and data bits as decimal text without leading zeros, the stop
//   bits and parity as list positions.
// - --help and --version win over everything after them; an error before them wins over them.
#pragma once

#include <string>

#include "ui/StartSettings.h"

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    StartSettings settings;
    std::string message;
};

CommandLine ParseCommandLine(int argc, const char* const* argv, const StartSettings& base = StartSettings{});

// The command line's words for a stop-bits or a parity position ("1.5", "even"); empty for a
// position that has none.
std::string StopBitsName(int position);
std::string ParityName(int position);

// The usage text for `program` (the name the program was started by), ending in a line end.
std::string CommandLineUsage(const std::string& program);
// "program version", ending in a line end.
std::string VersionLine(const std::string& program);
// The name to show in messages: the last component of argv[0], "tarvelo" without one.
std::string ProgramName(int argc, const char* const* argv);
