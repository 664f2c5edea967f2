// GBK <-> Unicode: known texts both ways, bad bytes kept as U+FFFD, and the stream decoder's
// handling of a double-byte character split across chunks.
#include "framework/strings/gbk.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::u16string U16(const QString& text)
{
    return text.toStdU16String();
}

std::string Bytes(const CString& text)
{
    return text.ToStdString();
}

struct RoundTrip {
    std::string gbk;
    std::u16string unicode;
};

const RoundTrip kRoundTrips[] = {
    {"\xb7\xa2\xcb\xcd\x20\x30", u"发送 0"},
    {"\xbd\xd3\xca\xd5 123", u"接收 123"},
    {"\xb9\xd8\xd3\xda Tarvelo(&A)...", u"关于 Tarvelo(&A)..."},
    {"\x80", u"\u20ac"},
    {"plain ASCII\r\n", u"plain ASCII\r\n"},
    {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    {"", u""},
};

TEST(Gbk, KnownTextsConvertBothWays)
{
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(testing::PrintToString(c.gbk));
        EXPECT_EQ(U16(GbkToUnicode(std::string_view(c.gbk))), c.unicode);
        EXPECT_EQ(U16(GbkToUnicode(CString(std::string_view(c.gbk)))), c.unicode);
        EXPECT_EQ(Bytes(UnicodeToGbk(QString::fromStdU16String(c.unicode))), c.gbk);
    }
}

struct BadBytes {
    const char* what;
    std::string gbk;
    std::u16string unicode;
};

// A lead byte followed by a byte that cannot be a trail byte becomes U+FFFD, and that byte is then
// read on its own; nothing is dropped.
const BadBytes kBadBytes[] = {
    {"lead then digit", "\x81\x30", u"\ufffd0"},
    {"lead then 0x7F", "\x81\x7f", u"\ufffd\u007f"},
    {"lead then 0x00",
     std::string("\x81\x00"
                 "A",
                 3),
     std::u16string(u"\ufffd\0A", 3)},
    {"lead then 0xFF", "\x81\xff", u"\ufffd\uf8f5"},
    {"two bad pairs", "\x81\x30\xfe\x20", u"\ufffd0\ufffd "},
    {"lead then lead then digit", "\xb7\xa2\xcb\x31", u"发\ufffd1"},
    {"lead at the end", "A\xb7", u"A\ufffd"},
    {"only a lead", "\xcb", u"\ufffd"},
    {"text after a bad lead",
     "\x81"
     "1\xb7\xa2",
     u"\ufffd1发"},
};

TEST(Gbk, BadBytesBecomeReplacementsAndAreNotDropped)
{
    for (const BadBytes& c : kBadBytes) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(U16(GbkToUnicode(std::string_view(c.gbk))), c.unicode);
        EXPECT_EQ(U16(GbkToUnicode(CString(std::string_view(c.gbk)))), c.unicode);
    }
}

TEST(Gbk, EveryBadLeadYieldsOneReplacementAndTheNextByteDecodesNormally)
{
    // Each lead byte followed by each byte that is not a trail byte.
    for (int lead = 0x81; lead <= 0xfe; ++lead) {
        for (int next = 0; next < 0x40; ++next) {
            const std::string bytes{static_cast<char>(lead), static_cast<char>(next)};
            const std::u16string expected{u'\ufffd', static_cast<char16_t>(next)};
            ASSERT_EQ(U16(GbkToUnicode(std::string_view(bytes))), expected) << lead << " " << next;
        }
    }
}

TEST(Gbk, UnconvertibleCharactersBecomeQuestionMarks)
{
    QString text = QString::fromStdU16String(u"A\U0001F600B");
    EXPECT_EQ(Bytes(UnicodeToGbk(text)), "A?B");
    // A lone high surrogate at the end would otherwise be held for a partner and vanish.
    text = QString::fromStdU16String(u"A") + QChar(0xd83d);
    EXPECT_EQ(Bytes(UnicodeToGbk(text)), "A?");
    text = QChar(0xdc00) + QString::fromStdU16String(u"A");
    EXPECT_EQ(Bytes(UnicodeToGbk(text)), "?A");
}

TEST(Gbk, CharacterSplitAcrossCStringBlocksDecodes)
{
    CString text(std::string(static_cast<std::size_t>(CString::kBlockSize - 1), 'a'));
    text.Append("\xb7\xa2", 2); // lead byte in the first block, trail byte in the second
    const QString decoded = GbkToUnicode(text);
    ASSERT_EQ(decoded.size(), CString::kBlockSize);
    EXPECT_EQ(decoded.back(), QChar(u'发'));
    EXPECT_EQ(decoded.count(QChar(u'a')), CString::kBlockSize - 1);
}

