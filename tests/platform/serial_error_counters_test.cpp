// Which driver counter changes count as line errors.
#include <gtest/gtest.h>

#include "platform/serial/internal/serial_error_counters.h"
#include "tests/support/pty_pair.h"

namespace {

using platform::serial::LineErrorCounts;
using platform::serial::LineErrorsSince;

TEST(SerialErrorCounters, AnyNewErrorCountsAndParityOnlyWhenChecked)
{
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain pointer. Each one alters at most one
        // counter, so a wrong result points to that counter.
        void (*bump)(LineErrorCounts&);
        // False in the non-parity error rows, which shows those errors count even when parity is
        // not checked.
        bool parityChecked;
        bool error;
    };
    const Case cases[] = {
        {"nothing new", [](LineErrorCounts&) {}, true, false},
        {"framing", [](LineErrorCounts& c) { ++c.frame; }, false, true},
        {"overrun", [](LineErrorCounts& c) { ++c.overrun; }, false, true},
        {"buffer overrun", [](LineErrorCounts& c) { ++c.bufferOverrun; }, false, true},
        {"break", [](LineErrorCounts& c) { ++c.breaks; }, false, true},
        {"parity, checked", [](LineErrorCounts& c) { ++c.parity; }, true, true},
        {"parity, not checked", [](LineErrorCounts& c) { ++c.parity; }, false, false},
        {"counter wrapped", [](LineErrorCounts& c) { c.overrun = -5; }, false, true},
    };
    for (const Case& c : cases) {
        LineErrorCounts before;
        // Starts above zero so that the wrapped row goes from 10 to -5: a test for growth alone
        // would miss that error.
        before.overrun = 10;
        LineErrorCounts after = before;
        c.bump(after);
        EXPECT_EQ(LineErrorsSince(before, after, c.parityChecked), c.error) << c.name;
    }
}

TEST(SerialErrorCounters, APseudoTerminalHasNone)
{
    tarvelo_test::PtyPair pty;
    // Stops here on failure, since the check below needs an open slave descriptor.
    ASSERT_TRUE(pty.ok()) << pty.error();
    EXPECT_FALSE(platform::serial::ReadLineErrorCounts(pty.slaveFd()));
}

} // namespace
