// Pseudo-terminal pair fixture: opening, closing, reading and writing (no GoogleTest, so the
// benchmark links it too).
#include "tests/support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarvelo_test {
namespace {

using Clock = std::chrono::steady_clock;

// Rounds up, so 0.3 ms left gives 1 and poll still sleeps instead of spinning on a zero timeout; 0
// means the deadline has passed.
int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

} // namespace

PtyPair::PtyPair()
{
    char name[128] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        m_error = std::string("openpty: ") + std::strerror(errno);
        // Makes ok() false and the destructor's closes do nothing.
        m_master = m_slave = -1;
        return;
    }
    m_slavePath = name;
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    // Reads and writes on the master must return at once when they cannot proceed, because the
    // waiting is done in poll against a deadline.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    termios raw{};
    if (tcgetattr(m_slave, &raw) != 0) {
        m_error = std::string("tcgetattr: ") + std::strerror(errno);
        return;
    }
    cfmakeraw(&raw);
    // A blocking read on the slave returns as soon as one byte is there, with no timer.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(m_slave, TCSANOW, &raw) != 0)
        m_error = std::string("tcsetattr: ") + std::strerror(errno);
}

PtyPair::~PtyPair()
{
    CloseMaster();
    CloseSlave();
}

void PtyPair::CloseMaster()
{
    if (m_master >= 0)
        close(m_master);
    // Marks the descriptor closed, so a second call or the destructor cannot close a number the
    // system has since reused.
    m_master = -1;
}

void PtyPair::CloseSlave()
{
    if (m_slave >= 0)
        close(m_slave);
    m_slave = -1;
}

// Handles partial writes: if 6 of 10 bytes are taken, the next write starts at offset 6 and asks
// for 4. The deadline covers the whole transfer, not each write.
bool PtyPair::WriteToMaster(const void* data, std::size_t size, std::chrono::milliseconds timeout)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t rc = write(m_master, bytes + done, size - done);
        if (rc > 0) {
            done += static_cast<std::size_t>(rc);
            continue;
        }
        if (rc < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd entry{m_master, POLLOUT, 0};
        const int left = MillisecondsLeft(deadline);
        // Poll may return early, for example on a signal, so its time-out counts only if the
        // deadline has really passed.
        if (left == 0 || (poll(&entry, 1, left) == 0 && MillisecondsLeft(deadline) == 0))
            return false;
    }
    return true;
}

std::vector<std::uint8_t> PtyPair::ReadFromMaster(std::size_t count, std::chrono::milliseconds timeout)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    std::vector<std::uint8_t> got;
    std::uint8_t chunk[4096];
    while (got.size() < count) {
        // Never asks for more than is still wanted, so later bytes stay queued for the next call:
        // a count of 5000 asks for at most 4096, then 904 once those have come.
        const ssize_t rc = read(m_master, chunk, std::min(sizeof chunk, count - got.size()));
        if (rc > 0) {
            got.insert(got.end(), chunk, chunk + rc);
            continue;
        }
        if (rc == 0 || (errno != EAGAIN && errno != EINTR))
            break; // hang-up (EIO once no slave is open)
        pollfd entry{m_master, POLLIN, 0};
        const int left = MillisecondsLeft(deadline);
        if (left == 0)
            break;
        // The result is not needed, since the next read finds out what happened.
        poll(&entry, 1, left);
    }
    return got;
}

bool PtyPair::MakeSlaveCooked()
{
    termios attrs{};
    if (tcgetattr(m_slave, &attrs) != 0)
        return false;
    attrs.c_iflag = ICRNL | IXON;
    attrs.c_oflag = OPOST | ONLCR;
    // The size field spans several bits and must be cleared before CS8 is set; the other control
    // flags and the control characters keep their current values.
    attrs.c_cflag = (attrs.c_cflag & ~(CSIZE | PARENB | CSTOPB)) | CS8 | CREAD | HUPCL;
    attrs.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
    cfsetispeed(&attrs, B38400);
    cfsetospeed(&attrs, B38400);
    return tcsetattr(m_slave, TCSANOW, &attrs) == 0;
}

} // namespace tarvelo_test
