// CString storage: the block list, appends with atomic claims of a shared last block, copies,
// comparisons and the flattened view. The printf-style formatter is in cstring_format.cpp.
#include "framework/strings/cstring.h"
#include "framework/strings/format_arguments.h"

#include <bit>
#include <cstring>
#include <type_traits>

#include "framework/strings/string_blocks.h"
#include "framework/strings/program_constants.h"
#include "framework/resources/resource_catalog.h"

// Claims. Each block has one atomic claim word: the end of the part of the block that belongs to
// some string, and a generation that changes with every claim (so an old word never comes back).
// A string that claims a block's tail reserves all of it and remembers the word it installed;
// while the block still holds that word, its appends are plain writes. Copying a string that holds
// a reservation hands it back (the word's end becomes the string's end), so the original and its
// copies compete again and the first that appends claims the tail; the others copy the block.
// Copying is reading, which never overlaps a change of the same string, so a string never has its
// reservation taken back in the middle of an append.
namespace {

// Full blocks come from huge-page regions (string_blocks.h); smaller first blocks from the heap.
struct BlockBytesDeleter {
    bool pooled;
    void operator()(char* bytes) const noexcept
    {
        if (pooled)
            string_blocks::Free(bytes);
        else
            delete[] bytes;
    }
};

} // namespace

struct CString::Block {
    explicit Block(size_type size)
        : capacity(size),
          data(size == kBlockSize ? string_blocks::Allocate() : new char[static_cast<std::size_t>(size)],
               BlockBytesDeleter{size == kBlockSize})
    {
    }

    std::atomic<std::uint64_t> claim{0};
    const size_type capacity;
    const std::unique_ptr<char[], BlockBytesDeleter> data;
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

// Plain text around one integer conversion without flags, width or precision: d, i, u, x or X,
// bare or with l, ll or z. Recognised by ParseTextAndInteger, rendered by RenderInteger.
struct TextAndInteger {
    const char* prefix = nullptr;
    std::size_t prefixLength = 0;
    const char* suffix = nullptr;
    std::size_t suffixLength = 0;
    char conversion = 'd';
    char size = ' '; // ' ' int, 'l' long, 'L' long long, 'z' size_t
};

constexpr std::size_t kLongestInteger = 24; // a sign and 20 digits, with room to spare

bool ParseTextAndInteger(const char* format, TextAndInteger* f)
{
    const char* p = format;
    while (*p != '%' && *p != '\0')
        ++p;
    if (*p == '\0')
        return false;
    f->prefix = format;
    f->prefixLength = static_cast<std::size_t>(p - format);
    ++p;
    if (p[0] == 'l' && p[1] == 'l') {
        f->size = 'L';
        p += 2;
    } else if (*p == 'l' || *p == 'z') {
        f->size = *p++;
    }
    const char c = *p++;
    if (c != 'd' && c != 'i' && c != 'u' && c != 'x' && c != 'X')
        return false;
    f->conversion = c;
    f->suffix = p;
    while (*p != '%' && *p != '\0')
        ++p;
    if (*p != '\0')
        return false; // another conversion: the parser's job
    f->suffixLength = static_cast<std::size_t>(p - f->suffix);
    return true;
}

// Writes the decimal digits of `magnitude` so that they end at `end`; returns where they begin.
char* RenderDecimal(std::uint64_t magnitude, char* end)
{
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                     "4041424344454647484950515253545556575859606162636465666768697071727374757677787980"
                                     "81828384858687888990919293949596979899";
    char* first = end;
    for (; magnitude >= 100; magnitude /= 100) {
        const auto pair = static_cast<std::size_t>(magnitude % 100) * 2;
        *--first = kPairs[pair + 1];
        *--first = kPairs[pair];
    }
    if (magnitude >= 10) {
        *--first = kPairs[magnitude * 2 + 1];
        *--first = kPairs[magnitude * 2];
    } else {
        *--first = static_cast<char>('0' + magnitude);
    }
    return first;
}

// Takes the argument of an integer conversion: its magnitude, and whether it is negative.
// Inlined, like the lookup below: both run twice per received byte.
[[gnu::always_inline]] inline std::uint64_t TakeInteger(const TextAndInteger& f, OneIntegerArgument& args,
                                                        bool* negative)
{
    *negative = false;
    if (f.conversion == 'd' || f.conversion == 'i') {
        std::int64_t value = 0;
        switch (f.size) {
        case 'l':
            value = args.Take<long>();
            break;
        case 'L':
            value = args.Take<long long>();
            break;
        case 'z':
            value = args.Take<std::make_signed_t<std::size_t>>();
            break;
        default:
            value = args.Take<int>();
            break;
        }
        *negative = value < 0;
        // In unsigned arithmetic: the most negative value has no positive counterpart.
        return *negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    }
    switch (f.size) {
    case 'l':
        return args.Take<unsigned long>();
    case 'L':
        return args.Take<unsigned long long>();
    case 'z':
        return args.Take<std::size_t>();
    default:
        return args.Take<unsigned>();
    }
}

// Renders a taken argument so that its text ends at `end`; returns where it begins.
char* RenderInteger(const TextAndInteger& f, std::uint64_t magnitude, bool negative, char* end)
{
    if (f.conversion == 'x' || f.conversion == 'X') {
        const char* digits = f.conversion == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        char* first = end;
        do {
            *--first = digits[magnitude & 15];
            magnitude >>= 4;
        } while (magnitude != 0);
        return first;
    }
    char* first = RenderDecimal(magnitude, end);
    if (negative)
        *--first = '-';
    return first;
}

// The status texts are formatted after every received byte from a few literal formats, each time
// with a count one higher than before, and often twice in a row with the same count (a pane and
// a caption). Each thread keeps the last text made from each of a few such formats: the same
// number copies it, the next one changes its last digit or two (as whole words), anything else
// renders it again. A format is recognised by its address and proven by a copy of its text, so a
// buffer reused for another format at the same address is parsed again; a literal of the
// program's own never changes, so its address alone is proof.
struct RenderedFormat {
    static constexpr std::size_t kFormatRoom = 32;
    static constexpr std::size_t kTextRoom = 64;

