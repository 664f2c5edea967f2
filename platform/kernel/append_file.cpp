#include "platform/kernel/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

AppendFile::~AppendFile()
{
    Close();
}

bool AppendFile::Open(const std::string& path)
{
    Close();
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    m_fd = fd;
    return true;
}

bool AppendFile::Write(const void* bytes, std::size_t count)
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    // A file deleted meanwhile still takes bytes, which go with its last close: say so instead.
    struct stat node {};
    if (fstat(m_fd, &node) == 0 && node.st_nlink == 0) {
        errno = ENOENT;
        return false;
    }
    const auto* at = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t written = ::write(m_fd, at, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) { // no progress and no error: treat as a full device
            errno = ENOSPC;
            return false;
        }
        at += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool AppendFile::Sync()
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    // A character device such as /dev/null cannot be synced, and has nothing to lose.
    return ::fsync(m_fd) == 0 || errno == EINVAL || errno == EROFS;
}

void AppendFile::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

std::string AppendFile::ErrorText(int error)
{
    // The untranslated text: the program shows it in its own code page, whatever the locale.
    if (const char* text = strerrordesc_np(error))
        return text;
    return "error " + std::to_string(error);
}
