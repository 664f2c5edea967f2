// DCB -> termios mapping and back, as pure functions, for every framing the DCB can ask for.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/serial/internal/serial_line_state.h"

namespace {

using namespace platform::serial;

// A terminal state as a device might have it before set-up: cooked, echoing, with flow control.
termios CookedTerminal()
{
    termios t{};
    // These flags are set so that the tests can see them cleared: a mapping that merely added its
    // own bits would leave them behind and fail.
    t.c_iflag = ICRNL | IXON | IXANY | IMAXBEL | BRKINT | IGNPAR | ISTRIP;
    t.c_oflag = OPOST | ONLCR;
    t.c_cflag = CS7 | PARENB | CREAD | HUPCL;
    t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
    // Differs from the VMIN 1 and VTIME 0 expected after set-up, so values left untouched are
    // noticed.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 5;
    t.c_cc[VSTART] = 0x11;
    t.c_cc[VSTOP] = 0x13;
    // The speed is set after c_cflag is assigned, because Linux keeps the speed code in c_cflag
    // and the assignment would wipe it out.
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    return t;
}

// Starting point for the tests, which then change single fields. The two flow characters differ
// because CheckDcb refuses equal ones when fOutX is set.
DCB Framing(BYTE byteSize, BYTE parity, BYTE stopBits)
{
    DCB dcb;
    dcb.BaudRate = 9600;
    dcb.ByteSize = byteSize;
    dcb.Parity = parity;
    dcb.StopBits = stopBits;
    dcb.fBinary = 1;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    return dcb;
}

struct FramingCase {
    BYTE byteSize;
    BYTE parity;
    BYTE stopBits;
};

// The DCB codes index the tables directly, so the order of the names must follow the codes: 8,
// NOPARITY, ONESTOPBIT gives "8NoneOne". "One5" avoids a dot, which a test name may not contain.
std::string FramingName(const testing::TestParamInfo<FramingCase>& info)
{
    static const char* const kParity[] = {"None", "Odd", "Even", "Mark", "Space"};
    static const char* const kStop[] = {"One", "One5", "Two"};
    return std::to_string(info.param.byteSize) + kParity[info.param.parity] + kStop[info.param.stopBits];
}

// Builds all 4 x 5 x 3 = 60 combinations, including those that must be refused. Each size allows
// two of the three stop codes, which leaves 40 to map and 20 to refuse.
std::vector<FramingCase> AllFramings()
{
    std::vector<FramingCase> cases;
    for (BYTE size = 5; size <= 8; ++size)
        for (BYTE parity = NOPARITY; parity <= SPACEPARITY; ++parity)
            for (BYTE stop = ONESTOPBIT; stop <= TWOSTOPBITS; ++stop)
                cases.push_back({size, parity, stop});
    return cases;
}

class FramingTest : public testing::TestWithParam<FramingCase> {};

// An allowed framing is mapped from a terminal state with other settings, checked flag by flag,
// then turned back into a DCB that must match. A refused one ends after the check.
TEST_P(FramingTest, MapsToTermiosOrIsRefused)
{
    const FramingCase& c = GetParam();
    DCB dcb = Framing(c.byteSize, c.parity, c.stopBits);
    dcb.fParity = 1;
    dcb.fAbortOnError = 1;

    // 1.5 stop bits go only with 5 data bits, and 2 stop bits only with 6 or more.
    const bool valid =
        !(c.stopBits == ONE5STOPBITS && c.byteSize != 5) && !(c.stopBits == TWOSTOPBITS && c.byteSize == 5);
    ASSERT_EQ(CheckDcb(dcb) == DcbCheck::Ok, valid);
    if (!valid) {
        EXPECT_EQ(CheckDcb(dcb), DcbCheck::BadStopBits);
        return;
    }

    const LineTermios line = TermiosFromDcb(dcb, CookedTerminal());
    const termios& t = line.attrs;
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    EXPECT_EQ(t.c_cflag & CSIZE, kSizes[c.byteSize - 5]);
    // Indexed by the DCB parity code. With CMSPAR the parity bit is constant, and PARODD then
    // chooses mark over space.
    static const tcflag_t kParity[] = {0, PARENB | PARODD, PARENB, PARENB | PARODD | CMSPAR, PARENB | CMSPAR};
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), kParity[c.parity]);
    // CSTOPB is a single bit for both 1.5 and 2 stop bits. The character size tells them apart,
    // which works because no size allows both.
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.stopBits != ONESTOPBIT);
    // fParity and fAbortOnError: errors checked and marked, nothing ignored.
    EXPECT_EQ(t.c_iflag & (INPCK | PARMRK | IGNPAR | IGNBRK | BRKINT | ISTRIP), tcflag_t{INPCK | PARMRK});
    // No flow control, raw, receiver on, modem lines ignored, no hang-up on close.
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR), 0u);
    EXPECT_EQ(t.c_cflag & (CRTSCTS | HUPCL), 0u);
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), tcflag_t{CREAD | CLOCAL});
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHOE | ISIG | IEXTEN), 0u);
    // With ICANON off, this pair makes a blocking read wait for at least one byte, with no timer.
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_TRUE(line.standardRate);
    EXPECT_EQ(cfgetospeed(&t), speed_t{B9600});
    EXPECT_EQ(cfgetispeed(&t), speed_t{B9600});

    // And back again.
    const DCB back = DcbFromTermios(t, 9600, &dcb);
    EXPECT_EQ(back.ByteSize, c.byteSize);
    EXPECT_EQ(back.Parity, c.parity);
    EXPECT_EQ(back.StopBits, c.stopBits);
    EXPECT_EQ(back.BaudRate, 9600u);
    EXPECT_EQ(back.fParity, 1u);
    // termios has no bit for this flag, so it has to come from the earlier DCB passed in.
    EXPECT_EQ(back.fAbortOnError, 1u);
    EXPECT_EQ(back.fBinary, 1u);
    EXPECT_EQ(back.DCBlength, sizeof(DCB));
}

