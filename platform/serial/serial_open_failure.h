// Why a serial device could not be opened, in words for the user: the line the program writes to
// its standard error when CreateFileA (serial_api.h) fails on a port.
//
// Contract:
// - DescribeOpenFailure(fileName, error) takes the name the program gave CreateFileA (with or
//   without "//./") and the errno CreateFileA left, and gives one line, without a line break:
//   "cannot open PATH (NAME): REASON", with "; HINT" after it where there is one. PATH is the
//   device the name stands for (the name itself when it is that path; nothing when the name
//   leads to none); NAME is the name as the user gave it. Bytes of the name or path outside
//   printable ASCII are written as \xNN, so the line stays one line of plain text.
// - The reasons, by errno as CreateFileA leaves it:
//     EACCES                 permission denied; hint: join the group that may use the device
//                            (dialout, or the group the node gives read and write), then log in
//                            again
//     EBUSY                  held by another program, named with its pid when this user can
//                            see it ("held by another program (socat, pid 1234)"); hint: close
//                            it (fuser -v PATH names it, where no holder is named)
//     kExclusiveWithoutHolder (serial_types.h)
//                            marked exclusive by a program that has ended; TIOCNXCL or
//                            replugging clears it
//     ENOENT, ENODEV, ENXIO  no such device; hint: the port list offers the ports present
//     ENOTTY                 not a serial device (not a terminal)
//     EPERM                  the system console, which is never opened as a port
//     anything else          the system's text for the error
// - DescribeSetUpRefusal(fileName, what) names the device the same way for a set-up the device
//   refused after it opened.
// - It opens nothing: it only looks the node's owner group up (stat) for the permission hint, and
//   for EBUSY the other processes' open files in /proc.
#pragma once

#include <string>
#include <string_view>

#include "platform/serial/serial_types.h"

namespace platform::serial {

// A failed open's reason in parts, for a caller that words it in its own language: the code (as
// the table above sorts the errno), for Held the program that holds the device when this user can
// see one (pid 0: none seen), and for Other the system's text for the error (lower case first).
struct OpenFailureReason {
    OpenReason reason = OpenReason::Other;
    std::string holderName;
    int holderPid = 0;
    std::string systemText;
};
OpenFailureReason ExplainOpenFailure(std::string_view fileName, int error);

std::string DescribeOpenFailure(std::string_view fileName, int error);

// A device that opened but refused to be set up: "cannot set up PATH (NAME): the device refused
// WHAT", PATH and NAME as above.
std::string DescribeSetUpRefusal(std::string_view fileName, std::string_view what);

} // namespace platform::serial
