// Internal to platform/serial, not part of its interface: only the wing and its tests include it.
// How the serial layer reads errno: the one place that decides what an error number means for a
// read, a write, a wait or an optional ioctl.
#pragma once

#include <cerrno>

namespace platform::serial {

enum class IoError {
    Interrupted,  // EINTR: try the call again
    WouldBlock,   // EAGAIN/EWOULDBLOCK: wait with poll() and try again
    DeviceGone,   // the device or its peer went away (EIO, ENXIO, ENODEV, EPIPE, ...): permanent
    NotSupported, // an optional ioctl the device does not have (ENOTTY, EINVAL, EOPNOTSUPP, ...)
    Failed,       // anything else
};

IoError ClassifyErrno(int error);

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
