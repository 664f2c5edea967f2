// CString: the program's byte string, in the system's ANSI code page (GBK here).
//
// Contract:
// - Holds any bytes, 0x00 included (it counts in the length); never interprets them.
// - A string built or copied from a text of at most kInlineCapacity bytes keeps its bytes in the
//   object itself: building, copying and dropping one (a caption, a status pane, a formatted
//   number) allocates nothing. Copies of a short text always copy its bytes. (Emptying a string
//   that has a block of its own keeps that block for what comes next.)
// - Longer strings are stored as a list of fixed-size blocks (kBlockSize), all full but the last,
//   so a long string grows without ever copying what it holds. Copies share blocks: copying or
//   assigning a long string costs one pointer per block, and appending to one copy never changes
//   another (a shared, partly filled last block is claimed by the first copy that appends; the
//   other copies it on their next append). A string short enough for one block grows that block by doubling.
// - Because blocks are never changed after their bytes were written (any change other than an
//   append copies the blocks from the changed one on), two strings that hold the same block at
//   the same index agree on every byte before the end of the shorter one in that block.
//   Extends() uses this for an O(1) "does this text extend that one" test (a short text is
//   compared byte by byte instead).
// - Format/AppendFormat understand the printf conversions c, d, i, u, x, X, s and %% with the
//   flags '-' and '0' and a width; "%c" appends the byte itself (0x00 included). They never
//   allocate for a string that already has room.
// - A CString may be read from any thread; one CString object is changed by one thread at a time.
//   Copies on different threads may be changed independently (block claims are atomic).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/kernel/win_types.h"

class CString {
public:
    using size_type = std::int64_t;
    static constexpr size_type kBlockSize = size_type{1} << 20;
    static constexpr size_type kInlineCapacity = 40;

    CString() = default;
    CString(const char* text); // NOLINT: implicit, as the program writes CString s = "..."
    CString(std::string_view bytes);
    CString(const char* bytes, size_type length);
    CString(const CString& other);
    CString(CString&& other) noexcept;
    CString& operator=(const CString& other)
    {
        // A short text into a string without blocks (a status pane, a caption): the receive
        // path does this twice per byte, so it is a copy of the object's own bytes, inline.
        if (other.m_blocks.empty() && m_blocks.empty() && this != &other) {
            CopyShortText(m_inline, other.m_inline, other.m_length);
            m_length = other.m_length;
            m_flatValid = false;
            return *this;
        }
        return Assign(other);
    }
    CString& operator=(CString&& other) noexcept;
    CString& operator=(const char* text);
    ~CString() = default;

    size_type GetLength() const { return m_length; }
    bool IsEmpty() const { return m_length == 0; }
    void Empty()
    {
        if (m_blocks.empty()) {
            m_length = 0;
            m_flatValid = false;
            return;
        }
        EmptyBlocks();
    }

    char GetAt(size_type index) const;
    char operator[](size_type index) const { return GetAt(index); }
    // Changes one byte (copies the shared blocks from that one on).
    void SetAt(size_type index, char byte);

    // printf-style formatting in the conversions listed above.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The same with one integer argument (a received byte, a count: several calls per received
    // byte), which takes no va_list. The argument is read as the integer type the conversion
    // names, as a cast at the call would give; a conversion that wants anything else, or a second
    // argument, reads zero or null ("%s" shows "(null)").
    template <class Integer>
        requires std::is_integral_v<Integer>
    void Format(const char* format, Integer value)
    {
        Empty();
        AppendFormat(format, value);
    }
    template <class Integer>
        requires std::is_integral_v<Integer>
    void AppendFormat(const char* format, Integer value)
    {
        static_assert(sizeof(Integer) <= sizeof(std::uint64_t));
        // A literal format is known here, so these tests cost nothing at run time.
        if (format != nullptr && format[0] == '%' && format[1] == 'c' && format[2] == '\0') {
            AppendChar(static_cast<char>(value));
            return;
        }
        if (format != nullptr && format[0] == '%' && format[1] == '0' && format[2] == '2' && format[3] == 'x' &&
            format[4] == ' ' && format[5] == '\0' && static_cast<unsigned>(value) <= 0xff) {
            AppendHexPair(static_cast<unsigned>(value));
            return;
        }
        AppendOneInteger(format, static_cast<std::uint64_t>(value));
    }
    void AppendChar(char byte);
    void Append(const char* bytes, size_type length);
    void Append(const CString& other);

