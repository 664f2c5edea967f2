// Internal to framework/text_view, not part of its interface: only the wing and its tests include it.
// The walk over the characters of a byte text and the wrap arithmetic, shared by the parts of
// ByteTextLayout (private to this folder). Defined here, inline, because every query and the
// indexing of received text run through them.
//
// Contract:
// - ByteTextLayout::Walk(from, to, visitor): hands the visitor every character that starts in
//   [from, to), `from` being a character start, in order: Run(pos, n, bytes) for n narrow ASCII
//   characters (`bytes` points at the first of them), Single(pos, byte) for another one-byte
//   character, Wide(pos, lead, trail) and LineEnd(pos, bytes) (CR LF, LF or CR; a CR LF is one
//   even when `to` falls between them). A visitor returns false to stop. Returns the offset after
//   the last character walked; a lead byte that ends the text is pending and stops the walk.
//   In UTF-8 every character that is not narrow ASCII or a line end comes as
//   Coded(pos, bytes, code, cells): a sequence of 2..4 bytes, or one bad byte as U+FFFD; a
//   sequence cut by the end of the text is pending. The decoding is chosen once per walk: the
//   loop is one template, WalkWith<Step>, compiled once per decoding step (GbkStep, Utf8Step), so
//   each byte costs no dispatch.
// - Wrapper: the word wrap as a Walk visitor (ByteTextLayout's contract says where rows break).
//   It places each character it is handed onward from a WrapState and moves to a new row where
//   one starts, at the earliest character it knows to be on that row: a row start, once made,
//   never moves. A run of narrow characters costs a few steps per row, not per byte. After each
//   new row it asks `stop(state)` and ends the walk when the answer is true.
#pragma once

#include <algorithm>

#include "framework/text_view/internal/byte_text_gbk.h"
#include "framework/text_view/byte_text_layout.h"
#include "framework/text_view/internal/byte_text_utf8.h"

namespace byte_text {

using Pos = ByteTextLayout::Pos;

// Reads the rope block by block without copying; the block being read stays in memory while
// the reader holds it.
class ByteReader {
public:
    explicit ByteReader(const CString& text) : m_text(text) {}

    // The bytes from `pos` to the end of its block; *end receives the offset after them.
    const unsigned char* Chunk(Pos pos, Pos* end)
    {
        if (pos < m_chunk.Begin() || pos >= m_chunk.End())
            m_chunk = m_text.ChunkAt(pos);
        *end = m_chunk.End();
        return reinterpret_cast<const unsigned char*>(m_chunk.Data()) + (pos - m_chunk.Begin());
    }

    unsigned char At(Pos pos)
    {
        Pos end = 0;
        return *Chunk(pos, &end);
    }

private:
    const CString& m_text;
    CString::Chunk m_chunk;
};

// A walk's visitor that counts what it passes: a one-byte character counts one, a double-byte
// character `wide` and a line end `lineEnd` (cells: 2 and 0; characters: 1 and 1).
struct WeightedCount {
    ByteTextLayout::Pos wide = 1;
    ByteTextLayout::Pos lineEnd = 1;
    ByteTextLayout::Pos total = 0;
    bool Run(ByteTextLayout::Pos, ByteTextLayout::Pos n, const unsigned char*)
    {
        total += n;
        return true;
    }
    bool Single(ByteTextLayout::Pos, unsigned char)
    {
        ++total;
        return true;
    }
    bool Wide(ByteTextLayout::Pos, unsigned char, unsigned char)
    {
        total += wide;
        return true;
    }
    bool LineEnd(ByteTextLayout::Pos, int)
    {
        total += lineEnd;
        return true;
    }
    bool Coded(ByteTextLayout::Pos, int, char32_t, int cells)
    {
        total += cells == 2 ? wide : 1;
        return true;
    }
};

} // namespace byte_text

namespace byte_text {

// The decoding steps a walk is compiled with: each hands the visitor the character at `p` whose
// first byte `b` is neither narrow ASCII nor a line end, sets `go` to the visitor's answer and
// returns the character's length in bytes, or 0 while it is pending (the rest of it has not
// arrived yet; the visitor is not called).
struct GbkStep {
    template <class V> static Pos Take(ByteReader& reader, Pos p, Pos length, unsigned char b, V& v, bool& go)
    {
        if (IsLead(b)) {
            if (p + 1 >= length)
                return 0;
            const unsigned char trail = reader.At(p + 1);
            if (IsTrail(trail)) {
                go = v.Wide(p, b, trail);
                return 2;
            }
        }
        go = v.Single(p, b);
        return 1;
    }
};

struct Utf8Step {
    template <class V> static Pos Take(ByteReader& reader, Pos p, Pos length, unsigned char b, V& v, bool& go)
    {
        if (b < 0x80) {
            go = v.Coded(p, 1, b, 1); // NarrowRun takes every other ASCII byte
            return 1;
        }
        unsigned char s[4] = {b, 0, 0, 0};
        const int n = static_cast<int>(std::min<Pos>(4, length - p));
        for (int k = 1; k < n; ++k)
            s[k] = reader.At(p + k);
        const Utf8Char c = DecodeUtf8(s, n);
        if (c.bytes == 0)
            return 0;
        go = v.Coded(p, c.bytes, c.code, c.bytes == 1 ? 1 : Utf8Cells(c.code));
        return c.bytes;
    }
};

} // namespace byte_text

