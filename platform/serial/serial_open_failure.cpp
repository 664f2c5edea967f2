// The words for a failed open of a serial device.
#include "platform/serial/serial_open_failure.h"

#include <grp.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/serial/internal/device_holders.h"
#include "platform/serial/internal/serial_io_errors.h"
#include "platform/serial/internal/serial_printable.h"
#include "platform/serial/serial_device_names.h"

namespace platform::serial {
namespace {

// Turns the errno of a failed open into a line for the user or into parts for a caller with its
// own wording. Both start from the row MeaningOf gives, which holds the reason, the kind of advice
// and perhaps fixed words; where it has no words, the system's text serves. The node and its
// holder are looked up only now, after the failure, so a holder may have gone by then and the text
// has to work without one.
constexpr const char kUsualGroup[] = "dialout"; // Debian's group for serial ports

// Takes off one device prefix, so //./ttyUSB0 becomes ttyUSB0. The result is a view into the
// argument and lives no longer than its characters.
std::string_view WithoutPrefix(std::string_view name)
{
    for (std::string_view prefix : {std::string_view("//./"), std::string_view("\\\\.\\")}) {
        if (name.substr(0, prefix.size()) == prefix)
            return name.substr(prefix.size());
    }
    return name;
}

// The group whose members may read and write the node, when it is not root's; else dialout.
std::string GroupToJoin(const std::string& path)
{
    struct stat node {};
    if (stat(path.c_str(), &node) != 0 || node.st_gid == 0 ||
        (node.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return kUsualGroup;
    std::vector<char> buffer(4096);
    group entry{};
    group* found = nullptr;
    // ERANGE means the entry did not fit. The buffer doubles from 4096 bytes up to 1 MiB; if that
    // is still too small, found stays null and the usual group is named.
    while (getgrgid_r(node.st_gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < 1 << 20)
        buffer.resize(buffer.size() * 2);
    if (found == nullptr || found->gr_name == nullptr)
        return kUsualGroup;
    // gr_name points into buffer, so it has to be copied into the returned string here.
    return found->gr_name;
}

std::string SystemText(int error)
{
    char buffer[256];
    // The GNU strerror_r may return a fixed string and leave buffer untouched, so only its return
    // value counts. The first letter is lowered because the text follows a colon.
    std::string text = strerror_r(error, buffer, sizeof buffer);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// Another process that has the device at `path` open, if this user may see one.
std::optional<DeviceHolder> HolderOf(const std::string& path)
{
    struct stat node {};
    // st_rdev names a device only for a device node, hence the check before the search.
    if (stat(path.c_str(), &node) != 0 || !S_ISCHR(node.st_mode))
        return std::nullopt;
    return FindOtherHolder(node.st_rdev);
}

// "PATH (NAME)", "PATH" when the name is the path, "\"NAME\"" when it leads to no device.
std::string DeviceInWords(std::string_view fileName, const std::optional<std::string>& path)
{
    const std::string_view name = WithoutPrefix(fileName);
    // The prefix is gone before the comparison: for the path /dev/ttyUSB0, the name //./ttyUSB0
    // gives "/dev/ttyUSB0 (ttyUSB0)".
    if (path && *path == name)
        return PrintableText(*path);
    if (path)
        return PrintableText(*path) + " (" + PrintableText(name) + ")";
    return "\"" + PrintableText(name) + "\"";
}

} // namespace

std::string DescribeSetUpRefusal(std::string_view fileName, std::string_view what)
{
    return "cannot set up " + DeviceInWords(fileName, ResolveDeviceName(fileName)) + ": the device refused " +
           std::string(what);
}

OpenFailureReason ExplainOpenFailure(std::string_view fileName, int error)
{
    const ErrnoMeaning& meaning = MeaningOf(error);
    OpenFailureReason reason;
    reason.reason = meaning.reason;
    if (meaning.reason == OpenReason::Other)
        reason.systemText = SystemText(error);
    if (meaning.reason == OpenReason::Held) {
        const std::optional<std::string> path = ResolveDeviceName(fileName);
        if (const std::optional<DeviceHolder> holder = path ? HolderOf(*path) : std::nullopt) {
            reason.holderName = PrintableText(holder->name);
            reason.holderPid = static_cast<int>(holder->pid);
        }
    }
    return reason;
}

std::string DescribeOpenFailure(std::string_view fileName, int error)
{
    const std::optional<std::string> path = ResolveDeviceName(fileName);
    std::string line = "cannot open " + DeviceInWords(fileName, path) + ": ";

    const ErrnoMeaning& meaning = MeaningOf(error);
    line += meaning.words != nullptr ? std::string(meaning.words) : SystemText(error);
    switch (meaning.hint) {
    case OpenHint::None:
        break;
    case OpenHint::JoinGroup: {
        const std::string group = path ? GroupToJoin(*path) : kUsualGroup;
        line += "; join the " + group + " group (sudo adduser $USER " + group + "), then log out and log in again";
        break;
    }
    case OpenHint::Holder:
        // Without a visible holder the line offers a command that finds it, but only when there is
        // a path to put into that command.
        if (const std::optional<DeviceHolder> holder = path ? HolderOf(*path) : std::nullopt)
            line += " (" + PrintableText(holder->name) + ", pid " + std::to_string(holder->pid) + "); close it first";
        else if (path)
            line += "; close it first (fuser -v " + PrintableText(*path) + " names it)";
        else
            line += "; close it first";
        break;
    case OpenHint::PortList:
        line += "; the port list offers the serial ports present";
        break;
    }
    return line;
}

} // namespace platform::serial
