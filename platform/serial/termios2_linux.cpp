// termios2 ioctls. The only translation unit that includes <asm/termbits.h>; it must never
// include <termios.h> (both define struct termios).
#include "platform/serial/internal/termios2_linux.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#include "platform/serial/internal/serial_io_errors.h"

namespace platform::termios2 {
namespace {

static_assert(sizeof(struct termios2) <= sizeof(Snapshot::bytes), "Snapshot too small for termios2");
static_assert(alignof(struct termios2) <= alignof(Snapshot), "Snapshot alignment too small for termios2");

bool Get(int fd, struct termios2* state)
{
    return serial::RetryInterrupted([&] { return ioctl(fd, TCGETS2, state); }) == 0;
}

bool Set(int fd, const struct termios2& state)
{
    return serial::RetryInterrupted([&] { return ioctl(fd, TCSETS2, &state); }) == 0;
}

} // namespace

bool ReadRates(int fd, std::uint32_t* inputRate, std::uint32_t* outputRate)
{
    struct termios2 state {};
    if (!Get(fd, &state))
        return false;
    if (inputRate != nullptr)
        *inputRate = state.c_ispeed;
    if (outputRate != nullptr)
        *outputRate = state.c_ospeed;
    return true;
}

bool WriteRate(int fd, std::uint32_t rate)
{
    if (rate == 0) {
        errno = EINVAL;
        return false;
    }
    struct termios2 state {};
    if (!Get(fd, &state))
        return false;
    // Output rate from c_ospeed; an input field of 0 makes the input rate follow the output.
    state.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    state.c_cflag |= BOTHER;
    state.c_ispeed = rate;
    state.c_ospeed = rate;
    return Set(fd, state);
}

bool Save(int fd, Snapshot* snapshot)
{
    struct termios2 state {};
    if (!Get(fd, &state))
        return false;
    std::memcpy(snapshot->bytes, &state, sizeof state);
    return true;
}

bool Restore(int fd, const Snapshot& snapshot)
{
    struct termios2 state {};
    std::memcpy(&state, snapshot.bytes, sizeof state);
    return Set(fd, state);
}

} // namespace platform::termios2
