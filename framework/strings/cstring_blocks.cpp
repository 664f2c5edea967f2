// CString's block storage: the blocks, appends, claims of a shared last block, byte access and
// the O(1) catch-up of a copy. Value semantics are in cstring.cpp, formatting in cstring_format.cpp.
//
// Claims. Each block has one atomic claim word: the end of the part of the block that belongs to
// some string, and a generation that changes with every claim (so an old word never comes back).
// A string that claims a block's tail reserves all of it and remembers the word it installed;
// while the block still holds that word, its appends are plain writes. Copying a string that holds
// a reservation hands it back (the word's end becomes the string's end), so the original and its
// copies compete again and the first that appends claims the tail; the others copy the block.
// Copying is reading, which never overlaps a change of the same string, so a string never has its
// reservation taken back in the middle of an append.
//
// Full blocks. A block of kBlockSize bytes is a record of the history store
// (internal/history_record.h). The string that fills it hands it to the store when it moves on to
// its next block; from then on its bytes may leave memory, and every read pins it. Only the
// string that holds a block's tail writes to it, and a full block has no tail left, so appends
// never meet the store.
#include "framework/strings/cstring.h"

#include <bit>
#include <cstring>

#include "framework/strings/internal/history_record.h"

static_assert(history::kRecordBytes == CString::kBlockSize);

