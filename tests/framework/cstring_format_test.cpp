// CString formatting: the printf conversions against the C library, the receive path's
// one-integer shapes ("%c", "%02x ", a counter around one "%lld"), and formats the compiler cannot
// check.
#include "framework/strings/cstring.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Block size in bytes, used below to place texts just short of a block's end and to vary the test
// pattern from one block to the next.
constexpr CString::size_type K = CString::kBlockSize;

// Comparing as std::string takes the length into account, so a zero byte inside the text is
// compared like any other byte instead of ending it.
std::string Bytes(const CString& text)
{
    return text.ToStdString();
}

// A byte pattern that differs from block to block.
std::string Pattern(CString::size_type length)
{
    std::string bytes(static_cast<std::size_t>(length), '\0');
    // i / K * 7 groups as (i / K) * 7, which adds 7 more for each further block. The mask keeps
    // the low byte: i = 1 gives 131, and i = 2 gives 262, stored as 6.
    for (CString::size_type i = 0; i < length; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((i * 131 + i / K * 7) & 0xff);
    return bytes;
}

// Asks for one character from position 0 and keeps the address the callback receives. The result
// stays null if the callback is not run. The address is meant for comparison while the string
// lives, since it points at storage the string owns.
const char* FirstChunk(const CString& text)
{
    const char* first = nullptr;
    text.ForEachChunk(0, 1, [&](const char* data, CString::size_type) { first = data; });
    return first;
}


// The expected text is a std::string because some rows contain a zero byte, which a plain C string
// could not carry.
struct FormatCase {
    const char* name;
    std::function<void(CString&, bool append)> run; // Format, or AppendFormat when `append`
    std::string expected;
};

// One row: both calls with the same arguments, so the compiler checks them as literals.
#define FORMAT_CASE(name, expected, ...)                                                                     \
    {                                                                                                        \
        name,                                                                                                \
            [](CString& s, bool append) {                                                                    \
                if (append)                                                                                  \
                    s.AppendFormat(__VA_ARGS__);                                                             \
                else                                                                                         \
                    s.Format(__VA_ARGS__);                                                                   \
            },                                                                                               \
            expected                                                                                         \
    }

// Both tests below run this table, once through Format and once through AppendFormat. A width is a
// minimum, so 0x1ab under "%02x" gives "1ab"; "%c" keeps the low byte, so 0x141 gives 0x41, 'A'.
// Expected texts with a zero byte need an explicit length, as in std::string("[\0]", 3), or they
// would end at that byte. The "%ld" row needs a 64-bit long, and "(null)" and "(nil)" are the
// spellings glibc prints.
const FormatCase kFormats[] = {
    FORMAT_CASE("%c letter", "A", "%c", 'A'),
    FORMAT_CASE("%c 0x00 is a byte", std::string(1, '\0'), "%c", 0),
    FORMAT_CASE("%c 0xFF", "\xff", "%c", 0xff),
    FORMAT_CASE("%c in text", std::string("[\0]", 3), "[%c]", 0),
    FORMAT_CASE("%c of an int past a byte", "A", "%c", 0x141),
    FORMAT_CASE("%3c", "  x", "%3c", 'x'),
    FORMAT_CASE("%-3c", "x  |", "%-3c|", 'x'),
    FORMAT_CASE("%d zero", "0", "%d", 0),
    FORMAT_CASE("%d", "1234", "%d", 1234),
    FORMAT_CASE("%d negative", "-56", "%d", -56),
    FORMAT_CASE("%d INT_MAX", "2147483647", "%d", INT_MAX),
    FORMAT_CASE("%d INT_MIN", "-2147483648", "%d", INT_MIN),
    FORMAT_CASE("%i", "-7", "%i", -7),
    FORMAT_CASE("%5d", "   42", "%5d", 42),
    FORMAT_CASE("%-5d", "42   |", "%-5d|", 42),
    FORMAT_CASE("%05d", "00042", "%05d", 42),
    FORMAT_CASE("%05d negative", "-0042", "%05d", -42),
    FORMAT_CASE("%2d narrower than the number", "12345", "%2d", 12345),
    FORMAT_CASE("%u", "4294967295", "%u", 4294967295u),
    FORMAT_CASE("%x", "beef", "%x", 0xbeefu),
    FORMAT_CASE("%X", "BEEF", "%X", 0xbeefu),
    FORMAT_CASE("%08X", "0000BEEF", "%08X", 0xbeefu),
    FORMAT_CASE("%x of all ones", "ffffffff", "%x", 0xffffffffu),
    FORMAT_CASE("%02x wider value", "1ab", "%02x", 0x1abu),
    FORMAT_CASE("%02x ", "0a ", "%02x ", 10u),
    FORMAT_CASE("%02x  of three digits", "1ab ", "%02x ", 0x1abu),
    FORMAT_CASE("%02x  of -1", "ffffffff ", "%02x ", -1),
    FORMAT_CASE("%u zero", "0", "%u", 0u),
    FORMAT_CASE("%x zero", "0", "%x", 0u),
    FORMAT_CASE("%lld", "-5", "%lld", -5LL),
    FORMAT_CASE("[%5lld]", "[   42]", "[%5lld]", 42LL),
    FORMAT_CASE("n=%lld LLONG_MIN", "n=-9223372036854775808", "n=%lld", LLONG_MIN),
    FORMAT_CASE("no conversion", "abc", "abc"),
    FORMAT_CASE("%s", "abc", "%s", "abc"),
    FORMAT_CASE("%s empty", "<>", "<%s>", ""),
    FORMAT_CASE("%5s", "   ab", "%5s", "ab"),
    FORMAT_CASE("%-5s", "ab   |", "%-5s|", "ab"),
    FORMAT_CASE("%s GBK bytes", "\xb7\xa2\xcb\xcd!", "%s!", "\xb7\xa2\xcb\xcd"),
    FORMAT_CASE("%%", "100%", "100%%"),
    FORMAT_CASE("%% between", "1%2", "%d%%%d", 1, 2),
    FORMAT_CASE("GBK text with %d", "\xbd\xd3\xca\xd5 12", "\xbd\xd3\xca\xd5 %d", 12),
    FORMAT_CASE("caption", "(7)Lunqeta", "(%d)Lunqeta", 7),
    FORMAT_CASE("several", "n=-1,z,ff", "%s=%d,%c,%x", "n", -1, 'z', 255u),
    // beyond the conversions the program uses, so that other directives cannot misread arguments
    FORMAT_CASE("%ld LONG_MIN", "-9223372036854775808", "%ld", LONG_MIN),
    FORMAT_CASE("%llu", "18446744073709551615", "%llu", 18446744073709551615ull),
    FORMAT_CASE("%zu", "12", "%zu", std::size_t{12}),
    FORMAT_CASE("%hhd", "-56", "%hhd", static_cast<signed char>(-56)),
    FORMAT_CASE("%hhu", "200", "%hhu", static_cast<unsigned char>(200)),
    FORMAT_CASE("%hu", "4464", "%hu", static_cast<unsigned short>(4464)),
    FORMAT_CASE("%*d", "   7", "%*d", 4, 7),
    FORMAT_CASE("%*d negative width", "7   |", "%*d|", -4, 7),
    FORMAT_CASE("%.3d", "007", "%.3d", 7),
    FORMAT_CASE("%+d", "+5 -5", "%+d %+d", 5, -5),
    FORMAT_CASE("%#x", "0xff 0", "%#x %#x", 255u, 0u),
    FORMAT_CASE("%.2s", "he", "%.2s", "hello"),
    {"%s null",
     [](CString& s, bool append) {
         // This row is written out without the macro because it needs a local variable, and the
         // macro's lambda holds nothing but the call.
         const char* volatile none = nullptr; // hidden from the compiler's format check
         if (append)
             s.AppendFormat("%s", none);
         else
             s.Format("%s", none);
     },
     "(null)"},
    FORMAT_CASE("%.1f", "1.5", "%.1f", 1.5),
    FORMAT_CASE("%p null", "(nil)", "%p", static_cast<void*>(nullptr)),
};

TEST(CStringFormat, Conversions)
{
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.name);
        // Starting from a non-empty text shows that Format drops the old contents; with an empty
        // start, a Format that appended would pass too.
        CString s = "old text that Format replaces";
        c.run(s, false);
        EXPECT_EQ(Bytes(s), c.expected);
        // The length is checked on its own, so a "%c" of 0 must count as one character.
        EXPECT_EQ(s.GetLength(), static_cast<CString::size_type>(c.expected.size()));
    }
}

