// The index itself: segments of the text with the character count and wrap state at each,
// extended as text arrives and brought up to date after a width change.
#include "framework/text_view/byte_text_layout.h"

#include <algorithm>

#include "framework/text_view/byte_text_layout_walk.h"

using byte_text::kCR;
using byte_text::kLF;

using Pos = ByteTextLayout::Pos;

namespace {

constexpr Pos kMaxColumns = Pos{1} << 20;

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
    m_wrap = WrapState{s.row, s.cell};
    m_endAfterCR = false;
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
    m_segments.push_back(Segment{pos, m_chars, m_wrap.row, static_cast<std::int32_t>(m_wrap.cell), kPlain});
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
        Pos Boundary() const { return static_cast<Pos>(l.m_segments.size()) * kSegmentBytes; }
        void Begin(Pos pos)
        {
            if (pos >= Boundary())
                l.PushSegment(pos);
        }
        bool Run(Pos pos, Pos n, const unsigned char*)
        {
            while (n > 0) {
                if (pos >= Boundary()) {
                    l.PushSegment(pos);
                    continue;
                }
                const Pos take = std::min(n, Boundary() - pos);
                l.m_chars += take;
                l.PlaceNarrow(l.m_wrap, take);
                pos += take;
                n -= take;
            }
            return true;
        }
        bool Single(Pos pos, unsigned char)
        {
            Begin(pos);
            ++l.m_chars;
            l.PlaceNarrow(l.m_wrap, 1);
            return true;
        }
        bool Wide(Pos pos, unsigned char, unsigned char)
        {
            Begin(pos);
            ++l.m_chars;
            l.PlaceWide(l.m_wrap);
            l.m_segments.back().flags &= static_cast<std::uint8_t>(~kPlain);
            return true;
        }
        bool LineEnd(Pos pos, int)
        {
            Begin(pos);
            ++l.m_chars;
            ++l.m_wrap.row;
            l.m_wrap.cell = 0;
            Segment& s = l.m_segments.back();
            s.flags = static_cast<std::uint8_t>((s.flags & ~kPlain) | kHasLineEnd);
            return true;
        }
    };
    Indexer indexer{*this};
    m_end = Walk(m_end, length, indexer);
    m_endAfterCR = m_end == length && static_cast<unsigned char>(m_text.GetAt(length - 1)) == kCR;
}

bool ByteTextLayout::RewrapStep()
{
    const std::size_t i = m_wrapValid - 1;
    const Segment& s = m_segments[i];
    WrapState w{s.row, s.cell};
    const Pos end = SegmentEnd(i);
    if (s.flags & kPlain) {
        PlaceNarrow(w, end - s.start);
    } else {
        RowPlacer placer{*this, w};
        Walk(s.start, end, placer);
    }
    if (i + 1 < m_segments.size()) {
        m_segments[i + 1].row = w.row;
        m_segments[i + 1].cell = static_cast<std::int32_t>(w.cell);
        ++m_wrapValid;
        return false;
    }
    m_wrap = w;
    m_wrapDone = true;
    return true;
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
    // The last segment whose state is at or before "row `row`, nothing placed yet".
    auto it = std::upper_bound(m_segments.begin(), m_segments.end(), row, [](Pos r, const Segment& s) {
        return s.row > r || (s.row == r && s.cell > 0);
    });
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
