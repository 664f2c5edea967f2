#include "framework/strings/cstring_find.h"

#include <string.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

unsigned char Fold(unsigned char byte)
{
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

// Fold over `n` bytes in place, eight at a time: folding is most of a search's time when case
// does not matter (tarvelo_find_bench, 1 GB folded: figures in docs/performance.md).
void FoldAll(char* bytes, std::size_t n)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHigh = kOnes * 0x80;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x;
        std::memcpy(&x, bytes + i, 8);
        // Per byte, without carries into the next: its low seven bits plus a constant sets the
        // high bit exactly where they are at least 'A', or above 'Z'.
        const std::uint64_t low7 = x & ~kHigh;
        const std::uint64_t fromA = low7 + kOnes * (0x80 - 'A');
        const std::uint64_t aboveZ = low7 + kOnes * (0x80 - 'Z' - 1);
        const std::uint64_t upper = fromA & ~aboveZ & ~x & kHigh; // ASCII 'A'..'Z'
        x |= upper >> 2;                                          // 0x80 >> 2 is the case bit
        std::memcpy(bytes + i, &x, 8);
    }
    for (; i < n; ++i)
        bytes[i] = static_cast<char>(Fold(static_cast<unsigned char>(bytes[i])));
}

} // namespace

CStringFind::CStringFind(const CString& text, std::string needle, bool matchCase, bool down, size_type from)
    : m_text(text), m_needle(std::move(needle)), m_matchCase(matchCase), m_down(down)
{
    from = std::clamp<size_type>(from, 0, m_text.GetLength());
    m_next = from;
    m_total = down ? m_text.GetLength() - from : from;
    if (!m_matchCase) {
        for (char& c : m_needle)
            c = static_cast<char>(Fold(static_cast<unsigned char>(c)));
    }
    if (m_needle.empty() || static_cast<size_type>(m_needle.size()) > m_text.GetLength())
        m_result = Result::NotFound;
}

void CStringFind::Load(size_type from, size_type to)
{
    m_window.clear();
    m_window.reserve(static_cast<std::size_t>(to - from));
    m_text.ForEachChunk(from, to, [this](const char* data, size_type length) {
        const std::size_t at = m_window.size();
        m_window.append(data, static_cast<std::size_t>(length));
        if (!m_matchCase)
            FoldAll(m_window.data() + at, m_window.size() - at);
    });
}

// Starts [m_next, m_next + kWindow) searched; the window holds the needle's length less one byte
// more, so a match that starts in it is seen whole.
bool CStringFind::StepDown()
{
    const size_type length = m_text.GetLength();
    const auto n = static_cast<size_type>(m_needle.size());
    const size_type lastStart = length - n; // the last start where a match fits
    if (m_next > lastStart) {
        m_searched = m_total;
        m_result = Result::NotFound;
        return true;
    }
    const size_type startsEnd = std::min(m_next + kWindow, lastStart + 1);
    Load(m_next, startsEnd + n - 1);
    const void* hit = memmem(m_window.data(), m_window.size(), m_needle.data(), m_needle.size());
    if (hit != nullptr) {
        m_match = m_next + (static_cast<const char*>(hit) - m_window.data());
        m_searched = m_match - (length - m_total) + n;
        m_result = Result::Found;
        return true;
    }
    m_searched += startsEnd - m_next;
    m_next = startsEnd;
    return false;
}

// Starts [m_next - kWindow, m_next) searched, the last match in them taken.
bool CStringFind::StepUp()
{
    const auto n = static_cast<size_type>(m_needle.size());
    const size_type startsEnd = std::min(m_next, m_text.GetLength() - n + 1);
    if (startsEnd <= 0) {
        m_searched = m_total;
        m_result = Result::NotFound;
        return true;
    }
    const size_type startsBegin = std::max<size_type>(0, startsEnd - kWindow);
    Load(startsBegin, startsEnd + n - 1);
    const char* data = m_window.data();
    const char* last = nullptr;
    for (const char* at = data; at < data + m_window.size();) {
        const void* hit = memmem(at, static_cast<std::size_t>(data + m_window.size() - at), m_needle.data(),
                                 m_needle.size());
        if (hit == nullptr)
            break;
        last = static_cast<const char*>(hit);
        at = last + 1;
    }
    if (last != nullptr) {
        m_match = startsBegin + (last - data);
        m_searched = m_total - m_match;
        m_result = Result::Found;
        return true;
    }
    m_searched += m_next - startsBegin;
    m_next = startsBegin;
    return false;
}

CStringFind::Result CStringFind::Step(size_type budget)
{
    size_type done = 0;
    while (m_result == Result::Searching && done < std::max<size_type>(budget, 1)) {
        const size_type before = m_searched;
        if (m_down ? StepDown() : StepUp())
            break;
        done += m_searched - before;
    }
    return m_result;
}
