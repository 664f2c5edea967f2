// Rows: where a position shows, where a row starts, the position under a cell, the rows near a
// character while a re-wrap runs, and the characters of a range of rows as placed on screen.
#include "framework/text_view/byte_text_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/text_view/byte_text_layout_walk.h"

using byte_text::DecodeTables;
using byte_text::PairIndex;

using Pos = ByteTextLayout::Pos;

namespace {

// The cells of the first character walked (0 for a line end or none): whether it fits a row.
struct NextCells {
    Pos cells = 0;
    bool Run(Pos, Pos, const unsigned char*)
    {
        cells = 1;
        return false;
    }
    bool Single(Pos, unsigned char)
    {
        cells = 1;
        return false;
    }
    bool Wide(Pos, unsigned char, unsigned char)
    {
        cells = 2;
        return false;
    }
    bool LineEnd(Pos, int) { return false; }
};

} // namespace

ByteTextLayout::RowCell ByteTextLayout::Locate(Pos pos)
{
    Update();
    pos = std::clamp<Pos>(pos, 0, m_end);
    const Segment& s = m_segments[SegmentAtOrBefore(pos)];
    WrapState w{s.row, s.cell};
    RowPlacer advance{*this, w};
    Walk(s.start, pos, advance);
    if (pos < m_end) {
        // The character at `pos` may not fit the row: then the caret shows where it goes.
        NextCells peek;
        Walk(pos, m_end, peek);
        if (peek.cells > 0 && w.cell > 0 && w.cell + peek.cells > m_columns)
            return RowCell{w.row + 1, 0};
    }
    return RowCell{w.row, w.cell};
}

Pos ByteTextLayout::RowStart(Pos row)
{
    Update();
    if (row <= 0)
        return 0;
    row = std::min(row, m_wrap.row);
    const Segment& s = m_segments[SegmentForRow(row)];
    struct Find {
        const ByteTextLayout& l;
        Pos target;
        WrapState w;
        Pos found = -1;
        bool Run(Pos pos, Pos n, const unsigned char*)
        {
            const Pos c = l.m_columns;
            const Pos used = std::min(w.cell, c);
            // Character j of the run lands on row w.row + (used + j) / c.
            if (w.row + (used + n - 1) / c >= target) {
                found = pos + std::max<Pos>(0, (target - w.row) * c - used);
                return false;
            }
            l.PlaceNarrow(w, n);
            return true;
        }
        bool Single(Pos pos, unsigned char) { return Run(pos, 1, nullptr); }
        bool Wide(Pos pos, unsigned char, unsigned char)
        {
            const Pos lands = w.cell > 0 && w.cell + 2 > l.m_columns ? w.row + 1 : w.row;
            if (lands >= target) {
                found = pos;
                return false;
            }
            l.PlaceWide(w);
            return true;
        }
        bool LineEnd(Pos pos, int)
        {
            if (w.row >= target) {
                found = pos;
                return false;
            }
            ++w.row;
            w.cell = 0;
            return true;
        }
    } find{*this, row, WrapState{s.row, s.cell}};
    Walk(s.start, m_end, find);
    return find.found >= 0 ? find.found : m_end;
}

Pos ByteTextLayout::PositionAt(Pos row, double cell, double fraction)
{
    Update();
    row = std::clamp<Pos>(row, 0, m_wrap.row);
    const Pos start = RowStart(row);
    struct Hit {
        const ByteTextLayout& l;
        double cell;
        double fraction;
        WrapState w;
        Pos found = -1;
        // A character of `cells` cells at the current state: true when the search is over.
        bool Place(Pos pos, Pos cells)
        {
            if (w.cell > 0 && w.cell + cells > l.m_columns) {
                found = pos; // the row is full: the caret goes to its end
                return true;
            }
            if (cell < static_cast<double>(w.cell) + static_cast<double>(cells) * fraction) {
                found = pos;
                return true;
            }
            w.cell += cells;
            return false;
        }
        bool Run(Pos pos, Pos n, const unsigned char*)
        {
            const Pos c = l.m_columns;
            const Pos room = std::max<Pos>(0, c - w.cell);
            const Pos fit = w.cell == 0 ? std::max<Pos>(room, 1) : room;
            // The first character j with cell < w.cell + j + fraction.
            Pos j = static_cast<Pos>(std::floor(cell - fraction - static_cast<double>(w.cell))) + 1;
            j = std::max<Pos>(j, 0);
            if (j < std::min(n, fit)) {
                found = pos + j;
                return false;
            }
            if (n >= fit) {
                found = pos + fit;
                return false;
            }
            w.cell += n;
            return true;
        }
        bool Single(Pos pos, unsigned char) { return Run(pos, 1, nullptr); }
        bool Wide(Pos pos, unsigned char, unsigned char) { return !Place(pos, 2); }
        bool LineEnd(Pos pos, int)
        {
            found = pos;
            return false;
        }
    } hit{*this, cell, fraction, WrapState{row, 0}};
    Walk(start, m_end, hit);
    return hit.found >= 0 ? hit.found : m_end;
}

