// The history store's private file: created without a name, blocks written compressed at aligned
// offsets, holes punched where blocks were freed.
#include "framework/strings/internal/history_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace history {

namespace {

constexpr std::int64_t kAlign = 4096;
// Level 1: of zstd's levels and lz4, the one that meets the disk goals on random and text data at
// the lowest cost per block (docs/performance.md has the figures).
constexpr int kLevel = 1;

std::int64_t AlignUp(std::int64_t n)
{
    return (n + kAlign - 1) / kAlign * kAlign;
}

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return {};
}

// $XDG_CACHE_HOME/tarvelo, else ~/.cache/tarvelo; empty when there is no home either. Never the
// system's temporary folder, which is memory on many systems.
std::string CacheFolder()
{
    std::string base;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/') {
        base = cache;
    } else {
        const std::string home = HomeFolder();
        if (home.empty())
            return {};
        base = home + "/.cache";
    }
    return base + "/tarvelo";
}

// Makes `folder` and any missing parent, private to the user.
bool MakeFolders(const std::string& folder)
{
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

bool WriteAll(int fd, const char* data, std::int64_t length, std::int64_t offset)
{
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, data, static_cast<std::size_t>(length), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        length -= n;
        offset += n;
    }
    return true;
}

bool ReadAll(int fd, char* data, std::int64_t length, std::int64_t offset)
{
    while (length > 0) {
        const ssize_t n = ::pread(fd, data, static_cast<std::size_t>(length), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        length -= n;
        offset += n;
    }
    return true;
}

void PunchHole(int fd, std::int64_t offset, std::int64_t length)
{
    // Best effort: a file system without holes keeps the space until the file is emptied.
    (void)::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, length);
}

} // namespace

struct HistoryFile::Codec {
    ZSTD_CCtx* compress = ZSTD_createCCtx();
    ZSTD_DCtx* decompress = ZSTD_createDCtx();
    ~Codec()
    {
        ZSTD_freeCCtx(compress);
        ZSTD_freeDCtx(decompress);
    }
};

HistoryFile::HistoryFile() : m_codec(std::make_unique<Codec>()) {}

HistoryFile::~HistoryFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool HistoryFile::Open(std::string* why)
{
    m_folder = CacheFolder();
    if (m_folder.empty()) {
        *why = "no home folder to keep it in";
        return false;
    }
    if (!MakeFolders(m_folder)) {
        *why = m_folder + ": " + std::strerror(errno);
        return false;
    }
    m_fd = ::open(m_folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one, unlinked before anything is in it.
        std::string name = m_folder + "/history-XXXXXX";
        m_fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (m_fd >= 0 && ::unlink(name.c_str()) != 0) {
            const int error = errno;
            ::close(m_fd);
            m_fd = -1;
            errno = error;
        }
    }
    if (m_fd < 0) {
        *why = m_folder + ": " + std::strerror(errno);
        return false;
    }
    m_end = 0;
    return true;
}

void HistoryFile::Close()
{
    if (m_fd < 0 || m_extents != 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    m_end = 0;
}

Extent* HistoryFile::Write(const char* data, std::int64_t size, std::string* why)
{
    if (m_fd < 0 && !Open(why))
        return nullptr;
    m_scratch.resize(ZSTD_compressBound(static_cast<std::size_t>(size)));
    const std::size_t packed = ZSTD_compressCCtx(m_codec->compress, m_scratch.data(), m_scratch.size(), data,
                                                 static_cast<std::size_t>(size), kLevel);
    if (ZSTD_isError(packed)) {
        *why = std::string("compression failed: ") + ZSTD_getErrorName(packed);
        return nullptr;
    }
    const auto length = static_cast<std::int64_t>(packed);
    const std::int64_t offset = m_end;
    if (m_failWith != 0) {
        errno = m_failWith;
    } else if (WriteAll(m_fd, m_scratch.data(), length, offset)) {
        m_end = AlignUp(offset + length);
        ++m_extents;
        m_stored += length;
        return new Extent{offset, length, 0};
    }
    const int error = errno;
    // Whatever part of it landed is given back.
    PunchHole(m_fd, offset, AlignUp(length));
    *why = m_folder + ": " + std::strerror(error);
    return nullptr;
}

bool HistoryFile::Read(const Extent& extent, char* out, std::int64_t size, std::string* why)
{
    m_scratch.resize(static_cast<std::size_t>(extent.length));
    if (!ReadAll(m_fd, m_scratch.data(), extent.length, extent.offset)) {
        *why = m_folder + ": " + std::strerror(errno);
        return false;
    }
    const std::size_t n = ZSTD_decompressDCtx(m_codec->decompress, out, static_cast<std::size_t>(size),
                                              m_scratch.data(), m_scratch.size());
    if (ZSTD_isError(n) || static_cast<std::int64_t>(n) != size) {
        *why = m_folder + ": a block does not decompress";
        return false;
    }
    return true;
}

void HistoryFile::Free(Extent* extent)
{
    --m_extents;
    m_stored -= extent->length;
    if (m_extents == 0) {
        // Nothing left: the file empties and starts again from its beginning.
        if (::ftruncate(m_fd, 0) != 0)
            PunchHole(m_fd, extent->offset, AlignUp(extent->length));
        m_end = 0;
    } else {
        PunchHole(m_fd, extent->offset, AlignUp(extent->length));
    }
    delete extent;
}

std::int64_t HistoryFile::AllocatedBytes() const
{
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return 0;
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

} // namespace history
