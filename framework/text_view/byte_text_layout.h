// ByteTextLayout: the character and row index behind the byte text view. It reads a GBK byte
// text (a CString, shared, never copied) and answers where characters, lines and wrapped rows
// are, without ever decoding or measuring the whole text at once.
//
// Contract:
// - Characters: a byte below 0x80 is one character; a lead byte 0x81..0xFE followed by a trail
//   byte 0x40..0xFE (not 0x7F) is one double-width character; any other byte (0x80, 0xFF, a lead
//   byte without a trail) is one character of its own, never dropped. A lead byte that is the
//   last byte of the text is pending: it is no character yet, and becomes one (with its trail,
//   or alone) once the next byte is there.
// - UTF-8 (SetDecoding): the same bytes read as UTF-8 instead. A well-formed sequence is one
//   character, of two cells when it is wide (byte_text_utf8.h: East Asian Width W or F), laid
//   out as a double-byte character is; every byte of a
//   malformed sequence is a character of its own shown as U+FFFD; a sequence cut by the end of
//   the text is pending, as a trailing lead byte is. A character beyond U+FFFF is U+FFFD in the
//   displayed text (one unit per character) and painted from PlacedChar::supplementary; in
//   PlainText it is itself, a surrogate pair.
// - Line ends: CR LF, a lone LF and a lone CR are each one line-end character. A CR that ends
//   the text joins an LF appended later (still one line end).
// - Display: every character is exactly one UTF-16 unit (DisplayChar): 0x00 shows as U+2400,
//   other control bytes as their Control Pictures (tab stays a tab), invalid bytes as U+FFFD,
//   a line end as '\n'. So character offsets are UTF-16 offsets of the displayed text.
// - Rows: lines wrap at Columns() cells at word boundaries, as a multi-line edit box wraps; a
//   one-byte character takes one cell, a double-byte one two. A row may break after a space
//   and before or after a double-byte character; a word (the characters between such breaks)
//   that does not fit the rest of its row starts the next row whole, and only a word longer than
//   a whole row is cut, at the row's end. Spaces never start a row after a break: those that do
//   not fit stay on their row, past its last cell. A line end closes its row; an empty line is
//   one row; the text always has at least one row. Text added later can move the last word of
//   the text to a row of its own, never anything before it.
// - Positions are byte offsets. A "character start" is where a character begins; the indexed
//   end (IndexedEnd) counts as one too. Functions that take a position expect a character start
//   unless they say otherwise.
// - Cost: SetText is O(1). The first query after it indexes only the bytes added since (or, for
//   a text that does not extend the old one, from the first byte that may differ); wrapping the
//   new bytes looks back no further than the start of the text's last word. Every lookup scans
//   at most one 4 KiB segment and the rows it touches, once the segments of the 1 MiB block
//   that holds it are known.
// - Memory (IndexBytes): one entry of about 100 bytes per 1 MiB block of text, and the 4 KiB
//   segments of the newest block and of the few blocks used last. A block whose segments are not
//   at hand gets them by reading its text once (the first lookup there after a jump).
// - Changing the column count starts a re-wrap that runs in steps (ContinueRewrap); blocks
//   without line ends or double-byte characters re-wrap row by row without reading every byte.
//   The queries below complete it first, except those marked as working while it is under way.
// - Not thread-safe; the GUI thread owns it. Queries are non-const because they index lazily.
#pragma once

#include <QChar>
#include <QString>
#include <chrono>
#include <cstdint>
#include <vector>

#include "framework/strings/cstring.h"

class ByteTextLayout {
public:
    using Pos = std::int64_t;

    enum class CharKind : std::uint8_t { Narrow, Wide, LineEnd };

    // One character as placed on screen.
    struct PlacedChar {
        Pos pos;   // byte offset of its first byte
        int bytes; // 1 or 2 (GBK), 1 to 4 (UTF-8)
        CharKind kind;
        char16_t unit; // the displayed UTF-16 unit
        Pos row;
        Pos cell;  // first cell in the row
        int cells; // 0 for a line end
        char32_t supplementary; // the character beyond U+FFFF that `unit` stands for, else 0
    };

    // How bytes become characters: GBK (the default) or UTF-8.
    enum class Decoding : std::uint8_t { Gbk, Utf8 };

    struct RowCell {
        Pos row;
        Pos cell;
    };

    // `segmentsPerBlock`: segments per block of the coarse index (at least 1); smaller blocks
    // only for tests that cross many of them in little text.
    explicit ByteTextLayout(int segmentsPerBlock = kSegmentsPerBlock);

    // Replaces the text. `keepBefore`: the new text is known to hold the same bytes as the old
    // one before this offset, so the index of that part is kept (0: re-index everything; the old
    // text's length or more when the new text extends it).
    void SetText(const CString& text, Pos keepBefore);
    const CString& Text() const { return m_text; }
    // SetText(text, Text().GetLength()) in O(1) when `text` is a longer version of the current
    // one in the same blocks (CString::CatchUpWith); false, with nothing changed, otherwise.
    bool CatchUp(const CString& text) { return m_text.CatchUpWith(text); }

