// Serial handle: open and close, line state, time-outs, reads and writes.
#include "platform/serial/internal/serial_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/kernel/clock.h"
#include "platform/serial/internal/device_holders.h"
#include "platform/serial/serial_device_names.h"
#include "platform/serial/serial_types.h"
#include "platform/serial/internal/serial_io_errors.h"
#include "platform/serial/internal/serial_line_control.h"
#include "platform/serial/internal/serial_line_keeper.h"
#include "platform/serial/internal/serial_line_state.h"
#include "platform/serial/internal/termios2_linux.h"

namespace platform::serial {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

constexpr DWORD kReturnAtOnce = 0xFFFFFFFF; // ReadIntervalTimeout MAXDWORD with no total time-out
constexpr Milliseconds kFailurePause{100};  // how long a failing read without a time-out waits
constexpr Milliseconds kLongestPoll{3600 * 1000};
constexpr std::uint64_t kLongestWait = 0xFFFFFFFF; // milliseconds

// How long one call may wait: until a deadline, or without limit.
struct Wait {
    bool forever = false;
    Clock::time_point deadline;
};

Wait TotalWait(Clock::time_point start, DWORD multiplier, DWORD constant, DWORD bytes)
{
    if (multiplier == 0 && constant == 0)
        return Wait{true, start};
    // The product can pass what a clock can add (about 292 years in nanoseconds): longer than a
    // DWORD of milliseconds (49 days) is waited as that.
    const std::uint64_t ms =
        std::min<std::uint64_t>(std::uint64_t{multiplier} * bytes + constant, kLongestWait);
    return Wait{false, start + Milliseconds(ms)};
}

// poll() for `events` until the wait runs out; the events seen, or 0 on time-out.
short PollFor(int fd, short events, const Wait& wait)
{
    for (;;) {
        int timeoutMs = -1;
        if (!wait.forever) {
            const auto left = std::chrono::ceil<Milliseconds>(wait.deadline - Clock::now());
            if (left.count() <= 0)
                return 0;
            timeoutMs = static_cast<int>(std::min(left, kLongestPoll).count());
        }
        pollfd entry{fd, events, 0};
        const int rc = poll(&entry, 1, timeoutMs);
        if (rc > 0)
            return entry.revents;
        if (rc < 0 && ClassifyErrno(errno) != IoError::Interrupted)
            return POLLERR;
    }
}

bool HungUp(short revents)
{
    return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool SetTerminalBinary(int fd)
{
    termios attrs{};
    if (tcgetattr(fd, &attrs) != 0)
        return false;
    MakeBinary(&attrs);
    return RetryInterrupted([&] { return tcsetattr(fd, TCSANOW, &attrs); }) == 0;
}

// Bytes waiting in the device's input queue, or 0 when the device cannot say.
std::size_t QueuedInput(int fd)
{
    int count = 0;
    return ioctl(fd, TIOCINQ, &count) == 0 && count > 0 ? static_cast<std::size_t>(count) : 0;
}

// Closes `fd` and returns nullptr with `error` in errno.
std::unique_ptr<SerialDevice> Abandon(int fd, int error)
{
    close(fd);
    errno = error;
    return nullptr;
}

// Whether the line discipline marks line errors and 0xFF bytes (PARMRK) now.
bool Marking(int fd)
{
    termios attrs{};
    return tcgetattr(fd, &attrs) == 0 && (attrs.c_iflag & PARMRK) != 0;
}

} // namespace

SerialDevice::SerialDevice(int fd, bool terminal) : m_fd(fd), m_terminal(terminal)
{
}

std::unique_ptr<SerialDevice> SerialDevice::OpenTerminal(const char* fileName)
{
    const std::optional<std::string> path = ResolveDeviceName(fileName);
    if (!path) {
        AboutToOpen(nullptr);
        errno = ENOENT;
        return nullptr;
    }
    const std::optional<CheckedDevice> checked = CheckDevicePath(*path, ConsoleDevices());
    // Another port than the one kept: the kept one's line goes back to what it was.
    AboutToOpen(checked ? &checked->node : nullptr);
    if (!checked)
        return nullptr;
    // Programs that take no lock (cat, socat, a terminal program) show only by their open files;
    // two readers of one port would split its bytes.
    if (FindOtherHolder(checked->device)) {
        errno = EBUSY;
        return nullptr;
    }

    // Non-blocking: the open never waits for a carrier, and all waits are poll() with a limit.
    const int fd = open(checked->path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // The kernel refuses a user past the exclusive flag.
        if (errno == EBUSY && ExclusiveFlagWithoutHolder(checked->device, -1))
            errno = kExclusiveWithoutHolder;
        return nullptr;
    }
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode) || IdentityOf(opened) != checked->node ||
        !isatty(fd))
        return Abandon(fd, ENOTTY); // the node changed between the check and the open
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return Abandon(fd, LockHeldErrno(errno));
    // Another program's exclusive open (TIOCEXCL): the kernel lets only root past it, and this open
    // is exclusive for root too. (Handles of ours clear it when they close.)
    if (int exclusive = 0; ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0)
        return Abandon(fd, ExclusiveFlagWithoutHolder(checked->device, fd) ? kExclusiveWithoutHolder : EBUSY);
    const DeviceIdentity identity = IdentityOf(opened);
    std::optional<HeldDevice> held = HoldDevice(fd, identity);
    if (!held)
        return Abandon(fd, errno);
    // A line that a handle of ours left is as wanted; set up anew it could lose its marking while
    // marked bytes wait.
    if (!held->kept && !SetTerminalBinary(fd)) {
        const int error = errno;
        ReleaseDevice(identity, std::move(held->input));
        return Abandon(fd, error);
    }
    // Keeps out other openers (root passes it; the lock above covers that).
    ioctl(fd, TIOCEXCL);

    std::unique_ptr<SerialDevice> device(new SerialDevice(fd, true));
    device->m_pseudoTerminal = IsPseudoTerminalSlave(opened.st_rdev);
    device->m_device = identity;
    device->m_input = std::move(held->input);
    device->m_marking = held->kept && Marking(fd);
    return device;
}

