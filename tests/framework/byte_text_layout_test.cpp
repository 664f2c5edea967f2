// ByteTextLayout against a plain reference: characters, line ends and wrapped rows of random GBK
// byte texts, built up in pieces the way the receive box gets them, across index segments, the
// blocks of the coarse index and the 1 MiB blocks of the rope; and the index's memory with a
// long history.
#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "framework/text_view/byte_text_layout.h"
#include "framework/strings/cstring.h"
#include "framework/strings/gbk.h"
#include "framework/strings/history_store.h"

namespace {

using Pos = ByteTextLayout::Pos;

struct RefChar {
    Pos pos;
    int bytes;
    bool lineEnd;
    int cells;
    char16_t unit;
};

bool IsLead(unsigned char b)
{
    return b >= 0x81 && b <= 0xFE;
}

bool IsTrail(unsigned char b)
{
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

// The character at s[pos] in a reference decoding, a line end if it is one: appended to `out`
// with its length; false when the rest of the text is pending (waits for more bytes).
using RefDecode = bool (*)(const std::string& s, std::size_t pos, std::vector<RefChar>& out);

// The characters of `s`, written the obvious way: line ends (CR LF, CR, LF) alike in every
// decoding, every other character as `decode` reads it.
std::vector<RefChar> RefCharsWith(const std::string& s, RefDecode decode)
{
    std::vector<RefChar> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        const Pos pos = static_cast<Pos>(i);
        if (b == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
            out.push_back({pos, 2, true, 0, u'\n'});
        else if (b == '\r' || b == '\n')
            out.push_back({pos, 1, true, 0, u'\n'});
        else if (!decode(s, i, out))
            break;
        i += static_cast<std::size_t>(out.back().bytes);
    }
    return out;
}

// The GBK character rules.
bool RefDecodeGbk(const std::string& s, std::size_t i, std::vector<RefChar>& out)
{
    const auto b = static_cast<unsigned char>(s[i]);
    const Pos pos = static_cast<Pos>(i);
    if (IsLead(b)) {
        if (i + 1 == s.size())
            return false; // pending
        const auto t = static_cast<unsigned char>(s[i + 1]);
        if (IsTrail(t))
            out.push_back({pos, 2, false, 2, ByteTextLayout::DisplayPair(b, t)});
        else
            out.push_back({pos, 1, false, 1, u'\uFFFD'});
    } else {
        out.push_back({pos, 1, false, 1, ByteTextLayout::DisplayChar(b)});
    }
    return true;
}

std::vector<RefChar> RefChars(const std::string& s)
{
    return RefCharsWith(s, &RefDecodeGbk);
}


// The cells of a UTF-8 character: two for the East Asian wide and fullwidth blocks the random texts
// below can hold, one for everything else.
int Utf8RefCells(char32_t code)
{
    const bool wide = (code >= 0x3000 && code <= 0x303E) || (code >= 0x3400 && code <= 0x4DBF) ||
                      (code >= 0x4E00 && code <= 0x9FFF) || (code >= 0xAC00 && code <= 0xD7A3) ||
                      (code >= 0xFF00 && code <= 0xFF60) || (code >= 0x1F300 && code <= 0x1F64F);
    return wide ? 2 : 1;
}

// The sequence s[i..i+n) as one well-formed character, told by Qt's own UTF-8 converter: it
// decodes to one code point that encodes back to the same bytes.
bool WellFormed(const std::string& s, std::size_t i, std::size_t n, char32_t* code)
{
    const std::string piece = s.substr(i, n);
    const QString text = QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size()));
    const QList<uint> codes = text.toUcs4();
    if (codes.size() != 1 || codes[0] == 0xFFFD || text.toUtf8().toStdString() != piece)
        return false;
    *code = codes[0];
    return true;
}

// The UTF-8 character rules: the longest well-formed sequence at each byte; a byte that starts
// none is one bad character; a tail that some continuation bytes would make well-formed is
// pending.
bool RefDecodeUtf8(const std::string& s, std::size_t i, std::vector<RefChar>& out)
{
    const auto b = static_cast<unsigned char>(s[i]);
    const Pos pos = static_cast<Pos>(i);
    if (b < 0x80) {
        out.push_back({pos, 1, false, 1, ByteTextLayout::DisplayChar(b)});
        return true;
    }
    const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    char32_t code = 0;
    if (i + length <= s.size() && WellFormed(s, i, length, &code)) {
        const char16_t unit = code > 0xFFFF || code < 0xA0 ? u'\uFFFD' : static_cast<char16_t>(code);
        out.push_back({pos, static_cast<int>(length), false, Utf8RefCells(code), unit});
        return true;
    }
    if (i + length > s.size()) {
        // Pending when the bytes so far begin some well-formed character.
        std::string tail = s.substr(i);
        const std::size_t missing = i + length - s.size();
        for (int x = 0x80; x <= 0xBF; ++x) {
            for (int y = 0x80; y <= (missing > 1 ? 0xBF : 0x80); ++y) {
                // Only the second byte's range depends on the lead: a later one is any.
                std::string full = tail + static_cast<char>(x);
                if (missing > 1)
                    full += static_cast<char>(y);
                if (missing > 2)
                    full += static_cast<char>(0x80);
                char32_t ignored = 0;
                if (full.size() == length && WellFormed(full, 0, length, &ignored))
                    return false;
            }
        }
    }
    out.push_back({pos, 1, false, 1, u'\uFFFD'});
    return true;
}

// The reference characters of `bytes` in the layout's decoding.
std::vector<RefChar> RefCharsOf(const ByteTextLayout& layout, const std::string& bytes)
{
    const bool utf8 = layout.GetDecoding() == ByteTextLayout::Decoding::Utf8;
    return RefCharsWith(bytes, utf8 ? &RefDecodeUtf8 : &RefDecodeGbk);
}

