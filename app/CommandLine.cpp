/*
 * Turns the argument vector into a CommandLine: start settings to run with, a request for help or
 * the version, or an error message. One left-to-right pass sorts each argument into port or
 * option, looks options up in a table, and has the value checked and stored before the next
 * argument is read, so the first bad argument decides the message. The word tables serve both
 * directions: parsing turns a word into its position, and StopBitsName and ParityName turn a
 * position back into the word, which is how the kept settings can be written in words this parser
 * accepts.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <optional>
#include <string_view>

#include "res/version_info.h"

namespace {

// The index is what StartSettings carries, so the order matters: "1.5" is position 1, "2" is
// position 2. Reordering either table changes the meaning of positions used elsewhere.
constexpr std::array<std::string_view, 3> kStopBitsNames = {"1", "1.5", "2"};
constexpr std::array<std::string_view, 5> kParityNames = {"none", "odd", "even", "mark", "space"};

enum class Option { Baud, DataBits, StopBits, Parity };

struct OptionName {
    Option option;
    char shortName;
    std::string_view longName;
};

// Both lookups scan the whole table without stopping at a match, so short and long names must each
// stay unique.
constexpr OptionName kOptions[] = {
    {Option::Baud, 'b', "baud"},
    {Option::DataBits, 'd', "data-bits"},
    {Option::StopBits, 's', "stop-bits"},
    {Option::Parity, 'p', "parity"},
};

std::string Quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

// A whole decimal number in [low, high], digits only.
std::optional<long long> Decimal(std::string_view text, long long low, long long high)
{
    // Twelve digits at most keep the sum below 10^12, so it cannot overflow before the range
    // check. Leading zeros count towards the twelve. An empty text would otherwise pass the loop
    // as 0.
    if (text.empty() || text.size() > 12)
        return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

template <std::size_t N>
std::optional<int> Position(const std::array<std::string_view, N>& names, std::string_view text)
{
    // The tables are in lower case, so lowering the text makes the match ignore case: "Even" gives
    // 2 in the parity table.
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == lower)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

// Takes `value` into `settings`; an error message when it is no value of the option.
std::optional<std::string> Apply(Option option, std::string_view shown, std::string_view value,
                                 StartSettings& settings)
{
    // `shown` is the option as typed without its value, giving for example: invalid value '9x' for
    // --baud.
    const std::string what = "invalid value " + Quoted(value) + " for " + std::string(shown);
    switch (option) {
    case Option::Baud:
        if (const auto baud = Decimal(value, 1, INT_MAX)) {
            // Going through the number normalises the text: "009600" is stored as "9600".
            settings.baud = std::to_string(*baud).c_str();
            return std::nullopt;
        }
        return what + " (a whole number from 1 to 2147483647)";
    case Option::DataBits:
        if (const auto bits = Decimal(value, 5, 8)) {
            settings.dataBits = std::to_string(*bits).c_str();
            return std::nullopt;
        }
        return what + " (5, 6, 7 or 8)";
    case Option::StopBits:
        if (const auto position = Position(kStopBitsNames, value)) {
            settings.stopBits = *position;
            return std::nullopt;
        }
        return what + " (1, 1.5 or 2)";
    case Option::Parity:
        if (const auto position = Position(kParityNames, value)) {
            settings.parity = *position;
            return std::nullopt;
        }
        return what + " (none, odd, even, mark or space)";
    }
    return std::nullopt;
}

CommandLine Failure(std::string message)
{
    // The settings here are plain defaults; whatever was parsed before the error is dropped.
    CommandLine result;
    result.action = CommandLine::Action::Error;
    result.message = std::move(message);
    return result;
}

} // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv, const StartSettings& base)
{
    CommandLine result;
    // Starting from `base` is what lets an option that is not given keep its earlier value.
    result.settings = base;
    bool havePort = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i] != nullptr ? argv[i] : "";
        // A lone "-" and an empty argument count as a port, not an option; after "--" so does
        // anything that starts with a dash.
        const bool isOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
        if (!isOption) {
            if (havePort)
                return Failure("unexpected argument " + Quoted(argument) + " (one port only)");
            if (argument.empty())
                return Failure("empty port name");
            result.settings.port = std::string(argument).c_str();
            havePort = true;
            continue;
        }
        // Tested before the long-option branch, which would otherwise look up "--" as an option
        // with an empty name.
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Only the exact words match: "--help=1" goes on to the table lookup and ends as unknown
        // option '--help'.
        if (argument == "--help" || argument == "-h") {
            result.action = CommandLine::Action::Help;
            return result;
        }
        if (argument == "--version") {
            result.action = CommandLine::Action::Version;
            return result;
        }
        // The option, and its value when it comes in the same argument.
        const OptionName* found = nullptr;
        std::optional<std::string_view> value;
        std::string_view shown = argument;
        if (argument.starts_with("--")) {
            const std::string_view body = argument.substr(2);
            const std::size_t equals = body.find('=');
            // Without '=' the position is npos and substr takes the whole body. For "--baud=9600"
            // the '=' is at 4, so the name is "baud" and `shown` is "--baud".
            const std::string_view name = body.substr(0, equals);
            shown = argument.substr(0, 2 + name.size());
            for (const OptionName& option : kOptions) {
                if (option.longName == name)
                    found = &option;
            }
            // "--baud=" yields a value that is present but empty, so the next argument is not
            // consumed and the empty text is refused.
            if (equals != std::string_view::npos)
                value = body.substr(equals + 1);
        } else {
            shown = argument.substr(0, 2);
            for (const OptionName& option : kOptions) {
                if (option.shortName == argument[1])
                    found = &option;
            }
            // Everything after the letter is the value, a '=' included: "-b=9600" is refused
            // because "=9600" is not all digits.
            if (argument.size() > 2)
                value = argument.substr(2);
        }
        if (found == nullptr)
            return Failure("unknown option " + Quoted(shown));
        if (!value) {
            if (i + 1 >= argc)
                return Failure("option " + Quoted(shown) + " needs a value");
            // The next argument is taken whatever it looks like, so "--baud --help" reports
            // '--help' as an invalid baud rate instead of showing the help. Advancing `i` keeps it
            // from being read again as a port.
            value = argv[++i];
        }
        // Values are written straight into the result, so when an option is repeated the last one
        // wins.
        if (auto error = Apply(found->option, shown, *value, result.settings))
            return Failure(*error);
    }
    return result;
}

std::string StopBitsName(int position)
{
    // The lower bound is tested first, so a negative position never reaches the array.
    return position >= 0 && position < static_cast<int>(kStopBitsNames.size()) ? std::string(kStopBitsNames[position])
                                                                               : std::string();
}

std::string ParityName(int position)
{
    return position >= 0 && position < static_cast<int>(kParityNames.size()) ? std::string(kParityNames[position])
                                                                             : std::string();
}

std::string CommandLineUsage(const std::string& program)
{
    // Eight is "Usage: " plus the space after the program name, which lines the second row up
    // under [PORT].
    const std::string indent(program.size() + 8, ' ');
    return "Usage: " + program + " [PORT] [--baud N] [--data-bits 5..8] [--stop-bits 1|1.5|2]\n" + indent +
           "[--parity none|odd|even|mark|space]\n"
           "       " +
           program +
           " --help | --version\n"
           "Opens PORT with the given line settings; what is not given keeps its value from\n"
           "the last run, kept in ~/.config/tarvelo/tarvelo.conf, else its default (com1,\n"
           "9600 baud, 8 data bits, 1 stop bit, no parity).\n"
           "  -b, --baud N          baud rate, a whole number (1200, 9600, 115200, 250000, ...)\n"
           "  -d, --data-bits N     data bits: 5, 6, 7 or 8\n"
           "  -s, --stop-bits N     stop bits: 1, 1.5 or 2\n"
           "  -p, --parity NAME     parity: none, odd, even, mark or space\n"
           "  -h, --help            show this help and exit\n"
           "      --version         show the version and exit\n"
           "PORT: com1, com2, ... (/dev/ttyS0, /dev/ttyS1, ...), a device under /dev such as\n"
           "ttyUSB0, ttyACM0 or pts/3, or an absolute path such as /dev/serial/by-id/...\n";
}

std::string VersionLine(const std::string& program)
{
    return program + " " + std::string(res::VersionString("ProductVersion").value_or("")) + "\n";
}

std::string ProgramName(int argc, const char* const* argv)
{
    if (argc < 1 || argv[0] == nullptr)
        return "tarvelo";
    const std::string_view path = argv[0];
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is the
    // name. A path ending in a slash leaves it empty and takes the fallback.
    const std::string_view name = path.substr(path.find_last_of('/') + 1);
    return name.empty() ? "tarvelo" : std::string(name);
}