template <class V> ByteTextLayout::Pos ByteTextLayout::Walk(Pos p, Pos to, V& v) const
{
    if (m_decoding == Decoding::Utf8)
        return WalkWith<byte_text::Utf8Step>(p, to, v);
    return WalkWith<byte_text::GbkStep>(p, to, v);
}

template <class Step, class V> ByteTextLayout::Pos ByteTextLayout::WalkWith(Pos p, Pos to, V& v) const
{
    using namespace byte_text;
    ByteReader reader(m_text);
    const Pos length = m_text.GetLength();
    to = std::min(to, length);
    while (p < to) {
        Pos chunkEnd = 0;
        const unsigned char* d = reader.Chunk(p, &chunkEnd);
        const Pos limit = std::min(to, chunkEnd);
        const Pos q = p + NarrowRun(d, limit - p);
        if (q > p) {
            const bool go = v.Run(p, q - p, d);
            p = q;
            if (!go)
                return p;
            continue;
        }
        const unsigned char b = d[0];
        bool go = true;
        if (b == kLF) {
            go = v.LineEnd(p, 1);
            p += 1;
        } else if (b == kCR) {
            const int n = p + 1 < length && reader.At(p + 1) == kLF ? 2 : 1;
            go = v.LineEnd(p, n);
            p += n;
        } else {
            const Pos n = Step::Take(reader, p, length, b, v, go);
            if (n == 0)
                return p; // pending: the rest of the character has not arrived yet
            p += n;
        }
        if (!go)
            return p;
    }
    return p;
}

template <class Stop> struct ByteTextLayout::Wrapper {
    Pos columns;
    WrapState& w;
    Stop stop;

    bool NewRow(Pos start)
    {
        ++w.row;
        w.rowStart = start;
        return !stop(w);
    }

    // One non-space character of `cells` cells; a double-byte one is a word of its own.
    bool Place(Pos pos, Pos cells, bool wide)
    {
        if (wide || w.atBreak) {
            w.wordStart = pos;
            w.wordCell = w.cell;
        }
        w.atBreak = wide;
        if (w.cell > 0 && w.cell + cells > columns) {
            if (w.wordCell > 0) {
                // The word does not fit what is left of the row: it starts the next one.
                w.cell -= w.wordCell;
                w.wordCell = 0;
                if (!NewRow(w.wordStart))
                    return false;
            }
            if (w.cell > 0 && w.cell + cells > columns) {
                // A word longer than a whole row: cut where the row is full.
                w.cell = 0;
                w.wordStart = pos;
                if (!NewRow(pos))
                    return false;
            }
        }
        w.cell += cells;
        return true;
    }

    // Characters [i, n) of a run that all fit the row.
    void Absorb(Pos pos, const unsigned char* d, Pos i, Pos n)
    {
        if (d[n - 1] == ' ') {
            w.atBreak = true;
        } else {
            Pos b = n - 1;
            while (b > i && d[b - 1] != ' ')
                --b;
            if (b > i) {
                w.wordStart = pos + b;
                w.wordCell = w.cell + (b - i);
            } else if (w.atBreak) {
                w.wordStart = pos + i;
                w.wordCell = w.cell;
            }
            w.atBreak = false;
        }
        w.cell += n - i;
    }

    // n one-byte, one-cell characters at `pos` (`d` their bytes): row by row.
    bool Run(Pos pos, Pos n, const unsigned char* d)
    {
        Pos i = 0;
        while (i < n) {
            const Pos room = columns - w.cell;
            if (n - i <= room) {
                Absorb(pos, d, i, n);
                return true;
            }
            const Pos e = i + std::max<Pos>(room, 0); // the first character past the row's end
            if (d[e] == ' ') {
                // Spaces stay on the row past its end; the next word starts the next row.
                Pos f = e + 1;
                while (f < n && d[f] == ' ')
                    ++f;
                Absorb(pos, d, i, f);
                if (f == n)
                    return true;
                w.cell = 0;
                w.wordStart = pos + f;
                w.wordCell = 0;
                w.atBreak = false;
                if (!NewRow(pos + f))
                    return false;
                i = f;
                continue;
            }
            // The word that holds character e: where it starts and in which cell.
            Pos b = e;
            while (b > i && d[b - 1] != ' ')
                --b;
            Pos start = w.wordStart;
            Pos startCell = w.wordCell;
            if (b > i) {
                start = pos + b;
                startCell = w.cell + (b - i);
            } else if (w.atBreak) {
                start = pos + i;
                startCell = w.cell;
            }
            w.atBreak = false;
            w.wordCell = 0;
            if (startCell > 0) {
                // The word starts the next row, with what of it came before e.
                w.cell = w.cell + (e - i) - startCell;
                w.wordStart = start;
                if (!NewRow(start))
                    return false;
            } else {
                // A word longer than a whole row: cut at e.
                w.cell = 0;
                w.wordStart = pos + e;
                if (!NewRow(pos + e))
                    return false;
            }
            i = e;
        }
        return true;
    }

    bool Single(Pos pos, unsigned char) { return Place(pos, 1, false); }
    bool Wide(Pos pos, unsigned char, unsigned char) { return Place(pos, 2, true); }
    bool Coded(Pos pos, int, char32_t, int cells) { return Place(pos, cells, cells == 2); }
    bool LineEnd(Pos pos, int bytes)
    {
        w.cell = 0;
        w.wordCell = 0;
        w.atBreak = false;
        w.wordStart = pos + bytes;
        return NewRow(pos + bytes);
    }
};
