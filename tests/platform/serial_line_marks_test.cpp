// PARMRK stream decoding: marks, splits across reads, and both error actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/serial/internal/serial_line_marks.h"

namespace {

using platform::serial::LineErrorAction;
using platform::serial::LineMarkDecoder;

struct MarkCase {
    const char* name;
    std::vector<std::string> reads; // raw input, one entry per read
    LineErrorAction action;
    std::string expected;         // data produced, all reads together
    bool lineError;               // an error was reported
    std::size_t unreadAfterError; // with Stop: bytes of the last read left undecoded
};

// Takes the values as a list because a C string literal would end at the first 0x00, which here is
// a meaningful part of marks and data.
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values)
        bytes.push_back(static_cast<char>(v));
    return bytes;
}

// In ErrorStops, "ab" is produced and the mark FF 00 X is swallowed, so 5 of the 7 bytes are
// consumed and 2 stay unread. The split cases count the last read alone: in ErrorSplitAfterFF, 00
// X finishes the mark and leaves 1 of 3 bytes.
const MarkCase kCases[] = {
    {"PlainBytes", {"hello"}, LineErrorAction::Stop, "hello", false, 0},
    {"EscapedFF", {Bytes({'a', 0xFF, 0xFF, 'b'})}, LineErrorAction::Stop, Bytes({'a', 0xFF, 'b'}), false, 0},
    {"TwoEscapedFF", {Bytes({0xFF, 0xFF, 0xFF, 0xFF})}, LineErrorAction::Stop, Bytes({0xFF, 0xFF}), false, 0},
    {"NulIsData", {Bytes({0x00, 'x', 0x00})}, LineErrorAction::Stop, Bytes({0x00, 'x', 0x00}), false, 0},
    {"EscapeSplit",
     {Bytes({'a', 0xFF}), Bytes({0xFF, 'b'})},
     LineErrorAction::Stop,
     Bytes({'a', 0xFF, 'b'}),
     false,
     0},
    {"ErrorStops", {Bytes({'a', 'b', 0xFF, 0x00, 'X', 'c', 'd'})}, LineErrorAction::Stop, "ab", true, 2},
    {"BreakStops", {Bytes({'a', 0xFF, 0x00, 0x00, 'c'})}, LineErrorAction::Stop, "a", true, 1},
    {"ErrorSplitAfterFF", {Bytes({'a', 0xFF}), Bytes({0x00, 'X', 'c'})}, LineErrorAction::Stop, "a", true, 1},
    {"ErrorSplitAfter00", {Bytes({'a', 0xFF, 0x00}), Bytes({'X', 'c'})}, LineErrorAction::Stop, "a", true, 1},
    {"ErrorSplitThreeWays", {Bytes({0xFF}), Bytes({0x00}), Bytes({'X'})}, LineErrorAction::Stop, "", true, 0},
    {"ErrorDelivered", {Bytes({'a', 0xFF, 0x00, 'X', 'c'})}, LineErrorAction::Deliver, "aXc", true, 0},
    {"BreakDeliveredAsNul",
     {Bytes({'a', 0xFF, 0x00, 0x00, 'c'})},
     LineErrorAction::Deliver,
     Bytes({'a', 0, 'c'}),
     true,
     0},
    {"ErrorOnFFDeliveredSplit",
     {Bytes({0xFF, 0x00}), Bytes({0xFF, 'z'})},
     LineErrorAction::Deliver,
     Bytes({0xFF, 'z'}),
     true,
     0},
    // Not produced by the kernel, but no byte may vanish.
    {"StrayFF", {Bytes({0xFF, 'q'})}, LineErrorAction::Stop, Bytes({0xFF, 'q'}), false, 0},
    {"StrayFFSplit",
     {Bytes({0xFF}), Bytes({'q', 'r'})},
     LineErrorAction::Stop,
     Bytes({0xFF, 'q', 'r'}),
     false,
     0},
};

class LineMarkDecoderTest : public testing::TestWithParam<MarkCase> {};

TEST_P(LineMarkDecoderTest, DecodesInPlaceAcrossReads)
{
    const MarkCase& c = GetParam();
    // One decoder serves every read of a case, since a mark cut off at the end of one read has to
    // be finished by the next.
    LineMarkDecoder decoder;
    std::string produced;
    bool lineError = false;
    std::size_t unread = 0;
    for (const std::string& read : c.reads) {
        // The way the device decodes: raw bytes one past the start, output written over them.
        std::vector<std::uint8_t> buffer(read.size() + 1);
        // The spare byte in front is needed because a read can produce one byte more than it
        // holds. In StrayFFSplit the FF held back from the first read comes out with "qr", three
        // bytes from a read of two.
        std::copy(read.begin(), read.end(), buffer.begin() + 1);
        const LineMarkDecoder::Result result = decoder.Decode(&buffer[1], read.size(), &buffer[0], c.action);
        produced.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(result.produced));
        // Checked before the subtraction below, where a larger count would wrap round as an
        // unsigned value.
        ASSERT_LE(result.consumed, read.size());
        if (result.lineError) {
            lineError = true;
            // Stop ends the case at the first error. Deliver goes on with the remaining reads, so
            // unread stays 0.
            if (c.action == LineErrorAction::Stop) {
                unread = read.size() - result.consumed;
                break;
            }
        } else {
            EXPECT_EQ(result.consumed, read.size());
        }
    }
    EXPECT_EQ(produced, c.expected);
    EXPECT_EQ(lineError, c.lineError);
    EXPECT_EQ(unread, c.unreadAfterError);
    // Each case ends on a complete sequence, so no held byte may be left over.
    EXPECT_FALSE(decoder.InsideMark());
}

// The case name becomes part of the test name, so it may hold only letters and digits, and no two
// cases may share one.
INSTANTIATE_TEST_SUITE_P(Marks, LineMarkDecoderTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<MarkCase>& info) {
                             return std::string(info.param.name);
                         });

// A lone FF may be an escape or the start of a mark, so the decoder must stay open after it. Reset
// has to drop that state, or the next stream's first byte would be read as the rest of the mark.
TEST(LineMarkDecoder, ReportsAnOpenMarkUntilItIsComplete)
{
    LineMarkDecoder decoder;
    std::uint8_t buffer[4] = {0, 0xFF, 0, 0};
    decoder.Decode(&buffer[1], 1, &buffer[0], LineErrorAction::Stop);
    EXPECT_TRUE(decoder.InsideMark());
    decoder.Reset();
    EXPECT_FALSE(decoder.InsideMark());
}

} // namespace
