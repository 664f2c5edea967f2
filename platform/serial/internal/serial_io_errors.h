// Internal to platform/serial, not part of its interface: only the wing and its tests include it.
// What an error number means to the serial layer, in one table (serial_io_errors.cpp): its class
// for a read, a write, a wait or an optional ioctl; what it says about a device that failed to
// open (OpenFailureKind, serial_types.h); and the user's words for that failure
// (serial_open_failure.h). Every caller asks here.
#pragma once

#include <cerrno>

#include "platform/serial/serial_types.h"

namespace platform::serial {

enum class IoError {
    Interrupted,  // EINTR: try the call again
    WouldBlock,   // EAGAIN/EWOULDBLOCK: wait with poll() and try again
    DeviceGone,   // the device or its peer went away (EIO, ENXIO, ENODEV, EPIPE, ...): permanent
    NotSupported, // an optional ioctl the device does not have (ENOTTY, EINVAL, EOPNOTSUPP, ...)
    Failed,       // anything else
};

// The advice after a failed open's reason, where there is one.
enum class OpenHint {
    None,
    JoinGroup, // the group that may use the node
    Holder,    // the program that holds it, or how to find it
    PortList,  // the port list offers the ports present
};

struct ErrnoMeaning {
    int error;
    IoError io;
    OpenFailureKind open;
    // A failed open's reason; null: the system's own text for the error.
    const char* words;
    OpenHint hint;
    // The reason as a code, for a caller that words it in its own language.
    OpenReason reason = OpenReason::Other;
};

// The row for `error`; for a number the table lacks: Failed, Other, the system's text, no hint.
const ErrnoMeaning& MeaningOf(int error);

inline IoError ClassifyErrno(int error)
{
    return MeaningOf(error).io;
}

// Runs a system call until it is not interrupted by a signal; its result.
template <typename Call> auto RetryInterrupted(Call call)
{
    auto rc = call();
    while (rc < 0 && ClassifyErrno(errno) == IoError::Interrupted)
        rc = call();
    return rc;
}

// The errno CreateFileA leaves when the device's lock is held elsewhere: EBUSY, whatever flock said.
int LockHeldErrno(int flockError);

} // namespace platform::serial