// Bytes with UTF-8 characters of every length (narrow and wide, beyond U+FFFF too), line ends,
// stray continuation bytes, overlong forms, surrogates and bytes that never occur in UTF-8.
std::string RandomUtf8Bytes(std::mt19937& rng, std::size_t n)
{
    static const char* const kPool[] = {"a", "b", " ", "\r", "\n", "\t", std::string_view("\0", 1).data(),
                                        "\xE6\xB8\xA9", "\xE2\x84\x83", "\xC3\xA9", "\xC5\xBF",
                                        "\xF0\x9F\x98\x80", "\xF0\x9D\x84\x9E", "\xE3\x80\x80",
                                        "\x80", "\xBF", "\xC0", "\xC1", "\xF5", "\xFF", "\xE4",
                                        "\xED", "\xF4", "\xE0", "\xF0"};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kPool) - 1);
    std::uniform_int_distribution<int> mode(0, 9);
    std::string s;
    while (s.size() < n) {
        const std::size_t k = pick(rng);
        if (mode(rng) < 2)
            s.append(1 + k * 5, 'x');
        else if (k == 6)
            s.push_back('\0');
        else
            s += kPool[k];
    }
    s.resize(n);
    return s;
}

// A row: characters [first, last) of the character list.
struct RefRow {
    std::size_t first;
    std::size_t last;
    bool empty() const { return first == last; }
};

// Word wrap, written the obvious way: a row takes characters until one does not fit; then it
// ends before the word that holds that character, or, when that word began the row, at that
// character. Spaces always fit (they stay on their row past its end). A word starts after a
// space and at and after a double-byte character.
std::vector<RefRow> RefRows(const std::vector<RefChar>& chars, Pos columns)
{
    auto isSpace = [&](std::size_t i) { return !chars[i].lineEnd && chars[i].unit == u' '; };
    std::vector<RefRow> rows;
    std::size_t i = 0;
    while (true) {
        RefRow row{i, i};
        Pos cell = 0;
        std::size_t wordStart = i;
        bool closedByLineEnd = false;
        std::size_t j = i;
        for (; j < chars.size(); ++j) {
            const RefChar& c = chars[j];
            if (c.lineEnd) {
                closedByLineEnd = true;
                ++j;
                break;
            }
            if (isSpace(j)) {
                ++cell;
                continue;
            }
            if (j > i && (isSpace(j - 1) || chars[j - 1].cells == 2 || c.cells == 2))
                wordStart = j;
            if (cell > 0 && cell + c.cells > columns) {
                if (wordStart > i)
                    j = wordStart;
                break;
            }
            cell += c.cells;
        }
        row.last = j;
        rows.push_back(row);
        if (j >= chars.size() && !closedByLineEnd)
            break;
        i = j;
        if (j >= chars.size()) {
            rows.push_back(RefRow{j, j}); // the empty row after a final line end
            break;
        }
    }
    return rows;
}

// Bytes with many line ends, lead and trail bytes, bad pairs, 0x00, 0x80 and 0xFF.
std::string RandomBytes(std::mt19937& rng, std::size_t n)
{
    static const unsigned char kPool[] = {'a',  'b',  ' ',  '0',  '\r', '\n', 0x00, 0x09, 0x7F, 0x80, 0xFF,
                                          0x81, 0xB7, 0xA2, 0xFE, 0x40, 0x7E, 0xCB, 0xCD, 0x20, 0x30};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kPool) - 1);
    std::uniform_int_distribution<int> mode(0, 9);
    std::string s;
    s.reserve(n);
    while (s.size() < n) {
        const int m = mode(rng);
        if (m < 3) {
            s.append(static_cast<std::size_t>(1 + pick(rng) * 7), 'x'); // runs of plain text
        } else {
            s.push_back(static_cast<char>(kPool[pick(rng)]));
        }
    }
    s.resize(n);
    return s;
}

void ExpectMatchesReference(ByteTextLayout& layout, const std::string& bytes, std::mt19937& rng)
{
    const std::vector<RefChar> chars = RefCharsOf(layout, bytes);
    const std::vector<RefRow> rows = RefRows(chars, layout.Columns());
    const Pos end = chars.empty() ? 0 : chars.back().pos + chars.back().bytes;

    ASSERT_EQ(layout.CharacterCount(), static_cast<Pos>(chars.size()));
    ASSERT_EQ(layout.IndexedEnd(), end);
    ASSERT_EQ(layout.RowCount(), static_cast<Pos>(rows.size()));

    // Row starts: all of them for a short text, a sample and both ends for a long one.
    std::uniform_int_distribution<std::size_t> anyRow(0, rows.size() - 1);
    const bool every = rows.size() <= 5000;
    for (std::size_t k = 0; k < (every ? rows.size() : 3002); ++k) {
        const std::size_t r = every ? k : k == 0 ? 0 : k == 1 ? rows.size() - 1 : anyRow(rng);
        const Pos expected = rows[r].empty() ? end : chars[rows[r].first].pos;
        ASSERT_EQ(layout.RowStart(static_cast<Pos>(r)), expected) << "row " << r;
    }
    // A sample of characters: index <-> position, placement, floor of the inner byte.
    std::vector<Pos> rowOf(chars.size());
    std::vector<Pos> cellOf(chars.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        Pos cell = 0;
        for (std::size_t i = rows[r].first; i < rows[r].last; ++i) {
            rowOf[i] = static_cast<Pos>(r);
            cellOf[i] = cell;
            cell += chars[i].cells;
        }
    }
    std::uniform_int_distribution<std::size_t> anyChar(0, chars.empty() ? 0 : chars.size() - 1);
    for (int k = 0; k < 400 && !chars.empty(); ++k) {
        const std::size_t i = anyChar(rng);
        const RefChar& c = chars[i];
        ASSERT_EQ(layout.PositionOfCharacter(static_cast<Pos>(i)), c.pos);
        ASSERT_EQ(layout.CharacterIndexOf(c.pos), static_cast<Pos>(i));
        const ByteTextLayout::RowCell rc = layout.Locate(c.pos);
        ASSERT_EQ(rc.row, rowOf[i]) << "char " << i;
        ASSERT_EQ(rc.cell, cellOf[i]) << "char " << i;
        ASSERT_EQ(layout.FloorCharacterStart(c.pos + c.bytes - 1), c.pos);
        ASSERT_EQ(layout.NextCharacterStart(c.pos), c.pos + c.bytes);
        ASSERT_EQ(layout.PositionAt(rowOf[i], static_cast<double>(cellOf[i]) + 0.25), c.pos);
    }
    // The whole displayed text, and placed rows around a random row.
    QString expected;
    for (const RefChar& c : chars)
        expected.append(QChar(c.unit));
    ASSERT_EQ(layout.DisplayText(0, end), expected);
    const std::size_t first = anyRow(rng);
    const std::size_t last = std::min(rows.size() - 1, first + 5);
    std::vector<ByteTextLayout::PlacedChar> placed;
    layout.PlaceRows(static_cast<Pos>(first), static_cast<Pos>(last), &placed);
    std::size_t n = 0;
    for (std::size_t r = first; r <= last; ++r) {
        for (std::size_t i = rows[r].first; i < rows[r].last; ++i) {
            ASSERT_LT(n, placed.size());
            EXPECT_EQ(placed[n].pos, chars[i].pos);
            EXPECT_EQ(placed[n].row, static_cast<Pos>(r));
            EXPECT_EQ(placed[n].cell, cellOf[i]);
            EXPECT_EQ(placed[n].unit, chars[i].unit);
            ++n;
        }
    }
    EXPECT_EQ(n, placed.size());
}

