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
// - PlaceNarrow(w, n) / PlaceWide(w): the wrap state after n one-cell characters / one
//   two-cell character placed at `w` (a two-cell character never splits across rows).
#pragma once

#include <algorithm>

#include "framework/text_view/byte_text_gbk.h"
#include "framework/text_view/byte_text_layout.h"

namespace byte_text {

using Pos = ByteTextLayout::Pos;

// Reads the rope block by block without copying.
class ByteReader {
public:
    explicit ByteReader(const CString& text) : m_text(text), m_length(text.GetLength()) {}

    // The bytes from `pos` to the end of its block; *end receives the offset after them.
    const unsigned char* Chunk(Pos pos, Pos* end)
    {
        if (pos < m_base || pos >= m_limit)
            Load(pos);
        *end = m_limit;
        return m_data + (pos - m_base);
    }

    unsigned char At(Pos pos)
    {
        Pos end = 0;
        return *Chunk(pos, &end);
    }

private:
    void Load(Pos pos)
    {
        const Pos blockEnd = std::min(m_length, (pos / CString::kBlockSize + 1) * CString::kBlockSize);
        m_base = pos;
        m_limit = pos;
        m_data = nullptr;
        m_text.ForEachChunk(pos, blockEnd, [this](const char* data, Pos length) {
            if (m_data == nullptr) {
                m_data = reinterpret_cast<const unsigned char*>(data);
                m_limit = m_base + length;
            }
        });
    }

    const CString& m_text;
    Pos m_length;
    const unsigned char* m_data = nullptr;
    Pos m_base = 0;
    Pos m_limit = 0;
};

} // namespace byte_text

template <class V> ByteTextLayout::Pos ByteTextLayout::Walk(Pos p, Pos to, V& v) const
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
        } else if (IsLead(b)) {
            if (p + 1 >= length)
                return p; // pending: its trail byte has not arrived yet
            const unsigned char trail = reader.At(p + 1);
            if (IsTrail(trail)) {
                go = v.Wide(p, b, trail);
                p += 2;
            } else {
                go = v.Single(p, b);
                p += 1;
            }
        } else {
            go = v.Single(p, b);
            p += 1;
        }
        if (!go)
            return p;
    }
    return p;
}

inline void ByteTextLayout::PlaceNarrow(WrapState& w, Pos n) const
{
    if (n <= 0)
        return;
    const Pos c = m_columns;
    const Pos used = std::min(w.cell, c);
    const Pos total = used + n;
    if (total <= c) {
        w.cell = total;
        return;
    }
    w.row += (total - 1) / c;
    w.cell = (total - 1) % c + 1;
}

inline void ByteTextLayout::PlaceWide(WrapState& w) const
{
    if (w.cell > 0 && w.cell + 2 > m_columns) {
        ++w.row;
        w.cell = 0;
    }
    w.cell += 2;
}

struct ByteTextLayout::RowPlacer {
    const ByteTextLayout& l;
    WrapState& w;
    bool Run(Pos, Pos n, const unsigned char*)
    {
        l.PlaceNarrow(w, n);
        return true;
    }
    bool Single(Pos, unsigned char)
    {
        l.PlaceNarrow(w, 1);
        return true;
    }
    bool Wide(Pos, unsigned char, unsigned char)
    {
        l.PlaceWide(w);
        return true;
    }
    bool LineEnd(Pos, int)
    {
        ++w.row;
        w.cell = 0;
        return true;
    }
};