struct CString::Block : history::Record {
    explicit Block(size_type size) : capacity(size)
    {
        data = size == kBlockSize ? history::TakeBuffer() : new char[static_cast<std::size_t>(size)];
    }
    ~Block()
    {
        if (capacity == kBlockSize)
            history::Release(*this);
        else
            delete[] data;
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    std::atomic<std::uint64_t> claim{0};
    const size_type capacity;
};

namespace {

constexpr CString::size_type kFirstBlockSize = 32;
constexpr int kClaimEndBits = 24; // an end is at most kBlockSize = 2^20
constexpr std::uint64_t kClaimEndMask = (std::uint64_t{1} << kClaimEndBits) - 1;
static_assert(CString::kBlockSize <= static_cast<CString::size_type>(kClaimEndMask));

std::uint64_t ClaimWord(CString::size_type end, std::uint64_t generation)
{
    return generation << kClaimEndBits | static_cast<std::uint64_t>(end);
}

CString::size_type ClaimEnd(std::uint64_t word)
{
    return static_cast<CString::size_type>(word & kClaimEndMask);
}

// The next word of a block: a new end and a generation no word of this block had before.
std::uint64_t NextClaim(std::uint64_t word, CString::size_type end)
{
    return ClaimWord(end, (word >> kClaimEndBits) + 1);
}

// The capacity of a first block that must hold `size` bytes: the next power of two, at least
// kFirstBlockSize, at most a full block.
CString::size_type FirstBlockCapacity(CString::size_type size)
{
    const auto wanted = std::bit_ceil(static_cast<std::uint64_t>(std::max(size, kFirstBlockSize)));
    return std::min(static_cast<CString::size_type>(wanted), CString::kBlockSize);
}

#if defined(__SANITIZE_THREAD__)
#define TARVELO_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARVELO_TSAN 1
#endif
#endif

// True when no other string holds `block`, with whatever other threads did to it before they let
// go ordered before our next write to its bytes.
template <class BlockPtr> bool HeldAlone(const BlockPtr& block)
{
#if defined(TARVELO_TSAN)
    // ThreadSanitizer does not model fences: take the ordering from copying the pointer instead,
    // whose count increment is an acquire-release operation (libstdc++).
    const BlockPtr probe = block;
    return probe.use_count() == 2;
#else
    // The count is read relaxed; the fence turns it into an acquire of the other holders' releases.
    if (block.use_count() != 1)
        return false;
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
#endif
}

// A block's bytes, in memory until Unpin: only full-sized blocks may be out of memory.
const char* Pin(history::Record& block, CString::size_type capacity)
{
    return capacity == CString::kBlockSize ? history::Pin(block) : block.data;
}

void Unpin(history::Record& block, CString::size_type capacity)
{
    if (capacity == CString::kBlockSize)
        history::Unpin(block);
}

} // namespace

CString::Chunk::Chunk(Chunk&& other) noexcept
    : m_block(std::move(other.m_block)), m_data(other.m_data), m_begin(other.m_begin), m_end(other.m_end)
{
    other.m_data = nullptr;
}

CString::Chunk& CString::Chunk::operator=(Chunk&& other) noexcept
{
    if (this != &other) {
        LetGo();
        m_block = std::move(other.m_block);
        m_data = other.m_data;
        m_begin = other.m_begin;
        m_end = other.m_end;
        other.m_data = nullptr;
    }
    return *this;
}

CString::Chunk::~Chunk()
{
    LetGo();
}

void CString::Chunk::LetGo()
{
    if (m_block != nullptr)
        Unpin(*m_block, m_block->capacity);
    m_block.reset();
    m_data = nullptr;
}

CString::Chunk CString::ChunkAt(size_type pos) const
{
    Chunk chunk;
    if (pos < 0 || pos >= m_length)
        return chunk;
    chunk.m_begin = pos;
    if (m_blocks.empty()) {
        chunk.m_data = m_inline + pos;
        chunk.m_end = m_length;
        return chunk;
    }
    const size_type index = m_blocks.size() <= 1 ? 0 : pos / kBlockSize;
    const size_type blockStart = index * kBlockSize;
    const BlockPtr& block = m_blocks[static_cast<std::size_t>(index)];
    chunk.m_end = m_blocks.size() <= 1 ? m_length : std::min(blockStart + kBlockSize, m_length);
    chunk.m_data = Pin(*block, block->capacity) + (pos - blockStart);
    if (block->capacity == kBlockSize)
        chunk.m_block = block;
    return chunk;
}

// Hands an unused reservation back so that a copy made now may claim the tail as well. The word
// only changes if it is still ours; copies made at once on several threads race harmlessly.
void CString::ReleaseReservation() const
{
    if (m_claim == kNoClaim || m_length == 0)
        return;
    std::atomic<std::uint64_t>& claim = m_blocks.back()->claim;
    // Most copies are made of strings whose reservation is gone already: a load is enough then.
    std::uint64_t expected = m_claim;
    if (claim.load(std::memory_order_relaxed) != expected)
        return;
    const size_type end = m_length - static_cast<size_type>(m_blocks.size() - 1) * kBlockSize;
    claim.compare_exchange_strong(expected, NextClaim(m_claim, end), std::memory_order_relaxed);
}

// A string that holds its only block alone keeps it, reserved again from its start; any other
// lets go of its blocks.
void CString::EmptyBlocks()
{
    DropFlat();
    m_length = 0;
    if (m_blocks.size() == 1 && HeldAlone(m_blocks.front())) {
        Block& block = *m_blocks.front();
        m_claim = NextClaim(block.claim.load(std::memory_order_relaxed), block.capacity);
        block.claim.store(m_claim, std::memory_order_relaxed);
        return;
    }
    m_blocks.clear();
    m_claim = kNoClaim;
    m_inline[0] = '\0';
}

char CString::GetAt(size_type index) const
{
    if (index < 0 || index >= m_length)
        return '\0';
    if (m_blocks.empty())
        return m_inline[index];
    Block& block = *m_blocks[static_cast<std::size_t>(index / kBlockSize)];
    const char byte = Pin(block, block.capacity)[index % kBlockSize];
    Unpin(block, block.capacity);
    return byte;
}

void CString::SetAt(size_type index, char byte)
{
    if (index < 0 || index >= m_length)
        return;
    if (m_blocks.empty()) {
        m_inline[index] = byte;
        return;
    }
    DropFlat();
    const size_type block = index / kBlockSize;
    DetachFrom(block);
    m_blocks[static_cast<std::size_t>(block)]->data[static_cast<std::size_t>(index % kBlockSize)] = byte;
    // The copies before the last are full, and never written again.
    for (std::size_t i = static_cast<std::size_t>(block); i + 1 < m_blocks.size(); ++i)
        history::Adopt(*m_blocks[i]);
}

void CString::DetachFrom(size_type blockIndex)
{
    const auto count = static_cast<size_type>(m_blocks.size());
    for (size_type i = blockIndex; i < count; ++i) {
        BlockPtr& slot = m_blocks[static_cast<std::size_t>(i)];
        const size_type bytes = std::min(kBlockSize, m_length - i * kBlockSize);
        auto copy = std::make_shared<Block>(count == 1 ? slot->capacity : kBlockSize);
        std::memcpy(copy->data, Pin(*slot, slot->capacity), static_cast<std::size_t>(bytes));
        Unpin(*slot, slot->capacity);
        copy->claim.store(ClaimWord(copy->capacity, 1), std::memory_order_relaxed);
        slot = std::move(copy);
    }
    m_claim = ClaimWord(m_blocks.back()->capacity, 1);
}

// The receive path appends every byte through here: while this string holds the reservation of
// its last block, an append is a few loads and plain stores.
inline char* CString::PrepareAppend(size_type count)
{
    if (!m_blocks.empty()) [[likely]] {
        Block& block = *m_blocks.back();
        const size_type offset = m_length - static_cast<size_type>(m_blocks.size() - 1) * kBlockSize;
        if (block.claim.load(std::memory_order_relaxed) == m_claim && offset + count <= block.capacity)
            [[likely]] {
            return block.data + offset;
        }
    } else if (m_length + count <= kInlineCapacity) {
        m_inline[m_length + count] = '\0';
        return m_inline + m_length;
    }
    return PrepareAppendSlow(count);
}

// Claims the tail of the last block, or starts a new block, a first block for a string that
// outgrows the object, a bigger first block, or an own copy of a last block whose tail another
// string claimed.
char* CString::PrepareAppendSlow(size_type count)
{
    const auto startBlock = [this](size_type capacity) {
        auto block = std::make_shared<Block>(capacity);
        m_claim = ClaimWord(capacity, 1);
        block->claim.store(m_claim, std::memory_order_relaxed);
        return block;
    };
    if (m_blocks.empty()) {
        m_blocks.push_back(startBlock(FirstBlockCapacity(m_length + count)));
        char* data = m_blocks.back()->data;
        std::memcpy(data, m_inline, static_cast<std::size_t>(m_length));
        return data + m_length;
    }
    BlockPtr& last = m_blocks.back();
    const size_type offset = m_length - static_cast<size_type>(m_blocks.size() - 1) * kBlockSize;
    if (offset == kBlockSize) {
        // The last block is full for good: it may leave memory from now on.
        history::Adopt(*last);
        m_blocks.push_back(startBlock(kBlockSize));
        return m_blocks.back()->data;
    }
    if (offset + count <= last->capacity) {
        std::uint64_t word = last->claim.load(std::memory_order_relaxed);
        if (ClaimEnd(word) == offset) {
            const std::uint64_t mine = NextClaim(word, last->capacity);
            if (last->claim.compare_exchange_strong(word, mine, std::memory_order_relaxed)) {
                m_claim = mine;
                return last->data + offset;
            }
        }
    }
    size_type capacity = last->capacity;
    if (offset + count > capacity) // only a first block is ever smaller than a full block
        capacity = std::max(FirstBlockCapacity(offset + count), std::min(capacity * 2, kBlockSize));
    auto block = startBlock(capacity);
    std::memcpy(block->data, Pin(*last, last->capacity), static_cast<std::size_t>(offset));
    Unpin(*last, last->capacity);
    last = std::move(block);
    return last->data + offset;
}

inline void CString::CommitAppend(size_type count)
{
    DropFlat();
    m_length += count;
}

void CString::AppendChar(char byte)
{
    *PrepareAppend(1) = byte;
    CommitAppend(1);
}

void CString::AppendHexPair(unsigned char byte)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    const char text[3] = {kDigits[byte >> 4], kDigits[byte & 15], ' '};
    // Written in place, as the hex rendering grows by this once per received byte.
    if ((m_length & (kBlockSize - 1)) + 3 <= kBlockSize) {
        char* const at = PrepareAppend(3);
        at[0] = text[0];
        at[1] = text[1];
        at[2] = text[2];
        CommitAppend(3);
        return;
    }
    AppendAcrossBlocks(text, 3);
}