// Appends `all` to the layout's text in pieces, as the receive box gets them: one byte one time
// in `oneByteIn`, else up to `longest` bytes. Now and then the layout is checked against the
// reference for the text so far, or its width changes and the re-wrap is left half done while
// more text arrives; with `switchDecoding`, now and then the text is read in the other decoding
// (and checked) and back. At the end, the whole text is checked.
void ExpectMatchesReferenceWhileGrowing(ByteTextLayout& layout, const std::string& all, std::mt19937& rng,
                                        std::size_t longest, std::size_t oneByteIn, bool switchDecoding)
{
    const Pos columns = layout.Columns();
    const ByteTextLayout::Decoding decoding = layout.GetDecoding();
    const ByteTextLayout::Decoding other = decoding == ByteTextLayout::Decoding::Utf8
                                               ? ByteTextLayout::Decoding::Gbk
                                               : ByteTextLayout::Decoding::Utf8;
    CString text;
    std::size_t at = 0;
    std::uniform_int_distribution<std::size_t> piece(1, longest);
    while (at < all.size()) {
        const std::size_t n =
            std::min(all.size() - at, piece(rng) % oneByteIn == 0 ? std::size_t{1} : piece(rng));
        text.Append(all.data() + at, static_cast<CString::size_type>(n));
        at += n;
        layout.SetText(text, text.GetLength());
        const std::size_t roll = piece(rng) % 8;
        if (roll == 0) {
            ASSERT_NO_FATAL_FAILURE(ExpectMatchesReference(layout, all.substr(0, at), rng));
        } else if (roll == 1) {
            layout.SetColumns(layout.Columns() == columns ? columns + 5 : columns);
            layout.ContinueRewrap(std::chrono::microseconds(0));
        } else if (roll == 2 && switchDecoding) {
            // Everything is read again.
            layout.SetDecoding(other);
            ASSERT_NO_FATAL_FAILURE(ExpectMatchesReference(layout, all.substr(0, at), rng));
            layout.SetDecoding(decoding);
        }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectMatchesReference(layout, all, rng));
}

// What the view uses while a re-wrap is under way: rows found from their line's start alone.
void ExpectLineLocalRowsMatchReference(ByteTextLayout& layout, const std::string& bytes, std::mt19937& rng)
{
    const std::vector<RefChar> chars = RefCharsOf(layout, bytes);
    const std::vector<RefRow> rows = RefRows(chars, layout.Columns());
    if (chars.empty())
        return;
    std::vector<std::size_t> rowOf(chars.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t i = rows[r].first; i < rows[r].last; ++i)
            rowOf[i] = r;
    }
    std::uniform_int_distribution<std::size_t> anyChar(0, chars.size() - 1);
    std::vector<ByteTextLayout::PlacedChar> placed;
    for (int k = 0; k < 200; ++k) {
        const std::size_t i = anyChar(rng);
        const RefRow& row = rows[rowOf[i]];
        ASSERT_EQ(layout.LineLocalRowStart(chars[i].pos, std::numeric_limits<Pos>::max()),
                  chars[row.first].pos)
            << "char " << i;
        layout.PlaceRowsFrom(chars[row.first].pos, 2, &placed);
        const std::size_t shown =
            (rowOf[i] + 1 < rows.size() ? rows[rowOf[i] + 1].last : row.last) - row.first;
        ASSERT_EQ(placed.size(), shown);
        for (std::size_t n = 0; n < shown; ++n)
            ASSERT_EQ(placed[n].pos, chars[row.first + n].pos);
    }
}

// The rows as placed on screen, as text (a line end shows as nothing).
std::vector<QString> PlacedRows(ByteTextLayout& layout)
{
    std::vector<ByteTextLayout::PlacedChar> placed;
    layout.PlaceRows(0, layout.RowCount() - 1, &placed);
    std::vector<QString> rows(static_cast<std::size_t>(layout.RowCount()));
    for (const ByteTextLayout::PlacedChar& c : placed) {
        if (c.kind != ByteTextLayout::CharKind::LineEnd)
            rows[static_cast<std::size_t>(c.row)].append(QChar(c.unit));
    }
    return rows;
}

