// CString: block layout across boundaries, copies that share blocks and then diverge,
// the Extends() proof, equality, resources, and copies used on other threads.
#include "framework/strings/cstring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "res/catalog.h"
#include "res/resource.h"

namespace {

// Checks CString against plain std::string models: text is built from a position-dependent byte
// pattern, changed through one object, and then both that object and its copies are compared byte
// for byte. kBuilders supplies several ways of producing the same text, and later tests pick one
// by its index. Lengths are chosen relative to the block size and to the inline capacity, because
// storage changes at those points. Storage identity is observed through chunk addresses and
// Extends(), content through Bytes(). The last tests repeat the sharing and the GetString() cache
// on several threads, joining them before results are read.
constexpr CString::size_type K = CString::kBlockSize;

// Gives an independent copy that carries its own length, so embedded 0x00 bytes take part in
// comparisons. Many callers wrap the comparison in EXPECT_TRUE, which keeps a failure from
// printing texts several blocks long.
std::string Bytes(const CString& text)
{
    return text.ToStdString();
}

// A byte pattern that differs from block to block, so a misplaced block shows.
char PatternAt(CString::size_type i)
{
    // Index 0 gives 0, 1 gives 131, and 2 gives 262 & 0xff = 6. As the first byte is 0x00, pattern
    // text must be handled by length and not as a C string.
    return static_cast<char>((i * 131 + i / K * 7) & 0xff);
}

// `from` is an absolute position, so Pattern(at, n) is what a chunk starting at `at` must hold,
// whatever block that falls in.
std::string Pattern(CString::size_type from, CString::size_type length)
{
    std::string bytes(static_cast<std::size_t>(length), '\0');
    for (CString::size_type i = 0; i < length; ++i)
        bytes[static_cast<std::size_t>(i)] = PatternAt(from + i);
    return bytes;
}

// Takes the string by value, so the caller's text stays as it was; `index` must be below its size.
std::string WithByteAt(std::string bytes, CString::size_type index, char byte)
{
    bytes[static_cast<std::size_t>(index)] = byte;
    return bytes;
}

// Serves as an identity check on storage: callers compare the address and don't read through it,
// since the text may have moved or changed by then. The result stays null if no chunk is visited.
const char* FirstChunk(const CString& text)
{
    const char* first = nullptr;
    text.ForEachChunk(0, 1, [&](const char* data, CString::size_type) { first = data; });
    return first;
}

// ---- blocks ------------------------------------------------------------------------------------

struct Builder {
    const char* name;
    // Must be given an empty string: the "constructor" entry assigns instead of appending, so
    // earlier text would be lost there.
    std::function<void(CString&, CString::size_type)> build; // appends Pattern(0, length)
};

// Order matters, because other tests use entries 1, 3 and 4 by index; a new entry belongs at the
// end.
const Builder kBuilders[] = {
    {"AppendChar",
     [](CString& s, CString::size_type length) {
         for (CString::size_type i = 0; i < length; ++i)
             s.AppendChar(PatternAt(i));
     }},
    {"Append in odd pieces",
     [](CString& s, CString::size_type length) {
         const std::string bytes = Pattern(0, length);
         // The last piece is cut to what is left: a length of 5000 is appended as 4099 and then
         // 901 bytes. Length 0 appends nothing.
         for (CString::size_type at = 0; at < length; at += 4099)
             s.Append(bytes.data() + at, std::min<CString::size_type>(4099, length - at));
     }},
    {"Append of 3 bytes",
     [](CString& s, CString::size_type length) {
         const std::string bytes = Pattern(0, length);
         // A length of 100 becomes 33 pieces of three bytes and a last one of a single byte.
         for (CString::size_type at = 0; at < length; at += 3)
             s.Append(bytes.data() + at, std::min<CString::size_type>(3, length - at));
     }},
    {"AppendFormat %c",
     [](CString& s, CString::size_type length) {
         // The first byte formatted is 0x00, so this also needs AppendFormat to go by the
         // formatted length and not stop at a terminator.
         for (CString::size_type i = 0; i < length; ++i)
             s.AppendFormat("%c", static_cast<unsigned char>(PatternAt(i)));
     }},
    {"one Append",
     [](CString& s, CString::size_type length) {
         const std::string bytes = Pattern(0, length);
         s.Append(bytes.data(), length);
     }},
    {"constructor",
     [](CString& s, CString::size_type length) { s = CString(std::string_view(Pattern(0, length))); }},
};

TEST(CStringBlocks, LongStringsAreIntactAcrossBlockBoundaries)
{
    // Two full blocks and a partly filled third, so both a first and a second boundary are
    // crossed.
    const CString::size_type length = 2 * K + K / 2 + 17;
    const std::string expected = Pattern(0, length);
    for (const Builder& b : kBuilders) {
        SCOPED_TRACE(b.name);
        CString s;
        b.build(s, length);
        ASSERT_EQ(s.GetLength(), length);
        // Looks at the bytes on both sides of each boundary and at the two ends of the text.
        for (const CString::size_type i :
             {CString::size_type{0}, K - 1, K, K + 1, 2 * K - 1, 2 * K, length - 1})
            EXPECT_EQ(s.GetAt(i), PatternAt(i)) << i;
        EXPECT_TRUE(Bytes(s) == expected);
        // The second argument of Mid is an end position, not a count, while substr takes a count:
        // K - 3 up to K + 3 is 6 bytes, three from each block.
        EXPECT_EQ(s.Mid(K - 3, K + 3), expected.substr(K - 3, 6));

        // Chunks are contiguous, in order, and never cross a block boundary.
        CString::size_type at = 1;
        // Starting at 1 makes the first chunk begin inside a block. `at` is the position the next
        // chunk must start from, so a gap or a swapped chunk shows up as a mismatch in the memcmp.
        s.ForEachChunk(1, length, [&](const char* data, CString::size_type n) {
            // Compares the block of the chunk's first byte with that of its last: at = 1 and n = K
            // - 1 gives 0 and (K - 1) / K = 0, while one more byte would give 1.
            EXPECT_EQ(at / K, (at + n - 1) / K) << at;
            EXPECT_EQ(std::memcmp(data, expected.data() + at, static_cast<std::size_t>(n)), 0) << at;
            at += n;
        });
        // Reaching exactly `length` shows that no byte was left out and that the end position is
        // exclusive.
        EXPECT_EQ(at, length);
    }
}

TEST(CStringBlocks, LengthsAroundOneBlock)
{
    for (const CString::size_type length : {K - 1, K, K + 1}) {
        CString s;
        kBuilders[1].build(s, length);
        EXPECT_EQ(s.GetLength(), length);
        EXPECT_EQ(s.GetAt(length - 1), PatternAt(length - 1));
        // For K - 1 this byte is the last of the first block, for K it opens a second block, and
        // for K + 1 it follows the single byte already there.
        s.AppendChar('!');
        EXPECT_EQ(s.GetAt(length), '!');
        EXPECT_EQ(s.GetAt(length - 1), PatternAt(length - 1));
    }
}

TEST(CStringBlocks, OutOfRangeAccessIsHarmless)
{
    CString s = "ab";
    EXPECT_EQ(s.GetAt(-1), '\0');
    // Index 2 equals the length, the first position past the end; reading it gives 0x00.
    EXPECT_EQ(s.GetAt(2), '\0');
    // Writing at the length must not grow the text, and a negative index must not touch anything.
    s.SetAt(2, 'x');
    s.SetAt(-1, 'x');
    EXPECT_EQ(Bytes(s), "ab");
    // Both ends are clamped to the text, so -5 to 99 becomes 0 to 2.
    EXPECT_EQ(s.Mid(-5, 99), "ab");
    // An end before the start gives an empty result, not a negative length.
    EXPECT_EQ(s.Mid(1, 0), "");
    EXPECT_EQ(CString().GetAt(0), '\0');
}

TEST(CStringBlocks, SetAtChangesOneByteAnywhere)
{
    const CString::size_type length = 2 * K + 10;
    CString s;
    kBuilders[4].build(s, length);
    std::string expected = Pattern(0, length);
    // The first byte, both sides of the first boundary, and the last byte (2 * K + 9 is length -
    // 1). The same writes go into `expected`, so a stray change elsewhere shows in the full
    // comparison.
    for (const CString::size_type i : {CString::size_type{0}, K - 1, K, 2 * K + 9}) {
        s.SetAt(i, 'Z');
        expected[static_cast<std::size_t>(i)] = 'Z';
    }
    EXPECT_TRUE(Bytes(s) == expected);
}

// ---- copies ------------------------------------------------------------------------------------

// Lengths that put the shared, partly filled last block in each interesting place.
constexpr CString::size_type kShort = CString::kInlineCapacity;
const CString::size_type kCopyLengths[] = {0, 1, 31, 32, 33, kShort, kShort + 1, K - 1, K, K + 1, 2 * K + 5};

// Both orders matter because whichever string appends first may go on in the shared last block,
// and the other must then not write there. The two words have the same length, so an overwrite
// would land on exactly the same bytes.
TEST(CStringCopies, CopyThenAppendEitherFirstKeepsBothIntact)
{
    for (const CString::size_type length : kCopyLengths) {
        for (const bool copyAppendsFirst : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << length << (copyAppendsFirst ? " copy first" : " original first"));
            CString original;
            kBuilders[1].build(original, length);
            CString copy = original;
            if (copyAppendsFirst) {
                copy.Append("COPY", 4);
                original.Append("orig", 4);
            } else {
                original.Append("orig", 4);
                copy.Append("COPY", 4);
            }
            // A second append on each side checks that the strings remain separate after the first
            // one has split them.
            copy.AppendChar('+');
            original.AppendChar('-');
            const std::string base = Pattern(0, length);
            EXPECT_TRUE(Bytes(original) == base + "orig-");
            EXPECT_TRUE(Bytes(copy) == base + "COPY+");
        }
    }
}