TEST(CStringFormat, AppendFormatAppends)
{
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.name);
        CString s = "pre:";
        c.run(s, true);
        EXPECT_EQ(Bytes(s), "pre:" + c.expected);
        // The second call starts where the first one ended, so it formats at another offset and
        // behind text that was itself formatted. For "%5d" the result is "pre:   42   42".
        c.run(s, true);
        EXPECT_EQ(Bytes(s), "pre:" + c.expected + c.expected);
    }
}

// Each value is formatted twice: into a fresh string, and onto one growing string, where the
// pieces land at ever higher offsets.
TEST(CStringFormat, HexPairsOfEveryByteMatchTheCLibrary)
{
    CString hex;
    std::string expected;
    for (unsigned value = 0; value < 256; ++value) {
        CString one;
        one.Format("%02x ", value);
        // Values up to 255 take two digits and a space, so four bytes with the terminator are
        // enough.
        char reference[8];
        std::snprintf(reference, sizeof(reference), "%02x ", value);
        ASSERT_EQ(Bytes(one), reference) << value;
        hex.AppendFormat("%02x ", value);
        expected += reference;
    }
    EXPECT_EQ(Bytes(hex), expected);
    // 256 values at three characters each make 768.
    EXPECT_EQ(hex.GetLength(), 768);
}