struct WrapCase {
    const char* name;
    Pos columns;
    // Appended one after the other; the rows expected after each.
    std::vector<std::pair<std::string, std::vector<QString>>> steps;
};

TEST(ByteTextLayout, WrapsLikeAMultiLineEditBox)
{
    const std::vector<WrapCase> cases = {
        {"hex pairs stay whole, the space of the last one past the row's end",
         10,
         {{"39 3a 3b 3c 3d 3e 3f ", {"39 3a 3b ", "3c 3d 3e ", "3f "}}}},
        {"hex pairs, a row's worth of cells exactly",
         11,
         {{"39 3a 3b 3c 3d 3e ", {"39 3a 3b 3c ", "3d 3e "}}}},
        {"words stay whole",
         16,
         {{"the quick brown fox jumps over the lazy dog",
           {"the quick brown ", "fox jumps over ", "the lazy dog"}}}},
        {"a word longer than a row starts a row and is cut at its end",
         8,
         {{"ab abcdefghijklmnopq xy", {"ab ", "abcdefgh", "ijklmnop", "q xy"}}}},
        {"spaces that do not fit stay on their row", 4, {{"abcd    efg", {"abcd    ", "efg"}}}},
        {"the tail moves the text's last word to a row of its own",
         16,
         {{"the quick jump", {"the quick jump"}},
          {"s", {"the quick jumps"}},
          {" over", {"the quick jumps ", "over"}},
          {"!!", {"the quick jumps ", "over!!"}}}},
        {"a word that grows past a row from the row's start is cut",
         6,
         {{"ab cdef", {"ab ", "cdef"}}, {"ghij", {"ab ", "cdefgh", "ij"}}}},
        {"double-byte characters break before and after themselves",
         6,
         {{"ab \xD6\xD0\xCE\xC4\xD7\xD6x", {"ab 中", "文字x"}}}},
        {"line ends close rows", 5, {{"abc def\r\nghi\n", {"abc ", "def", "ghi", ""}}}},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.name);
        ByteTextLayout layout;
        layout.SetColumns(c.columns);
        CString text;
        for (const auto& [piece, rows] : c.steps) {
            SCOPED_TRACE(piece);
            text.Append(piece.data(), static_cast<CString::size_type>(piece.size()));
            layout.SetText(text, text.GetLength());
            EXPECT_EQ(PlacedRows(layout), rows);
            // Where each row starts is where the caret at its first character shows.
            for (std::size_t r = 0; r < rows.size(); ++r) {
                const ByteTextLayout::RowCell rc = layout.Locate(layout.RowStart(static_cast<Pos>(r)));
                EXPECT_EQ(rc.row, static_cast<Pos>(r));
                EXPECT_EQ(rc.cell, 0);
            }
        }
    }
}

TEST(ByteTextLayout, MatchesReferenceWhileTextGrowsInPieces)
{
    std::mt19937 rng(7);
    for (const Pos columns : {1, 2, 3, 17, 80}) {
        SCOPED_TRACE(columns);
        const std::string all = RandomBytes(rng, 30000);
        ByteTextLayout layout;
        layout.SetColumns(columns);
        // Pieces end anywhere: inside a pair, between CR and LF.
        ASSERT_NO_FATAL_FAILURE(ExpectMatchesReferenceWhileGrowing(layout, all, rng, 3000, 7, false));
    }
}

TEST(ByteTextLayout, MatchesReferenceAcrossRopeBlocksAndRewraps)
{
    std::mt19937 rng(11);
    // Over two 1 MiB blocks, with a double-byte character and a CR LF straddling each border.
    std::string all = RandomBytes(rng, 2 * static_cast<std::size_t>(CString::kBlockSize) + 5000);
    const auto block = static_cast<std::size_t>(CString::kBlockSize);
    all[block - 1] = static_cast<char>(0xB7);
    all[block] = static_cast<char>(0xA2);
    all[2 * block - 1] = '\r';
    all[2 * block] = '\n';
    ByteTextLayout layout;
    layout.SetColumns(64);
    CString text;
    text.Append(all.data(), static_cast<CString::size_type>(all.size()));
    layout.SetText(text, 0);
    ASSERT_NO_FATAL_FAILURE(ExpectMatchesReference(layout, all, rng));
    for (const Pos columns : {7, 200}) {
        SCOPED_TRACE(columns);
        layout.SetColumns(columns);
        ASSERT_FALSE(layout.ContinueRewrap(std::chrono::microseconds(0)));
        ASSERT_NO_FATAL_FAILURE(ExpectLineLocalRowsMatchReference(layout, all, rng));
        EXPECT_FALSE(layout.WrapComplete()); // none of that finished the re-wrap
        ASSERT_NO_FATAL_FAILURE(ExpectMatchesReference(layout, all, rng));
    }
    // The same in UTF-8, a four-byte sequence straddling the first border.
    std::string utf8 = all;
    utf8.replace(block - 2, 4, "\xF0\x9F\x98\x80");
    layout.SetDecoding(ByteTextLayout::Decoding::Utf8);
    layout.SetText(CString(utf8), 0);
    ASSERT_NO_FATAL_FAILURE(ExpectMatchesReference(layout, utf8, rng));
    layout.SetDecoding(ByteTextLayout::Decoding::Gbk);
    // A text that is one long line: hex, then the same with double-byte characters in it.
    std::string hex;
    for (int i = 0; i < 400000; ++i)
        hex += "41 ";
    hex[600001] = static_cast<char>(0xB7);
    hex[600002] = static_cast<char>(0xA2);
    layout.SetText(CString(hex), 0);
    layout.SetColumns(31);
    ASSERT_NO_FATAL_FAILURE(ExpectLineLocalRowsMatchReference(layout, hex, rng));
    ASSERT_NO_FATAL_FAILURE(ExpectMatchesReference(layout, hex, rng));
}

