// The coarse index: one entry per block of segments, the newest block's segments as indexed,
// and the segments of a few blocks used lately, found again from their entry when needed; the
// look-ups of a segment by position, character and row go through them.
#include "framework/text_view/byte_text_layout.h"

#include <algorithm>

using Pos = ByteTextLayout::Pos;

// Answers which block and segment hold a byte offset, a character index or a row, and supplies the
// state stored there for a walk to start from. A look-up first picks a block from the coarse
// entries in m_blocks, which needs no text, then searches that block's segments through
// BlockSegments. That call returns m_tail for the newest block and otherwise a slot of m_cache,
// refilled by indexing the block again when it is not there. Neither m_blocks nor m_cache may be
// empty here, and cached segments have to be forgotten once the text or wrap behind them changes.
std::size_t ByteTextLayout::IndexBytes() const
{
    std::size_t bytes = sizeof(*this) + m_blocks.capacity() * sizeof(Block) +
                        m_tail.capacity() * sizeof(Segment) + m_cache.capacity() * sizeof(CachedBlock) +
                        m_rewrap.segments.capacity() * sizeof(Segment);
    for (const CachedBlock& c : m_cache)
        bytes += c.segments.capacity() * sizeof(Segment);
    return bytes;
}

// Blocks before the newest are full, so only m_tail's size varies: 3 blocks of 256 with 10
// segments in m_tail make 2 * 256 + 10 = 522.
std::size_t ByteTextLayout::SegmentCount() const
{
    return (m_blocks.size() - 1) * m_perBlock + m_tail.size();
}

ByteTextLayout::Segment ByteTextLayout::Seg(std::size_t g) const
{
    return BlockSegments(g / m_perBlock)[g % m_perBlock];
}

Pos ByteTextLayout::SegmentStart(std::size_t g) const
{
    // A block's first segment starts where the block does: no need to find its segments.
    if (g % m_perBlock == 0)
        return m_blocks[g / m_perBlock].start;
    return Seg(g).start;
}

Pos ByteTextLayout::SegmentEnd(std::size_t i) const
{
    return i + 1 < SegmentCount() ? SegmentStart(i + 1) : m_end;
}

Pos ByteTextLayout::BlockEnd(std::size_t b) const
{
    return b + 1 < m_blocks.size() ? m_blocks[b + 1].start : m_end;
}

// The newest block is never reported as plain, since its flags are not settled until it is full.
bool ByteTextLayout::PlainBlock(std::size_t b) const
{
    return b + 1 < m_blocks.size() && (m_blocks[b].flags & kPlain);
}

const std::vector<ByteTextLayout::Segment>& ByteTextLayout::BlockSegments(std::size_t b) const
{
    if (b + 1 == m_blocks.size())
        return m_tail;
    // On a miss the slot with the lowest stamp is replaced. Forgotten slots carry stamp 0 and used
    // ones at least 1, so forgotten slots go first.
    CachedBlock* oldest = &m_cache.front();
    for (CachedBlock& c : m_cache) {
        if (c.block == b) {
            c.used = ++m_useClock;
            return c.segments;
        }
        if (c.used < oldest->used)
            oldest = &c;
    }
    WrapState end;
    oldest->segments = IndexBlock(b, &end);
    oldest->block = b;
    oldest->used = ++m_useClock;
    return oldest->segments;
}

void ByteTextLayout::KeepBlockSegments(std::size_t b, std::vector<Segment> segments) const
{
    CachedBlock* slot = &m_cache.front();
    for (CachedBlock& c : m_cache) {
        // A block already in the cache keeps its slot; a second slot for it would let
        // BlockSegments return the outdated one.
        if (c.block == b) {
            slot = &c;
            break;
        }
        if (c.used < slot->used)
            slot = &c;
    }
    slot->segments = std::move(segments);
    slot->block = b;
    slot->used = ++m_useClock;
}

void ByteTextLayout::ForgetBlockSegments()
{
    for (CachedBlock& c : m_cache) {
        c.block = kNone;
        c.used = 0;
        c.segments = {};
    }
}

std::size_t ByteTextLayout::BlockAtOrBefore(Pos pos) const
{
    // A block starts within a character's length after its border.
    const Pos blockBytes = static_cast<Pos>(m_perBlock) * kSegmentBytes;
    // The division can be one block too high, never too low. With 1 MiB blocks and a two-byte
    // character across the first border, block 1 starts at 1048577, so offset 1048576 divides to 1
    // and the loop steps back to block 0.
    std::size_t b =
        std::min(static_cast<std::size_t>(std::max<Pos>(pos, 0) / blockBytes), m_blocks.size() - 1);
    while (b > 0 && m_blocks[b].start > pos)
        --b;
    return b;
}

std::size_t ByteTextLayout::SegmentAtOrBefore(Pos pos) const
{
    const std::size_t b = BlockAtOrBefore(pos);
    const std::vector<Segment>& segments = BlockSegments(b);
    auto it = std::upper_bound(segments.begin(), segments.end(), pos,
                               [](Pos value, const Segment& s) { return value < s.start; });
    const std::size_t k = it == segments.begin() ? 0 : static_cast<std::size_t>(it - segments.begin() - 1);
    return b * m_perBlock + k;
}

// Needs valid wrap states, as both searches rely on rows that never decrease. Segments inside one
// long row share its number, and the last of them is taken. With segment rows 0, 51 and 102, row
// 60 gives segment 1 and row 102 gives segment 2.
std::size_t ByteTextLayout::SegmentForRow(Pos row) const
{
    // The last segment whose row start is at or before the start of `row`: in the last block
    // whose first one is.
    auto block = std::upper_bound(m_blocks.begin(), m_blocks.end(), row,
                                  [](Pos r, const Block& b) { return r < b.wrap.row; });
    const std::size_t b =
        block == m_blocks.begin() ? 0 : static_cast<std::size_t>(block - m_blocks.begin() - 1);
    const std::vector<Segment>& segments = BlockSegments(b);
    auto it = std::upper_bound(segments.begin(), segments.end(), row,
                               [](Pos r, const Segment& s) { return r < s.row; });
    const std::size_t k = it == segments.begin() ? 0 : static_cast<std::size_t>(it - segments.begin() - 1);
    return b * m_perBlock + k;
}

std::size_t ByteTextLayout::SegmentForCharacter(Pos index) const
{
    // An index equal to an entry's count belongs to that entry, because the count covers only the
    // characters before its start.
    auto block = std::upper_bound(m_blocks.begin(), m_blocks.end(), index,
                                  [](Pos value, const Block& b) { return value < b.chars; });
    const std::size_t b =
        block == m_blocks.begin() ? 0 : static_cast<std::size_t>(block - m_blocks.begin() - 1);
    const std::vector<Segment>& segments = BlockSegments(b);
    auto it = std::upper_bound(segments.begin(), segments.end(), index,
                               [](Pos value, const Segment& s) { return value < s.chars; });
    const std::size_t k = it == segments.begin() ? 0 : static_cast<std::size_t>(it - segments.begin() - 1);
    return b * m_perBlock + k;
}

void ByteTextLayout::ForgetBlockSegments(std::size_t b) const
{
    for (CachedBlock& c : m_cache) {
        if (c.block == b) {
            c.block = kNone;
            c.used = 0;
            c.segments = {};
        }
    }
}
