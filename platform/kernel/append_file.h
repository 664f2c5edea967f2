// AppendFile: a file that only grows, for keeping a record of bytes as they come.
//
// Contract:
// - Open(path) opens `path` (the system's own bytes for a file name) for writing at its end,
//   creating it (read/write for the user, as the umask allows) when missing. It never truncates:
//   what the file held stays before everything written. False with errno set on failure; a file
//   already open is closed first.
// - Write(bytes, count) appends all `count` bytes in order, retrying short writes and EINTR.
//   False with errno set on failure (ENOSPC, EIO, EBADF when not open, ENOENT when the file has
//   been deleted meanwhile: no name leads to it any more, so nothing is written); the bytes of
//   earlier successful calls are in the file, those of the failed call may be in part.
// - Sync() makes what was written durable (fsync). A file that cannot be synced because it is
//   not on a disk (a character device such as /dev/null: EINVAL, EROFS) counts as synced. False
//   with errno set on any other failure.
// - Close() closes the file (nothing when none is open); it does not sync.
// - ErrorText(error) is the system's short English text for an errno value, whatever the
//   locale (ASCII).
// Not shared between threads without a lock of the caller's.
#pragma once

#include <cstddef>
#include <string>

class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    bool Open(const std::string& path);
    bool IsOpen() const { return m_fd >= 0; }
    bool Write(const void* bytes, std::size_t count);
    bool Sync();
    void Close();

    static std::string ErrorText(int error);

private:
    int m_fd = -1;
};