TEST(ByteTextLayout, KeepsOnlyTheUnchangedPrefixWhenTheTextIsReplaced)
{
    std::mt19937 rng(3);
    std::string before = RandomBytes(rng, 50000);
    ByteTextLayout layout;
    layout.SetColumns(33);
    layout.SetText(CString(before), 0);
    ASSERT_EQ(layout.CharacterCount(), static_cast<Pos>(RefChars(before).size()));
    // Edits at several places, each a new text that agrees with the old before the edit.
    for (const std::size_t at :
         {std::size_t{40000}, std::size_t{4096}, std::size_t{4097}, std::size_t{0}, std::size_t{12345}}) {
        std::string after = before.substr(0, at) + "\n\xB7" + RandomBytes(rng, 3000) + before.substr(at + 10);
        layout.SetText(CString(after), static_cast<Pos>(at));
        ASSERT_NO_FATAL_FAILURE(ExpectMatchesReference(layout, after, rng));
        before = after;
    }
    // A CR the old text ended with, an LF put right after it by the edit.
    layout.SetText(CString("ab\r"), 0);
    ASSERT_EQ(layout.RowCount(), 2);
    layout.SetText(CString("ab\r\ncd"), 3);
    ASSERT_NO_FATAL_FAILURE(ExpectMatchesReference(layout, "ab\r\ncd", rng));
}

TEST(ByteTextLayoutUtf8, MatchesReferenceWhileTextGrowsInPiecesAndAcrossDecodingSwitches)
{
    std::mt19937 rng(26);
    for (const Pos columns : {1, 3, 17, 80}) {
        SCOPED_TRACE(columns);
        const std::string all = RandomUtf8Bytes(rng, 20000);
        ByteTextLayout layout;
        layout.SetDecoding(ByteTextLayout::Decoding::Utf8);
        layout.SetColumns(columns);
        // Pieces end anywhere, inside a sequence too: its rest joins it later.
        ASSERT_NO_FATAL_FAILURE(ExpectMatchesReferenceWhileGrowing(layout, all, rng, 2000, 5, true));
        ASSERT_NO_FATAL_FAILURE(ExpectLineLocalRowsMatchReference(layout, all, rng));
    }
}

// A character's cells in the UTF-8 view go by Unicode's East Asian Width: wide (W) and fullwidth
// (F) take two, everything else one, also where GBK writes the character with two bytes (Latin
// with accents, Greek, Cyrillic, the ambiguous symbols). The GBK view keeps its byte count.
TEST(ByteTextLayoutUtf8, CellsGoByEastAsianWidth)
{
    const struct {
        const char* utf8;
        int cells;
        int gbkCells; // the same character in the GBK view; 0 where GBK lacks it
    } cases[] = {
        {"a", 1, 1},            {"\xC3\xA9", 1, 2} /* é */,      {"\xD0\x9F", 1, 2} /* П */,
        {"\xCE\xA9", 1, 2} /* Ω */, {"\xE2\x84\x83", 1, 2} /* ℃ (A) */, {"\xE2\x80\x94", 1, 2} /* — (A) */,
        {"\xC2\xB7", 1, 2} /* · (A) */, {"\xE4\xB8\xAD", 2, 2} /* 中 */, {"\xE3\x81\x82", 2, 2} /* あ */,
        {"\xED\x95\x9C", 2, 0} /* 한 */, {"\xEF\xBC\xA1", 2, 2} /* Ａ (F) */, {"\xEF\xBD\xB1", 1, 0} /* ｱ (H) */,
        {"\xE3\x80\x80", 2, 2} /* ideographic space (F) */, {"\xE2\x8C\x9A", 2, 0} /* ⌚ */,
        {"\xF0\x9F\x91\x8D", 2, 0} /* 👍 */, {"\xF0\x9F\x98\x80", 2, 0} /* 😀 */,
        {"\xF0\x9D\x84\x9E", 1, 0} /* 𝄞 */, {"\xF0\xA0\x80\x80", 2, 0} /* U+20000 */,
        {"\xF0\xAA\x9B\x9F", 2, 0} /* U+2A6DF */, {"\xE1\x84\x80", 2, 0} /* Hangul jamo ᄀ */,
        {"\xD7\x90", 1, 0} /* Hebrew א */,
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        ByteTextLayout utf8;
        utf8.SetDecoding(ByteTextLayout::Decoding::Utf8);
        utf8.SetText(CString(c.utf8), 0);
        std::vector<ByteTextLayout::PlacedChar> placed;
        utf8.PlaceRows(0, 0, &placed);
        ASSERT_EQ(placed.size(), 1u);
        EXPECT_EQ(placed[0].cells, c.cells);
        if (c.gbkCells == 0)
            continue;
        const CString gbk = UnicodeToGbk(QString::fromUtf8(c.utf8));
        ByteTextLayout gbkLayout;
        gbkLayout.SetText(gbk, 0);
        gbkLayout.PlaceRows(0, 0, &placed);
        ASSERT_EQ(placed.size(), 1u);
        EXPECT_EQ(placed[0].cells, c.gbkCells) << "the GBK view unchanged";
    }

    // `café` is four cells: no gap after the f.
    ByteTextLayout cafe;
    cafe.SetDecoding(ByteTextLayout::Decoding::Utf8);
    cafe.SetText(CString("caf\xC3\xA9 \xD0\x9F"), 0);
    std::vector<ByteTextLayout::PlacedChar> placed;
    cafe.PlaceRows(0, 0, &placed);
    ASSERT_EQ(placed.size(), 6u);
    EXPECT_EQ(placed[3].cell, 3);
    EXPECT_EQ(placed[5].cell, 5);
}

