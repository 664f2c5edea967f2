// TIOCGICOUNT line-error counters.
#include "platform/serial/internal/serial_error_counters.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

#include "platform/serial/internal/serial_io_errors.h"

namespace platform::serial {

// Reads a device's cumulative line-error counts and compares two such readings to tell whether
// errors occurred in between; a failed ioctl yields nothing rather than zeros.
std::optional<LineErrorCounts> ReadLineErrorCounts(int fd)
{
    serial_icounter_struct raw{};
    if (RetryInterrupted([&] { return ioctl(fd, TIOCGICOUNT, &raw); }) != 0)
        return std::nullopt;
    LineErrorCounts counts;
    counts.frame = raw.frame;
    counts.overrun = raw.overrun;
    counts.parity = raw.parity;
    counts.breaks = raw.brk;
    counts.bufferOverrun = raw.buf_overrun;
    return counts;
}

// Parity counts only when the caller checks parity: if parity alone goes from 3 to 4, the result
// is true with parityChecked and false without.
bool LineErrorsSince(const LineErrorCounts& before, const LineErrorCounts& after, bool parityChecked)
{
    // The counters are ints that may wrap; any change means new errors.
    return after.frame != before.frame || after.overrun != before.overrun || after.breaks != before.breaks ||
           after.bufferOverrun != before.bufferOverrun || (parityChecked && after.parity != before.parity);
}

} // namespace platform::serial