void CString::Append(const char* bytes, size_type length)
{
    if (bytes == nullptr || length <= 0)
        return;
    if ((m_length & (kBlockSize - 1)) + length <= kBlockSize) {
        std::memcpy(PrepareAppend(length), bytes, static_cast<std::size_t>(length));
        CommitAppend(length);
        return;
    }
    AppendAcrossBlocks(bytes, length);
}

void CString::AppendAcrossBlocks(const char* bytes, size_type length)
{
    while (length > 0) {
        const size_type count = std::min(kBlockSize - (m_length & (kBlockSize - 1)), length);
        std::memcpy(PrepareAppend(count), bytes, static_cast<std::size_t>(count));
        CommitAppend(count);
        bytes += count;
        length -= count;
    }
}

// Both hold the same blocks and `longer` goes on filling the last one: only the length changes.
// `longer` keeps its reservation; should this string append first, it copies its last block.
// Holding the same last block means holding the same blocks before it, as any other change
// replaces every block from the changed one on. A string that still holds its own reservation in
// that block may have appended bytes `longer` does not have: it is not caught up.
bool CString::CatchUpWith(const CString& longer)
{
    if (m_blocks.empty() || m_blocks.size() != longer.m_blocks.size() || m_blocks.back() != longer.m_blocks.back() ||
        m_length > longer.m_length ||
        (m_claim != kNoClaim && m_blocks.back()->claim.load(std::memory_order_relaxed) == m_claim))
        return false;
    DropFlat();
    m_length = longer.m_length;
    m_claim = kNoClaim;
    return true;
}
