// CString: the program's byte string, in the system's ANSI code page (GBK here).
//
// Contract:
// - Holds any bytes, 0x00 included (it counts in the length); never interprets them.
// - A string of at most kInlineCapacity bytes that was built, copied or assigned as such keeps
//   its bytes in the object itself: building, copying and dropping one (a caption, a status pane,
//   a formatted number) allocates nothing, and copies of it always copy its bytes. (Emptying a
//   string that has a block of its own keeps that block for what comes next.)
// - Longer strings are stored as a list of blocks of kBlockSize bytes, all full but the last, so a
//   long string grows without ever copying what it holds. Copies share blocks: copying or
//   assigning a long string costs one pointer per block, whatever its length, and appending to
//   one copy never changes another. A string short enough for one block grows that block by
//   doubling until it is full-sized.
// - Bytes a block holds are never changed once written: any change other than an append gives the
//   changed string its own copies of the blocks from the changed one on. So two strings that hold
//   the same block at the same index agree on every byte before the end of the shorter one in
//   that block; Extends() and CatchUpWith() rely on this.
// - Format/AppendFormat format as the C library's printf does; "%c" of 0 adds a 0x00 byte. The
//   format must be the program's own text, never outside input.
// - Full blocks of kBlockSize bytes may leave memory for the history store's file
//   (history_store.h) and come back when read: every read below sees the bytes either way. A
//   pointer handed out by ForEachChunk is valid during that call, one from ChunkAt while its
//   Chunk lives.
// - Any number of threads may read one CString at once (GetString() included); changing one
//   object excludes every other use of that object. Copies on different threads may be read,
//   changed and dropped independently.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/win_types.h"

class CString {
    struct Block;
    using BlockPtr = std::shared_ptr<Block>;

public:
    using size_type = std::int64_t;
    static constexpr size_type kBlockSize = size_type{1} << 20;
    // As many bytes as fill the object's padding: sizeof(CString) is 96.
    static constexpr size_type kInlineCapacity = 47;

    CString() = default;
    CString(const char* text); // NOLINT: implicit, as the program writes CString s = "..."
    CString(std::string_view bytes);
    CString(const char* bytes, size_type length);
    CString(const CString& other);
    CString(CString&& other) noexcept;
    CString& operator=(const CString& other);
    CString& operator=(CString&& other) noexcept;
    // `text` may point into this string (its own GetString(), say).
    CString& operator=(const char* text);
    // Inline: strings are made and dropped several times per received byte.
    ~CString() { delete[] m_flat.load(std::memory_order_relaxed); }

    size_type GetLength() const { return m_length; }
    bool IsEmpty() const { return m_length == 0; }
    void Empty();

    // Byte `index`, or 0x00 outside [0, GetLength()).
    char GetAt(size_type index) const;
    char operator[](size_type index) const { return GetAt(index); }
    // Changes one byte; an index outside the string changes nothing.
    void SetAt(size_type index, char byte);

    // printf formatting; a null format, or one the C library refuses, gives no text. The
    // arguments may point into this string.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The same with one integer argument, as the receive path calls it for every byte (the byte as
    // "%c" and "%02x "): the C library would cost more than all the rest of that path, so those
    // two never reach it. The integer is read as the type the format's conversion names, as a cast
    // at the call would give. The compiler does not check these formats: one that asks for
    // anything but a single integer (or nothing) gives no text.
    template <std::integral Integer> void Format(const char* format, Integer value)
    {
        FormatInteger(true, format, static_cast<std::uint64_t>(value));
    }
    template <std::integral Integer> void AppendFormat(const char* format, Integer value)
    {
        // A literal format is known here, so these tests cost nothing at run time.
        if (format != nullptr && format[0] == '%' && format[1] == 'c' && format[2] == '\0') {
            AppendChar(static_cast<char>(value));
        } else if (format != nullptr && format[0] == '%' && format[1] == '0' && format[2] == '2' &&
                   format[3] == 'x' && format[4] == ' ' && format[5] == '\0' &&
                   static_cast<unsigned>(value) <= 0xff) {
            AppendHexPair(static_cast<unsigned char>(value));
        } else {
            FormatInteger(false, format, static_cast<std::uint64_t>(value));
        }
    }
    void AppendChar(char byte);
    // Appends `length` bytes (nothing for a null pointer or a length of 0 or less).
    void Append(const char* bytes, size_type length);
    // Appends a string; into an empty string it shares the other's blocks instead of copying.
    void Append(const CString& other);