TEST(CStringCopies, ManyCopiesOfOneStringDiverge)
{
    CString base = "shared";
    std::vector<CString> copies(5, base);
    for (std::size_t i = 0; i < copies.size(); ++i)
        copies[i].AppendFormat("%zu", i);
    // The source changes last, after five copies have put a digit where its own next byte goes.
    base.Append("!", 1);
    for (std::size_t i = 0; i < copies.size(); ++i)
        EXPECT_EQ(Bytes(copies[i]), "shared" + std::to_string(i));
    EXPECT_EQ(Bytes(base), "shared!");
}

// Each change is run once on the original and once on the copy, and the untouched side is compared
// with the full pattern. Neither role may be allowed to write into blocks the other still reads.
TEST(CStringCopies, ChangesOtherThanAppendNeverReachACopy)
{
    const CString::size_type length = 2 * K + 3;
    const std::string expected = Pattern(0, length);
    struct Change {
        const char* name;
        std::function<void(CString&)> run;
    };
    const Change changes[] = {
        {"SetAt first block", [](CString& s) { s.SetAt(0, 'x'); }},
        {"SetAt last block", [](CString& s) { s.SetAt(2 * K + 1, 'x'); }},
        {"Empty", [](CString& s) { s.Empty(); }},
        {"Empty then append",
         [](CString& s) {
             // If the shared block were kept and merely reset to length 0, the append would
             // overwrite the first three bytes of the other string.
             s.Empty();
             s.Append("new", 3);
         }},
        {"Format", [](CString& s) { s.Format("%d", 5); }},
        {"assign text", [](CString& s) { s = "other"; }},
        {"LoadString",
         [](CString& s) {
             // The resources must be installed before LoadString can find the text.
             res::InstallResources();
             s.LoadString(IDS_ABOUTBOX);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        CString original;
        kBuilders[1].build(original, length);
        CString copy = original;
        change.run(original);
        EXPECT_TRUE(Bytes(copy) == expected);
        // and the other way round
        CString other;
        kBuilders[1].build(other, length);
        CString second = other;
        change.run(second);
        EXPECT_TRUE(Bytes(other) == expected);
    }
}

TEST(CStringCopies, SmallStringChangesReachNoCopy)
{
    CString a = "abc";
    CString b = a;
    b.SetAt(1, 'X');
    EXPECT_EQ(Bytes(a), "abc");
    EXPECT_EQ(Bytes(b), "aXc");
    // The second half repeats the check with emptying and refilling, where the new bytes start at
    // index 0 over the old ones.
    CString c = b;
    c.Empty();
    c.Append("zz", 2);
    EXPECT_EQ(Bytes(b), "aXc");
}

TEST(CStringCopies, MoveStealsAndLeavesEmpty)
{
    // A short text is held in the object and moves by copying; a longer one's blocks move.
    const std::string texts[] = {"moved text", std::string(kShort + 1, 'm')};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        CString a(text);
        const char* block = FirstChunk(a);
        CString b = std::move(a);
        // The expected value depends on the length: a long text keeps its block address, while a
        // short one must now lie inside `b`, at another address.
        EXPECT_EQ(FirstChunk(b) == block, text.size() > kShort);
        EXPECT_EQ(Bytes(b), text);
        EXPECT_TRUE(a.IsEmpty()); // NOLINT(bugprone-use-after-move): the moved-from state is specified
        // A moved-from string must accept new text as an ordinary empty one does.
        a = "reused";
        EXPECT_EQ(Bytes(a), "reused");
        CString c;
        c = std::move(b);
        EXPECT_EQ(Bytes(c), text);
        EXPECT_TRUE(b.IsEmpty()); // NOLINT(bugprone-use-after-move)
        c.Append("+", 1);
        EXPECT_EQ(Bytes(c), text + "+");
    }
}

TEST(CStringCopies, EmptyDropsASharedBlockAndKeepsAnOwnOne)
{
    CString own = "own";
    const char* block = FirstChunk(own);
    own.Empty();
    EXPECT_TRUE(own.IsEmpty());
    own.Append("again", 5);
    EXPECT_EQ(FirstChunk(own), block);

    const std::string longText(kShort + 1, 's'); // shorter texts are copied, never shared
    CString shared(longText);
    // Besides sharing the text, `keeper` keeps the old block alive, so the address compared below
    // cannot simply have been freed and given out again.
    const CString keeper = shared;
    block = FirstChunk(shared);
    shared.Empty();
    shared.Append("new", 3);
    EXPECT_NE(FirstChunk(shared), block);
    EXPECT_EQ(Bytes(keeper), longText);
}

TEST(CStringCopies, SelfAppend)
{
    CString s = "ab";
    // Source and destination are the same object, so the length to copy has to be fixed before the
    // text grows: 2 bytes become 4, and then 8 with the next line.
    s.Append(s);
    EXPECT_EQ(Bytes(s), "abab");
    s += s;
    EXPECT_EQ(Bytes(s), "abababab");
    const CString& alias = s;
    // Self-assignment through a reference; the contents must not be released before they are taken
    // over.
    s = alias;
    EXPECT_EQ(Bytes(s), "abababab");
}

// ---- Extends -----------------------------------------------------------------------------------

// Lengths whose block has room for a short append (a first block that has to grow is a new
// block, which proves nothing about the old one).
const CString::size_type kExtendsLengths[] = {0, 1, 33, kShort, kShort + 1, K - 1, K, K + 1, 2 * K + 5};

TEST(CStringExtends, ProvenByStorage)
{
    for (const CString::size_type length : kExtendsLengths) {
        SCOPED_TRACE(length);
        CString older;
        kBuilders[1].build(older, length);

        CString newer = older;
        EXPECT_TRUE(newer.Extends(older));
        newer.Append("more", 4);
        EXPECT_TRUE(newer.Extends(older));
        // The relation has a direction: the shorter text cannot begin with the longer one. The
        // next two checks cover a string against itself and against the empty text.
        EXPECT_FALSE(older.Extends(newer));
        EXPECT_TRUE(newer.Extends(newer));
        EXPECT_TRUE(older.Extends(CString()));

        // Two copies append: the first claims the shared block and still extends the original;
        // the second copies the block and proves nothing about the first.
        if (length > 0) {
            CString original;
            kBuilders[1].build(original, length);
            CString a = original;
            CString b = original;
            a.Append("A", 1);
            b.Append("B", 1);
            EXPECT_TRUE(a.Extends(original));
            EXPECT_FALSE(a.Extends(b));
            EXPECT_FALSE(b.Extends(a));
            // `original` still ends at `length`, the position where `a` has put its own byte, so
            // this append must not write into storage that `a` reads.
            original.Append("O", 1);
            EXPECT_TRUE(Bytes(original) == Pattern(0, length) + "O");
            EXPECT_TRUE(Bytes(a) == Pattern(0, length) + "A");
        }
    }
}

// Each way has to hand over shared storage and not equal bytes in a new block; otherwise a later
// append could not be proven to extend the source.
TEST(CStringExtends, EveryWayOfCopyingShares)
{
    struct Way {
        const char* name;
        std::function<CString(const CString&)> copy;
    };
    const Way ways[] = {
        {"copy constructor", [](const CString& s) { return CString(s); }},
        {"assignment",
         [](const CString& s) {
             // Starts with text of its own, so the assignment must drop that and take over the
             // source's storage.
             CString t = "to be replaced";
             t = s;
             return t;
         }},
        {"Append to an empty string",
         [](const CString& s) {
             CString t;
             t.Append(s);
             return t;
         }},
        {"operator+", [](const CString& s) { return s + ""; }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        CString older;
        kBuilders[3].build(older, 100); // the last append leaves older holding its block's tail
        CString newer = way.copy(older);
        newer.AppendFormat("%02x ", 7u);
        EXPECT_TRUE(newer.Extends(older));
        older.AppendChar('!'); // the tail is newer's now: older copies its block
        EXPECT_TRUE(Bytes(older) == Pattern(0, 100) + "!");
        EXPECT_TRUE(Bytes(newer) == Pattern(0, 100) + "07 ");
        // The two texts now differ at index 100, `!` against `0`, so neither begins with the
        // other.
        EXPECT_FALSE(newer.Extends(older));
    }
}

TEST(CStringExtends, MovedStringKeepsAppendingInPlace)
{
    CString text;
    kBuilders[1].build(text, 1000);
    const CString shown = text;
    CString moved = std::move(text);
    // The move has to pass on the right to append in place. If it were lost, this append would
    // copy the block and the Extends() below would fail even though the bytes are right.
    moved.Append("more", 4);
    EXPECT_TRUE(moved.Extends(shown));
    EXPECT_EQ(moved.Mid(1000, 1004), "more");
}

TEST(CStringExtends, GrowingTextKeepsExtendingWhatWasShown)
{
    // The receive view's pattern: remember what was shown, keep appending, ask again.
    CString text;
    kBuilders[4].build(text, K / 2 + 7); // the first block is full-sized from here on
    CString shown = text;
    for (CString::size_type i = 0; text.GetLength() < 2 * K + 100; ++i) {
        // Each pass adds three bytes, and the mask keeps it so: i = 256 gives "00 " again. Growth
        // runs past two block boundaries.
        text.AppendFormat("%02x ", static_cast<unsigned>(i & 0xff));
        // Checking once in 100000 passes lets 300000 bytes arrive between two looks; the first
        // check is at i = 0.
        if (i % 100000 == 0) {
            ASSERT_TRUE(text.Extends(shown)) << text.GetLength();
            shown = text;
        }
    }
    // Covers the text that arrived after the last check inside the loop.
    EXPECT_TRUE(text.Extends(shown));
}

// CatchUpWith takes a longer version in the same blocks, and only that: after a refusal the
// string is unchanged, and after either answer both strings still append independently.
TEST(CStringExtends, CatchUpOnlyWithALongerVersionInTheSameBlocks)
{
    constexpr CString::size_type kLength = K / 2 + 7; // the first block is full-sized from here on
    CString text;
    kBuilders[1].build(text, kLength);
    CString shown = text; // the view's copy: holds no reservation
    text.Append("abc", 3);
    ASSERT_TRUE(shown.CatchUpWith(text));
    EXPECT_EQ(Bytes(shown), Bytes(text));
    // Both strings ended at kLength + 3 after the catch-up, so `d` and the `X` below compete for
    // the same position and must end up in different storage.
    text.Append("d", 1);
    shown.Append("X", 1); // the copy appends first: it takes a block of its own
    EXPECT_EQ(Bytes(text), Pattern(0, kLength) + "abcd");
    EXPECT_EQ(Bytes(shown), Pattern(0, kLength) + "abcX");

    struct Refusal {
        const char* name;
        // Receives two copies of one base and brings them into a state that CatchUpWith must
        // refuse.
        std::function<void(CString& older, CString& newer)> make;
    };
    const Refusal refusals[] = {
        {"newer is shorter", [](CString& older, CString&) { older.Append("more", 4); }},
        {"older appended bytes of its own", [](CString& older, CString& newer) {
             // Both grow by one byte at the same position, so equal lengths hide different
             // contents.
             older.Append("o", 1);
             newer.Append("n", 1);
         }},
        {"newer crossed into another block", [](CString&, CString& newer) {
             // K / 2 + 7 bytes plus K more end in the second block, while `older` still ends in
             // the first.
             newer.Append(std::string(static_cast<std::size_t>(K), 'n').c_str(), K);
         }},
        {"newer was changed", [](CString&, CString& newer) { newer.SetAt(3, '#'); }},
        {"older is short and held in the object", [](CString& older, CString& newer) {
             older = "short";
             newer = "short and more";
         }},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        CString base;
        kBuilders[1].build(base, kLength);
        CString older = base;
        CString newer = base;
        r.make(older, newer);
        // Taken after make(), because some cases change `older` themselves; the refusal must leave
        // that state alone.
        const std::string before = Bytes(older);
        EXPECT_FALSE(older.CatchUpWith(newer));
        EXPECT_EQ(Bytes(older), before);
    }
}

TEST(CStringExtends, FalseAfterAnyOtherChange)
{
    const CString::size_type lengths[] = {5, K + 5, 2 * K};
    for (const CString::size_type length : lengths) {
        SCOPED_TRACE(length);
        CString base;
        kBuilders[1].build(base, length);
        base.Append("xyz", 3);

        CString older = base;
        CString newer = base;
        newer.Append("tail", 4);
        // The pattern's first byte is 0x00, so writing `#` here is a real change.
        older.SetAt(0, '#'); // the older one changed: newer no longer begins with it
        EXPECT_FALSE(newer.Extends(older));

        older = base;
        newer = base;
        newer.Append("tail", 4);
        // The length is now `length` + 7, so this index is `length` + 1, the `y` of "xyz". For 5
        // that is 12 - 6 = 6, which lies inside the older text and not in the new tail.
        newer.SetAt(newer.GetLength() - 6, '#'); // a byte inside the older text changed
        EXPECT_FALSE(newer.Extends(older));

        older = base;
        newer = base;
        newer.Empty();
        newer.Append(base); // shares base's blocks again: proven
        EXPECT_TRUE(newer.Extends(older));
        newer.Empty();
        // `older` is not empty, so an emptied string cannot begin with it, whatever storage the
        // two once shared.
        EXPECT_FALSE(newer.Extends(older));
        EXPECT_TRUE(older.Extends(newer)); // everything begins with the empty text
    }
}

TEST(CStringExtends, LongTextsNeedSharedStorageShortOnesAreCompared)
{
    const std::string text(kShort + 1, 'x');
    const CString a(text);
    const CString b(text);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a.Extends(b)); // equal, but nothing in the storage proves it

    // A short text is compared instead.
    const CString c = "same bytes";
    EXPECT_TRUE(CString("same bytes and more").Extends(c));
    // Differs from `c` at index 9 alone, the last byte that has to be compared.
    EXPECT_FALSE(CString("same bytez and more").Extends(c));
}

// ---- equality, concatenation, flat view, resources ---------------------------------------------

TEST(CStringEquality, ComparesEveryByte)
{
    struct Case {
        std::string a;
        std::string b;
        bool equal;
    };
    // The long cases differ in the very last byte, in the first, and in the first byte of the
    // second block; the short ones cover length and bytes behind a 0x00.
    const Case cases[] = {
        {"", "", true},
        {"abc", "abc", true},
        {"abc", "abd", false},
        {"abc", "ab", false},
        {std::string("a\0b", 3), std::string("a\0b", 3), true},
        {std::string("a\0b", 3), std::string("a\0c", 3), false},
        {std::string("a\0", 2), "a", false},
        {Pattern(0, 2 * K + 3), Pattern(0, 2 * K + 3), true},
        {Pattern(0, 2 * K + 3), WithByteAt(Pattern(0, 2 * K + 3), 2 * K + 2, '#'), false},
        {Pattern(0, K + 3), WithByteAt(Pattern(0, K + 3), 0, '#'), false},
        {Pattern(0, K + 3), WithByteAt(Pattern(0, K + 3), K, '#'), false},
    };
    for (const Case& c : cases) {
        // Built from a view so that the length is kept; from a C string pointer, the text would
        // end at its first 0x00.
        const CString a{std::string_view(c.a)};
        const CString b{std::string_view(c.b)};
        EXPECT_EQ(a == b, c.equal);
        EXPECT_EQ(b == a, c.equal);
        // A C string cannot express an embedded 0x00, so such cases skip the pointer overloads.
        // The "a\0" against "a" case does run them and must be unequal, as the lengths are 2 and
        // 1.
        if (c.b.find('\0') == std::string::npos) {
            EXPECT_EQ(a == c.b.c_str(), c.equal);
            EXPECT_EQ(c.b.c_str() == a, c.equal);
        }
    }
    const CString withZero(std::string_view("a\0b", 3));
    EXPECT_FALSE(withZero == "a"); // the text ends at its 0x00, the string does not
    // A null pointer compares as empty text.
    EXPECT_TRUE(CString() == static_cast<const char*>(nullptr));
    EXPECT_TRUE(CString() != "x");
}

TEST(CStringConcatenation, Operators)
{
    const CString a = "ab";
    const CString b(std::string_view("c\0d", 3));
    EXPECT_EQ(Bytes(a + b), std::string("abc\0d", 5));
    EXPECT_EQ(Bytes(a + "xy"), "abxy");
    EXPECT_EQ(Bytes("xy" + a), "xyab");
    EXPECT_EQ(Bytes(b + a), std::string("c\0dab", 5));
    CString s = a;
    s += b;
    s += "!";
    // Appends a real byte and not an empty C string, which is why the expected length below is 7.
    s += '\0';
    EXPECT_EQ(Bytes(s), std::string("abc\0d!\0", 7));
    EXPECT_EQ(Bytes(a), "ab");
    const CString big{std::string_view(Pattern(0, K + 1))};
    // The second half starts at offset K + 1, so its blocks don't line up with the blocks it is
    // copied from.
    EXPECT_TRUE(Bytes(big + big) == Pattern(0, K + 1) + Pattern(0, K + 1));
}

TEST(CStringFlat, GetStringKeepsEmbeddedZerosAndLength)
{
    const CString s(std::string_view("a\0b", 3));
    const char* flat = s.GetString();
    // Four bytes are compared: the three of the text and the terminator behind them.
    EXPECT_EQ(std::memcmp(flat, "a\0b\0", 4), 0);
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_EQ(s.GetString(), flat); // unchanged string, same pointer
    EXPECT_STREQ(CString().GetString(), "");

    CString big;
    kBuilders[1].build(big, K + 10);
    const std::string expected = Pattern(0, K + 10);
    // The text spans two blocks, yet the returned pointer must give it as one contiguous run.
    EXPECT_EQ(std::memcmp(big.GetString(), expected.data(), expected.size()), 0);
    EXPECT_EQ(big.GetString()[expected.size()], '\0');
    big.AppendChar('q');
    // GetString() is called again after the append; the position that held the terminator now
    // holds the new byte.
    EXPECT_EQ(big.GetString()[expected.size()], 'q');
}

TEST(CStringFlat, GetStringFollowsEveryChange)
{
    CString s = "abc";
    EXPECT_STREQ(s.GetString(), "abc");
    s.AppendChar('d');
    EXPECT_STREQ(s.GetString(), "abcd");
    s.SetAt(0, 'X');
    EXPECT_STREQ(s.GetString(), "Xbcd");
    s.Format("%s", "wxyz"); // same length, other bytes
    EXPECT_STREQ(s.GetString(), "wxyz");
    s = "12";
    EXPECT_STREQ(s.GetString(), "12");
    s.Empty();
    EXPECT_STREQ(s.GetString(), "");
    CString t = "tt";
    // Fills the flat text of `t` before `s` takes over its contents. `s` last returned empty text,
    // so a stale result would show in the comparisons below.
    t.GetString();
    s = t;
    EXPECT_STREQ(s.GetString(), "tt");
    s = std::move(t);
    EXPECT_STREQ(s.GetString(), "tt");
}

// The text GetString() gave stays as it was while copies that share the string's blocks change:
// a copy appending into the shared last block, or being changed in place.
TEST(CStringFlat, GetStringIsUntouchedByCopies)
{
    for (const CString::size_type length : {CString::size_type{5}, CString::kInlineCapacity + 1, K / 2, K + 7}) {
        SCOPED_TRACE(length);
        CString text;
        kBuilders[1].build(text, length);
        const char* flat = text.GetString();
        CString appended = text;
        appended.Append("after the end", 13);
        CString changed = text;
        changed.SetAt(0, '#');
        changed.AppendChar('!');
        const std::string expected = Pattern(0, length);
        EXPECT_EQ(std::memcmp(flat, expected.data(), expected.size()), 0);
        // `appended` put its `a` at this very index of its own text, so a shared buffer would show
        // here as a lost terminator.
        EXPECT_EQ(flat[expected.size()], '\0');
        // Changing the copies must not make the unchanged string build its flat text anew at
        // another address.
        EXPECT_EQ(text.GetString(), flat);
    }
}

TEST(CStringResources, LoadString)
{
    res::InstallResources();
    CString s = "previous";
    EXPECT_EQ(s.LoadString(IDS_ABOUTBOX), TRUE);
    EXPECT_EQ(Bytes(s), "\xb9\xd8\xd3\xda Tarvelo(&A)..."); // 关于 Tarvelo(&A)... in GBK
    // An id that isn't found returns FALSE and also clears the text loaded before.
    EXPECT_EQ(s.LoadString(65535), FALSE);
    EXPECT_TRUE(s.IsEmpty());
}

// ---- threads -----------------------------------------------------------------------------------

// The original keeps appending on this thread while copies of it are read, appended to and
// dropped on another. Run under ThreadSanitizer this shows the block sharing is race-free.
TEST(CStringThreads, CopiesReadOnAnotherThreadWhileTheOriginalAppends)
{
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<CString> handed;
    bool done = false;
    int checked = 0;

    std::thread reader([&] {
        for (;;) {
            CString copy;
            {
                std::unique_lock lock(mutex);
                // The predicate covers spurious wakeups as well as a notification sent before this
                // thread began to wait.
                ready.wait(lock, [&] { return done || !handed.empty(); });
                // Leaves only once the queue is empty, so copies still queued when `done` is set
                // are checked first.
                if (handed.empty())
                    return;
                // Taken out under the lock; the checks then run without it, so that they overlap
                // with the appending thread.
                copy = std::move(handed.front());
                handed.pop_front();
            }
            const CString::size_type length = copy.GetLength();
            // The index is valid because the shortest copy handed over has 101 bytes. A failed
            // ASSERT returns from this lambda and ends the reader, so the join below still
            // completes.
            ASSERT_EQ(copy.GetAt(length - 1), PatternAt(length - 1));
            ASSERT_EQ(copy.GetAt(length / 2), PatternAt(length / 2));
            CString::size_type at = 0;
            bool same = true;
            copy.ForEachChunk(0, length, [&](const char* data, CString::size_type n) {
                same = same && std::memcmp(data, Pattern(at, n).data(), static_cast<std::size_t>(n)) == 0;
                at += n;
            });
            ASSERT_TRUE(same);
            // Appending to the copy here races the original for the shared last block.
            CString mine = copy;
            mine.Append("reader", 6);
            ASSERT_EQ(mine.Mid(length, length + 6), "reader");
            ASSERT_EQ(mine.GetAt(length - 1), PatternAt(length - 1));
            ++checked;
        }
    });

    CString original;
    const CString::size_type total = K + K / 4;
    for (CString::size_type i = 0; i < total; ++i) {
        original.AppendChar(PatternAt(i));
        // Hands over a copy at i = 100, 16484, 32868 and so on, each one byte longer than i. The
        // copy is made on the thread that appends, so `original` itself is never touched by the
        // reader.
        if (i % 16384 == 100) {
            const std::lock_guard lock(mutex);
            handed.push_back(original);
            ready.notify_one();
        }
    }
    {
        // `done` is set under the mutex, so the reader cannot miss it between testing its
        // predicate and going to sleep.
        const std::lock_guard lock(mutex);
        done = true;
        ready.notify_one();
    }
    reader.join();
    // Keeps the test from passing when no copy was examined. Reading the plain int is fine after
    // join(), which orders it behind the reader's writes.
    EXPECT_GT(checked, 0);
    EXPECT_TRUE(Bytes(original) == Pattern(0, total));
}

// GetString fills a cache inside a const string: several readers at once must not race on it.
TEST(CStringThreads, GetStringFromSeveralThreadsAtOnce)
{
    CString text;
    kBuilders[1].build(text, 5000);
    const std::string expected = Pattern(0, 5000);
    const CString& shared = text;
    std::vector<std::thread> readers;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t) {
        // GetString() isn't called before the threads start, so their first calls can meet while
        // the cache is still unfilled.
        readers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                // `shared` refers to `text` itself, so the comparison reads the same object while
                // other threads are inside GetString().
                if (std::memcmp(shared.GetString(), expected.data(), expected.size()) == 0 && shared == text)
                    ++good;
            }
        });
    }
    for (std::thread& reader : readers)
        reader.join();
    // Four threads with 50 passes each; a single wrong read leaves the count below 200.
    EXPECT_EQ(good.load(), 200);
}

