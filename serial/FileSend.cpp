#include "serial/FileSend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "framework/app/win_app.h"
#include "serial/PortMessages.h"
#include "serial/SerialCom.h"

namespace {

// The worker reads what has arrived between chunks: a chunk's time bounds how long received
// bytes and line requests wait.
constexpr auto kChunkTime = std::chrono::milliseconds(10);
constexpr std::size_t kReadSize = 64 * 1024;
// A file with nothing to read yet (a FIFO) is waited for this long per pass, as a read waits for
// the port, so the worker does not spin.
constexpr int kFileWaitMs = 100;

std::string ProgramName()
{
    const CWinApp* app = AfxGetApp();
    return app != nullptr && !app->m_pszAppName.IsEmpty() ? app->m_pszAppName.ToStdString()
                                                          : std::string("tarvelo");
}

} // namespace

std::shared_ptr<FileSend> FileSend::Open(const std::string& path, const std::string& shownName)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    long long size = -1;
    if (fstat(fd, &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            ::close(fd);
            errno = EISDIR;
            return nullptr;
        }
        if (S_ISREG(info.st_mode))
            size = static_cast<long long>(info.st_size);
    }
    return std::shared_ptr<FileSend>(new FileSend(fd, shownName, size));
}

FileSend::FileSend(int fd, std::string shownName, long long size)
    : m_fd(fd), m_shownName(std::move(shownName)), m_size(size), m_buffer(kReadSize)
{
}

FileSend::~FileSend()
{
    ::close(m_fd);
}

bool FileSend::WriteChunk(CSerialCom& port, HWND dialog)
{
    const auto deadline = std::chrono::steady_clock::now() + kChunkTime;
    for (unsigned written = 0;; ++written) {
        if (m_finished.load())
            return false;
        if (m_stopAsked.load()) {
            Finish(Outcome::Stopped);
            return false;
        }
        if (written % 256 == 255 && std::chrono::steady_clock::now() >= deadline)
            return true;
        if (m_next == m_filled) {
            const ssize_t n = ::read(m_fd, m_buffer.data(), m_buffer.size());
            if (n == 0) {
                Finish(Outcome::Finished);
                return false;
            }
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) {
                    pollfd wait{m_fd, POLLIN, 0};
                    ::poll(&wait, 1, kFileWaitMs);
                    return true; // try again next pass
                }
                Finish(Outcome::Failed, "read", errno);
                return false;
            }
            m_next = 0;
            m_filled = static_cast<std::size_t>(n);
        }
        DWORD done = 0;
        errno = 0;
        if (!WriteFile(port.m_hCom, &m_buffer[m_next], 1, &done, nullptr)) {
            // Unlike a send request's, the rest of a file is not tried byte by byte: a device
            // that failed a write (gone, in an error state) fails the rest too.
            Finish(Outcome::Failed, "write", errno);
            return false;
        }
        ++m_next;
        m_sent.fetch_add(1);
        PostMessageA(dialog, WM_PORT_TX_BYTE, 0, 0);
    }
}

void FileSend::Finish(Outcome outcome, const char* what, int error)
{
    if (m_finished.exchange(true))
        return;
    std::string line = ProgramName() + ": sending " + m_shownName + ": " + std::to_string(m_sent.load());
    if (m_size >= 0)
        line += " of " + std::to_string(m_size);
    line += " bytes sent, ";
    switch (outcome) {
    case Outcome::Finished:
        line += "finished";
        break;
    case Outcome::Stopped:
        line += "stopped";
        break;
    case Outcome::Ended:
        line += "ended: the port was closed";
        break;
    case Outcome::Failed:
        line += "failed";
        if (what != nullptr)
            line += std::string(": ") + what;
        line += error != 0 ? std::string(": ") + std::strerror(error) : std::string();
        break;
    }
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