INSTANTIATE_TEST_SUITE_P(AllFramings, FramingTest, testing::ValuesIn(AllFramings()), FramingName);

// Different DCB flags can give the same termios bits: without parity, fParity alone and
// fAbortOnError alone both set INPCK and PARMRK. The read-back can therefore tell them apart only
// by the DCB passed along.
TEST(SerialLineState, ErrorCheckingFollowsParityAndAbortOnError)
{
    struct Case {
        BYTE parity;
        bool fParity;
        bool abortOnError;
        tcflag_t expected; // within INPCK | PARMRK
    };
    const Case cases[] = {
        {NOPARITY, false, false, 0},
        {NOPARITY, true, false, INPCK | PARMRK},
        // No parity to check: INPCK only makes framing errors visible.
        {NOPARITY, false, true, INPCK | PARMRK},
        {EVENPARITY, false, false, 0},
        {EVENPARITY, true, false, INPCK | PARMRK},
        // Parity errors are not errors when parity checking is off; breaks are still marked.
        {EVENPARITY, false, true, PARMRK},
        {EVENPARITY, true, true, INPCK | PARMRK},
    };
    for (const Case& c : cases) {
        DCB dcb = Framing(8, c.parity, ONESTOPBIT);
        dcb.fParity = c.fParity;
        dcb.fAbortOnError = c.abortOnError;
        const termios t = TermiosFromDcb(dcb, CookedTerminal()).attrs;
        EXPECT_EQ(t.c_iflag & (INPCK | PARMRK), c.expected)
            << "parity " << int(c.parity) << " fParity " << c.fParity << " abort " << c.abortOnError;
        // CookedTerminal starts with IGNPAR and BRKINT set. Left on, they would discard bad bytes
        // or turn a break into a flush or signal instead of a mark in the data.
        EXPECT_EQ(t.c_iflag & (IGNPAR | IGNBRK | BRKINT), 0u);
        // Reading back gives the flags as set, not the INPCK added for framing errors.
        EXPECT_EQ(DcbFromTermios(t, 9600, &dcb).fParity, c.fParity ? 1u : 0u);
    }
}