Pos ByteTextLayout::LineLocalRowStart(Pos pos, Pos limit)
{
    IndexTail();
    pos = std::clamp<Pos>(pos, 0, m_end);
    const Pos lineStart = LineStart(pos, std::numeric_limits<Pos>::max());
    // Rows counted from the line's start: whole plain segments arithmetically, the rest walked.
    struct Track {
        const ByteTextLayout& l;
        WrapState w;
        Pos rowStart;
        bool Run(Pos at, Pos n, const unsigned char*)
        {
            const Pos c = l.m_columns;
            const Pos total = std::min(w.cell, c) + n;
            if (total > c)
                rowStart = at + n - ((total - 1) % c + 1);
            l.PlaceNarrow(w, n);
            return true;
        }
        bool Single(Pos at, unsigned char) { return Run(at, 1, nullptr); }
        bool Wide(Pos at, unsigned char, unsigned char)
        {
            if (w.cell > 0 && w.cell + 2 > l.m_columns)
                rowStart = at;
            l.PlaceWide(w);
            return true;
        }
        bool LineEnd(Pos at, int bytes)
        {
            ++w.row;
            w.cell = 0;
            rowStart = at + bytes;
            return true;
        }
    } track{*this, WrapState{}, lineStart};
    Pos p = lineStart;
    for (std::size_t k = SegmentAtOrBefore(lineStart); p < pos; ++k) {
        const Segment& s = m_segments[k];
        const Pos segmentEnd = std::min(SegmentEnd(k), pos);
        if ((s.flags & kPlain) && segmentEnd == SegmentEnd(k)) {
            track.Run(p, segmentEnd - p, nullptr);
        } else {
            limit -= segmentEnd - p;
            if (limit < 0)
                return -1;
            Walk(p, segmentEnd, track);
        }
        p = segmentEnd;
    }
    if (pos < m_end) {
        // The character at `pos` starts a row of its own when it does not fit this one.
        NextCells peek;
        Walk(pos, m_end, peek);
        if (peek.cells > 0 && track.w.cell > 0 && track.w.cell + peek.cells > m_columns)
            return pos;
    }
    return track.rowStart;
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
        const ByteTextLayout& l;
        const DecodeTables& t;
        Pos lastRow;
        WrapState w;
        std::vector<PlacedChar>* out;
        bool Put(Pos pos, int bytes, CharKind kind, char16_t unit, int cells)
        {
            if (cells > 0 && w.cell > 0 && w.cell + cells > l.m_columns) {
                ++w.row;
                w.cell = 0;
            }
            if (w.row > lastRow)
                return false;
            out->push_back(PlacedChar{pos, bytes, kind, unit, w.row, w.cell, cells});
            if (kind == CharKind::LineEnd) {
                ++w.row;
                w.cell = 0;
            } else {
                w.cell += cells;
            }
            return true;
        }
        bool Run(Pos pos, Pos n, const unsigned char* d)
        {
            for (Pos i = 0; i < n; ++i) {
                if (!Put(pos + i, 1, CharKind::Narrow, t.single[d[i]], 1))
                    return false;
            }
            return true;
        }
        bool Single(Pos pos, unsigned char b) { return Put(pos, 1, CharKind::Narrow, t.single[b], 1); }
        bool Wide(Pos pos, unsigned char lead, unsigned char trail)
        {
            return Put(pos, 2, CharKind::Wide, t.pairs[static_cast<std::size_t>(PairIndex(lead, trail))], 2);
        }
        bool LineEnd(Pos pos, int bytes) { return Put(pos, bytes, CharKind::LineEnd, u'\n', 0); }
    } place{*this, byte_text::DisplayTables(), lastRow, WrapState{firstRow, 0}, out};
    Walk(start, m_end, place);
}