TEST(CStringFormat, PercentCAppendsEveryByteItself)
{
    CString text;
    for (int value = 0; value < 256; ++value)
        text.AppendFormat("%c", value);
    // The zero byte from the first round must count towards the length. This is an ASSERT because
    // the loop below indexes up to 255 and must not run on a shorter text.
    ASSERT_EQ(text.GetLength(), 256);
    for (int value = 0; value < 256; ++value)
        EXPECT_EQ(static_cast<unsigned char>(text[value]), value);
}

TEST(CStringFormat, DecimalsMatchTheCLibrary)
{
    // INT_MIN has no positive counterpart in int, so code that negates first would overflow on it.
    // The pairs 9 and 10, 99 and 100 lie on either side of a change in the number of digits.
    const int values[] = {INT_MIN, INT_MIN + 1, -1000000, -10, -9, -1, 0, 1, 9, 10, 99, 100, 65535, INT_MAX};
    for (const int value : values) {
        char reference[64];
        CString s;
        s.Format("%d", value);
        std::snprintf(reference, sizeof(reference), "%d", value);
        EXPECT_EQ(Bytes(s), reference);
        // Twelve columns are one more than the eleven of "-2147483648", so every value gets some
        // padding: left-aligned, zero-filled after the sign, and right-aligned. For -9 the middle
        // field is "-00000000009".
        s.Format("[%-12d][%012d][%12d]", value, value, value);
        std::snprintf(reference, sizeof(reference), "[%-12d][%012d][%12d]", value, value, value);
        EXPECT_EQ(Bytes(s), reference);
    }
}