// The starting state has IXON and IXANY set, so even the "none" case proves something: flow
// control the DCB does not ask for must be switched off.
TEST(SerialLineState, FlowControlOnlyWhenAsked)
{
    struct Case {
        const char* name;
        void (*set)(DCB&);
        tcflag_t iflag; // within IXON | IXOFF | IXANY
        tcflag_t cflag; // within CRTSCTS
    };
    const Case cases[] = {
        {"none", [](DCB&) {}, 0, 0},
        {"fOutX", [](DCB& d) { d.fOutX = 1; }, IXON, 0},
        {"fInX", [](DCB& d) { d.fInX = 1; }, IXOFF, 0},
        {"fOutxCtsFlow", [](DCB& d) { d.fOutxCtsFlow = 1; }, 0, CRTSCTS},
        {"RtsHandshake", [](DCB& d) { d.fRtsControl = RTS_CONTROL_HANDSHAKE; }, 0, CRTSCTS},
        {"RtsEnable", [](DCB& d) { d.fRtsControl = RTS_CONTROL_ENABLE; }, 0, 0},
    };
    for (const Case& c : cases) {
        DCB dcb = Framing(8, NOPARITY, ONESTOPBIT);
        c.set(dcb);
        // Unlike the 0x11 and 0x13 already in the terminal state, so the characters can only have
        // come from the DCB. They are carried over even when flow control is off.
        dcb.XonChar = 0x05;
        dcb.XoffChar = 0x06;
        ASSERT_EQ(CheckDcb(dcb), DcbCheck::Ok) << c.name;
        const termios t = TermiosFromDcb(dcb, CookedTerminal()).attrs;
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), c.iflag) << c.name;
        EXPECT_EQ(t.c_cflag & CRTSCTS, c.cflag) << c.name;
        EXPECT_EQ(t.c_cc[VSTART], 0x05) << c.name;
        EXPECT_EQ(t.c_cc[VSTOP], 0x06) << c.name;
        const DCB back = DcbFromTermios(t, 9600, &dcb);
        EXPECT_EQ(back.fOutX, dcb.fOutX) << c.name;
        EXPECT_EQ(back.fInX, dcb.fInX) << c.name;
        // CRTSCTS covers both directions with one bit, so the RtsHandshake case reads back with
        // fOutxCtsFlow set although it asked only for the RTS side.
        EXPECT_EQ(back.fOutxCtsFlow, c.cflag ? 1u : 0u) << c.name;
        EXPECT_EQ(back.XonChar, 0x05) << c.name;
        EXPECT_EQ(back.XoffChar, 0x06) << c.name;
    }
}

// Each case spoils a valid 8-bit, no parity, one stop bit DCB, so the result can be put down to
// that change. The last three mark the near side of the limits, and a rate of 1 passes because a
// rate needs no standard speed code.
TEST(SerialLineState, RefusesWhatCannotBeDone)
{
    struct Case {
        const char* name;
        void (*set)(DCB&);
        DcbCheck expected;
    };
    const Case cases[] = {
        {"baud 0", [](DCB& d) { d.BaudRate = 0; }, DcbCheck::BadRate},
        {"4 data bits", [](DCB& d) { d.ByteSize = 4; }, DcbCheck::BadByteSize},
        {"9 data bits", [](DCB& d) { d.ByteSize = 9; }, DcbCheck::BadByteSize},
        {"0 data bits", [](DCB& d) { d.ByteSize = 0; }, DcbCheck::BadByteSize},
        {"parity 5", [](DCB& d) { d.Parity = 5; }, DcbCheck::BadParity},
        {"stop code 3", [](DCB& d) { d.StopBits = 3; }, DcbCheck::BadStopBits},
        {"1.5 stop, 8 bits", [](DCB& d) { d.StopBits = ONE5STOPBITS; }, DcbCheck::BadStopBits},
        {"2 stop, 5 bits", [](DCB& d) { d.StopBits = TWOSTOPBITS, d.ByteSize = 5; }, DcbCheck::BadStopBits},
        {"xon == xoff", [](DCB& d) { d.fOutX = 1, d.XoffChar = d.XonChar; }, DcbCheck::BadFlowChars},
        {"DSR flow", [](DCB& d) { d.fOutxDsrFlow = 1; }, DcbCheck::NotSupported},
        {"DSR sensitivity", [](DCB& d) { d.fDsrSensitivity = 1; }, DcbCheck::NotSupported},
        {"DTR handshake", [](DCB& d) { d.fDtrControl = DTR_CONTROL_HANDSHAKE; }, DcbCheck::NotSupported},
        {"RTS toggle", [](DCB& d) { d.fRtsControl = RTS_CONTROL_TOGGLE; }, DcbCheck::NotSupported},
        {"null stripping", [](DCB& d) { d.fNull = 1; }, DcbCheck::NotSupported},
        {"error char", [](DCB& d) { d.fErrorChar = 1; }, DcbCheck::NotSupported},
        {"2 stop, 6 bits", [](DCB& d) { d.StopBits = TWOSTOPBITS, d.ByteSize = 6; }, DcbCheck::Ok},
        {"1.5 stop, 5 bits", [](DCB& d) { d.StopBits = ONE5STOPBITS, d.ByteSize = 5; }, DcbCheck::Ok},
        {"odd rate", [](DCB& d) { d.BaudRate = 1; }, DcbCheck::Ok},
    };
    for (const Case& c : cases) {
        DCB dcb = Framing(8, NOPARITY, ONESTOPBIT);
        c.set(dcb);
        EXPECT_EQ(CheckDcb(dcb), c.expected) << c.name;
    }
}