    // Reads the same bytes in another decoding from now on: everything is indexed again, lazily,
    // as after a SetText of a new text.
    void SetDecoding(Decoding decoding);
    Decoding GetDecoding() const { return m_decoding; }

    // Cells per row, at least 1.
    void SetColumns(Pos columns);
    Pos Columns() const { return m_columns; }

    // Bytes that form characters so far (all but a pending lead byte).
    Pos IndexedEnd();
    Pos CharacterCount();
    Pos RowCount();

    // Character index of the character that starts at `pos` (or of the indexed end).
    Pos CharacterIndexOf(Pos pos);
    // Byte offset of character `index` (clamped to [0, CharacterCount()]).
    Pos PositionOfCharacter(Pos index);
    // The character start at or before any byte offset (clamped to the indexed range).
    Pos FloorCharacterStart(Pos pos);
    // The character start after / before the character start `pos` (clamped at the ends).
    Pos NextCharacterStart(Pos pos);
    Pos PreviousCharacterStart(Pos pos);

    // Row and cell where the caret at `pos` shows: before the character at `pos` (which moves to
    // the next row when it wraps), or after the last character for the indexed end.
    RowCell Locate(Pos pos);
    // The first character of `row` (clamped); the indexed end for an empty last row.
    Pos RowStart(Pos row);
    // A position in `row` from a fractional cell count from the left: the first character whose
    // cells reach past `cell` by more than `fraction` of its width (0.5: the nearest caret
    // position; 1.0: the character under `cell`); the row's line end, or its end, when none.
    Pos PositionAt(Pos row, double cell, double fraction = 0.5);
    // Bounds [start, end) of the line (between line ends) that holds `pos`, the end including
    // its line end; each side stops after looking through `limit` bytes.
    void LineBounds(Pos pos, Pos limit, Pos* start, Pos* end);

    // The characters of rows [firstRow, lastRow], in order (replaces *out).
    void PlaceRows(Pos firstRow, Pos lastRow, std::vector<PlacedChar>* out);

    // The displayed text of bytes [from, to) (character starts): one unit per character.
    QString DisplayText(Pos from, Pos to);
    // The same characters as text to hand on (the clipboard, a screen reader's reading): as
    // DisplayText, but a character beyond U+FFFF is itself, a surrogate pair, not U+FFFD.
    QString PlainText(Pos from, Pos to);
    // The displayed unit of a one-byte character and of a double-byte pair.
    static char16_t DisplayChar(unsigned char byte);
    static char16_t DisplayPair(unsigned char lead, unsigned char trail);

    // While a re-wrap is under way (these neither complete it nor need it complete):
    bool WrapComplete() const { return m_wrapDone; }
    // Re-wraps until done or until `budget` has passed; true when done.
    bool ContinueRewrap(std::chrono::microseconds budget);
    // Indexes the bytes added since the last query.
    void IndexNewText() { IndexTail(); }
    // The first character of the row that holds the character start `pos`, found from the start
    // of its line (or from a row the re-wrap has reached since); -1 when that would mean reading
    // more than `limit` bytes with line ends or double-byte characters in them (plain stretches
    // cost a few steps per row).
    Pos LineLocalRowStart(Pos pos, Pos limit);
    // The characters of `count` rows from the row start `rowStart`, rows numbered from 0.
    void PlaceRowsFrom(Pos rowStart, Pos count, std::vector<PlacedChar>* out);

    // Bytes the index holds in memory now (its vectors' capacities).
    std::size_t IndexBytes() const;

