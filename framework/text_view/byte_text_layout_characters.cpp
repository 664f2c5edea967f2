// Characters and lines: byte offsets to character indexes and back, stepping between
// characters, the bounds of a line and the displayed text of a range.
#include "framework/text_view/byte_text_layout.h"

#include <algorithm>

#include "framework/text_view/internal/byte_text_layout_walk.h"

using byte_text::DecodeTables;
using byte_text::PairIndex;

using Pos = ByteTextLayout::Pos;

// Turns byte offsets into character indexes and back, steps between characters, finds line bounds
// and builds the text of a range. Queries that use the index call Update() before they clamp,
// since m_end and m_chars may grow there. Most then take a segment as a known character start and
// Walk forward from it with a small local visitor, whose callbacks return false to stop. LineStart
// does not update the index itself and relies on its caller for that.
char16_t ByteTextLayout::DisplayChar(unsigned char byte)
{
    return byte_text::DisplayTables().single[byte];
}

char16_t ByteTextLayout::DisplayPair(unsigned char lead, unsigned char trail)
{
    // The check comes before the table access because PairIndex is meant for valid pairs only; a
    // trail of 0x7F, for example, gives the replacement character.
    if (!byte_text::IsLead(lead) || !byte_text::IsTrail(trail))
        return byte_text::kReplacement;
    return byte_text::DisplayTables().pairs[static_cast<std::size_t>(PairIndex(lead, trail))];
}

Pos ByteTextLayout::CharacterIndexOf(Pos pos)
{
    Update();
    pos = std::clamp<Pos>(pos, 0, m_end);
    // Only the characters between the segment's start and pos are counted. If 3000 characters
    // precede a segment that starts at 4097, offset 4107 after ten one-byte characters has index
    // 3010.
    const Segment s = Seg(SegmentAtOrBefore(pos));
    byte_text::WeightedCount characters;
    Walk(s.start, pos, characters);
    return s.chars + characters.total;
}

Pos ByteTextLayout::PositionOfCharacter(Pos index)
{
    Update();
    index = std::clamp<Pos>(index, 0, m_chars);
    // The index one past the last character has no character to find, so it maps to the indexed
    // end.
    if (index == m_chars)
        return m_end;
    const Segment s = Seg(SegmentForCharacter(index));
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
            // A run holds one-byte characters, so the target's offset is computed without visiting
            // them: with n = 100, k = 50 and target = 120, it is pos + 20. When n + k equals the
            // target, the run ends just before it and the walk goes on.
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
        bool Coded(Pos pos, int, char32_t, int) { return One(pos); }
    } find{index, s.chars};
    Walk(s.start, m_end, find);
    return find.found >= 0 ? find.found : m_end;
}