    CString& operator+=(const CString& other);
    CString& operator+=(const char* text);
    CString& operator+=(char byte);
    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, const char* b);
    friend CString operator+(const char* a, const CString& b);

    friend bool operator==(const CString& a, const CString& b);
    friend bool operator==(const CString& a, const char* b);

    // The bytes as one contiguous, zero-terminated text. For short texts (names, messages); the
    // pointer stays valid until this string is next changed. Safe from several threads at once.
    const char* GetString() const;
    std::string ToStdString() const;
    // Bytes [from, to) as a std::string.
    std::string Mid(size_type from, size_type to) const;

    // Loads a string resource (res/) in the ANSI code page; FALSE and empty when there is none.
    BOOL LoadString(UINT id);

    // True when this string begins with all of `older`, proven in O(1): by shared storage (both
    // hold the same block where `older` ends and this one is at least as long) or, for an
    // `older` of at most kInlineCapacity bytes, by comparing its bytes. False means "not proven",
    // not "differs" (a short string's first block is replaced each time it doubles, so across
    // that growth the answer is false).
    bool Extends(const CString& older) const;
    // Becomes `longer` in O(1), without an atomic operation, when that is a longer version of this
    // string in the same blocks (the receive view's pattern: a copy of a text that goes on growing
    // in its last block): true then; otherwise nothing changes and the answer is false.
    bool CatchUpWith(const CString& longer);

    // Calls f(const char* data, size_type length) for each contiguous piece of bytes [from, to),
    // in order.
    template <class F> void ForEachChunk(size_type from, size_type to, F&& f) const;

private:
    struct Block;
    using BlockPtr = std::shared_ptr<Block>;

    // Room for `count` bytes at the end, contiguous; `count` must not pass the end of the block
    // that holds the next byte (Append splits at block boundaries).
    char* PrepareAppend(size_type count);
    char* PrepareAppendSlow(size_type count);
    void CommitAppend(size_type count);
    void AppendAcrossBlocks(const char* bytes, size_type length);
    // Format/AppendFormat: the parser is in cstring_format.cpp. A one-integer call whose format
    // is plain text around one bare integer conversion (the counters) takes a short cut.
    // `bits`: the argument converted to std::uint64_t (sign-extended).
    void AppendFormatV(const char* format, va_list& args);
    void AppendOneInteger(const char* format, std::uint64_t bits);
    void AppendOneIntegerSlow(const char* format, std::uint64_t bits);
    void AppendFormatOne(const char* format, std::uint64_t bits);
    // "%02x " of a byte value.
    void AppendHexPair(unsigned byte);
    void DetachFrom(size_type blockIndex);
    void ReleaseReservation() const;
    const char* BlockData(size_type blockIndex) const;
    // Copies a text of at most kInlineCapacity bytes as whole 8-byte words from the start (up to
    // 7 bytes past its end; both buffers have room). Short texts move this way wherever they go
    // (formatted, then stored in a pane or the caption), so each load reads back exactly what one
    // earlier store wrote and never waits for those stores to reach the cache.
    static void CopyShortText(char* to, const char* from, size_type length)
    {
        static_assert(kInlineCapacity == 40);
        // One case per word, so that no compiler joins two words into a wider move (or a call).
        switch ((length + 7) / 8) {
        case 5:
            std::memcpy(to + 32, from + 32, 8);
            [[fallthrough]];
        case 4:
            std::memcpy(to + 24, from + 24, 8);
            [[fallthrough]];
        case 3:
            std::memcpy(to + 16, from + 16, 8);
            [[fallthrough]];
        case 2:
            std::memcpy(to + 8, from + 8, 8);
            [[fallthrough]];
        case 1:
            std::memcpy(to, from, 8);
            break;
        default:
            break;
        }
    }
    // Makes this string a copy of `other`'s bytes, held in the object (other.m_length fits).
    void CopyInline(const CString& other);
    CString& Assign(const CString& other);
    void EmptyBlocks();

    static constexpr std::uint64_t kNoClaim = ~std::uint64_t{0};

    // Empty while the bytes are held in m_inline.
    std::vector<BlockPtr> m_blocks;
    size_type m_length = 0;
    char m_inline[kInlineCapacity]{};
    // The claim word this string installed in its last block (see cstring.cpp), or kNoClaim.
    std::uint64_t m_claim = kNoClaim;
    // GetString() cache: a prefix of the bytes, valid until a change other than an append; the
    // lock lets several threads read one string at once.
    mutable std::mutex m_flatLock;
    mutable std::string m_flat;
    mutable bool m_flatValid = false;
};

template <class F> void CString::ForEachChunk(size_type from, size_type to, F&& f) const
{
    if (from < 0)
        from = 0;
    if (to > m_length)
        to = m_length;
    while (from < to) {
        const size_type block = m_blocks.size() <= 1 ? 0 : from / kBlockSize;
        const size_type blockStart = block * kBlockSize;
        const size_type blockEnd =
            m_blocks.size() <= 1 ? m_length : std::min(blockStart + kBlockSize, m_length);
        const size_type end = std::min(blockEnd, to);
        f(BlockData(block) + (from - blockStart), end - from);
        from = end;
    }
}
