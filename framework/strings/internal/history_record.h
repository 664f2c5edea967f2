// Private to framework/strings: not part of the wing's interface.
//
// The history store's side of a CString block: what cstring_blocks.cpp asks of the store that
// keeps full blocks in a bounded working set (history_store.h says what it guarantees).
//
// A block of kBlockSize bytes is a Record. Until it is adopted its bytes are the block's own,
// in memory, written only by the string that holds its tail. Once full, the string that moves
// past it hands it to the store (Adopt); from then on the store decides whether the bytes are in
// memory, and every read goes through Pin/Unpin. Smaller blocks (a short string's first block)
// never meet the store.
#pragma once

#include <cstdint>

namespace history {

// The size of a record's bytes: CString::kBlockSize.
inline constexpr std::int64_t kRecordBytes = std::int64_t{1} << 20;

struct Extent;

// Every field is the store's, under its lock, once the record is adopted.
struct Record {
    char* data = nullptr; // the bytes while in memory, else null (only once adopted)
    int pins = 0;
    bool adopted = false;
    Extent* extent = nullptr; // where the bytes are on disk, once written
    Record* older = nullptr;  // the store's recency list of adopted records in memory
    Record* newer = nullptr;
    bool listed = false;
};

// Memory for a new block of kBlockSize bytes: a buffer that a block gave back, else fresh.
char* TakeBuffer();
// The record's bytes are full and never change again; the store may move them to disk. Adopting
// an adopted record does nothing.
void Adopt(Record& record);
// The record's bytes, in memory until the matching Unpin (read back from disk when they left).
const char* Pin(Record& record);
void Unpin(Record& record);
// The block is gone: its memory is reused, its place on disk freed.
void Release(Record& record);

} // namespace history
