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

ByteTextLayout::ByteTextLayout(int segmentsPerBlock)
    : m_perBlock(static_cast<std::size_t>(std::max(segmentsPerBlock, 1))), m_cache(kCachedBlocks)
{
    m_blocks.push_back(Block{0, 0, RowStartState(0, 0), kPlain});
    m_tail.push_back(Segment{0, 0, 0, 0, kPlain});
}

void ByteTextLayout::SetText(const CString& text, Pos keepBefore)
{
    m_text = text;
    const Pos keep = std::min(keepBefore, text.GetLength());
    if (keep >= m_end)
        return;
    // Restart from the last segment that begins before the first byte that may differ: its
    // start is a character start of the new text too, as every byte up to it is the same.
    // Within a block's first segment (a clear, a switch of the shown text) that is its entry: no
    // need to find the block's segments.
    const Pos at = keep > 0 ? keep - 1 : 0;
    const std::size_t b = BlockAtOrBefore(at);
    const bool first = static_cast<std::size_t>(at / kSegmentBytes) <= b * m_perBlock;
    const std::size_t i = first ? b * m_perBlock : SegmentAtOrBefore(at);
    if (b + 1 < m_blocks.size()) {
        if (first) {
            const Block& block = m_blocks[b];
            m_tail.assign(1, Segment{block.start, block.chars, block.wrap.rowStart, block.wrap.row, kPlain});
        } else {
            m_tail = BlockSegments(b);
        }
        m_blocks.resize(b + 1);
    }
    m_tail.resize(i % m_perBlock + 1);
    ForgetBlockSegments();
    m_wrapValid = std::min(m_wrapValid, b + 1);
    m_rewrap = {}; // the block it stood at starts again
    Segment& s = m_tail.back();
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
    m_wrapValid = 1; // the first block starts at row 0, cell 0 whatever the width
    m_wrapDone = false;
    m_rewrap = {};
    ForgetBlockSegments();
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

// Indexes characters onward from a wrap state and a character count, adding a segment at each
// kSegmentBytes border from `boundary` on: to the newest block (`tail`, which starts a block
// where one is full) or to the segments of a block found again.
struct ByteTextLayout::Indexer {
    ByteTextLayout* tail;
    Wrapper<NeverStop> wrap;
    Pos& chars;
    std::vector<Segment>* segments;
    Pos boundary;

    void Push(Pos pos)
    {
        if (tail)
            tail->PushTailSegment(pos);
        else
            segments->push_back(Segment{pos, chars, wrap.w.rowStart, wrap.w.row, kPlain});
        boundary += kSegmentBytes;
    }
    void Begin(Pos pos)
    {
        if (pos >= boundary)
            Push(pos);
    }
    bool Run(Pos pos, Pos n, const unsigned char* d)
    {
        while (n > 0) {
            if (pos >= boundary) {
                Push(pos);
                continue;
            }
            const Pos take = std::min(n, boundary - pos);
            chars += take;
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
        ++chars;
        return wrap.Single(pos, b);
    }
    bool Wide(Pos pos, unsigned char lead, unsigned char trail)
    {
        Begin(pos);
        ++chars;
        segments->back().flags &= static_cast<std::uint8_t>(~kPlain);
        return wrap.Wide(pos, lead, trail);
    }
    bool LineEnd(Pos pos, int bytes)
    {
        Begin(pos);
        ++chars;
        Segment& s = segments->back();
        s.flags = static_cast<std::uint8_t>((s.flags & ~kPlain) | kHasLineEnd);
        return wrap.LineEnd(pos, bytes);
    }
    bool Coded(Pos pos, int bytes, char32_t code, int cells)
    {
        Begin(pos);
        ++chars;
        // A bad byte is one narrow, one-byte character: the segment stays plain.
        if (bytes > 1 || cells > 1)
            segments->back().flags &= static_cast<std::uint8_t>(~kPlain);
        return wrap.Coded(pos, bytes, code, cells);
    }
};

void ByteTextLayout::PushTailSegment(Pos pos)
{
    if (m_tail.size() >= m_perBlock) {
        // The newest block is full: it keeps only its entry, and its segments while used.
        Block& full = m_blocks.back();
        full.flags = kPlain;
        for (const Segment& s : m_tail) {
            full.flags &= static_cast<std::uint8_t>(s.flags | ~kPlain);
            full.flags |= static_cast<std::uint8_t>(s.flags & kHasLineEnd);
        }
        // While a re-wrap runs, their rows are those of the old width: found again when needed.
        if (m_wrapDone)
            KeepBlockSegments(m_blocks.size() - 1, std::move(m_tail));
        m_tail.clear();
        m_tail.reserve(m_perBlock);
        m_blocks.push_back(Block{pos, m_chars, m_wrap, kPlain});
    }
    m_tail.push_back(Segment{pos, m_chars, m_wrap.rowStart, m_wrap.row, kPlain});
}

void ByteTextLayout::IndexTail()
{
    const Pos length = m_text.GetLength();
    if (m_endAfterCR && m_end < length) {
        // The CR that ended the text already counts as the line end; its LF joins it, and the
        // row after it starts after the LF.
        m_endAfterCR = false;
        if (static_cast<unsigned char>(m_text.GetAt(m_end)) == kLF) {
            if (m_wrap.rowStart == m_end)
                m_wrap.rowStart = m_end + 1;
            if (m_wrap.wordStart == m_end)
                m_wrap.wordStart = m_end + 1;
            ++m_end;
        }
    }
    if (m_end >= length)
        return;
    Indexer indexer{this, Wrapper<NeverStop>{m_columns, m_wrap, NeverStop{}}, m_chars, &m_tail,
                    static_cast<Pos>(SegmentCount()) * kSegmentBytes};
    m_end = Walk(m_end, length, indexer);
    m_endAfterCR = m_end == length && static_cast<unsigned char>(m_text.GetAt(length - 1)) == kCR;
}

std::vector<ByteTextLayout::Segment> ByteTextLayout::IndexBlock(std::size_t b, WrapState* end) const
{
    const Block& block = m_blocks[b];
    std::vector<Segment> segments;
    segments.reserve(m_perBlock);
    segments.push_back(Segment{block.start, block.chars, block.wrap.rowStart, block.wrap.row, kPlain});
    *end = block.wrap;
    Pos chars = block.chars;
    Indexer indexer{nullptr, Wrapper<NeverStop>{m_columns, *end, NeverStop{}}, chars, &segments,
                    static_cast<Pos>(b * m_perBlock + 1) * kSegmentBytes};
    IndexWalk(b, block.start, BlockEnd(b), indexer);
    return segments;
}

Pos ByteTextLayout::IndexWalk(std::size_t b, Pos from, Pos to, Indexer& indexer) const
{
    if (!PlainBlock(b))
        return Walk(from, to, indexer);
    // Every byte is a one-cell character: wrapped row by row without reading each.
    m_text.ForEachChunk(from, to, [&](const char* data, Pos length) {
        indexer.Run(from, length, reinterpret_cast<const unsigned char*>(data));
        from += length;
    });
    return to;
}

bool ByteTextLayout::RewrapStep()
{
    // A step re-wraps one segment of the block the re-wrap stands at.
    const std::size_t b = m_wrapValid - 1;
    if (m_rewrap.segments.empty()) {
        const Block& block = m_blocks[b];
        m_rewrap.segments.reserve(m_perBlock);
        m_rewrap.segments.push_back(
            Segment{block.start, block.chars, block.wrap.rowStart, block.wrap.row, kPlain});
        m_rewrap.wrap = block.wrap;
        m_rewrap.chars = block.chars;
        m_rewrap.pos = block.start;
    }
    // Up to the next border, where the next segment starts.
    const Pos border = (m_rewrap.pos / kSegmentBytes + 1) * kSegmentBytes;
    const Pos end = BlockEnd(b);
    Indexer indexer{nullptr, Wrapper<NeverStop>{m_columns, m_rewrap.wrap, NeverStop{}}, m_rewrap.chars,
                    &m_rewrap.segments,
                    static_cast<Pos>(b * m_perBlock + m_rewrap.segments.size()) * kSegmentBytes};
    m_rewrap.pos = IndexWalk(b, m_rewrap.pos, std::min(border, end), indexer);
    if (m_rewrap.pos < end)
        return false;
    if (b + 1 < m_blocks.size()) {
        m_blocks[b + 1].wrap = m_rewrap.wrap;
        KeepBlockSegments(b, std::move(m_rewrap.segments));
        ForgetBlockSegments(b + 1); // found from its old entry, if at all
        m_rewrap = {};
        ++m_wrapValid;
        return false;
    }
    m_tail = std::move(m_rewrap.segments);
    m_wrap = m_rewrap.wrap;
    m_rewrap = {};
    m_wrapDone = true;
    return true;
}

bool ByteTextLayout::Advance(WrapState& w, Pos from, Pos to, Pos stopRow) const
{
    auto stop = [stopRow](const WrapState& state) { return state.row >= stopRow; };
    Wrapper<decltype(stop)> wrap{m_columns, w, stop};
    Pos p = from;
    for (std::size_t k = SegmentAtOrBefore(from); p < to; ++k) {
        const std::size_t b = k / m_perBlock;
        Pos segmentEnd = 0;
        bool plain = PlainBlock(b);
        if (plain) {
            // A full block of plain segments in one go, without finding its segments.
            segmentEnd = std::min(BlockEnd(b), to);
            k = (b + 1) * m_perBlock - 1;
        } else {
            segmentEnd = std::min(SegmentEnd(k), to);
            plain = Seg(k).flags & kPlain;
        }
        bool go = true;
        if (plain) {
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