// Counters are formatted as they count (each value once or twice, one more each time): runs across
// every carry, with jumps, repeats and other conversions in between, texts that fit in the object
// and texts that do not.
TEST(CStringFormat, CountingDecimalsMatchTheCLibrary)
{
    // Most runs of twelve cross a change in digit count: 95 runs to 106 over 99 to 100, and
    // 9999999995 goes from ten digits to eleven. The last start is five below the largest value.
    const unsigned long long starts[] = {0, 7, 95, 998, 99990, 123456789, 9999999995ull, 18446744073709551610ull};
    // Prefixes that put the last digit at different places, up to texts longer than a string
    // holds in the object.
    const std::string formats[] = {"n=%llu", std::string(13, 'p') + "%llu", std::string(20, 'p') + "%llu",
                                   std::string(27, 'p') + "%llu", std::string(40, 'p') + "%llu"};
    // The longest text is 40 letters and 20 digits, 61 bytes with the terminator.
    char reference[64];
    // One string serves all the loops, so each Format meets the text left by the call before it,
    // often of another length and format.
    CString pane;
    for (const std::string& format : formats) {
        for (const unsigned long long start : starts) {
            // The second condition ends the run that reaches the largest value. After
            // 18446744073709551615 the counter wraps to 0, where value - start is 6 and still
            // below 12, but 0 >= start fails, so that run has six values.
            for (unsigned long long value = start; value - start < 12 && value >= start; ++value) {
                SCOPED_TRACE(format + " " + std::to_string(value));
                pane.Format(format.c_str(), value);
                std::snprintf(reference, sizeof(reference), format.c_str(), value);
                ASSERT_EQ(Bytes(pane), reference);
                // The value is the same but the format differs, so the digits now stand at another
                // offset with a bracket behind them.
                pane.Format("(%llu)", value); // the same value again
                std::snprintf(reference, sizeof(reference), "(%llu)", value);
                ASSERT_EQ(Bytes(pane), reference);
                if (value % 5 == 0) { // something else in between
                    // The remainder is below 1000, so the conversion to signed and the negation
                    // cannot overflow, even for the largest values.
                    pane.Format("%lld", -static_cast<long long>(value % 1000));
                    std::snprintf(reference, sizeof(reference), "%lld", -static_cast<long long>(value % 1000));
                    ASSERT_EQ(Bytes(pane), reference);
                    // Two arguments here, unlike the one-integer calls around it, and the next
                    // counter value has to come out right after it.
                    pane.Format("%lld|%x", -static_cast<long long>(value % 1000), 0xabcu);
                    std::snprintf(reference, sizeof(reference), "%lld|%x", -static_cast<long long>(value % 1000),
                                  0xabcu);
                    ASSERT_EQ(Bytes(pane), reference);
                }
            }
        }
    }
    // A format buffer that is reused for another text is read again.
    char buffer[32];
    // These share one buffer address, and the first two also have the same length and differ in
    // the last byte alone. Neither address nor length can therefore tell them apart. The first
    // text returns at the end, after others have used the buffer.
    const char* texts[] = {"a%llub", "a%lluc", "%llu%%", "x%llx", "ab%llu", "a%llub"};
    for (const char* text : texts) {
        // Copying through "%s" keeps the percent signs of the text from being taken as
        // conversions.
        std::snprintf(buffer, sizeof(buffer), "%s", text);
        // 9 to 11 crosses from one digit to two; under "%llx" the same values give 9, a and b.
        for (unsigned long long value = 9; value < 12; ++value) {
            pane.Format(buffer, value);
            std::snprintf(reference, sizeof(reference), buffer, value);
            EXPECT_EQ(Bytes(pane), reference) << text;
        }
    }
    // One less, and a wrap from the largest value to zero, are not the next value.
    const unsigned long long jumps[] = {41, 40, 18446744073709551615ull, 0, 1, 0};
    for (const unsigned long long value : jumps) {
        pane.Format("%llu", value);
        EXPECT_EQ(Bytes(pane), std::to_string(value));
    }
}

TEST(CStringFormat, LongOutputAndLongArguments)
{
    const std::string piece(1000, 'q');
    CString s;
    // The output is 1000 + 1 + 1000 + 1 + 600 = 2602 characters, with the number padded by 599
    // spaces.
    s.Format("%s|%s|%600d", piece.c_str(), piece.c_str(), 5);
    EXPECT_EQ(Bytes(s), piece + "|" + piece + "|" + std::string(599, ' ') + "5");

// Adjacent literals are joined by the compiler, so the long format below is still one literal that
// it can check against its argument.
#define TARVELO_TEN "0123456789"
#define TARVELO_HUNDRED                                                                                      \
    TARVELO_TEN TARVELO_TEN TARVELO_TEN TARVELO_TEN TARVELO_TEN TARVELO_TEN TARVELO_TEN TARVELO_TEN          \
        TARVELO_TEN TARVELO_TEN
    // Here the length comes from the format's own text, not from an argument: 300 characters
    // before the number and 100 after it.
    s.Format(TARVELO_HUNDRED TARVELO_HUNDRED TARVELO_HUNDRED "%d" TARVELO_HUNDRED, 77);
#undef TARVELO_HUNDRED
#undef TARVELO_TEN
    std::string hundred;
    for (int i = 0; i < 10; ++i)
        hundred += "0123456789";
    EXPECT_EQ(Bytes(s), hundred + hundred + hundred + "77" + hundred);
}

