// ByteTextLayout against a plain reference: characters, line ends and wrapped rows of random GBK
// byte texts, built up in pieces the way the receive box gets them, across index segments and
// the 1 MiB blocks of the rope.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "framework/text_view/byte_text_layout.h"
#include "framework/strings/cstring.h"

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

// The character rules, written the obvious way.
std::vector<RefChar> RefChars(const std::string& s)
{
    std::vector<RefChar> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        const Pos pos = static_cast<Pos>(i);
        if (b == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            out.push_back({pos, 2, true, 0, u'\n'});
            i += 2;
        } else if (b == '\r' || b == '\n') {
            out.push_back({pos, 1, true, 0, u'\n'});
            i += 1;
        } else if (IsLead(b)) {
            if (i + 1 == s.size())
                break; // pending
            const auto t = static_cast<unsigned char>(s[i + 1]);
            if (IsTrail(t)) {
                out.push_back({pos, 2, false, 2, ByteTextLayout::DisplayPair(b, t)});
                i += 2;
            } else {
                out.push_back({pos, 1, false, 1, u'\uFFFD'});
                i += 1;
            }
        } else {
            out.push_back({pos, 1, false, 1, ByteTextLayout::DisplayChar(b)});
            i += 1;
        }
    }
    return out;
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
    const std::vector<RefChar> chars = RefChars(bytes);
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

// What the view uses while a re-wrap is under way: rows found from their line's start alone.
void ExpectLineLocalRowsMatchReference(ByteTextLayout& layout, const std::string& bytes, std::mt19937& rng)
{
    const std::vector<RefChar> chars = RefChars(bytes);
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
        CString text;
        std::size_t at = 0;
        std::uniform_int_distribution<std::size_t> piece(1, 3000);
        while (at < all.size()) {
            // Pieces end anywhere: inside a pair, between CR and LF.
            const std::size_t n =
                std::min(all.size() - at, piece(rng) % 7 == 0 ? std::size_t{1} : piece(rng));
            text.Append(all.data() + at, static_cast<CString::size_type>(n));
            at += n;
            layout.SetText(text, text.GetLength());
            const std::size_t roll = piece(rng) % 8;
            if (roll == 0) {
                ASSERT_NO_FATAL_FAILURE(ExpectMatchesReference(layout, all.substr(0, at), rng));
            } else if (roll == 1) {
                // A width change whose re-wrap is left half done while more text arrives.
                layout.SetColumns(layout.Columns() == columns ? columns + 5 : columns);
                layout.ContinueRewrap(std::chrono::microseconds(0));
            }
        }
        ASSERT_NO_FATAL_FAILURE(ExpectMatchesReference(layout, all, rng));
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

} // namespace