// Characters are found by walking forward from a segment start, never by looking back from pos,
// because a GBK trail byte can have the value of a lead byte.
Pos ByteTextLayout::FloorCharacterStart(Pos pos)
{
    Update();
    pos = std::clamp<Pos>(pos, 0, m_end);
    if (pos == m_end)
        return pos;
    const Segment s = Seg(SegmentAtOrBefore(pos));
    struct Floor {
        Pos target;
        Pos found = -1;
        bool Check(Pos pos, Pos bytes)
        {
            // Characters arrive in order, so the first one that ends past the target holds it: for
            // CR LF at 10, target 11 is below 12 and gives 10.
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
        bool Coded(Pos pos, int bytes, char32_t, int) { return Check(pos, bytes); }
    } floor{pos};
    // Up to the character that holds `pos` and no further: a walk to the end would read every
    // byte of a long run of narrow characters (all of a hex text) once per call.
    Walk(s.start, pos + 1, floor);
    return floor.found >= 0 ? floor.found : m_end;
}

// Reads at pos directly without a segment look-up, so pos has to be a character start; from inside
// a character the bytes would be split wrongly.
Pos ByteTextLayout::NextCharacterStart(Pos pos)
{
    Update();
    if (pos >= m_end)
        return m_end;
    struct Step {
        Pos end = -1;
        bool Run(Pos pos, Pos, const unsigned char*)
        {
            // A run may be long, but only its first byte is the character at pos.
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
        bool Coded(Pos pos, int bytes, char32_t, int)
        {
            end = pos + bytes;
            return false;
        }
    } step;
    pos = std::max<Pos>(pos, 0);
    Walk(pos, pos + 1, step); // the one character that starts at `pos`
    return step.end >= 0 ? std::min(step.end, m_end) : m_end;
}

Pos ByteTextLayout::PreviousCharacterStart(Pos pos)
{
    if (pos <= 0)
        return 0;
    // The byte before pos belongs to the previous character, whatever its length: with a pair at 4
    // and 5, position 6 looks up byte 5 and gets 4.
    return FloorCharacterStart(pos - 1);
}
// A line end belongs to the line it closes. In "ab", CR LF, "cd", positions 0 to 2 give the bounds
// 0 and 4, and position 4 gives 4 and 6.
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
        bool Coded(Pos, int, char32_t, int) { return true; }
        bool LineEnd(Pos pos, int bytes)
        {
            end = pos + bytes;
            return false;
        }
    } forward;
    const Pos walked =
        Walk(pos, pos + std::min(limit, m_end - pos), forward); // no overflow near the limit's maximum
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
        bool Coded(Pos, int, char32_t, int) { return true; }
        bool LineEnd(Pos at, int bytes)
        {
            // Overwritten at each line end, so the last one before pos remains.
            lastEnd = at + bytes;
            return true;
        }
    };
    // Segments without a line end are passed over without reading them, and so are whole
    // blocks without one, within the limit.
    for (std::size_t i = SegmentAtOrBefore(pos);; --i) {
        const std::size_t b = i / m_perBlock;
        if (b + 1 < m_blocks.size() && !(m_blocks[b].flags & kHasLineEnd) &&
            pos - m_blocks[b].start < limit) {
            if (b == 0)
                return 0;
            // Moves to the block's first segment, and the loop's decrement then lands on the last
            // segment of the block before: 600 becomes 512, then 511. Block 0 has returned
            // already, so the unsigned index cannot drop below zero.
            i = b * m_perBlock;
            continue;
        }
        const Segment s = Seg(i);
        if (s.flags & kHasLineEnd) {
            Backward back;
            // Stopping at pos leaves out a line end that starts there. The segment's only line end
            // may also lie after pos; lastEnd then stays -1 and the search goes on backward.
            Walk(s.start, std::min(SegmentEnd(i), pos), back);
            if (back.lastEnd >= 0)
                return back.lastEnd;
        }
        // When the limit ends the search, the result is a character start but not necessarily a
        // line start.
        if (i == 0 || pos - s.start >= limit)
            return s.start;
    }
}

QString ByteTextLayout::DisplayText(Pos from, Pos to)
{
    return TextOf(from, to, false);
}

QString ByteTextLayout::PlainText(Pos from, Pos to)
{
    return TextOf(from, to, true);
}

QString ByteTextLayout::TextOf(Pos from, Pos to, bool pairs)
{
    Update();
    from = std::clamp<Pos>(from, 0, m_end);
    // With from as the lower bound, a reversed range becomes empty.
    to = std::clamp<Pos>(to, from, m_end);
    struct Decode {
        const DecodeTables& t;
        bool pairs;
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
        bool Coded(Pos, int, char32_t code, int)
        {
            // With pairs, U+1F600 becomes the two units D83D DE00. Without them it stays one unit,
            // which keeps character indexes equal to offsets in the displayed text.
            if (pairs && code > 0xFFFF) {
                out.append(QChar(QChar::highSurrogate(code)));
                out.append(QChar(QChar::lowSurrogate(code)));
            } else {
                out.append(QChar(byte_text::Utf8DisplayUnit(code)));
            }
            return true;
        }
    } decode{byte_text::DisplayTables(), pairs, {}};
    // The byte count is enough for all units: a character has at least one byte, and one that
    // yields a surrogate pair has four.
    decode.out.reserve(static_cast<qsizetype>(to - from));
    Walk(from, to, decode);
    return decode.out;
}
