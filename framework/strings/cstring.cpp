// CString's value semantics: construction, copies that share blocks, moves, assignment,
// comparison, concatenation, the flat view and resources. The block storage is in
// cstring_blocks.cpp, formatting in cstring_format.cpp.
#include "framework/strings/cstring.h"

#include <cstring>

#include "framework/resources/resource_catalog.h"

CString::CString(const char* text)
{
    if (text != nullptr)
        Append(text, static_cast<size_type>(std::strlen(text)));
}

// The view's size counts, so 0x00 bytes inside it are kept, unlike in the constructor above, where
// strlen stops at the first.
CString::CString(std::string_view bytes)
{
    Append(bytes.data(), static_cast<size_type>(bytes.size()));
}

CString::CString(const char* bytes, size_type length)
{
    Append(bytes, length);
}

void CString::DropFlatSlow()
{
    // Relaxed order is enough, because a change excludes every other use of this object.
    delete[] m_flat.exchange(nullptr, std::memory_order_relaxed);
}

// `other` must be a different object: this string's blocks are dropped before the bytes are read.
void CString::CopyInline(const CString& other)
{
    DropFlat();
    m_blocks.clear();
    m_claim = kNoClaim;
    m_length = other.m_length;
    if (other.m_blocks.empty()) {
        // The whole array, terminator included: a fixed size copies in a few moves, no call.
        std::memcpy(m_inline, other.m_inline, sizeof(m_inline));
        return;
    }
    // A short text can still sit in a block, for example after a string with a block was emptied
    // and refilled. Its bytes are gathered into m_inline: 5 bytes fill places 0 to 4 and the
    // terminator goes to 5.
    size_type at = 0;
    other.ForEachChunk(0, other.m_length, [this, &at](const char* data, size_type length) {
        std::memcpy(m_inline + at, data, static_cast<std::size_t>(length));
        at += length;
    });
    m_inline[m_length] = '\0';
}

// A short source is copied, a longer one shared.
CString::CString(const CString& other)
{
    // 47 bytes are still copied; from 48 on the blocks are shared. The claim is not taken over, so
    // the new string starts with kNoClaim.
    if (other.m_length <= kInlineCapacity) {
        CopyInline(other);
        return;
    }
    m_blocks = other.m_blocks;
    m_length = other.m_length;
    other.ReleaseReservation();
}

CString::CString(CString&& other) noexcept
{
    m_inline[0] = '\0';
    *this = std::move(other);
}

CString& CString::operator=(const CString& other)
{
    if (this == &other)
        return *this;
    // A short text into a string without blocks (a status pane, a caption): the receive path
    // does this twice per byte.
    if (m_blocks.empty() && other.m_blocks.empty()) {
        std::memcpy(m_inline, other.m_inline, sizeof(m_inline));
        m_length = other.m_length;
        return *this;
    }
    // Emptying, rather than copying, lets this string keep a block of its own for later appends.
    if (other.m_length == 0) {
        Empty();
        return *this;
    }
    if (other.m_length <= kInlineCapacity) {
        CopyInline(other);
        return *this;
    }
    // Tried before anything is dropped: on failure this string is unchanged and the full
    // assignment below follows.
    if (CatchUpWith(other))
        return *this;
    DropFlat();
    other.ReleaseReservation();
    m_blocks = other.m_blocks;
    m_length = other.m_length;
    // The old claim belonged to the last block just replaced.
    m_claim = kNoClaim;
    return *this;
}

CString& CString::operator=(CString&& other) noexcept
{
    if (this == &other)
        return *this;
    DropFlat();
    m_blocks = std::move(other.m_blocks);
    m_length = other.m_length;
    // The claim goes with the blocks, since it refers to the last of them.
    m_claim = other.m_claim;
    // Ownership of the flat copy passes over and the source is left with null, so only one
    // destructor deletes it. DropFlat() above has already freed this string's own copy.
    m_flat.store(other.m_flat.exchange(nullptr, std::memory_order_relaxed), std::memory_order_relaxed);
    if (m_blocks.empty())
        std::memcpy(m_inline, other.m_inline, sizeof(m_inline));
    // The source is left a valid empty string that can be used again.
    other.m_blocks.clear();
    other.m_length = 0;
    other.m_claim = kNoClaim;
    other.m_inline[0] = '\0';
    return *this;
}

CString& CString::operator=(const char* text)
{
    if (text == nullptr) {
        Empty();
        return *this;
    }
    const auto length = static_cast<size_type>(std::strlen(text));
    // Emptying would overwrite or free a text that is this string's own GetString().
    const bool own = (text >= m_inline && text < m_inline + sizeof(m_inline)) ||
                     text == m_flat.load(std::memory_order_relaxed);
    // The temporary copies the bytes before the move assignment replaces the storage they came
    // from. With "abcdef" held inline, assigning GetString() + 2 gives "cdef".
    if (own) {
        *this = CString(text, length);
        return *this;
    }
    Empty();
    Append(text, length);
    return *this;
}

void CString::Empty()
{
    // Only strings with blocks have a flat copy or a claim, so there is nothing else to reset
    // here.
    if (m_blocks.empty()) {
        m_length = 0;
        m_inline[0] = '\0';
        return;
    }
    EmptyBlocks();
}

void CString::Append(const CString& other)
{
    if (other.m_length == 0)
        return;
    if (m_length == 0) {
        *this = other; // share instead of copying
        return;
    }
    // Appending changes the very storage the walk below would be reading. The copy stays fixed,
    // and being another object it takes the ordinary path in the nested call: "ab" becomes "abab".
    if (&other == this) {
        const CString copy(other);
        Append(copy);
        return;
    }
    other.ForEachChunk(0, other.m_length,
                       [this](const char* data, size_type length) { Append(data, length); });
}

