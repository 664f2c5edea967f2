// errno classification for the serial layer.
#include "platform/serial/internal/serial_io_errors.h"

#include <cerrno>

namespace platform::serial {

IoError ClassifyErrno(int error)
{
    switch (error) {
    case EINTR:
        return IoError::Interrupted;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return IoError::WouldBlock;
    case EIO:
    case ENXIO:
    case ENODEV:
    case EPIPE:
    case ECONNRESET:
    case ESHUTDOWN:
    case ENOTCONN:
        return IoError::DeviceGone;
    case ENOTTY:
    case EINVAL:
    case EOPNOTSUPP:
    case ENOSYS:
        return IoError::NotSupported;
    default:
        return IoError::Failed;
    }
}

int LockHeldErrno(int flockError)
{
    return flockError == EWOULDBLOCK ? EBUSY : flockError;
}

} // namespace platform::serial
