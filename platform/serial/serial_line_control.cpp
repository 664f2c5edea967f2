// Line state and modem lines of an open terminal.
#include "platform/serial/internal/serial_line_control.h"

#include <sys/ioctl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>

#include "platform/serial/serial_device_names.h"
#include "platform/serial/internal/serial_io_errors.h"
#include "platform/serial/internal/termios2_linux.h"

namespace platform::serial {

bool ReadLineState(int fd, termios* attrs, std::uint32_t* rate)
{
    if (RetryInterrupted([&] { return tcgetattr(fd, attrs); }) != 0)
        return false;
    std::uint32_t outputRate = 0;
    if (termios2::ReadRates(fd, nullptr, &outputRate)) {
        *rate = outputRate;
        return true;
    }
    if (ClassifyErrno(errno) != IoError::NotSupported)
        return false;
    *rate = RateForSpeedCode(cfgetospeed(attrs));
    return true;
}

bool ApplyLineState(int fd, const LineTermios& line)
{
    // EINVAL can mean that the device applied the rest but dropped a field it cannot do (a
    // pseudo-terminal drops CSIZE and PARENB, and then reports EINVAL when nothing else changed):
    // what was kept is judged from the state read back.
    if (RetryInterrupted([&] { return tcsetattr(fd, TCSANOW, &line.attrs); }) != 0 && errno != EINVAL)
        return false;
    return line.standardRate || termios2::WriteRate(fd, line.rate);
}

namespace {

std::atomic<serial_test::LineSignalRecorder> g_recorder{nullptr};

} // namespace

bool SetModemLine(int fd, ModemLine line, bool raised)
{
    if (const serial_test::LineSignalRecorder recorder = g_recorder.load(std::memory_order_acquire))
        return recorder(line == ModemLine::Dtr ? LineSignal::Dtr : LineSignal::Rts, raised);
    const int bits = line == ModemLine::Dtr ? TIOCM_DTR : TIOCM_RTS;
    return RetryInterrupted([&] { return ioctl(fd, raised ? TIOCMBIS : TIOCMBIC, &bits); }) == 0 ||
           ClassifyErrno(errno) == IoError::NotSupported;
}

bool SetBreakState(int fd, bool on)
{
    if (const serial_test::LineSignalRecorder recorder = g_recorder.load(std::memory_order_acquire))
        return recorder(LineSignal::Break, on);
    // The kernel takes a break on a pseudo-terminal and does nothing: ask the device first, so that
    // nobody waits out a break that never was. A driver without break control says ENOTTY itself.
    struct stat node {};
    if (on && fstat(fd, &node) == 0 && S_ISCHR(node.st_mode) && IsPseudoTerminalSlave(node.st_rdev)) {
        errno = ENOTTY;
        return false;
    }
    return RetryInterrupted([&] { return ioctl(fd, on ? TIOCSBRK : TIOCCBRK); }) == 0 ||
           (!on && ClassifyErrno(errno) == IoError::NotSupported);
}

} // namespace platform::serial

namespace platform::serial_test {

void SetLineSignalRecorder(LineSignalRecorder recorder)
{
    platform::serial::g_recorder.store(recorder, std::memory_order_release);
}

} // namespace platform::serial_test