std::unique_ptr<SerialDevice> SerialDevice::AdoptStream(int fd, bool lineMarks, bool abortOnError)
{
    struct stat node {};
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &node) != 0 || flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return Abandon(fd, errno);
    std::unique_ptr<SerialDevice> device(new SerialDevice(fd, false));
    device->m_input = ReadAhead::Make();
    device->m_socket = S_ISSOCK(node.st_mode);
    device->m_marking = lineMarks;
    device->m_abortOnError = abortOnError;
    return device;
}

SerialDevice::~SerialDevice()
{
    if (m_terminal) {
        // Given back, when it is, while the lock still keeps other openers out.
        ReleaseDevice(m_device, std::move(m_input));
        ioctl(m_fd, TIOCNXCL);
        flock(m_fd, LOCK_UN);
    }
    close(m_fd);
}

bool SerialDevice::GetState(DCB* dcb)
{
    if (!m_terminal) {
        errno = ENOTTY;
        return false;
    }
    termios attrs{};
    std::uint32_t rate = 0;
    if (!ReadLineState(m_fd, &attrs, &rate))
        return false;
    *dcb = DcbFromTermios(attrs, rate, m_applied ? &*m_applied : nullptr);
    return true;
}

bool SerialDevice::SetState(const DCB& dcb)
{
    if (!m_terminal) {
        errno = ENOTTY;
        return false;
    }
    if (CheckDcb(dcb) != DcbCheck::Ok) {
        errno = EINVAL;
        return false;
    }
    termios current{};
    std::uint32_t currentRate = 0;
    termios2::Snapshot before{};
    if (!ReadLineState(m_fd, &current, &currentRate) || !termios2::Save(m_fd, &before))
        return false;

    const LineTermios wanted = TermiosFromDcb(dcb, current);
    // Counted just before marking starts: these bytes arrived unmarked and are read as they are.
    const std::size_t unmarked = m_marking ? 0 : QueuedInput(m_fd);
    termios got{};
    std::uint32_t gotRate = 0;
    bool applied = ApplyLineState(m_fd, wanted) && ReadLineState(m_fd, &got, &gotRate);
    if (applied && !DeviceKept(wanted, got, gotRate, m_pseudoTerminal)) {
        applied = false;
        errno = EINVAL;
    }
    const bool rtsCts = (got.c_cflag & CRTSCTS) != 0;
    if (applied && !ApplyModemLines(dcb, rtsCts))
        applied = false;
    if (!applied) {
        // Leave the device as it was; what is read back decides whether marks are decoded.
        const int error = errno;
        termios2::Restore(m_fd, before);
        termios now{};
        std::uint32_t nowRate = 0;
        if (ReadLineState(m_fd, &now, &nowRate))
            m_marking = (now.c_iflag & PARMRK) != 0;
        errno = error;
        return false;
    }

    m_applied = dcb;
    m_applied->DCBlength = sizeof(DCB);
    m_abortOnError = dcb.fAbortOnError;
    m_parityChecked = dcb.fParity && dcb.Parity != NOPARITY;
    const bool marking = (got.c_iflag & PARMRK) != 0;
    if (!marking)
        m_input.decoder.Reset();
    m_input.unmarkedQueued = marking ? (m_marking ? m_input.unmarkedQueued : unmarked) : 0;
    m_marking = marking;
    // Errors counted before the line was set up (noise at the old rate) are not this line's.
    m_counts = m_abortOnError ? ReadLineErrorCounts(m_fd) : std::nullopt;
    return true;
}

