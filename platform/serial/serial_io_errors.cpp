// The serial layer's one table of error numbers.
#include "platform/serial/internal/serial_io_errors.h"

#include <cerrno>

#include "platform/serial/serial_types.h"

namespace platform::serial {
namespace {

using Kind = OpenFailureKind;

constexpr const char kNoSuchDevice[] = "no such device";

// One row per error number that means something particular here. A new failure of an open (a
// driver's own errno) gets its row: its class, whether a device that just appeared may still
// show it, and its words.
constexpr ErrnoMeaning kTable[] = {
    {EINTR, IoError::Interrupted, Kind::Other, nullptr, OpenHint::None},
    {EAGAIN, IoError::WouldBlock, Kind::Other, nullptr, OpenHint::None},
#if EWOULDBLOCK != EAGAIN
    {EWOULDBLOCK, IoError::WouldBlock, Kind::Other, nullptr, OpenHint::None},
#endif
    // Nothing under the name (ENXIO, ENODEV also: a node whose device has gone).
    {ENOENT, IoError::Failed, Kind::Absent, kNoSuchDevice, OpenHint::PortList, OpenReason::NoSuchDevice},
    {ENODEV, IoError::DeviceGone, Kind::Absent, kNoSuchDevice, OpenHint::PortList, OpenReason::NoSuchDevice},
    {ENXIO, IoError::DeviceGone, Kind::Absent, kNoSuchDevice, OpenHint::PortList, OpenReason::NoSuchDevice},
    // A node that has just appeared may show these for a few seconds (udev setting its group, a
    // modem manager probing it).
    {EACCES, IoError::Failed, Kind::Settling, "permission denied", OpenHint::JoinGroup,
     OpenReason::PermissionDenied},
    {EBUSY, IoError::Failed, Kind::Settling, "held by another program", OpenHint::Holder, OpenReason::Held},
    {ENOTTY, IoError::NotSupported, Kind::Other, "not a serial device (not a terminal)", OpenHint::None,
     OpenReason::NotATerminal},
    {EPERM, IoError::Failed, Kind::Other, "it is the system console, which is never opened as a port",
     OpenHint::None, OpenReason::SystemConsole},
    // Our own number for a pseudo-terminal whose exclusive flag outlived the program that set it.
    {kExclusiveWithoutHolder, IoError::Failed, Kind::Other,
     "marked exclusive by a program that has ended; TIOCNXCL or replugging clears it", OpenHint::None,
     OpenReason::ExclusiveWithoutHolder},
    {EIO, IoError::DeviceGone, Kind::Other, nullptr, OpenHint::None},
    {EPIPE, IoError::DeviceGone, Kind::Other, nullptr, OpenHint::None},
    {ECONNRESET, IoError::DeviceGone, Kind::Other, nullptr, OpenHint::None},
    {ESHUTDOWN, IoError::DeviceGone, Kind::Other, nullptr, OpenHint::None},
    {ENOTCONN, IoError::DeviceGone, Kind::Other, nullptr, OpenHint::None},
    {EINVAL, IoError::NotSupported, Kind::Other, nullptr, OpenHint::None},
    {EOPNOTSUPP, IoError::NotSupported, Kind::Other, nullptr, OpenHint::None},
    {ENOSYS, IoError::NotSupported, Kind::Other, nullptr, OpenHint::None},
};

constexpr ErrnoMeaning kOther{0, IoError::Failed, Kind::Other, nullptr, OpenHint::None};

} // namespace

const ErrnoMeaning& MeaningOf(int error)
{
    for (const ErrnoMeaning& row : kTable) {
        if (row.error == error)
            return row;
    }
    return kOther;
}

int LockHeldErrno(int flockError)
{
    return flockError == EWOULDBLOCK ? EBUSY : flockError;
}

} // namespace platform::serial