TEST(GbkStreamDecoder, SplitAtEveryPositionGivesTheWholeText)
{
    const std::string bytes = "\xb7\xa2\xcb\xcd\x20\x30\xbd\xd3\xca\xd5"; // 发送 0接收
    for (std::size_t split = 0; split <= bytes.size(); ++split) {
        SCOPED_TRACE(split);
        GbkStreamDecoder decoder;
        QString text = decoder.Decode(std::string_view(bytes).substr(0, split));
        // Bytes 0..3 are two double-byte characters, 4..5 ASCII, 6..9 two more.
        const bool inside = split == 1 || split == 3 || split == 7 || split == 9;
        EXPECT_EQ(decoder.HasPendingByte(), inside);
        text += decoder.Decode(std::string_view(bytes).substr(split));
        EXPECT_FALSE(decoder.HasPendingByte());
        EXPECT_EQ(U16(text), u"发送 0接收");
    }
}

TEST(GbkStreamDecoder, OneByteAtATime)
{
    const std::string bytes = "\xb7\xa2"
                              "A\x80\xcb\xcd";
    GbkStreamDecoder decoder;
    QString text;
    const bool pendingAfter[] = {true, false, false, false, true, false};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text += decoder.Decode(std::string_view(bytes).substr(i, 1));
        EXPECT_EQ(decoder.HasPendingByte(), pendingAfter[i]) << i;
    }
    EXPECT_EQ(U16(text), u"发A\u20ac送");
}

TEST(GbkStreamDecoder, EmptyChunkKeepsTheWaitingByte)
{
    GbkStreamDecoder decoder;
    EXPECT_TRUE(decoder.Decode("\xb7").isEmpty());
    EXPECT_TRUE(decoder.HasPendingByte());
    EXPECT_TRUE(decoder.Decode("").isEmpty());
    EXPECT_TRUE(decoder.HasPendingByte());
    EXPECT_EQ(U16(decoder.Decode("\xa2")), u"发");
    EXPECT_FALSE(decoder.HasPendingByte());
}

TEST(GbkStreamDecoder, WaitingLeadWithBadTrailBecomesReplacement)
{
    GbkStreamDecoder decoder;
    decoder.Decode("\xb7");
    EXPECT_EQ(U16(decoder.Decode("1")), u"\ufffd1");
    EXPECT_FALSE(decoder.HasPendingByte());
}

TEST(GbkStreamDecoder, ResetDropsTheWaitingByte)
{
    GbkStreamDecoder decoder;
    decoder.Decode("\xb7");
    decoder.Reset();
    EXPECT_FALSE(decoder.HasPendingByte());
    // "A" would have completed the waiting lead byte (0xB7 0x41) had it been kept.
    EXPECT_EQ(U16(decoder.Decode("A")), u"A");
}

// HasPendingByte must say exactly what the codec holds. The codec shows it when a 0x00 follows:
// a held lead byte then comes out as U+FFFD before the 0x00.
TEST(GbkStreamDecoder, PendingMatchesWhatTheCodecHolds)
{
    std::mt19937 random(20240611);
    // Bytes biased towards the lead/trail range, where the pairing is ambiguous.
    const unsigned char alphabet[] = {0x00, 0x30, 0x41, 0x7f, 0x80, 0x81, 0xa2, 0xb7, 0xcb, 0xfe, 0xff};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(alphabet) - 1);
    std::uniform_int_distribution<std::size_t> chunkLength(0, 6);
    for (int round = 0; round < 2000; ++round) {
        GbkStreamDecoder decoder;
        std::string fed;
        for (int chunk = 0; chunk < 5; ++chunk) {
            std::string bytes;
            for (std::size_t n = chunkLength(random); n > 0; --n)
                bytes += static_cast<char>(alphabet[pick(random)]);
            decoder.Decode(bytes);
            fed += bytes;

            QStringDecoder probe("GBK");
            (void)QString(probe.decode(QByteArrayView(fed.data(), static_cast<qsizetype>(fed.size()))));
            const QString tail = probe.decode(QByteArrayView("\0", 1));
            const bool held = tail.size() == 2;
            ASSERT_EQ(decoder.HasPendingByte(), held) << testing::PrintToString(fed);
        }
    }
}

} // namespace