// Several threads append to their own copies of one string at once: exactly one may claim the
// shared last block, every other one must copy it, and no copy sees another's bytes.
TEST(CStringThreads, CopiesRaceForTheSharedLastBlock)
{
    for (int round = 0; round < 50; ++round) {
        CString base = "base text";
        std::vector<CString> copies(4, base);
        std::atomic<int> waiting{static_cast<int>(copies.size())};
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < copies.size(); ++t) {
            // `t` is captured by value because the loop goes on changing it while the threads run.
            // Each thread appends to its own element, and the vector isn't resized meanwhile.
            threads.emplace_back([&copies, &waiting, t] {
                // Start together, so the claims really overlap.
                waiting.fetch_sub(1);
                while (waiting.load() > 0)
                    std::this_thread::yield();
                for (int i = 0; i < 100; ++i)
                    copies[t].AppendChar(static_cast<char>('a' + t));
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        for (std::size_t t = 0; t < copies.size(); ++t)
            ASSERT_EQ(Bytes(copies[t]), "base text" + std::string(100, static_cast<char>('a' + t)));
        // Runs after the joins; the source must still end at its own nine bytes, whatever the
        // copies have appended.
        base.Append("!", 1);
        ASSERT_EQ(Bytes(base), "base text!");
    }
}

} // namespace