TEST(CStringFormat, FormatsTheCompilerWouldReject)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    CString s;
    const char* format = "%-05d|"; // '-' wins over '0'
    s.Format(format, 42);
    EXPECT_EQ(Bytes(s), "42   |");
    // 200 as a signed char is 200 - 256 = -56, and 70000 as an unsigned short is 70000 - 65536 =
    // 4464.
    format = "%hhd %hu"; // an int argument cut down to the length asked for, as printf does
    s.Format(format, 200, 70000);
    EXPECT_EQ(Bytes(s), "-56 4464");
    // A format the C library refuses gives no text at all, never a part of one.
    format = "tail %";
    // The string still holds "-56 4464" here, so the empty result shows that a refused Format
    // clears the old text, while the AppendFormat below leaves its string as it was.
    s.Format(format);
    EXPECT_EQ(Bytes(s), "");
    s = "kept";
    s.AppendFormat(format);
    EXPECT_EQ(Bytes(s), "kept");
    const char* volatile none = nullptr; // hidden from the compiler's format check
    // A null format ends like a refused one: AppendFormat changes nothing and Format empties the
    // string.
    s.AppendFormat(none, 5);
    EXPECT_EQ(Bytes(s), "kept");
    s.Format(none, 5);
    EXPECT_EQ(Bytes(s), "");
#pragma GCC diagnostic pop
}