    CString& operator+=(const CString& other);
    CString& operator+=(const char* text);
    CString& operator+=(char byte);
    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, const char* b);
    friend CString operator+(const char* a, const CString& b);

    friend bool operator==(const CString& a, const CString& b);
    friend bool operator==(const CString& a, const char* b);

    // The bytes as one contiguous, zero-terminated text, valid until this string is next changed,
    // moved or destroyed. Free for a string held in the object; for a longer one the first call
    // after a change makes a copy of every byte, kept by the object: meant for short texts (paths,
    // names, messages), not for the receive history.
    const char* GetString() const;
    std::string ToStdString() const;
    // Bytes [from, to) as a std::string; the range is clamped to the string.
    std::string Mid(size_type from, size_type to) const;

    // Loads a string resource (res/) in the ANSI code page; FALSE and empty when there is none.
    BOOL LoadString(UINT id);

    // True when this string begins with all of `older`, proven in O(1): by shared storage (both
    // hold the same block where `older` ends and this one is at least as long) or, for an `older`
    // of at most kInlineCapacity bytes, by comparing its bytes. False means "not proven", not
    // "differs" (a short string's first block is replaced each time it doubles, so across that
    // growth the answer is false).
    bool Extends(const CString& older) const;
    // Becomes `longer` in O(1) when that is a longer version of this string in the same blocks
    // (the receive box's pattern: a copy of a text that goes on growing in its last block): true
    // then; otherwise nothing changes and the answer is false.
    bool CatchUpWith(const CString& longer);

    // Calls f(const char* data, size_type length) for each contiguous piece of bytes [from, to),
    // in order; no piece crosses a block boundary. Each piece is in memory during its call only,
    // so a walk over a history of any length holds one block at a time.
    template <class F> void ForEachChunk(size_type from, size_type to, F&& f) const;

    // Bytes [Begin(), End()) of one string, contiguous, kept in memory while the Chunk lives
    // (it holds its block: changing or dropping the string does not take them away). Move-only.
    class Chunk {
    public:
        Chunk() = default;
        Chunk(Chunk&& other) noexcept;
        Chunk& operator=(Chunk&& other) noexcept;
        ~Chunk();
        // The byte at Begin(); null for an empty chunk.
        const char* Data() const { return m_data; }
        size_type Begin() const { return m_begin; }
        size_type End() const { return m_end; }

    private:
        friend class CString;
        void LetGo();
        BlockPtr m_block; // pinned in the history store, or null
        const char* m_data = nullptr;
        size_type m_begin = 0;
        size_type m_end = 0;
    };
    // The bytes from `pos` to the end of the block that holds it (or of the string); empty
    // outside [0, GetLength()). Meant for short-lived reads: a Chunk of a full block keeps that
    // block in memory, beyond the store's budget.
    Chunk ChunkAt(size_type pos) const;

private:

    // Room for `count` bytes at the end, contiguous; `count` must not pass the end of the block
    // that holds the next byte (Append splits at block boundaries). CommitAppend makes them part
    // of the string.
    char* PrepareAppend(size_type count);
    char* PrepareAppendSlow(size_type count);
    void CommitAppend(size_type count);
    void AppendAcrossBlocks(const char* bytes, size_type length);
    // Formats into a buffer of its own, then empties this string first when `replace`.
    void FormatInto(bool replace, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
    // `bits`: the integer converted to std::uint64_t (a negative one sign-extended).
    void FormatInteger(bool replace, const char* format, std::uint64_t bits);
    // "%02x " of a byte.
    void AppendHexPair(unsigned char byte);
    // Gives this string its own copies of the blocks from `blockIndex` on, not yet handed to the
    // history store.
    void DetachFrom(size_type blockIndex);
    // Lets copies made from now on claim the tail of the shared last block too.
    void ReleaseReservation() const;
    // Makes this string a copy of `other`'s bytes, held in the object (other.m_length fits).
    void CopyInline(const CString& other);
    void EmptyBlocks();
    // Forgets GetString()'s copy; called by every change of a string with blocks.
    void DropFlat()
    {
        if (m_flat.load(std::memory_order_relaxed) != nullptr)
            DropFlatSlow();
    }
    void DropFlatSlow();

    static constexpr std::uint64_t kNoClaim = ~std::uint64_t{0};

    // Empty while the bytes are held in m_inline.
    std::vector<BlockPtr> m_blocks;
    size_type m_length = 0;
    // The claim word this string installed in its last block (see cstring_blocks.cpp), or kNoClaim.
    std::uint64_t m_claim = kNoClaim;
    // GetString()'s copy of a string with blocks, or null; installed once by whichever reader
    // gets there first.
    mutable std::atomic<char*> m_flat{nullptr};
    // The bytes while m_blocks is empty, always followed by a 0x00 (GetString() returns them).
    char m_inline[kInlineCapacity + 1] = {};
};

template <class F> void CString::ForEachChunk(size_type from, size_type to, F&& f) const
{
    if (from < 0)
        from = 0;
    if (to > m_length)
        to = m_length;
    while (from < to) {
        const Chunk chunk = ChunkAt(from);
        const size_type end = std::min(chunk.End(), to);
        f(chunk.Data(), end - from);
        from = end;
    }
}