TEST(ByteTextLayoutUtf8, CharactersBeyondTheBasicPlaneAreOneWideCharacterEach)
{
    ByteTextLayout layout;
    layout.SetDecoding(ByteTextLayout::Decoding::Utf8);
    CString text("a\xF0\x9F\x98");
    layout.SetText(text, 0);
    EXPECT_EQ(layout.CharacterCount(), 1); // the emoji waits for its last byte
    EXPECT_EQ(layout.IndexedEnd(), 1);
    text.Append("\x80\xF0\x9D\x84\x9E", 5);
    layout.SetText(text, text.GetLength());
    std::vector<ByteTextLayout::PlacedChar> placed;
    layout.PlaceRows(0, 0, &placed);
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[1].bytes, 4);
    EXPECT_EQ(placed[1].cells, 2);
    EXPECT_EQ(placed[1].unit, u'\uFFFD');
    EXPECT_EQ(placed[1].supplementary, U'\U0001F600');
    EXPECT_EQ(placed[2].cells, 1);
    EXPECT_EQ(placed[2].supplementary, U'\U0001D11E');
    EXPECT_EQ(layout.DisplayText(0, layout.IndexedEnd()), QString::fromUtf16(u"a\uFFFD\uFFFD"));
    // Handed on (the clipboard, a screen reader) as themselves: surrogate pairs.
    EXPECT_EQ(layout.PlainText(0, layout.IndexedEnd()), QString::fromUtf16(u"a\U0001F600\U0001D11E"));
    EXPECT_EQ(layout.PlainText(1, 5), QString::fromUtf16(u"\U0001F600"));
}

} // namespace