    const char* format; // null: unused
    bool constant;      // `format` is a constant of the program: no need to compare its text
    std::size_t formatLength;
    TextAndInteger parsed;
    std::uint64_t value;
    std::size_t firstDigit; // index in `text` of the first and the last digit
    std::size_t lastDigit;
    std::size_t length; // 0: nothing rendered yet
    char formatText[kFormatRoom];
    alignas(8) char text[kTextRoom];
};
static_assert(RenderedFormat::kTextRoom >= CString::kInlineCapacity);

struct RenderedFormats {
    RenderedFormat entries[4];
    unsigned next;
};
constinit thread_local RenderedFormats t_rendered{};

[[gnu::always_inline]] inline RenderedFormat* FindRenderedFormat(const char* format)
{
    for (RenderedFormat& entry : t_rendered.entries) {
        if (entry.format == format &&
            (entry.constant || std::strncmp(format, entry.formatText, entry.formatLength + 1) == 0))
            return &entry;
    }
    return nullptr;
}

// A slot for a decimal format that fits, or null.
RenderedFormat* KeepRenderedFormat(const char* format, const TextAndInteger& f)
{
    const auto formatLength = static_cast<std::size_t>(f.suffix + f.suffixLength - format);
    if (f.conversion == 'x' || f.conversion == 'X' || formatLength >= RenderedFormat::kFormatRoom ||
        f.prefixLength + f.suffixLength + kLongestInteger > RenderedFormat::kTextRoom)
        return nullptr;
    RenderedFormats& all = t_rendered;
    RenderedFormat& entry = all.entries[all.next++ % std::size(all.entries)];
    entry.format = format;
    entry.constant = platform::IsProgramConstant(format, formatLength + 1);
    entry.formatLength = formatLength;
    entry.parsed = f;
    std::memcpy(entry.formatText, format, formatLength + 1);
    entry.length = 0;
    return &entry;
}

// Adds `delta` (1 to a digit below '9', or -9 to a '9') to the digit at `index` of a kept text,
// through the whole word that holds it, the way CString::CopyShortText reads it. Neither ever
// carries into or borrows from the next byte.
void AddToDigit(char* text, std::size_t index, int delta)
{
    char* const word = text + (index & ~std::size_t{7});
    std::uint64_t bytes;
    std::memcpy(&bytes, word, 8);
    const std::uint64_t amount = static_cast<std::uint64_t>(delta < 0 ? -delta : delta) << (8 * (index & 7));
    bytes = delta < 0 ? bytes - amount : bytes + amount;
    std::memcpy(word, &bytes, 8);
}

// Renders the entry's text anew for `magnitude`. Out of line: the counters rarely need it.
__attribute__((noinline)) void RenderFormatAnew(RenderedFormat& entry, std::uint64_t magnitude)
{
    const TextAndInteger& f = entry.parsed;
    char digits[kLongestInteger];
    const char* first = RenderDecimal(magnitude, digits + kLongestInteger);
    const auto count = static_cast<std::size_t>(digits + kLongestInteger - first);
    std::memcpy(entry.text, f.prefix, f.prefixLength);
    std::memcpy(entry.text + f.prefixLength, first, count);
    std::memcpy(entry.text + f.prefixLength + count, f.suffix, f.suffixLength);
    entry.value = magnitude;
    entry.length = f.prefixLength + count + f.suffixLength;
    entry.firstDigit = f.prefixLength;
    entry.lastDigit = f.prefixLength + count - 1;
}

// Brings the entry's text to `magnitude` (not negative): the same number keeps it, the next one
// changes its last digit or two in place, any other renders it anew.
inline void RenderFormat(RenderedFormat& entry, std::uint64_t magnitude)
{
    if (entry.length != 0 && magnitude == entry.value)
        return;
    if (entry.length != 0 && magnitude == entry.value + 1 && magnitude != 0 &&
        std::endian::native == std::endian::little && entry.length <= CString::kInlineCapacity) {
        const std::size_t last = entry.lastDigit;
        if (entry.text[last] != '9') {
            AddToDigit(entry.text, last, 1);
            entry.value = magnitude;
            return;
        }
        if (last > entry.firstDigit && entry.text[last - 1] != '9') { // ...x9 -> ...(x+1)0
            AddToDigit(entry.text, last - 1, 1);
            AddToDigit(entry.text, last, -9);
            entry.value = magnitude;
            return;
        }
    }
    RenderFormatAnew(entry, magnitude);
}

} // namespace

