/*
 * Feeds a file to the serial port in short turns, so the calling loop can do other work in
 * between. Open wraps a non-blocking descriptor; each WriteChunk call resumes at the byte where
 * the last one stopped and refills the buffer when it runs out. End of file, a stop request and
 * errors all lead to Finish, which logs, records the result and then notifies the dialog. The
 * buffer and its positions have no lock and belong to the one writer.
 */
#include "serial/FileSend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "framework/app/error_line.h"
#include "serial/PortMessages.h"
#include "serial/SerialCom.h"

namespace {

constexpr std::size_t kReadSize = 64 * 1024;

std::atomic<long long> g_lastId{0};

} // namespace

std::shared_ptr<FileSend> FileSend::Open(const std::string& path, const std::string& shownName, HWND dialog)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    long long size = -1;
    // If fstat fails, the size stays -1 and the send goes ahead without a total.
    if (fstat(fd, &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            ::close(fd);
            // Set after close, which could otherwise overwrite the errno the caller reads.
            errno = EISDIR;
            return nullptr;
        }
        if (S_ISREG(info.st_mode))
            size = static_cast<long long>(info.st_size);
    }
    return std::shared_ptr<FileSend>(new FileSend(fd, shownName, size, dialog));
}

// fetch_add returns the old value, so the first id is 1 and 0 stays free.
FileSend::FileSend(int fd, std::string shownName, long long size, HWND dialog)
    : m_fd(fd), m_shownName(std::move(shownName)), m_size(size), m_source(fd), m_buffer(kReadSize), m_dialog(dialog),
      m_id(g_lastId.fetch_add(1) + 1)
{
}

FileSend::~FileSend()
{
    ::close(m_fd);
}

FileSend::Chunk FileSend::WriteChunk(CSerialCom& port, HWND dialog)
{
    const auto deadline = std::chrono::steady_clock::now() + kChunkTime;
    for (;;) {
        if (m_finished.load())
            return Chunk::Ended;
        if (m_stopAsked.load()) {
            Finish(Outcome::Stopped);
            return Chunk::Ended;
        }
        // A clock read costs far less than the write beside it: every byte looks.
        if (std::chrono::steady_clock::now() >= deadline)
            return Chunk::TimeUp;
        // Equal positions mean the buffer is used up, as at the start. A 70000-byte file is read
        // as 65536 bytes, then 4464, then 0, which ends the send.
        if (m_next == m_filled) {
            const ssize_t n = ::read(m_fd, m_buffer.data(), m_buffer.size());
            if (n == 0) {
                Finish(Outcome::Finished);
                return Chunk::Ended;
            }
            if (n < 0) {
                // Nothing was consumed, so the next call simply reads again.
                if (errno == EAGAIN || errno == EINTR)
                    return Chunk::FileEmpty;
                Finish(Outcome::Failed, kRead, errno);
                return Chunk::Ended;
            }
            m_next = 0;
            m_filled = static_cast<std::size_t>(n);
        }
        DWORD done = 0;
        // Cleared so that a write failing without an errno is not reported with a stale one.
        errno = 0;
        if (!WriteFile(port.m_hCom, &m_buffer[m_next], 1, &done, nullptr)) {
            // Unlike a send request's, the rest of a file is not tried byte by byte: a device
            // that failed a write (gone, in an error state) fails the rest too.
            Finish(Outcome::Failed, kWrite, errno);
            return Chunk::Ended;
        }
        // m_next has not moved, so the next chunk offers the same byte again.
        if (done == 0)
            return Chunk::PortFull;
        ++m_next;
        m_sent.fetch_add(1);
        PostMessageA(dialog, WM_PORT_TX_BYTE, 0, 0);
    }
}

void FileSend::Finish(Outcome outcome, const char* what, int error)
{
    // The exchange lets one caller through even when two threads end the send together.
    if (m_finished.exchange(true))
        return;
    std::string line = "sending " + m_shownName + ": " + std::to_string(m_sent.load());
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
    AfxWriteErrorLine(line);
    {
        // Stored before the message is posted, so the dialog finds the result when it arrives.
        // Finished() turns true earlier than this and does not show that LastEnd() is filled.
        std::lock_guard lock(m_endMutex);
        m_end = End{outcome, m_sent.load(), m_size, what, outcome == Outcome::Failed ? error : 0};
    }
    if (m_dialog != 0)
        PostMessageA(m_dialog, WM_PORT_FILE_END, 0, static_cast<LPARAM>(m_id));
}

FileSend::End FileSend::LastEnd() const
{
    std::lock_guard lock(m_endMutex);
    return m_end;
}