bool SerialDevice::ApplyModemLines(const DCB& dcb, bool rtsCts)
{
    if (!SetModemLine(m_fd, ModemLine::Dtr, dcb.fDtrControl == DTR_CONTROL_ENABLE))
        return false;
    if (rtsCts)
        return true; // the driver owns RTS under hardware flow control
    return SetModemLine(m_fd, ModemLine::Rts, dcb.fRtsControl == RTS_CONTROL_ENABLE);
}

bool SerialDevice::Escape(DWORD function)
{
    if (!m_terminal) {
        errno = ENOTTY;
        return false;
    }
    switch (function) {
    case SETDTR:
    case CLRDTR:
        return SetModemLine(m_fd, ModemLine::Dtr, function == SETDTR);
    case SETRTS:
    case CLRRTS:
        return SetModemLine(m_fd, ModemLine::Rts, function == SETRTS);
    case SETBREAK:
    case CLRBREAK:
        return SetBreakState(m_fd, function == SETBREAK);
    default:
        errno = EINVAL;
        return false;
    }
}

DWORD SerialDevice::TakeBuffered(std::uint8_t* out, DWORD toRead)
{
    const std::size_t count = std::min<std::size_t>(toRead, m_input.tail - m_input.head);
    if (count == 1)
        *out = m_input.buffer[m_input.head];
    else
        std::memcpy(out, &m_input.buffer[m_input.head], count);
    m_input.head += count;
    platform::NoteInputTime(m_input.readTick);
    return static_cast<DWORD>(count);
}

SerialDevice::Fill SerialDevice::FillBuffer()
{
    ReadAhead& input = m_input; // a terminal's is the device's: see serial_read_ahead.h
    input.head = input.tail = 0;
    std::uint8_t* raw = &input.buffer[1];
    const bool unmarked = input.unmarkedQueued != 0;
    const std::size_t want = unmarked ? std::min(input.unmarkedQueued, kLongestRead) : kLongestRead;
    // Reads ahead: one system call per burst, not per byte (the listen worker reads one byte at a
    // time). What a handle has not handed out when it closes waits for the next handle on the
    // device (serial_line_keeper.h).
    const ssize_t got = RetryInterrupted([&] { return read(m_fd, raw, want); });
    if (got == 0)
        return Fill::Empty; // end of stream or no data; the caller's poll() tells which
    if (got < 0) {
        const IoError error = ClassifyErrno(errno);
        if (error == IoError::WouldBlock)
            return Fill::Empty;
        m_lastFillHungUp = error == IoError::DeviceGone;
        return Fill::Gone;
    }

    const auto size = static_cast<std::size_t>(got);
    // One clock read per burst: every byte of it came in by now.
    input.readTick = GetTickCount();
    if (unmarked)
        input.unmarkedQueued -= size;
    if (m_marking && !unmarked) {
        const LineErrorAction action = m_abortOnError ? LineErrorAction::Stop : LineErrorAction::Deliver;
        const LineMarkDecoder::Result result = input.decoder.Decode(raw, size, &input.buffer[0], action);
        input.tail = result.produced;
        if (result.lineError && action == LineErrorAction::Stop)
            m_lineError = true;
    } else {
        input.head = 1;
        input.tail = 1 + size;
    }
    if (m_abortOnError && m_counts)
        CheckErrorCounters();
    return Fill::Data;
}

void SerialDevice::CheckErrorCounters()
{
    const std::optional<LineErrorCounts> now = ReadLineErrorCounts(m_fd);
    if (now && LineErrorsSince(*m_counts, *now, m_parityChecked))
        m_lineError = true;
}