CString& CString::operator+=(const CString& other)
{
    Append(other);
    return *this;
}

CString& CString::operator+=(const char* text)
{
    if (text != nullptr)
        Append(text, static_cast<size_type>(std::strlen(text)));
    return *this;
}

CString& CString::operator+=(char byte)
{
    AppendChar(byte);
    return *this;
}

CString operator+(const CString& a, const CString& b)
{
    // A long `a` lends its blocks to the result, and appending to the result leaves `a` unchanged.
    CString result(a);
    result.Append(b);
    return result;
}

CString operator+(const CString& a, const char* b)
{
    CString result(a);
    result += b;
    return result;
}

CString operator+(const char* a, const CString& b)
{
    // A null `a` leaves the result empty, so the append then shares the blocks of a long `b`.
    CString result(a);
    result.Append(b);
    return result;
}

bool operator==(const CString& a, const CString& b)
{
    if (a.m_length != b.m_length)
        return false;
    // With equal lengths, Extends() is decisive for a short text; for a long one, true means both
    // share the last block, while false still requires the comparison below.
    if (a.m_length == 0 || a.Extends(b))
        return true;
    if (a.m_length <= CString::kInlineCapacity)
        return false; // Extends compared the bytes of a short text
    // Both lay their bytes out in the same blocks, so the blocks compare pairwise.
    for (std::size_t i = 0; i < a.m_blocks.size(); ++i) {
        // The same block at the same index holds the same bytes up to the common length, so it
        // needs no reading.
        if (a.m_blocks[i] == b.m_blocks[i])
            continue;
        // Block 2, for example, starts at byte 2 * 1048576 = 2097152. The chunks hold both blocks
        // in memory during the comparison.
        const CString::size_type at = static_cast<CString::size_type>(i) * CString::kBlockSize;
        const CString::Chunk x = a.ChunkAt(at);
        const CString::Chunk y = b.ChunkAt(at);
        if (std::memcmp(x.Data(), y.Data(), static_cast<std::size_t>(x.End() - at)) != 0)
            return false;
    }
    return true;
}

bool operator==(const CString& a, const char* b)
{
    // A null pointer compares as an empty text. A string containing 0x00 equals no C text, since
    // strlen stops before such a byte.
    const std::string_view text = b != nullptr ? std::string_view(b) : std::string_view();
    if (a.m_length != static_cast<CString::size_type>(text.size()))
        return false;
    bool equal = true;
    CString::size_type at = 0;
    a.ForEachChunk(0, a.m_length, [&](const char* data, CString::size_type length) {
        // The walk cannot be broken off, but after the first difference no more bytes are
        // compared.
        equal = equal && std::memcmp(data, text.data() + at, static_cast<std::size_t>(length)) == 0;
        at += length;
    });
    return equal;
}

// Readers on several threads may get here at once: each makes a copy, the first to install its
// own wins and the others use that one. Only a change, which no read overlaps, drops it.
const char* CString::GetString() const
{
    if (m_blocks.empty())
        return m_inline;
    // An emptied string may keep its block, whose old bytes must not show.
    if (m_length == 0)
        return "";
    if (const char* flat = m_flat.load(std::memory_order_acquire))
        return flat;
    auto made = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(m_length) + 1);
    size_type at = 0;
    ForEachChunk(0, m_length, [&made, &at](const char* data, size_type length) {
        std::memcpy(made.get() + at, data, static_cast<std::size_t>(length));
        at += length;
    });
    made[static_cast<std::size_t>(m_length)] = '\0';
    char* installed = nullptr;
    // On failure the exchange writes the winner's pointer into `installed`, and `made` frees this
    // thread's copy on return. On success release() leaves the copy to m_flat.
    if (m_flat.compare_exchange_strong(installed, made.get(), std::memory_order_acq_rel, std::memory_order_acquire))
        return made.release();
    return installed;
}

std::string CString::ToStdString() const
{
    return Mid(0, m_length);
}

std::string CString::Mid(size_type from, size_type to) const
{
    from = std::clamp<size_type>(from, 0, m_length);
    // Clamped against the already clamped `from`, so a reversed range is empty: in 10 bytes,
    // Mid(8, 3) becomes [8, 8), and Mid(-2, 50) gives all 10.
    to = std::clamp<size_type>(to, from, m_length);
    std::string result;
    result.reserve(static_cast<std::size_t>(to - from));
    ForEachChunk(from, to, [&result](const char* data, size_type length) {
        result.append(data, static_cast<std::size_t>(length));
    });
    return result;
}

BOOL CString::LoadString(UINT id)
{
    // Emptied before the lookup, so a missing resource leaves no old text. A resource that exists
    // but is empty still gives TRUE.
    Empty();
    const auto text = FindResourceString(id);
    if (!text)
        return FALSE;
    Append(text->data(), static_cast<size_type>(text->size()));
    return TRUE;
}

bool CString::Extends(const CString& older) const
{
    if (older.m_length == 0)
        return true;
    if (m_length < older.m_length)
        return false;
    if (older.m_length <= kInlineCapacity)
        return Mid(0, older.m_length) == older.Mid(0, older.m_length);
    // The block holding the last byte of `older`. Without the - 1, a length of exactly 1048576
    // would name block 1 instead of block 0.
    const auto block = static_cast<std::size_t>((older.m_length - 1) / kBlockSize);
    // Sharing this block also proves the earlier ones equal, because any change but an append
    // replaces every block from the changed one on.
    return m_blocks[block] == older.m_blocks[block];
}