TEST(SerialLineState, NonStandardRatesGoThroughTermios2)
{
    // 9601 and 4000001 lie one above a standard rate, so rounding to the nearest speed code would
    // be caught.
    for (std::uint32_t rate : {250000u, 9601u, 31250u, 1u, 4000001u}) {
        DCB dcb = Framing(8, NOPARITY, ONESTOPBIT);
        dcb.BaudRate = rate;
        const LineTermios line = TermiosFromDcb(dcb, CookedTerminal());
        EXPECT_FALSE(line.standardRate) << rate;
        EXPECT_EQ(line.rate, rate);
        // On Linux, zero in the CIBAUD bits means that input runs at the output rate.
        EXPECT_EQ(line.attrs.c_cflag & CIBAUD, 0u) << "input rate must follow the output rate";
    }
    for (std::uint32_t rate : {50u, 9600u, 115200u, 4000000u}) {
        DCB dcb = Framing(8, NOPARITY, ONESTOPBIT);
        dcb.BaudRate = rate;
        const LineTermios line = TermiosFromDcb(dcb, CookedTerminal());
        EXPECT_TRUE(line.standardRate) << rate;
        // cfgetospeed gives a speed code, which is turned back into bits per second before the
        // comparison.
        EXPECT_EQ(RateForSpeedCode(cfgetospeed(&line.attrs)), rate);
    }
}

// 7 data bits with even parity is used because a pseudo-terminal changes both. The last argument
// of DeviceKept says whether such losses are excused.
TEST(SerialLineState, ReadBackComparisonKnowsWhatAPseudoTerminalDrops)
{
    DCB dcb = Framing(7, EVENPARITY, TWOSTOPBITS);
    dcb.fParity = 1;
    const LineTermios wanted = TermiosFromDcb(dcb, CookedTerminal());

    termios asPty = wanted.attrs; // CS8 forced, PARENB cleared
    asPty.c_cflag = (asPty.c_cflag & ~(CSIZE | PARENB)) | CS8;
    EXPECT_TRUE(DeviceKept(wanted, wanted.attrs, 9600, false));
    EXPECT_TRUE(DeviceKept(wanted, asPty, 9600, true));
    EXPECT_FALSE(DeviceKept(wanted, asPty, 9600, false)) << "a real port that drops parity has failed";

    // The allowance for a pseudo-terminal stops at size and parity: losing the second stop bit or
    // the error marks still counts as failure.
    termios noStop = wanted.attrs;
    noStop.c_cflag &= ~CSTOPB;
    EXPECT_FALSE(DeviceKept(wanted, noStop, 9600, true));
    termios noMarks = wanted.attrs;
    noMarks.c_iflag &= ~PARMRK;
    EXPECT_FALSE(DeviceKept(wanted, noMarks, 9600, true));

    // 9650 is 50 off 9600, about 0.5%, while 9800 is 200 off, about 2.1%. A reported rate of 0
    // fails as well.
    EXPECT_TRUE(DeviceKept(wanted, wanted.attrs, 9650, false)) << "within 1%";
    EXPECT_FALSE(DeviceKept(wanted, wanted.attrs, 9800, false));
    EXPECT_FALSE(DeviceKept(wanted, wanted.attrs, 0, false));
}