    // Segment size of the index (public for tests of boundary cases).
    static constexpr Pos kSegmentBytes = 4096;
    // Segments per block of the coarse index that stays in memory: 1 MiB of text, the rope's
    // block size, so finding a block's segments reads the one block that is read to paint it.
    static constexpr int kSegmentsPerBlock = 256;
    // Blocks whose segments are kept besides the newest one's.
    static constexpr int kCachedBlocks = 8;

private:
    // DisplayText, or PlainText with `pairs`.
    QString TextOf(Pos from, Pos to, bool pairs);
    // Where word wrapping stands after the characters placed so far.
    struct WrapState {
        Pos row = 0;
        Pos rowStart = 0; // first character of `row`
        Pos cell = 0;     // cells used on `row`; spaces that do not fit take it past the width
        // The word being placed: its first character and cell (unless atBreak).
        Pos wordStart = 0;
        Pos wordCell = 0;
        bool atBreak = false; // the next non-space character starts a word
    };
    static WrapState RowStartState(Pos rowStart, Pos row)
    {
        return WrapState{row, rowStart, 0, rowStart, 0, false};
    }
    // State at the first character start at or after kSegmentBytes * its index.
    struct Segment {
        Pos start;
        Pos chars;    // characters before start
        Pos rowStart; // a row start at or before start, fixed by the characters before start
        Pos row;      // its row
        std::uint8_t flags;
    };
    // The segment holds only one-byte, one-cell characters: each byte is a character.
    static constexpr std::uint8_t kPlain = 1;
    // A line end starts in the segment.
    static constexpr std::uint8_t kHasLineEnd = 2;
    // The coarse index: where each block of segmentsPerBlock segments starts. A block's first
    // segment is its start; the rest are found by indexing its text again from `wrap`.
    struct Block {
        Pos start;
        Pos chars;
        WrapState wrap;     // after the characters before start
        std::uint8_t flags; // kPlain when every segment is, kHasLineEnd when any is (full blocks)
    };
    struct CachedBlock {
        std::size_t block = kNone;
        std::uint64_t used = 0;
        std::vector<Segment> segments;
    };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // The walk over characters and the wrap engine, inline: byte_text_layout_walk.h.
    template <class V> Pos Walk(Pos from, Pos to, V& visitor) const;
    template <class Step, class V> Pos WalkWith(Pos from, Pos to, V& visitor) const;
    template <class Stop> struct Wrapper;
    // Wraps the characters [from, to) (indexed, `from` a character start) onward from `w`, plain
    // segments straight from their bytes; stops as soon as a row numbered `stopRow` starts (then
    // false, with w.row and w.rowStart telling that row).
    bool Advance(WrapState& w, Pos from, Pos to, Pos stopRow) const;
    // The start of the row after the one that starts at `rowStart`; -1 while that row is the last.
    Pos NextRowStart(Pos rowStart) const;
    // The start of the row that holds the character start `pos`, walking from the row start
    // `from` (row `row`); *rowOut receives its row.
    Pos RowHolding(Pos pos, Pos from, Pos row, Pos* rowOut) const;
    // Cells taken by the characters [from, to) of one row.
    Pos CellsBetween(Pos from, Pos to) const;
    void Update();
    bool RewrapStep();
    void IndexTail();
    void PlaceFrom(Pos start, Pos firstRow, Pos lastRow, std::vector<PlacedChar>* out);
    // Where the line holding `pos` starts, looking back through `limit` bytes at most.
    Pos LineStart(Pos pos, Pos limit);
    struct Indexer;
    // Hands the characters [from, to) of block b to `indexer`; returns where it stopped.
    Pos IndexWalk(std::size_t b, Pos from, Pos to, Indexer& indexer) const;
    // A new segment of the newest block at `pos` (a new block when that one is full).
    void PushTailSegment(Pos pos);

    // Segments are numbered across blocks: segment g is segment g % m_perBlock of block
    // g / m_perBlock. Seg(g) returns a copy, as finding it may replace the segments of another
    // block.
    std::size_t SegmentCount() const;
    Segment Seg(std::size_t g) const;
    Pos SegmentStart(std::size_t g) const;
    // Block b's segments (the newest block's as indexed; another's found again if not at hand).
    // Valid until the next call.
    const std::vector<Segment>& BlockSegments(std::size_t b) const;
    // Segments of block b from its entry; *end receives the wrap state at its end.
    std::vector<Segment> IndexBlock(std::size_t b, WrapState* end) const;
    void KeepBlockSegments(std::size_t b, std::vector<Segment> segments) const;
    void ForgetBlockSegments();
    void ForgetBlockSegments(std::size_t b) const;
    Pos BlockEnd(std::size_t b) const;
    // The block is full and holds only one-byte, one-cell characters.
    bool PlainBlock(std::size_t b) const;
    std::size_t BlockAtOrBefore(Pos pos) const;
    std::size_t SegmentAtOrBefore(Pos pos) const;
    std::size_t SegmentForRow(Pos row) const;
    std::size_t SegmentForCharacter(Pos index) const;
    Pos SegmentEnd(std::size_t i) const;

    CString m_text;
    Decoding m_decoding = Decoding::Gbk;
    Pos m_columns = 80;
    std::size_t m_perBlock;
    std::vector<Block> m_blocks;
    std::vector<Segment> m_tail; // the newest block's segments
    // Segments of blocks used lately, least recently used replaced first.
    mutable std::vector<CachedBlock> m_cache;
    mutable std::uint64_t m_useClock = 0;
    // Indexing frontier: bytes [0, m_end) are indexed.
    Pos m_end = 0;
    Pos m_chars = 0;
    WrapState m_wrap;
    bool m_endAfterCR = false; // the indexed text ends with a lone CR: an LF next joins it
    // Wrap states are valid for blocks [0, m_wrapValid) (the entry, and the segments found from
    // it) and, once m_wrapDone, for all of them and the frontier.
    std::size_t m_wrapValid = 1;
    bool m_wrapDone = true;
    // The re-wrap's place in block m_wrapValid - 1: its segments so far, and the wrap state and
    // character count at `pos`, where the next step goes on.
    struct RewrapPlace {
        std::vector<Segment> segments;
        WrapState wrap;
        Pos chars = 0;
        Pos pos = 0;
    } m_rewrap;
};
