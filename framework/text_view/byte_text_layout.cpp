#include "framework/text_view/byte_text_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "framework/strings/gbk.h"

namespace {

using Pos = ByteTextLayout::Pos;

constexpr unsigned char kCR = 0x0D;
constexpr unsigned char kLF = 0x0A;
constexpr char16_t kReplacement = 0xFFFD;
constexpr Pos kMaxColumns = Pos{1} << 20;

bool IsLead(unsigned char b)
{
    return b >= 0x81 && b <= 0xFE;
}

bool IsTrail(unsigned char b)
{
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

// Bytes that are one narrow character whatever follows them: ASCII but CR and LF. Runs of them
// are the hot path (hex text is nothing else).
constexpr std::array<bool, 256> kNarrowAscii = [] {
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

// Length of the run of narrow ASCII bytes at the start of [d, d + n). Short runs (text) byte by
// byte; long ones (hex text is nothing else) eight bytes at a time.
inline Pos NarrowRun(const unsigned char* d, Pos n)
{
    Pos i = 0;
    const Pos head = std::min<Pos>(n, 16);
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

constexpr int kTrailCount = 0xFE - 0x40; // 0x40..0xFE without 0x7F

int PairIndex(unsigned char lead, unsigned char trail)
{
    return (lead - 0x81) * kTrailCount + (trail < 0x7F ? trail - 0x40 : trail - 0x41);
}

struct DecodeTables {
    std::array<char16_t, 256> single{};
    std::vector<char16_t> pairs;
};

// Builds the GBK tables once through the program's own converter, so the view and every other
// text path agree. The pairs are decoded in one pass, each followed by LF (never a trail byte),
// so a pair the converter does not take as one character cannot swallow its neighbour.
DecodeTables BuildTables()
{
    DecodeTables t;
    for (int b = 0; b < 0x20; ++b)
        t.single[static_cast<std::size_t>(b)] = static_cast<char16_t>(0x2400 + b); // Control Pictures
    t.single[0x09] = u'\t';
    t.single[kCR] = u'\n';
    t.single[kLF] = u'\n';
    for (int b = 0x20; b < 0x7F; ++b)
        t.single[static_cast<std::size_t>(b)] = static_cast<char16_t>(b);
    t.single[0x7F] = 0x2421;
    for (int b = 0x80; b < 0x100; ++b)
        t.single[static_cast<std::size_t>(b)] = kReplacement;
    const QString euro = GbkToUnicode(std::string_view("\x80", 1));
    if (euro.size() == 1 && !euro.at(0).isSurrogate() && euro.at(0).unicode() >= 0x80)
        t.single[0x80] = euro.at(0).unicode();

    std::string all;
    all.reserve(static_cast<std::size_t>(126 * kTrailCount * 3));
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            all.push_back(static_cast<char>(lead));
            all.push_back(static_cast<char>(trail));
            all.push_back('\n');
        }
    }
    const QString decoded = GbkToUnicode(std::string_view(all));
    t.pairs.assign(static_cast<std::size_t>(126 * kTrailCount), kReplacement);
    std::size_t pair = 0;
    qsizetype unitStart = 0;
    for (qsizetype i = 0; i < decoded.size() && pair < t.pairs.size(); ++i) {
        if (decoded.at(i) != u'\n')
            continue;
        if (i - unitStart == 1) {
            const QChar c = decoded.at(unitStart);
            if (!c.isSurrogate() && c.unicode() >= 0x80)
                t.pairs[pair] = c.unicode();
        }
        ++pair;
        unitStart = i + 1;
    }
    return t;
}

const DecodeTables& Tables()
{
    static const DecodeTables tables = BuildTables();
    return tables;
}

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

} // namespace

ByteTextLayout::ByteTextLayout()
{
    m_segments.push_back(Segment{0, 0, 0, 0, kPlain});
}

char16_t ByteTextLayout::DisplayChar(unsigned char byte)
{
    return Tables().single[byte];
}

char16_t ByteTextLayout::DisplayPair(unsigned char lead, unsigned char trail)
{
    if (!IsLead(lead) || !IsTrail(trail))
        return kReplacement;
    return Tables().pairs[static_cast<std::size_t>(PairIndex(lead, trail))];
}

// Walks the characters that start in [from, to), `from` being a character start, and hands
// them to the visitor: Run(pos, n, bytes) for n narrow ASCII characters, Single(pos, byte) for
// another one-byte character, Wide(pos, lead, trail) and LineEnd(pos, bytes). A visitor returns
// false to stop. Returns the offset after the last character walked; a pending lead byte at the
// end of the text stops the walk before it.
template <class V> Pos ByteTextLayout::Walk(Pos p, Pos to, V& v) const
{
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

void ByteTextLayout::PlaceNarrow(WrapState& w, Pos n) const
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

void ByteTextLayout::PlaceWide(WrapState& w) const
{
    if (w.cell > 0 && w.cell + 2 > m_columns) {
        ++w.row;
        w.cell = 0;
    }
    w.cell += 2;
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
    struct Wrap {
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
    const std::size_t i = m_wrapValid - 1;
    const Segment& s = m_segments[i];
    WrapState w{s.row, s.cell};
    const Pos end = SegmentEnd(i);
    if (s.flags & kPlain) {
        PlaceNarrow(w, end - s.start);
    } else {
        Wrap v{*this, w};
        Walk(s.start, end, v);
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

Pos ByteTextLayout::CharacterIndexOf(Pos pos)
{
    Update();
    pos = std::clamp<Pos>(pos, 0, m_end);
    const Segment& s = m_segments[SegmentAtOrBefore(pos)];
    struct Count {
        Pos n = 0;
        bool Run(Pos, Pos k, const unsigned char*)
        {
            n += k;
            return true;
        }
        bool Single(Pos, unsigned char)
        {
            ++n;
            return true;
        }
        bool Wide(Pos, unsigned char, unsigned char)
        {
            ++n;
            return true;
        }
        bool LineEnd(Pos, int)
        {
            ++n;
            return true;
        }
    } count;
    Walk(s.start, pos, count);
    return s.chars + count.n;
}

Pos ByteTextLayout::PositionOfCharacter(Pos index)
{
    Update();
    index = std::clamp<Pos>(index, 0, m_chars);
    if (index == m_chars)
        return m_end;
    const Segment& s = m_segments[SegmentForCharacter(index)];
    struct Find {
        Pos target;
        Pos n;
        Pos found = -1;
        bool One(Pos pos)
        {
            if (n == target) {
                found = pos;
                return false;
            }
            ++n;
            return true;
        }
        bool Run(Pos pos, Pos k, const unsigned char*)
        {
            if (n + k > target) {
                found = pos + (target - n);
                return false;
            }
            n += k;
            return true;
        }
        bool Single(Pos pos, unsigned char) { return One(pos); }
        bool Wide(Pos pos, unsigned char, unsigned char) { return One(pos); }
        bool LineEnd(Pos pos, int) { return One(pos); }
    } find{index, s.chars};
    Walk(s.start, m_end, find);
    return find.found >= 0 ? find.found : m_end;
}

Pos ByteTextLayout::FloorCharacterStart(Pos pos)
{
    Update();
    pos = std::clamp<Pos>(pos, 0, m_end);
    if (pos == m_end)
        return pos;
    const Segment& s = m_segments[SegmentAtOrBefore(pos)];
    struct Floor {
        Pos target;
        Pos found = -1;
        bool Check(Pos pos, Pos bytes)
        {
            if (target < pos + bytes) {
                found = pos;
                return false;
            }
            return true;
        }
        bool Run(Pos pos, Pos k, const unsigned char*)
        {
            if (target < pos + k) {
                found = target;
                return false;
            }
            return true;
        }
        bool Single(Pos pos, unsigned char) { return Check(pos, 1); }
        bool Wide(Pos pos, unsigned char, unsigned char) { return Check(pos, 2); }
        bool LineEnd(Pos pos, int bytes) { return Check(pos, bytes); }
    } floor{pos};
    Walk(s.start, m_end, floor);
    return floor.found >= 0 ? floor.found : m_end;
}

Pos ByteTextLayout::NextCharacterStart(Pos pos)
{
    Update();
    if (pos >= m_end)
        return m_end;
    struct Step {
        Pos end = -1;
        bool Run(Pos pos, Pos, const unsigned char*)
        {
            end = pos + 1;
            return false;
        }
        bool Single(Pos pos, unsigned char)
        {
            end = pos + 1;
            return false;
        }
        bool Wide(Pos pos, unsigned char, unsigned char)
        {
            end = pos + 2;
            return false;
        }
        bool LineEnd(Pos pos, int bytes)
        {
            end = pos + bytes;
            return false;
        }
    } step;
    Walk(std::max<Pos>(pos, 0), m_end, step);
    return step.end >= 0 ? std::min(step.end, m_end) : m_end;
}

Pos ByteTextLayout::PreviousCharacterStart(Pos pos)
{
    if (pos <= 0)
        return 0;
    return FloorCharacterStart(pos - 1);
}

ByteTextLayout::RowCell ByteTextLayout::Locate(Pos pos)
{
    Update();
    pos = std::clamp<Pos>(pos, 0, m_end);
    const Segment& s = m_segments[SegmentAtOrBefore(pos)];
    struct Advance {
        const ByteTextLayout& l;
        WrapState w;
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
    } advance{*this, WrapState{s.row, s.cell}};
    Walk(s.start, pos, advance);
    WrapState w = advance.w;
    if (pos < m_end) {
        // The character at `pos` may not fit the row: then the caret shows where it goes.
        struct Peek {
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
        } peek;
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

void ByteTextLayout::LineBounds(Pos pos, Pos limit, Pos* start, Pos* end)
{
    Update();
    pos = std::clamp<Pos>(pos, 0, m_end);
    limit = std::max<Pos>(limit, 1);

    struct Forward {
        Pos end = -1;
        bool Run(Pos, Pos, const unsigned char*) { return true; }
        bool Single(Pos, unsigned char) { return true; }
        bool Wide(Pos, unsigned char, unsigned char) { return true; }
        bool LineEnd(Pos pos, int bytes)
        {
            end = pos + bytes;
            return false;
        }
    } forward;
    const Pos walked = Walk(pos, std::min(m_end, pos + limit), forward);
    *end = forward.end >= 0 ? forward.end : walked;

    *start = LineStart(pos, limit);
}

Pos ByteTextLayout::LineStart(Pos pos, Pos limit)
{
    struct Backward {
        Pos lastEnd = -1;
        bool Run(Pos, Pos, const unsigned char*) { return true; }
        bool Single(Pos, unsigned char) { return true; }
        bool Wide(Pos, unsigned char, unsigned char) { return true; }
        bool LineEnd(Pos at, int bytes)
        {
            lastEnd = at + bytes;
            return true;
        }
    };
    // Segments without a line end are passed over without reading them.
    for (std::size_t i = SegmentAtOrBefore(pos);; --i) {
        const Segment& s = m_segments[i];
        if (s.flags & kHasLineEnd) {
            Backward back;
            Walk(s.start, std::min(SegmentEnd(i), pos), back);
            if (back.lastEnd >= 0)
                return back.lastEnd;
        }
        if (i == 0 || pos - s.start >= limit)
            return s.start;
    }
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
        struct Peek {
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
        } peek;
        Walk(pos, m_end, peek);
        if (peek.cells > 0 && track.w.cell > 0 && track.w.cell + peek.cells > m_columns)
            return pos;
    }
    return track.rowStart;
}

QString ByteTextLayout::DisplayText(Pos from, Pos to)
{
    Update();
    from = std::clamp<Pos>(from, 0, m_end);
    to = std::clamp<Pos>(to, from, m_end);
    struct Decode {
        const DecodeTables& t;
        QString out;
        bool Run(Pos, Pos n, const unsigned char* d)
        {
            for (Pos i = 0; i < n; ++i)
                out.append(QChar(t.single[d[i]]));
            return true;
        }
        bool Single(Pos, unsigned char b)
        {
            out.append(QChar(t.single[b]));
            return true;
        }
        bool Wide(Pos, unsigned char lead, unsigned char trail)
        {
            out.append(QChar(t.pairs[static_cast<std::size_t>(PairIndex(lead, trail))]));
            return true;
        }
        bool LineEnd(Pos, int)
        {
            out.append(QChar(u'\n'));
            return true;
        }
    } decode{Tables(), {}};
    decode.out.reserve(static_cast<qsizetype>(to - from));
    Walk(from, to, decode);
    return decode.out;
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
    } place{*this, Tables(), lastRow, WrapState{firstRow, 0}, out};
    Walk(start, m_end, place);
}