CString::CString(const char* text)
{
    if (text != nullptr)
        Append(text, static_cast<size_type>(std::strlen(text)));
}

CString::CString(std::string_view bytes)
{
    Append(bytes.data(), static_cast<size_type>(bytes.size()));
}

CString::CString(const char* bytes, size_type length)
{
    if (bytes != nullptr)
        Append(bytes, length);
}

void CString::CopyInline(const CString& other)
{
    m_blocks.clear();
    m_claim = kNoClaim;
    m_flatValid = false;
    m_length = other.m_length;
    if (other.m_blocks.empty()) {
        CopyShortText(m_inline, other.m_inline, other.m_length);
        return;
    }
    size_type at = 0;
    other.ForEachChunk(0, other.m_length, [this, &at](const char* data, size_type length) {
        std::memcpy(m_inline + at, data, static_cast<std::size_t>(length));
        at += length;
    });
}

// A short source is copied, a longer one shared.
CString::CString(const CString& other)
{
    if (other.m_length <= kInlineCapacity) {
        CopyInline(other);
        return;
    }
    m_blocks = other.m_blocks;
    m_length = other.m_length;
    other.ReleaseReservation();
}

CString::CString(CString&& other) noexcept
    : m_blocks(std::move(other.m_blocks)), m_length(other.m_length), m_claim(other.m_claim)
{
    if (m_blocks.empty())
        std::memcpy(m_inline, other.m_inline, static_cast<std::size_t>(m_length));
    other.m_blocks.clear();
    other.m_length = 0;
    other.m_claim = kNoClaim;
    other.m_flatValid = false;
}

