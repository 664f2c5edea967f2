// Rows: where a position shows, where a row starts, the position under a cell, the rows near a
// character while a re-wrap runs, and the characters of a range of rows as placed on screen; all
// found by wrapping from a row start that the index keeps.
#include "framework/text_view/byte_text_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/text_view/internal/byte_text_layout_walk.h"

using byte_text::DecodeTables;
using byte_text::PairIndex;

using Pos = ByteTextLayout::Pos;

namespace {

constexpr Pos kNoRow = std::numeric_limits<Pos>::max();

} // namespace

Pos ByteTextLayout::CellsBetween(Pos from, Pos to) const
{
    byte_text::WeightedCount cells{.wide = 2, .lineEnd = 0};
    Walk(from, to, cells);
    return cells.total;
}

Pos ByteTextLayout::RowHolding(Pos pos, Pos from, Pos row, Pos* rowOut) const
{
    WrapState w = RowStartState(from, row);
    Advance(w, from, pos, kNoRow);
    Pos start = w.rowStart;
    row = w.row;
    // The word that holds `pos` may run on past it and not fit: then it starts the next row.
    for (Pos next = NextRowStart(start); next >= 0 && next <= pos; next = NextRowStart(start)) {
        start = next;
        ++row;
    }
    *rowOut = row;
    return start;
}

ByteTextLayout::RowCell ByteTextLayout::Locate(Pos pos)
{
    Update();
    pos = std::clamp<Pos>(pos, 0, m_end);
    const Segment s = Seg(SegmentAtOrBefore(pos));
    Pos row = 0;
    const Pos start = RowHolding(pos, s.rowStart, s.row, &row);
    return RowCell{row, CellsBetween(start, pos)};
}

Pos ByteTextLayout::RowStart(Pos row)
{
    Update();
    if (row <= 0)
        return 0;
    row = std::min(row, m_wrap.row);
    const Segment s = Seg(SegmentForRow(row));
    if (s.row == row)
        return s.rowStart;
    WrapState w = RowStartState(s.rowStart, s.row);
    Advance(w, s.rowStart, m_end, row);
    return w.row == row ? w.rowStart : m_end;
}

Pos ByteTextLayout::PositionAt(Pos row, double cell, double fraction)
{
    Update();
    row = std::clamp<Pos>(row, 0, m_wrap.row);
    const Pos start = RowStart(row);
    const Pos next = NextRowStart(start);
    const Pos end = next >= 0 ? next : m_end;
    struct Hit {
        double cell;
        double fraction;
        Pos at = 0; // cells before the character looked at
        Pos found = -1;
        bool Run(Pos pos, Pos n, const unsigned char*)
        {
            // The first character j with cell < at + j + fraction.
            Pos j = static_cast<Pos>(std::floor(cell - fraction - static_cast<double>(at))) + 1;
            j = std::max<Pos>(j, 0);
            if (j < n) {
                found = pos + j;
                return false;
            }
            at += n;
            return true;
        }
        bool Single(Pos pos, unsigned char) { return Run(pos, 1, nullptr); }
        bool Wide(Pos pos, unsigned char, unsigned char)
        {
            if (cell < static_cast<double>(at) + 2.0 * fraction) {
                found = pos;
                return false;
            }
            at += 2;
            return true;
        }
        bool LineEnd(Pos pos, int)
        {
            found = pos;
            return false;
        }
        bool Coded(Pos pos, int, char32_t, int cells)
        {
            if (cells == 2) {
                if (cell < static_cast<double>(at) + 2.0 * fraction) {
                    found = pos;
                    return false;
                }
                at += 2;
                return true;
            }
            return Run(pos, 1, nullptr);
        }
    } hit{cell, fraction};
    Walk(start, end, hit);
    // Past the row's last character: the row's end, which is the next row's start.
    return hit.found >= 0 ? hit.found : end;
}