bool SerialDevice::ReadSlowly(std::uint8_t* out, DWORD toRead, DWORD* read)
{
    *read = 0;
    if (toRead == 0)
        return !(m_gone || (m_lineError && m_input.head == m_input.tail));
    const Clock::time_point start = Clock::now();
    const Wait wait =
        TotalWait(start, m_timeouts.ReadTotalTimeoutMultiplier, m_timeouts.ReadTotalTimeoutConstant, toRead);
    const bool atOnce = wait.forever && m_timeouts.ReadIntervalTimeout == kReturnAtOnce;

    bool hungUp = false;
    for (;;) {
        if (m_gone || m_lineError) {
            // Wait out the time-out before failing, so that a read loop never spins. A read that
            // returns at once fails at once: its caller waits with MsgWaitForMultipleObjects,
            // which never reports a failed device ready again.
            if (atOnce) {
                errno = EIO;
                return false;
            }
            std::this_thread::sleep_until(wait.forever ? start + kFailurePause : wait.deadline);
            errno = EIO;
            return false;
        }
        const Fill fill = FillBuffer();
        if (m_input.head != m_input.tail) {
            *read = TakeBuffered(out, toRead);
            return true;
        }
        if (fill == Fill::Gone || (fill == Fill::Empty && (hungUp || m_waitSawHangUp))) {
            MarkGone(fill == Fill::Empty || m_lastFillHungUp);
            continue;
        }
        if (fill == Fill::Data)
            continue; // only (part of) a mark, or an error: look again
        if (atOnce)
            return true;
        const short revents = PollFor(m_fd, POLLIN, wait);
        if (revents == 0)
            return true; // time-out: TRUE with no bytes
        hungUp = HungUp(revents);
    }
}

bool SerialDevice::GetWaitEntry(Readiness readiness, WaitEntry* entry)
{
    if (readiness == Readiness::Output) {
        // A write fails at once on a failed device: ready, so that the writer finds out.
        entry->readyNow = m_gone || m_lineError;
        entry->fd = m_fd;
        entry->events = POLLOUT;
        return true;
    }
    entry->readyNow = m_input.head != m_input.tail;
    // A device failed for good has nothing more to read: it never ends a wait again.
    const bool failed = m_gone || (m_lineError && !entry->readyNow);
    entry->fd = failed ? -1 : m_fd;
    entry->events = POLLIN;
    return true;
}

bool SerialDevice::ConsumeReady(Readiness readiness, short revents)
{
    if (readiness == Readiness::Input && HungUp(revents))
        m_waitSawHangUp = true;
    return true;
}

void SerialDevice::MarkGone(bool hangUp)
{
    m_gone = true;
    if (!hangUp || m_hungUp)
        return;
    m_hungUp = true;
    // The keeper's descriptor would hold the vanished device (and its name) until this handle closes.
    if (m_terminal)
        ForgetVanishedDevice(m_device);
}

bool SerialDevice::Write(const void* buffer, DWORD toWrite, DWORD* written)
{
    *written = 0;
    if (m_gone || m_lineError) {
        errno = EIO;
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    const bool atOnce =
        m_timeouts.WriteTotalTimeoutMultiplier == 0 && m_timeouts.WriteTotalTimeoutConstant == kReturnAtOnce;
    const Wait wait = TotalWait(Clock::now(), m_timeouts.WriteTotalTimeoutMultiplier,
                                m_timeouts.WriteTotalTimeoutConstant, toWrite);
    DWORD done = 0;
    while (done < toWrite) {
        // A socket peer that has gone must give EPIPE, not SIGPIPE.
        const ssize_t rc = m_socket ? send(m_fd, bytes + done, toWrite - done, MSG_NOSIGNAL)
                                    : write(m_fd, bytes + done, toWrite - done);
        if (rc > 0) {
            done += static_cast<DWORD>(rc);
            continue;
        }
        const IoError error = rc == 0 ? IoError::WouldBlock : ClassifyErrno(errno);
        if (error == IoError::Interrupted)
            continue;
        if (error != IoError::WouldBlock) {
            if (error == IoError::DeviceGone)
                MarkGone(true);
            *written = done;
            return false;
        }
        if (atOnce)
            break; // the device takes no more now: TRUE with what was written
        const short revents = PollFor(m_fd, POLLOUT, wait);
        if (revents == 0)
            break; // write time-out: TRUE with what was written
        if (HungUp(revents) && !(revents & POLLOUT)) {
            MarkGone(true);
            *written = done;
            errno = EIO;
            return false;
        }
    }
    *written = done;
    return true;
}

} // namespace platform::serial

namespace platform::serial_test {

HANDLE AdoptByteStream(int fd, bool lineMarks, bool abortOnError)
{
    std::unique_ptr<serial::SerialDevice> device =
        serial::SerialDevice::AdoptStream(fd, lineMarks, abortOnError);
    return device ? device.release() : INVALID_HANDLE_VALUE;
}

} // namespace platform::serial_test
