// Private to framework/strings: not part of the wing's interface.
//
// HistoryFile: the history store's private file. Blocks go in compressed (zstd), each at an
// offset of its own, 4 KiB aligned so that freeing one punches a hole that gives its disk space
// back; when none is left the file is emptied. The file is created on the first write, without a
// name (history_store.h says where and how). Not thread-safe: the store's lock covers it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace history {

// One block's bytes on disk; `refs` counts the blocks that read them (identical blocks share).
struct Extent {
    std::int64_t offset = 0;
    std::int64_t length = 0;
    int refs = 0;
};

class HistoryFile {
public:
    HistoryFile();
    ~HistoryFile();
    HistoryFile(const HistoryFile&) = delete;
    HistoryFile& operator=(const HistoryFile&) = delete;

    // Compresses `size` bytes and writes them; a new extent (refs 0) or, when the file cannot be
    // created or written, null with *why saying where and why.
    Extent* Write(const char* data, std::int64_t size, std::string* why);
    // Reads an extent back into `size` bytes at `out`; false with *why when it cannot.
    bool Read(const Extent& extent, char* out, std::int64_t size, std::string* why);
    // Frees an extent nobody reads any more, and its disk space.
    void Free(Extent* extent);

    bool IsOpen() const { return m_fd >= 0; }
    std::int64_t Extents() const { return m_extents; }
    std::int64_t StoredBytes() const { return m_stored; }
    // The disk space the file takes.
    std::int64_t AllocatedBytes() const;
    // Closes the file; only when no extent is left.
    void Close();
    // Test seam: writes fail with this error number (0: they do not).
    void FailWritesWith(int error) { m_failWith = error; }

private:
    bool Open(std::string* why);

    int m_fd = -1;
    std::string m_folder;
    std::int64_t m_end = 0; // where the next extent goes
    std::int64_t m_extents = 0;
    std::int64_t m_stored = 0;
    int m_failWith = 0;
    struct Codec;
    std::unique_ptr<Codec> m_codec;
    std::vector<char> m_scratch;
};

} // namespace history