namespace {

// The characters a UTF-8 text shows when it arrives in `pieces` (each a read), as the view hands
// them on: a well-formed sequence as itself, every byte of a malformed one as one U+FFFD.
QString Utf8Shown(const std::vector<std::string>& pieces, Pos* characters)
{
    ByteTextLayout layout;
    layout.SetDecoding(ByteTextLayout::Decoding::Utf8);
    CString text;
    for (const std::string& piece : pieces) {
        const Pos before = text.GetLength();
        text.Append(piece.data(), static_cast<CString::size_type>(piece.size()));
        layout.SetText(text, before);
        layout.CharacterCount(); // indexed after each read, as the view does per frame
    }
    *characters = layout.CharacterCount();
    return layout.PlainText(0, layout.IndexedEnd());
}

TEST(ByteTextLayoutUtf8, SequencesShowAsTheirCharactersOrOneReplacementPerBadByte)
{
    const QString bad(QChar(0xFFFD));
    const struct {
        const char* what;
        std::vector<std::string> pieces;
        QString shown;
    } cases[] = {
        {"F5 lead (beyond U+10FFFF)", {"\xF5\x80\x80\x80"}, bad + bad + bad + bad},
        {"F8 lead (a five-byte form)", {"\xF8\x88\x80\x80\x80"}, bad + bad + bad + bad + bad},
        {"E0 80 80 (overlong)", {"\xE0\x80\x80"}, bad + bad + bad},
        {"F0 80 80 80 (overlong)", {"\xF0\x80\x80\x80"}, bad + bad + bad + bad},
        {"F4 90 80 80 (beyond U+10FFFF)", {"\xF4\x90\x80\x80"}, bad + bad + bad + bad},
        {"ED A0 80 (a surrogate)", {"\xED\xA0\x80"}, bad + bad + bad},
        {"C2 80 (U+0080, a C1 control: one character, shown as U+FFFD)", {"a\xC2\x80" "b"}, "a" + bad + "b"},
        {"a truncated sequence, then a new lead in the next read", {"a\xE4\xB8", "\xF0\x9F\x98\x80"},
         "a" + bad + bad + QString::fromUtf16(u"\U0001F600")},
        {"a sequence completed by the next read", {"a\xE4", "\xB8", "\xAD" "b"}, QString::fromUtf8("a中b")},
        {"a four-byte character across three reads", {"\xF0", "\x9F\x91", "\x8D"}, QString::fromUtf16(u"\U0001F44D")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pos characters = 0;
        const QString shown = Utf8Shown(c.pieces, &characters);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(characters, c.shown.toUcs4().size()) << "one character per code point";
    }
}

// A four-byte character that straddles the string's 1 MiB block border, split 1+3 and 3+1
// between two reads while the text grows: one character, itself.
TEST(ByteTextLayoutUtf8, AFourByteCharacterAcrossTheBlockBorderIsOneCharacter)
{
    const std::string emoji = "\xF0\x9F\x98\x80";
    for (const std::size_t before : {std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE(before);
        const std::size_t lead = static_cast<std::size_t>(CString::kBlockSize) - before;
        std::vector<std::string> pieces = {std::string(lead, 'x') + emoji.substr(0, before), emoji.substr(before) + "y"};
        ByteTextLayout layout;
        layout.SetDecoding(ByteTextLayout::Decoding::Utf8);
        CString text;
        for (const std::string& piece : pieces) {
            const Pos old = text.GetLength();
            text.Append(piece.data(), static_cast<CString::size_type>(piece.size()));
            layout.SetText(text, old);
            layout.CharacterCount();
        }
        EXPECT_EQ(layout.CharacterCount(), static_cast<Pos>(lead) + 2);
        const Pos border = static_cast<Pos>(lead);
        EXPECT_EQ(layout.PlainText(border, layout.IndexedEnd()), QString::fromUtf16(u"\U0001F600y"));
        std::vector<ByteTextLayout::PlacedChar> placed;
        layout.PlaceRows(layout.RowCount() - 1, layout.RowCount() - 1, &placed);
        ASSERT_GE(placed.size(), 2u);
        EXPECT_EQ(placed[placed.size() - 2].supplementary, U'\U0001F600');
        EXPECT_EQ(placed[placed.size() - 2].pos, border);
        EXPECT_EQ(placed[placed.size() - 2].bytes, 4);
    }
}

// Lines, as the reference draws them, against LineBounds for a sample of characters.
void ExpectLineBoundsMatchReference(ByteTextLayout& layout, const std::string& bytes, std::mt19937& rng)
{
    const std::vector<RefChar> chars = RefCharsOf(layout, bytes);
    if (chars.empty())
        return;
    const Pos end = chars.back().pos + chars.back().bytes;
    std::vector<Pos> lineStart(chars.size());
    Pos start = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        lineStart[i] = start;
        if (chars[i].lineEnd)
            start = chars[i].pos + chars[i].bytes;
    }
    std::vector<Pos> lineEnd(chars.size());
    Pos after = end;
    for (std::size_t i = chars.size(); i-- > 0;) {
        if (chars[i].lineEnd)
            after = chars[i].pos + chars[i].bytes;
        lineEnd[i] = after;
    }
    std::uniform_int_distribution<std::size_t> anyChar(0, chars.size() - 1);
    for (int k = 0; k < 300; ++k) {
        const std::size_t i = anyChar(rng);
        Pos from = -1;
        Pos to = -1;
        layout.LineBounds(chars[i].pos, std::numeric_limits<Pos>::max(), &from, &to); // no limit
        ASSERT_EQ(from, lineStart[i]) << "char " << i;
        ASSERT_EQ(to, lineEnd[i]) << "char " << i;
    }
}

// Hex pairs of random bytes, as the hex view shows them: one line however long.
std::string HexPairs(std::mt19937& rng, std::size_t n)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    s.reserve(n + 3);
    while (s.size() < n) {
        const unsigned v = rng() & 0xFF;
        s += kDigits[v >> 4];
        s += kDigits[v & 15];
        s += ' ';
    }
    s.resize(n);
    return s;
}

// Lines of a few thousand bytes of GBK text and words, so that lines and rows span the borders
// of segments and blocks.
std::string LongLines(std::mt19937& rng, std::size_t n)
{
    std::uniform_int_distribution<int> length(1000, 12000);
    std::uniform_int_distribution<int> pick(0, 5);
    std::string s;
    while (s.size() < n) {
        const int line = length(rng);
        for (int i = 0; i < line;) {
            switch (pick(rng)) {
            case 0: s += "\xD6\xD0\xCE\xC4"; i += 4; break; // two double-byte characters
            case 1: s += ' '; ++i; break;
            default: s.append(static_cast<std::size_t>(1 + pick(rng)), 'w'); i += 1 + pick(rng) % 3;
            }
        }
        s += pick(rng) < 3 ? "\r\n" : "\n";
    }
    s.resize(n);
    return s;
}

// The index keeps one entry per block and the segments of a few blocks only: with blocks of two
// segments (8 KiB), texts that cross dozens of blocks, many more than it keeps the segments of,
// match the reference while they grow, across width changes and decoding switches, and while a
// re-wrap is under way.
TEST(ByteTextLayout, MatchesReferenceAcrossManyBlocksOfTheCoarseIndex)
{
    std::mt19937 rng(19);
    std::string oneLine(200000, 'x'); // a word longer than any row: cut at each row's end
    for (std::size_t i = 5000; i + 1 < oneLine.size(); i += 9001) {
        oneLine[i] = static_cast<char>(0xB7);
        oneLine[i + 1] = static_cast<char>(0xA2);
    }
    struct Case {
        const char* name;
        std::string text;
        Pos columns;
        bool utf8;
        int segmentsPerBlock = 2;
    };
    const std::vector<Case> cases = {
        {"random text", RandomBytes(rng, 200000), 61, false},
        {"hex pairs, one line", HexPairs(rng, 200000), 48, false},
        {"one line of one word", oneLine, 97, false},
        // Rows as long as their lines, so that a row starts in one block and ends in another.
        {"long lines spanning the borders", LongLines(rng, 200000), 20000, false},
        {"long lines in narrow rows", LongLines(rng, 200000), 37, false},
        {"random UTF-8", RandomUtf8Bytes(rng, 200000), 53, true},
        // A slice of the re-wrap ends inside a block, whose segments may have been found from
        // its entry before the re-wrap reached it.
        {"hex pairs, blocks longer than a slice", HexPairs(rng, 1000000), 48, false, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteTextLayout layout(c.segmentsPerBlock);
        layout.SetColumns(c.columns);
        if (c.utf8)
            layout.SetDecoding(ByteTextLayout::Decoding::Utf8);
        ASSERT_NO_FATAL_FAILURE(ExpectMatchesReferenceWhileGrowing(layout, c.text, rng, 20000, 5, true));
        ASSERT_NO_FATAL_FAILURE(ExpectLineBoundsMatchReference(layout, c.text, rng));
        // At each stop of a re-wrap in slices (16 segments at least each), then after it.
        layout.SetColumns(c.columns + 13);
        while (!layout.ContinueRewrap(std::chrono::microseconds(0)))
            ASSERT_NO_FATAL_FAILURE(ExpectLineLocalRowsMatchReference(layout, c.text, rng));
        ASSERT_NO_FATAL_FAILURE(ExpectMatchesReference(layout, c.text, rng));
    }
}

// A replaced text keeps the index before the first byte that may differ, whether that falls in
// the first segment of a block, a later one, or the newest block; with two segments a block.
TEST(ByteTextLayout, KeepsTheUnchangedPrefixAcrossBlocksWhenTheTextIsReplaced)
{
    std::mt19937 rng(31);
    std::string before = RandomBytes(rng, 60000);
    ByteTextLayout layout(2);
    layout.SetColumns(29);
    layout.SetText(CString(before), 0);
    ASSERT_NO_FATAL_FAILURE(ExpectMatchesReference(layout, before, rng));
    for (const std::size_t at : {std::size_t{50000}, std::size_t{16384}, std::size_t{16385}, std::size_t{20000},
                                 std::size_t{8191}, std::size_t{0}, std::size_t{33000}}) {
        SCOPED_TRACE(at);
        std::string after = before.substr(0, at) + "\n\xB7" + RandomBytes(rng, 9000) + before.substr(at + 10);
        layout.SetText(CString(after), static_cast<Pos>(at));
        ASSERT_NO_FATAL_FAILURE(ExpectMatchesReference(layout, after, rng));
        before = after;
    }
}

// A line end that arrives as a CR, then its LF: the row after them starts after the LF, also
// where that row runs past a segment's border.
TEST(ByteTextLayout, ARowAfterACrAndItsLaterLfStartsAfterTheLf)
{
    std::mt19937 rng(23);
    const std::string all = "ab\r\n" + std::string(3 * ByteTextLayout::kSegmentBytes, 'y') + "\r\nz";
    ByteTextLayout layout;
    layout.SetColumns(1 << 16);
    layout.RowCount();
    CString text;
    for (const std::string& piece : {all.substr(0, 3), all.substr(3)}) {
        text.Append(piece.data(), static_cast<CString::size_type>(piece.size()));
        layout.SetText(text, text.GetLength());
        layout.IndexNewText();
    }
    ASSERT_NO_FATAL_FAILURE(ExpectMatchesReference(layout, all, rng));
    EXPECT_EQ(layout.Locate(ByteTextLayout::kSegmentBytes + 10).row, 1);
}

// A long history under a small budget: most of the text is on disk, and the index holds an
// entry per 1 MiB block and the segments of a few blocks, however long the text, also after
// look-ups all over it.
class ByteTextLayoutHistory : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_cache = std::filesystem::path(::testing::TempDir()) / "tarvelo-layout-history";
        std::filesystem::create_directories(m_cache);
        ::setenv("XDG_CACHE_HOME", m_cache.c_str(), 1);
        framework_test::ResetHistoryStore();
        framework_test::SetHistoryBudget(std::int64_t{4} << 20);
    }
    void TearDown() override
    {
        framework_test::SetHistoryBudget(history::kHistoryBudgetBytes);
        framework_test::ResetHistoryStore();
        std::error_code ignored;
        std::filesystem::remove_all(m_cache, ignored);
    }
    std::filesystem::path m_cache;
};