CString& CString::Assign(const CString& other)
{
    if (this == &other)
        return *this;
    if (other.m_length == 0) {
        Empty();
        return *this;
    }
    if (other.m_length <= kInlineCapacity) {
        CopyInline(other);
        return *this;
    }
    if (CatchUpWith(other))
        return *this;
    other.ReleaseReservation();
    m_blocks = other.m_blocks;
    m_length = other.m_length;
    m_claim = kNoClaim;
    m_flatValid = false;
    return *this;
}

CString& CString::operator=(CString&& other) noexcept
{
    if (this == &other)
        return *this;
    m_blocks = std::move(other.m_blocks);
    m_length = other.m_length;
    m_claim = other.m_claim;
    m_flatValid = false;
    if (m_blocks.empty())
        std::memcpy(m_inline, other.m_inline, static_cast<std::size_t>(m_length));
    other.m_blocks.clear();
    other.m_length = 0;
    other.m_claim = kNoClaim;
    other.m_flatValid = false;
    return *this;
}

CString& CString::operator=(const char* text)
{
    // `text` may be this string's own GetString(): emptying leaves that cache alone.
    Empty();
    if (text != nullptr)
        Append(text, static_cast<size_type>(std::strlen(text)));
    return *this;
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

// A string without blocks is emptied inline (Empty); its claim is kNoClaim already.
void CString::EmptyBlocks()
{
    m_length = 0;
    m_flatValid = false;
    if (m_blocks.size() == 1 && HeldAlone(m_blocks.front())) {
        Block& block = *m_blocks.front();
        m_claim = NextClaim(block.claim.load(std::memory_order_relaxed), block.capacity);
        block.claim.store(m_claim, std::memory_order_relaxed);
        return;
    }
    m_blocks.clear();
    m_claim = kNoClaim;
}

char CString::GetAt(size_type index) const
{
    if (index < 0 || index >= m_length)
        return '\0';
    if (m_blocks.empty())
        return m_inline[index];
    return m_blocks[static_cast<std::size_t>(index / kBlockSize)]
        ->data[static_cast<std::size_t>(index % kBlockSize)];
}

void CString::SetAt(size_type index, char byte)
{
    if (index < 0 || index >= m_length)
        return;
    m_flatValid = false;
    if (m_blocks.empty()) {
        m_inline[index] = byte;
        return;
    }
    const size_type block = index / kBlockSize;
    DetachFrom(block);
    m_blocks[static_cast<std::size_t>(block)]->data[static_cast<std::size_t>(index % kBlockSize)] = byte;
}

void CString::DetachFrom(size_type blockIndex)
{
    const auto count = static_cast<size_type>(m_blocks.size());
    for (size_type i = blockIndex; i < count; ++i) {
        BlockPtr& slot = m_blocks[static_cast<std::size_t>(i)];
        const size_type bytes = std::min(kBlockSize, m_length - i * kBlockSize);
        auto copy = std::make_shared<Block>(count == 1 ? slot->capacity : kBlockSize);
        std::memcpy(copy->data.get(), slot->data.get(), static_cast<std::size_t>(bytes));
        copy->claim.store(ClaimWord(copy->capacity, 1), std::memory_order_relaxed);
        slot = std::move(copy);
    }
    m_claim = ClaimWord(m_blocks.back()->capacity, 1);
}

const char* CString::BlockData(size_type blockIndex) const
{
    if (m_blocks.empty())
        return m_inline;
    return m_blocks[static_cast<std::size_t>(blockIndex)]->data.get();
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
            return block.data.get() + offset;
        }
    } else if (m_length + count <= kInlineCapacity) {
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
        char* data = m_blocks.back()->data.get();
        std::memcpy(data, m_inline, static_cast<std::size_t>(m_length));
        return data + m_length;
    }
    BlockPtr& last = m_blocks.back();
    const size_type offset = m_length - static_cast<size_type>(m_blocks.size() - 1) * kBlockSize;
    if (offset == kBlockSize) {
        m_blocks.push_back(startBlock(kBlockSize));
        return m_blocks.back()->data.get();
    }
    if (offset + count <= last->capacity) {
        std::uint64_t word = last->claim.load(std::memory_order_relaxed);
        if (ClaimEnd(word) == offset) {
            const std::uint64_t mine = NextClaim(word, last->capacity);
            if (last->claim.compare_exchange_strong(word, mine, std::memory_order_relaxed)) {
                m_claim = mine;
                return last->data.get() + offset;
            }
        }
    }
    size_type capacity = last->capacity;
    if (offset + count > capacity) // only a first block is ever smaller than a full block
        capacity = std::max(FirstBlockCapacity(offset + count), std::min(capacity * 2, kBlockSize));
    auto block = startBlock(capacity);
    std::memcpy(block->data.get(), last->data.get(), static_cast<std::size_t>(offset));
    last = std::move(block);
    return last->data.get() + offset;
}

