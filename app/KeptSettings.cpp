/*
 * Keeps the start settings in the application's profile by way of the command line's own parser.
 * Loading turns the entries into arguments such as "--baud=9600" and parses them over the
 * defaults; saving parses each text value the same way and writes what the parser made of it. Both
 * directions therefore share one set of rules, and a change to what ParseCommandLine accepts also
 * changes which kept files are valid.
 */
#include "app/KeptSettings.h"

#include <optional>
#include <vector>

#include "app/CommandLine.h"
#include "framework/app/win_app.h"

namespace {

constexpr const char kSection[] = "settings";

struct Entry {
    const char* name;
    const char* option; // as the command line takes it
};
// The option text ends in '=' so that the value can be appended to form a single argument.
constexpr Entry kBaud{"baud", "--baud="};
constexpr Entry kDataBits{"data-bits", "--data-bits="};
constexpr Entry kStopBits{"stop-bits", "--stop-bits="};
constexpr Entry kParity{"parity", "--parity="};
constexpr const char kPort[] = "port";

// The command line's reading of `arguments` over the defaults.
CommandLine Parse(const std::vector<std::string>& arguments)
{
    // The parser starts at index 1, so this first entry only fills the program's place. The other
    // pointers borrow from `arguments`, which outlives the call.
    std::vector<const char*> argv{"tarvelo"};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// The file's words in the message: "for baud", not the option's "for --baud".
std::string InFileWords(std::string message)
{
    // Erasing two characters at `at` + 4 removes just the dashes: "for --baud" becomes "for baud".
    for (std::size_t at = message.find("for --"); at != std::string::npos; at = message.find("for --", at))
        message.erase(at + 4, 2);
    return message;
}

std::string InFile(const CWinApp& app, const std::string& why)
{
    return "the kept settings in " + app.GetProfilePath().ToStdString() + " are ignored: " + why;
}

} // namespace

StartSettings LoadKeptSettings(const CWinApp& app, std::string& problem)
{
    CString reason;
    switch (app.GetProfileState(&reason)) {
    case CWinApp::ProfileState::Absent:
        return StartSettings{};
    case CWinApp::ProfileState::Unreadable:
        problem = InFile(app, reason.ToStdString());
        return StartSettings{};
    case CWinApp::ProfileState::Readable:
        break;
    }
    std::vector<std::string> arguments;
    for (const Entry& entry : {kBaud, kDataBits, kStopBits, kParity}) {
        const CString value = app.GetProfileString(kSection, entry.name);
        // An empty entry is skipped like a missing one; passed on, it would be refused and discard
        // all the others.
        if (!value.IsEmpty())
            arguments.push_back(entry.option + value.ToStdString());
    }
    if (const CString port = app.GetProfileString(kSection, kPort); !port.IsEmpty()) {
        // The separator lets a port name that begins with a dash be read as a port.
        arguments.push_back("--");
        arguments.push_back(port.ToStdString());
    }
    const CommandLine kept = Parse(arguments);
    // One refused entry is enough to fall back to the defaults for all five.
    if (kept.action != CommandLine::Action::Run) {
        problem = InFile(app, InFileWords(kept.message));
        return StartSettings{};
    }
    return kept.settings;
}

bool SaveKeptSettings(CWinApp& app, const StartSettings& settings, std::string& problem)
{
    // Each value as the command line reads it, when it reads it at all.
    const auto accepted = [](const std::vector<std::string>& arguments) -> std::optional<StartSettings> {
        const CommandLine line = Parse(arguments);
        return line.action == CommandLine::Action::Run ? std::optional(line.settings) : std::nullopt;
    };
    // Each value is parsed alone, so a refused one does not affect the others. An empty port is an
    // error to the parser and becomes nullopt here.
    const std::optional<StartSettings> port = accepted({"--", settings.port.ToStdString()});
    const std::optional<StartSettings> baud = accepted({kBaud.option + settings.baud.ToStdString()});
    const std::optional<StartSettings> dataBits =
        accepted({kDataBits.option + settings.dataBits.ToStdString()});
    // Positions need no parsing: one outside its table gives an empty word, which is treated below
    // as a refused value.
    const std::string stopBits = StopBitsName(settings.stopBits);
    const std::string parity = ParityName(settings.parity);
    const std::pair<const char*, std::optional<CString>> entries[] = {
        {kPort, port ? std::optional(port->port) : std::nullopt},
        {kBaud.name, baud ? std::optional(baud->baud) : std::nullopt},
        {kDataBits.name, dataBits ? std::optional(dataBits->dataBits) : std::nullopt},
        {kStopBits.name, stopBits.empty() ? std::nullopt : std::optional(CString(stopBits.c_str()))},
        {kParity.name, parity.empty() ? std::nullopt : std::optional(CString(parity.c_str()))},
    };
    for (const auto& [name, value] : entries) {
        CString reason;
        // A null value asks for the entry to be removed. The first failed write ends the loop, so
        // the remaining entries are not attempted.
        if (!app.WriteProfileString(kSection, name, value ? value->GetString() : nullptr, &reason)) {
            problem = "cannot keep the settings in " + app.GetProfilePath().ToStdString() + ": " +
                      reason.ToStdString();
            return false;
        }
    }
    return true;
}
