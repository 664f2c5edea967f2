// The index itself: segments of the text with the character count and a row start at each,
// extended as text arrives and brought up to date after a width change, and the walk that wraps
// any stretch of indexed text from a row start.
#include "framework/text_view/byte_text_layout.h"

#include <algorithm>
#include <limits>

#include "framework/text_view/internal/byte_text_layout_walk.h"

using byte_text::kCR;
using byte_text::kLF;

using Pos = ByteTextLayout::Pos;

namespace {

constexpr Pos kMaxColumns = Pos{1} << 20;
constexpr Pos kNoRow = std::numeric_limits<Pos>::max();

struct NeverStop {
    template <class W> bool operator()(const W&) const { return false; }
};

} // namespace

ByteTextLayout::ByteTextLayout()
{
    m_segments.push_back(Segment{0, 0, 0, 0, kPlain});
}

void ByteTextLayout::SetText(const CString& text, Pos keepBefore)
{
    m_text = text;
    const Pos keep = std::min(keepBefore, text.GetLength());
    if (keep >= m_end)
        return;
    // Restart from the last segment that begins before the first byte that may differ: its
    // start is a character start of the new text too, as every byte up to it is the same.
    std::size_t i = SegmentAtOrBefore(keep > 0 ? keep - 1 : 0);
    m_segments.resize(i + 1);
    m_wrapValid = std::min(m_wrapValid, i + 1);
    Segment& s = m_segments.back();
    s.flags = kPlain;
    m_end = s.start;
    m_chars = s.chars;
    m_endAfterCR = false;
    // The wrap state where indexing resumes; while a re-wrap runs, its last step sets it.
    if (m_wrapDone) {
        m_wrap = RowStartState(s.rowStart, s.row);
        Advance(m_wrap, s.rowStart, s.start, kNoRow);
    }
}

void ByteTextLayout::SetDecoding(Decoding decoding)
{
    if (decoding == m_decoding)
        return;
    m_decoding = decoding;
    SetText(m_text, 0);
}

void ByteTextLayout::SetColumns(Pos columns)
{
    columns = std::clamp<Pos>(columns, 1, kMaxColumns);
    if (columns == m_columns)
        return;
    m_columns = columns;
    m_wrapValid = 1; // the first segment starts at row 0, cell 0 whatever the width
    m_wrapDone = false;
}

void ByteTextLayout::Update()
{
    IndexTail();
    while (!m_wrapDone)
        RewrapStep();
}

bool ByteTextLayout::ContinueRewrap(std::chrono::microseconds budget)
{
    IndexTail();
    const auto deadline = std::chrono::steady_clock::now() + budget;
    for (int steps = 1; !m_wrapDone; ++steps) {
        RewrapStep();
        if (steps % 16 == 0 && std::chrono::steady_clock::now() >= deadline)
            break;
    }
    return m_wrapDone;
}

void ByteTextLayout::PushSegment(Pos pos)
{
    m_segments.push_back(Segment{pos, m_chars, m_wrap.rowStart, m_wrap.row, kPlain});
}

void ByteTextLayout::IndexTail()
{
    const Pos length = m_text.GetLength();
    if (m_endAfterCR && m_end < length) {
        // The CR that ended the text already counts as the line end; its LF joins it.
        m_endAfterCR = false;
        if (static_cast<unsigned char>(m_text.GetAt(m_end)) == kLF)
            ++m_end;
    }
    if (m_end >= length)
        return;

    struct Indexer {
        ByteTextLayout& l;
        Wrapper<NeverStop> wrap;
        Pos Boundary() const { return static_cast<Pos>(l.m_segments.size()) * kSegmentBytes; }
        void Begin(Pos pos)
        {
            if (pos >= Boundary())
                l.PushSegment(pos);
        }
        bool Run(Pos pos, Pos n, const unsigned char* d)
        {
            while (n > 0) {
                if (pos >= Boundary()) {
                    l.PushSegment(pos);
                    continue;
                }
                const Pos take = std::min(n, Boundary() - pos);
                l.m_chars += take;
                wrap.Run(pos, take, d);
                pos += take;
                d += take;
                n -= take;
            }
            return true;
        }
        bool Single(Pos pos, unsigned char b)
        {
            Begin(pos);
            ++l.m_chars;
            return wrap.Single(pos, b);
        }
        bool Wide(Pos pos, unsigned char lead, unsigned char trail)
        {
            Begin(pos);
            ++l.m_chars;
            l.m_segments.back().flags &= static_cast<std::uint8_t>(~kPlain);
            return wrap.Wide(pos, lead, trail);
        }
        bool LineEnd(Pos pos, int bytes)
        {
            Begin(pos);
            ++l.m_chars;
            Segment& s = l.m_segments.back();
            s.flags = static_cast<std::uint8_t>((s.flags & ~kPlain) | kHasLineEnd);
            return wrap.LineEnd(pos, bytes);
        }
        bool Coded(Pos pos, int bytes, char32_t code, int cells)
        {
            Begin(pos);
            ++l.m_chars;
            // A bad byte is one narrow, one-byte character: the segment stays plain.
            if (bytes > 1 || cells > 1)
                l.m_segments.back().flags &= static_cast<std::uint8_t>(~kPlain);
            return wrap.Coded(pos, bytes, code, cells);
        }
    };
    Indexer indexer{*this, Wrapper<NeverStop>{m_columns, m_wrap, NeverStop{}}};
    m_end = Walk(m_end, length, indexer);
    m_endAfterCR = m_end == length && static_cast<unsigned char>(m_text.GetAt(length - 1)) == kCR;
}