TEST_F(ByteTextLayoutHistory, TheIndexStaysSmallWithALongHistory)
{
    // The index of 64 MiB took 640 KiB when every 4 KiB segment stayed; now about 100 KiB,
    // most of it the segments of the newest block and of the blocks used last.
    constexpr std::size_t kBound = 160 * 1024;
    constexpr Pos kLength = Pos{64} << 20;
    // Texts whose rows and characters are plain arithmetic: hex pairs, 16 to a row of 48
    // columns; lines of 13 characters and CR LF, one to a row.
    struct Case {
        const char* name;
        std::string unit;
        Pos columns;
        Pos charsPerUnit;
    };
    const std::vector<Case> cases = {
        {"hex pairs", "4f ", 48, 3},
        {"text lines", "line 12345678\r\n", 80, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pos unitBytes = static_cast<Pos>(c.unit.size());
        std::string piece;
        while (piece.size() < 65536)
            piece += c.unit;
        piece.resize(piece.size() - piece.size() % c.unit.size());
        const Pos rowBytes = c.columns == 48 ? 48 : unitBytes;
        ByteTextLayout layout;
        layout.SetColumns(c.columns);
        CString text;
        std::mt19937 rng(29);
        // Look-ups all over the text so far, in an order that leaves no block's segments at hand.
        auto lookAround = [&] {
            const Pos length = text.GetLength();
            const Pos units = length / unitBytes;
            ASSERT_EQ(layout.CharacterCount(), units * c.charsPerUnit);
            ASSERT_EQ(layout.RowCount(), c.columns == 48 ? (length + rowBytes - 1) / rowBytes : units + 1);
            std::uniform_int_distribution<Pos> anyRow(0, length / rowBytes - 1);
            for (int k = 0; k < 100; ++k) {
                const Pos row = anyRow(rng);
                ASSERT_EQ(layout.RowStart(row), row * rowBytes);
                const Pos at = row * rowBytes + rowBytes / 2;
                const ByteTextLayout::RowCell rc = layout.Locate(at);
                ASSERT_EQ(rc.row, row);
                ASSERT_EQ(rc.cell, rowBytes / 2);
                const Pos index = at / unitBytes * c.charsPerUnit + at % unitBytes;
                ASSERT_EQ(layout.CharacterIndexOf(at), index);
                ASSERT_EQ(layout.PositionOfCharacter(index), at);
                Pos from = -1;
                Pos to = -1;
                layout.LineBounds(at, 1 << 20, &from, &to);
                if (c.columns != 48) {
                    ASSERT_EQ(from, row * rowBytes);
                    ASSERT_EQ(to, (row + 1) * rowBytes);
                }
            }
        };
        std::size_t atQuarter = 0;
        while (text.GetLength() < kLength) {
            text.Append(piece.data(), static_cast<CString::size_type>(piece.size()));
            layout.SetText(text, text.GetLength());
            layout.IndexNewText();
            if (atQuarter == 0 && text.GetLength() >= kLength / 4) {
                ASSERT_NO_FATAL_FAILURE(lookAround());
                atQuarter = layout.IndexBytes();
            }
        }
        ASSERT_NO_FATAL_FAILURE(lookAround());
        EXPECT_LE(layout.IndexBytes(), kBound);
        // The index after a quarter of the text and after all of it: the same within the
        // entries of the blocks between (about 100 bytes each, room for a vector's doubling).
        EXPECT_LE(layout.IndexBytes(), atQuarter + 48 * 2 * 128);
        std::printf("[ figures  ] %s: index %zu bytes for %lld bytes of text (%zu at a quarter)\n", c.name,
                    layout.IndexBytes(), static_cast<long long>(text.GetLength()), atQuarter);
    }
}

} // namespace