// Appends leave the flat cache alone: it holds a prefix and GetString() adds what is missing.
inline void CString::CommitAppend(size_type count)
{
    m_length += count;
}

void CString::AppendChar(char byte)
{
    *PrepareAppend(1) = byte;
    CommitAppend(1);
}

void CString::Append(const char* bytes, size_type length)
{
    if (bytes == nullptr)
        return;
    // A formatted byte or three ("%02x "): a call to memcpy would cost more than the copy.
    if (length > 0 && length <= 4 && (m_length & (kBlockSize - 1)) + length <= kBlockSize) {
        char* target = PrepareAppend(length);
        target[0] = bytes[0];
        if (length > 1) {
            target[1] = bytes[1];
            if (length > 2) {
                target[2] = bytes[2];
                if (length > 3)
                    target[3] = bytes[3];
            }
        }
        CommitAppend(length);
        return;
    }
    if (length > 0 && (m_length & (kBlockSize - 1)) + length <= kBlockSize) {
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

// The counters' way: Format into a string that holds nothing, from a format kept with the text it
// gave last time, a number not negative, a text that fits in the object. Anything else takes the
// slow path, so that this one needs next to no stack frame.
void CString::AppendOneInteger(const char* format, std::uint64_t bits)
{
    RenderedFormat* rendered = format != nullptr ? FindRenderedFormat(format) : nullptr;
    if (rendered != nullptr && m_length == 0 && m_blocks.empty()) {
        OneIntegerArgument argument(bits);
        bool negative = false;
        const std::uint64_t magnitude = TakeInteger(rendered->parsed, argument, &negative);
        if (!negative) {
            RenderFormat(*rendered, magnitude);
            const auto length = static_cast<size_type>(rendered->length);
            if (length <= kInlineCapacity) {
                CopyShortText(m_inline, rendered->text, length);
                m_length = length;
                return;
            }
        }
    }
    AppendOneIntegerSlow(format, bits);
}

// Plain text around one bare integer conversion is rendered here (and, for a Format, kept for
// the next one when it fits); any other format goes to the parser.
void CString::AppendOneIntegerSlow(const char* format, std::uint64_t bits)
{
    TextAndInteger f;
    if (format == nullptr || !ParseTextAndInteger(format, &f)) {
        AppendFormatOne(format, bits);
        return;
    }
    if (m_length == 0 && m_blocks.empty() && FindRenderedFormat(format) == nullptr)
        KeepRenderedFormat(format, f);
    OneIntegerArgument argument(bits);
    bool negative = false;
    const std::uint64_t magnitude = TakeInteger(f, argument, &negative);
    char buffer[kLongestInteger];
    const char* first = RenderInteger(f, magnitude, negative, buffer + kLongestInteger);
    Append(f.prefix, static_cast<size_type>(f.prefixLength));
    Append(first, buffer + kLongestInteger - first);
    Append(f.suffix, static_cast<size_type>(f.suffixLength));
}

void CString::AppendHexPair(unsigned byte)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    const char text[3] = {kDigits[byte >> 4], kDigits[byte & 15], ' '};
    if ((m_length & (kBlockSize - 1)) + 3 > kBlockSize) {
        AppendAcrossBlocks(text, 3);
        return;
    }
    char* target = PrepareAppend(3);
    target[0] = text[0];
    target[1] = text[1];
    target[2] = text[2];
    CommitAppend(3);
}

void CString::Format(const char* format, ...)
{
    Empty();
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
}

void CString::AppendFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
}