bool ByteTextLayout::RewrapStep()
{
    const std::size_t i = m_wrapValid - 1;
    const Segment& s = m_segments[i];
    WrapState w = RowStartState(s.rowStart, s.row);
    Advance(w, s.rowStart, SegmentEnd(i), kNoRow);
    if (i + 1 < m_segments.size()) {
        m_segments[i + 1].rowStart = w.rowStart;
        m_segments[i + 1].row = w.row;
        ++m_wrapValid;
        return false;
    }
    m_wrap = w;
    m_wrapDone = true;
    return true;
}

bool ByteTextLayout::Advance(WrapState& w, Pos from, Pos to, Pos stopRow) const
{
    auto stop = [stopRow](const WrapState& state) { return state.row >= stopRow; };
    Wrapper<decltype(stop)> wrap{m_columns, w, stop};
    Pos p = from;
    for (std::size_t k = SegmentAtOrBefore(from); p < to; ++k) {
        const Pos segmentEnd = std::min(SegmentEnd(k), to);
        bool go = true;
        if (m_segments[k].flags & kPlain) {
            m_text.ForEachChunk(p, segmentEnd, [&](const char* data, Pos length) {
                if (go)
                    go = wrap.Run(p, length, reinterpret_cast<const unsigned char*>(data));
                p += length;
            });
        } else {
            // The walk ends early only when the wrapper stops it.
            const Pos before = w.row;
            Walk(p, segmentEnd, wrap);
            go = !(w.row != before && stop(w));
        }
        if (!go)
            return false;
        p = segmentEnd;
    }
    return true;
}

Pos ByteTextLayout::NextRowStart(Pos rowStart) const
{
    WrapState w = RowStartState(rowStart, 0);
    return Advance(w, rowStart, m_end, 1) ? -1 : w.rowStart;
}

Pos ByteTextLayout::SegmentEnd(std::size_t i) const
{
    return i + 1 < m_segments.size() ? m_segments[i + 1].start : m_end;
}

std::size_t ByteTextLayout::SegmentAtOrBefore(Pos pos) const
{
    auto it = std::upper_bound(m_segments.begin(), m_segments.end(), pos,
                               [](Pos value, const Segment& s) { return value < s.start; });
    return it == m_segments.begin() ? 0 : static_cast<std::size_t>(it - m_segments.begin() - 1);
}

std::size_t ByteTextLayout::SegmentForRow(Pos row) const
{
    // The last segment whose row start is at or before the start of `row`.
    auto it = std::upper_bound(m_segments.begin(), m_segments.end(), row,
                               [](Pos r, const Segment& s) { return r < s.row; });
    return it == m_segments.begin() ? 0 : static_cast<std::size_t>(it - m_segments.begin() - 1);
}

std::size_t ByteTextLayout::SegmentForCharacter(Pos index) const
{
    auto it = std::upper_bound(m_segments.begin(), m_segments.end(), index,
                               [](Pos value, const Segment& s) { return value < s.chars; });
    return it == m_segments.begin() ? 0 : static_cast<std::size_t>(it - m_segments.begin() - 1);
}

Pos ByteTextLayout::IndexedEnd()
{
    Update();
    return m_end;
}

Pos ByteTextLayout::CharacterCount()
{
    Update();
    return m_chars;
}

Pos ByteTextLayout::RowCount()
{
    Update();
    return m_wrap.row + 1;
}