// A call with one integer argument takes no va_list: the integer is read as the type the
// conversion names, and a format that asks for anything but one integer gives no text.
TEST(CStringFormat, OneIntegerIsReadAsTheConversionAsks)
{
    struct Row {
        const char* format;
        // The format arrives as a parameter, so the compiler cannot match it to the argument; each
        // lambda fixes the type of the integer passed.
        std::function<void(CString&, const char*)> call;
        std::string expected;
    };
    // The argument is converted to the type the conversion names. 5000000000 under "%d" loses
    // 4294967296 and gives 705032704, -1 under "%llu" is widened with its sign to the largest
    // value, and 300 under "%hhd" gives 44. A format without a conversion ignores the integer. The
    // refused rows ask for a pointer, a floating value, a wide character or a second integer, or
    // end in a lone percent sign.
    const Row rows[] = {
        {"%c", [](CString& s, const char* f) { s.AppendFormat(f, 0x141); }, "A"},
        {"%c", [](CString& s, const char* f) { s.AppendFormat(f, 0); }, std::string(1, '\0')},
        {"%02x ", [](CString& s, const char* f) { s.AppendFormat(f, 0x1ab); }, "1ab "},
        {"%02x ", [](CString& s, const char* f) { s.AppendFormat(f, -1); }, "ffffffff "},
        {"%02x ", [](CString& s, const char* f) { s.AppendFormat(f, static_cast<unsigned char>(0xa5)); }, "a5 "},
        {"%d", [](CString& s, const char* f) { s.AppendFormat(f, 5000000000LL); }, "705032704"},
        {"%d", [](CString& s, const char* f) { s.AppendFormat(f, -2147483648LL); }, "-2147483648"},
        {"%lld", [](CString& s, const char* f) { s.AppendFormat(f, -5); }, "-5"},
        {"%llu", [](CString& s, const char* f) { s.AppendFormat(f, -1); }, "18446744073709551615"},
        {"%u", [](CString& s, const char* f) { s.AppendFormat(f, static_cast<unsigned char>(200)); }, "200"},
        {"%hhd|", [](CString& s, const char* f) { s.AppendFormat(f, 300); }, "44|"},
        {"[%5lld]", [](CString& s, const char* f) { s.AppendFormat(f, 42LL); }, "[   42]"},
        {"%08zx", [](CString& s, const char* f) { s.AppendFormat(f, std::size_t{0xbeef}); }, "0000beef"},
        {"n=%lld", [](CString& s, const char* f) { s.AppendFormat(f, LLONG_MIN); }, "n=-9223372036854775808"},
        {"%ld%%", [](CString& s, const char* f) { s.AppendFormat(f, 50L); }, "50%"},
        {"abc", [](CString& s, const char* f) { s.AppendFormat(f, 9); }, "abc"},
        {"100%%", [](CString& s, const char* f) { s.AppendFormat(f, 1); }, "100%"},
        // Formats that want more than one integer: no text, and nothing read that is not there.
        {"%s", [](CString& s, const char* f) { s.AppendFormat(f, 5); }, ""},
        {"%d %d", [](CString& s, const char* f) { s.AppendFormat(f, 7); }, ""},
        {"%*d|", [](CString& s, const char* f) { s.AppendFormat(f, 3); }, ""},
        {"%.1f", [](CString& s, const char* f) { s.AppendFormat(f, 2); }, ""},
        {"%p", [](CString& s, const char* f) { s.AppendFormat(f, 0x1234); }, ""},
        {"%n", [](CString& s, const char* f) { s.AppendFormat(f, 0); }, ""},
        {"%lc", [](CString& s, const char* f) { s.AppendFormat(f, 65); }, ""},
        {"tail %", [](CString& s, const char* f) { s.AppendFormat(f, 1); }, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        CString s = "pre:";
        row.call(s, row.format);
        // For a refused row the text must still be exactly "pre:"; "%d %d" must not leave the 7 it
        // could have written first.
        EXPECT_EQ(Bytes(s), "pre:" + row.expected);
        row.call(s, row.format);
        EXPECT_EQ(Bytes(s), "pre:" + row.expected + row.expected);
    }
    CString s = "kept";
    s.AppendFormat(static_cast<const char*>(nullptr), 5);
    EXPECT_EQ(Bytes(s), "kept");
    s.Format(static_cast<const char*>(nullptr), 5);
    EXPECT_EQ(Bytes(s), "");
    s = "old text";
    s.Format("%s", 5); // refused: Format still empties
    EXPECT_EQ(Bytes(s), "");
    // A refusal leaves the string usable: the next valid format fills it as usual.
    s.Format("\xbd\xd3\xca\xd5 %lld", 1234567LL);
    EXPECT_EQ(Bytes(s), "\xbd\xd3\xca\xd5 1234567");
}

// A counter's text that does not fit in the current block continues in the next one.
TEST(CStringFormat, CounterTextAcrossABlockBoundary)
{
    // The four texts are 5, 5, 6 and 6 bytes, 22 in all, so they pass the block's end for every
    // room tried. With room 3 the split falls before "98", with room 4 between its two digits, and
    // with room 8 before "99".
    for (CString::size_type room = 0; room <= 8; ++room) {
        CString s(Pattern(K - room));
        for (long long value = 98; value < 102; ++value)
            s.AppendFormat("|n=%lld", value);
        // Comparing the pattern as well shows that the bytes already in the block were not
        // disturbed.
        ASSERT_EQ(Bytes(s), Pattern(K - room) + "|n=98|n=99|n=100|n=101") << room;
    }
}

TEST(CStringFormat, ArgumentMayBeTheStringItself)
{
    // Five characters more than the object holds inline, so the test covers text kept inside the
    // object and text kept outside it.
    const std::string longText(CString::kInlineCapacity + 5, 'L');
    for (const std::string& text : {std::string("abc"), longText}) {
        SCOPED_TRACE(text.size());
        CString s(text);
        // Both arguments point into the text being replaced, so the old characters must stay
        // readable until the output is complete.
        s.Format("%s-%s", s.GetString(), s.GetString());
        EXPECT_EQ(Bytes(s), text + "-" + text);
        // Each part starts from a fresh copy, since the call before it has changed the text.
        s = CString(text);
        // Appending may need more storage, and the argument must stay readable while the string
        // grows.
        s.AppendFormat("+%s", s.GetString());
        EXPECT_EQ(Bytes(s), text + "+" + text);
        s = CString(text);
        // Assignment from its own characters must not clear or release them before they are
        // copied.
        s = s.GetString();
        EXPECT_EQ(Bytes(s), text);
    }
}

TEST(CStringFormat, FormatIntoAStringWithRoomReusesItsBlock)
{
    CString pane;
    pane.Format("\xbd\xd3\xca\xd5 %d", 1);
    // The address is taken after the first Format, when the string has storage for a text of this
    // size.
    const char* block = FirstChunk(pane);
    for (int n = 0; n < 1000; ++n) {
        pane.Format("\xbd\xd3\xca\xd5 %d", n);
        // The texts are 6 to 8 bytes long: four bytes, a space and up to three digits. Moving the
        // text to other storage in any round would change the address and stop the test there.
        ASSERT_EQ(FirstChunk(pane), block);
    }
    EXPECT_EQ(Bytes(pane), "\xbd\xd3\xca\xd5 999");
}

} // namespace