TEST(SerialLineState, WithoutHistoryDtrAndRtsReadAsEnabled)
{
    DCB dcb = Framing(8, NOPARITY, ONESTOPBIT);
    const termios t = TermiosFromDcb(dcb, CookedTerminal()).attrs;
    // The null pointer stands for no earlier DCB. termios does not hold these settings, so
    // defaults have to fill them in.
    const DCB fresh = DcbFromTermios(t, 9600, nullptr);
    EXPECT_EQ(fresh.fDtrControl, DTR_CONTROL_ENABLE);
    EXPECT_EQ(fresh.fRtsControl, RTS_CONTROL_ENABLE);
    EXPECT_EQ(fresh.fAbortOnError, 0u);
}

// MakeBinary gets no DCB, so it has to leave size, parity, stop bits and speed as found while it
// removes the cooked processing around them.
TEST(SerialLineState, MakeBinaryKeepsFramingAndRate)
{
    termios t = CookedTerminal();
    MakeBinary(&t);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t{CS7 | PARENB});
    EXPECT_EQ(cfgetospeed(&t), speed_t{B38400});
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | ISTRIP | BRKINT), 0u);
    // CLOCAL was clear and HUPCL set at the start, so both have to change.
    EXPECT_EQ(t.c_cflag & (CLOCAL | HUPCL), tcflag_t{CLOCAL});
    EXPECT_EQ(t.c_cc[VMIN], 1);
}

// The flag word as program code computes it: (old & 0xFFFFC483) | 0x4003 sets fBinary, fParity
// and fAbortOnError and clears the flow and modem-line fields.
TEST(SerialLineState, DcbFlagWordLayout)
{
    DCB dcb;
    std::uint32_t word = 0xFFFFFFFF;
    // Offset 8 is where the flags begin, after the 4-byte DCBlength and the 4-byte BaudRate.
    // Copying the word in and out tests the bit positions without naming a field.
    std::memcpy(reinterpret_cast<char*>(&dcb) + 8, &word, sizeof word);
    // From all ones this gives 0xFFFFC483, with bits 0, 1, 7, 10, 14 and 15 to 31 set. Each field
    // checked below must match its place in that word.
    word = (word & 0xFFFFC483) | 0x4003;
    std::memcpy(reinterpret_cast<char*>(&dcb) + 8, &word, sizeof word);
    EXPECT_EQ(dcb.fBinary, 1u);
    EXPECT_EQ(dcb.fParity, 1u);
    EXPECT_EQ(dcb.fOutxCtsFlow, 0u);
    EXPECT_EQ(dcb.fOutxDsrFlow, 0u);
    EXPECT_EQ(dcb.fDtrControl, 0u);
    EXPECT_EQ(dcb.fDsrSensitivity, 0u);
    // Bit 7, which the mask keeps from the old word, as it does bit 10 for fErrorChar.
    EXPECT_EQ(dcb.fTXContinueOnXoff, 1u);
    EXPECT_EQ(dcb.fOutX, 0u);
    EXPECT_EQ(dcb.fInX, 0u);
    EXPECT_EQ(dcb.fErrorChar, 1u);
    EXPECT_EQ(dcb.fNull, 0u);
    EXPECT_EQ(dcb.fRtsControl, 0u);
    EXPECT_EQ(dcb.fAbortOnError, 1u);
    // The 17 bits from 15 to 31, all kept by the mask.
    EXPECT_EQ(dcb.fDummy2, 0x1FFFFu);
}

} // namespace