Pos ByteTextLayout::LineLocalRowStart(Pos pos, Pos limit)
{
    IndexTail();
    pos = std::clamp<Pos>(pos, 0, m_end);
    Pos from = LineStart(pos, std::numeric_limits<Pos>::max());
    // A row start the re-wrap has fixed already may be nearer: in a block it has passed, or at
    // the start of the block it stands at (the newest block's segments wait for its last step).
    const std::size_t k = SegmentAtOrBefore(pos);
    const std::size_t b = k / m_perBlock;
    const Pos fixed = m_wrapDone || (b < m_wrapValid && b + 1 < m_blocks.size())
                          ? Seg(k).rowStart
                          : m_blocks[m_wrapValid - 1].wrap.rowStart;
    from = std::max(from, std::min(fixed, pos));
    // Plain stretches are wrapped row by row; the rest is read byte by byte, up to `limit`.
    const std::size_t count = SegmentCount();
    for (std::size_t j = SegmentAtOrBefore(from); j < count && SegmentStart(j) < pos; ++j) {
        if (PlainBlock(j / m_perBlock)) {
            j = (j / m_perBlock + 1) * m_perBlock - 1;
            continue;
        }
        const Segment s = Seg(j);
        if (!(s.flags & kPlain)) {
            limit -= std::min(SegmentEnd(j), pos) - std::max(s.start, from);
            if (limit < 0)
                return -1;
        }
    }
    Pos row = 0;
    return RowHolding(pos, from, 0, &row);
}

void ByteTextLayout::PlaceRows(Pos firstRow, Pos lastRow, std::vector<PlacedChar>* out)
{
    out->clear();
    Update();
    firstRow = std::max<Pos>(firstRow, 0);
    if (firstRow > m_wrap.row || lastRow < firstRow)
        return;
    PlaceFrom(RowStart(firstRow), firstRow, lastRow, out);
}

void ByteTextLayout::PlaceRowsFrom(Pos rowStart, Pos count, std::vector<PlacedChar>* out)
{
    out->clear();
    IndexTail();
    if (count > 0)
        PlaceFrom(std::clamp<Pos>(rowStart, 0, m_end), 0, count - 1, out);
}

void ByteTextLayout::PlaceFrom(Pos start, Pos firstRow, Pos lastRow, std::vector<PlacedChar>* out)
{
    struct Place {
        const DecodeTables& t;
        Pos row;
        Pos cell = 0;
        std::vector<PlacedChar>* out;
        void Put(Pos pos, int bytes, CharKind kind, char16_t unit, int cells, char32_t supplementary = 0)
        {
            out->push_back(PlacedChar{pos, bytes, kind, unit, row, cell, cells, supplementary});
            cell += cells;
        }
        bool Run(Pos pos, Pos n, const unsigned char* d)
        {
            for (Pos i = 0; i < n; ++i)
                Put(pos + i, 1, CharKind::Narrow, t.single[d[i]], 1);
            return true;
        }
        bool Single(Pos pos, unsigned char b)
        {
            Put(pos, 1, CharKind::Narrow, t.single[b], 1);
            return true;
        }
        bool Wide(Pos pos, unsigned char lead, unsigned char trail)
        {
            Put(pos, 2, CharKind::Wide, t.pairs[static_cast<std::size_t>(PairIndex(lead, trail))], 2);
            return true;
        }
        bool LineEnd(Pos pos, int bytes)
        {
            Put(pos, bytes, CharKind::LineEnd, u'\n', 0);
            return true;
        }
        bool Coded(Pos pos, int bytes, char32_t code, int cells)
        {
            Put(pos, bytes, cells == 2 ? CharKind::Wide : CharKind::Narrow, byte_text::Utf8DisplayUnit(code), cells,
                code > 0xFFFF ? code : 0);
            return true;
        }
    };
    Pos rowStart = start;
    for (Pos row = firstRow; row <= lastRow; ++row) {
        const Pos next = NextRowStart(rowStart);
        Place place{byte_text::DisplayTables(), row, 0, out};
        Walk(rowStart, next >= 0 ? next : m_end, place);
        if (next < 0)
            break;
        rowStart = next;
    }
}
