// Reading the kernel's sysfs.
#include "platform/serial/internal/serial_sysfs.h"

#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>

namespace platform::serial {

// Gives the first line without its newline. A file that cannot be opened or is empty gives
// nullopt, while a blank first line gives an empty string.
std::optional<std::string> ReadAttribute(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line))
        return std::nullopt;
    return line;
}

// Parses the decimal "major:minor" form: "4:64" becomes makedev(4, 64). Without two numbers around
// a colon the result is nullopt.
std::optional<dev_t> ReadDeviceNumber(const std::string& path)
{
    const std::optional<std::string> text = ReadAttribute(path);
    if (!text)
        return std::nullopt;
    std::istringstream parse(*text);
    unsigned majorNumber = 0;
    unsigned minorNumber = 0;
    char colon = 0;
    if (!(parse >> majorNumber >> colon >> minorNumber) || colon != ':')
        return std::nullopt;
    return makedev(majorNumber, minorNumber);
}

std::vector<std::string> ActiveConsoleNames(const std::string& sysRoot)
{
    std::vector<std::string> names;
    std::istringstream active(ReadAttribute(sysRoot + "/class/tty/console/active").value_or(""));
    // Names are split at white space; one that could not be a single directory entry is dropped.
    for (std::string name; active >> name;)
        if (name.find('/') == std::string::npos && name != "." && name != "..")
            names.push_back(name);
    return names;
}

} // namespace platform::serial
