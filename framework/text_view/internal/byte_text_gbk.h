// Internal to framework/text_view, not part of its interface: only the wing and its tests include it.
// GBK byte classes and the displayed unit of every character, for the byte text layout (private
// to this folder).
//
// Contract:
// - IsLead / IsTrail: the bytes that may begin / end a double-byte character (lead 0x81..0xFE,
//   trail 0x40..0xFE but 0x7F). Whether a lead byte forms a character depends on its successor.
// - NarrowRun(d, n): how many bytes at the start of [d, d + n) are each one narrow character
//   whatever follows them (ASCII but CR and LF). Inline, as indexing spends its time here.
// - DisplayTables(): the displayed UTF-16 unit of every single byte (`single`) and of every
//   lead/trail pair (`pairs[PairIndex(lead, trail)]`), never a surrogate: printable ASCII as
//   itself, tab as a tab, CR and LF as '\n', other control bytes as their Control Pictures,
//   bytes 0x80..0xFF as U+FFFD (0x80 as the converter's euro sign when it has one), a pair the
//   converter does not take as one character as U+FFFD. Built once, through the program's own
//   converter, so that the view agrees with every other text path. Thread-safe; read-only after
//   the first call.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace byte_text {

inline constexpr unsigned char kCR = 0x0D;
inline constexpr unsigned char kLF = 0x0A;
inline constexpr char16_t kReplacement = 0xFFFD;

inline bool IsLead(unsigned char b)
{
    return b >= 0x81 && b <= 0xFE;
}

inline bool IsTrail(unsigned char b)
{
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

// Bytes that are one narrow character whatever follows them: ASCII but CR and LF. Runs of them
// are the hot path (hex text is nothing else).
inline constexpr std::array<bool, 256> kNarrowAscii = [] {
    std::array<bool, 256> table{};
    for (int b = 0; b < 0x80; ++b)
        table[static_cast<std::size_t>(b)] = b != kCR && b != kLF;
    return table;
}();

// True when some byte of `v` is zero (exact, no false positives).
constexpr bool HasZeroByte(std::uint64_t v)
{
    return ((v - 0x0101010101010101ULL) & ~v & 0x8080808080808080ULL) != 0;
}

// Short runs (text) byte by byte; long ones (hex text is nothing else) eight bytes at a time.
inline std::int64_t NarrowRun(const unsigned char* d, std::int64_t n)
{
    std::int64_t i = 0;
    const std::int64_t head = std::min<std::int64_t>(n, 16);
    while (i < head && kNarrowAscii[d[i]])
        ++i;
    if (i < head)
        return i;
    while (i + 8 <= n) {
        std::uint64_t v;
        std::memcpy(&v, d + i, 8);
        if ((v & 0x8080808080808080ULL) != 0 || HasZeroByte(v ^ 0x0A0A0A0A0A0A0A0AULL) ||
            HasZeroByte(v ^ 0x0D0D0D0D0D0D0D0DULL))
            break;
        i += 8;
    }
    while (i < n && kNarrowAscii[d[i]])
        ++i;
    return i;
}

inline constexpr int kTrailCount = 0xFE - 0x40; // 0x40..0xFE without 0x7F

// Expects IsLead(lead) and IsTrail(trail).
inline int PairIndex(unsigned char lead, unsigned char trail)
{
    return (lead - 0x81) * kTrailCount + (trail < 0x7F ? trail - 0x40 : trail - 0x41);
}

struct DecodeTables {
    std::array<char16_t, 256> single{};
    std::vector<char16_t> pairs; // 126 * kTrailCount entries
};

const DecodeTables& DisplayTables();

} // namespace byte_text