void CString::Append(const CString& other)
{
    if (other.m_length == 0)
        return;
    if (m_length == 0) {
        *this = other; // share instead of copying
        return;
    }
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
    CString result(a);
    result.Append(b);
    return result;
}

bool operator==(const CString& a, const CString& b)
{
    if (a.m_length != b.m_length)
        return false;
    if (a.m_length == 0 || a.Extends(b))
        return true;
    if (a.m_length <= CString::kInlineCapacity)
        return false; // Extends compared the bytes of a short text
    // Both lay their bytes out in the same blocks, so the blocks compare pairwise.
    for (std::size_t i = 0; i < a.m_blocks.size(); ++i) {
        if (a.m_blocks[i] == b.m_blocks[i])
            continue;
        const CString::size_type start = static_cast<CString::size_type>(i) * CString::kBlockSize;
        const CString::size_type bytes = std::min(CString::kBlockSize, a.m_length - start);
        if (std::memcmp(a.m_blocks[i]->data.get(), b.m_blocks[i]->data.get(),
                        static_cast<std::size_t>(bytes)) != 0)
            return false;
    }
    return true;
}

bool operator==(const CString& a, const char* b)
{
    const std::string_view text = b != nullptr ? std::string_view(b) : std::string_view();
    if (a.m_length != static_cast<CString::size_type>(text.size()))
        return false;
    bool equal = true;
    CString::size_type at = 0;
    a.ForEachChunk(0, a.m_length, [&](const char* data, CString::size_type length) {
        equal = equal && std::memcmp(data, text.data() + at, static_cast<std::size_t>(length)) == 0;
        at += length;
    });
    return equal;
}

const char* CString::GetString() const
{
    const std::lock_guard lock(m_flatLock);
    if (!m_flatValid) {
        m_flat.clear();
        m_flatValid = true;
    }
    ForEachChunk(static_cast<size_type>(m_flat.size()), m_length, [this](const char* data, size_type length) {
        m_flat.append(data, static_cast<std::size_t>(length));
    });
    return m_flat.c_str();
}

std::string CString::ToStdString() const
{
    return Mid(0, m_length);
}

std::string CString::Mid(size_type from, size_type to) const
{
    from = std::clamp<size_type>(from, 0, m_length);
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
    Empty();
    const auto text = FindResourceString(id);
    if (!text)
        return FALSE;
    Append(text->data(), static_cast<size_type>(text->size()));
    return TRUE;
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
    m_length = longer.m_length;
    m_claim = kNoClaim;
    return true;
}

bool CString::Extends(const CString& older) const
{
    if (older.m_length == 0)
        return true;
    if (m_length < older.m_length)
        return false;
    if (older.m_length <= kInlineCapacity)
        return Mid(0, older.m_length) == older.Mid(0, older.m_length);
    const auto block = static_cast<std::size_t>((older.m_length - 1) / kBlockSize);
    return m_blocks[block] == older.m_blocks[block];
}
