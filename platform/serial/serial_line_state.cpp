// Pure DCB <-> termios mapping.
#include "platform/serial/internal/serial_line_state.h"

namespace platform::serial {
namespace {

// Translates between DCB settings and a termios without touching a device. CheckDcb has to accept
// a DCB before TermiosFromDcb sees it, because the latter picks the character size by index
// without a check of its own. DcbFromTermios goes the other way and takes what a termios cannot
// hold from the last DCB applied. DeviceKept judges a state read back against the one wanted.
// Rates pass through one table in both directions, with B0 as the answer for a rate that has no
// code.
struct RateCode {
    std::uint32_t rate;
    speed_t code;
};

constexpr RateCode kStandardRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

constexpr tcflag_t kSizeFlags[] = {CS5, CS6, CS7, CS8};

// The c_cflag bits a parity code sets (within PARENB|PARODD|CMSPAR).
tcflag_t ParityFlags(BYTE parity)
{
    // CMSPAR makes the parity bit constant, and PARODD then picks its value: set for mark, clear
    // for space. DcbFromTermios reads the bits back by the same rule.
    switch (parity) {
    case ODDPARITY:
        return PARENB | PARODD;
    case EVENPARITY:
        return PARENB;
    case MARKPARITY:
        return PARENB | CMSPAR | PARODD;
    case SPACEPARITY:
        return PARENB | CMSPAR;
    default:
        return 0;
    }
}

} // namespace

DcbCheck CheckDcb(const DCB& dcb)
{
    if (dcb.BaudRate == 0)
        return DcbCheck::BadRate;
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8)
        return DcbCheck::BadByteSize;
    if (dcb.Parity > SPACEPARITY)
        return DcbCheck::BadParity;
    if (dcb.StopBits > TWOSTOPBITS)
        return DcbCheck::BadStopBits;
    // CSTOPB is a single flag for both longer stop lengths, so the character size has to tell them
    // apart: 1.5 goes only with 5 bits, 2 only with 6 to 8. DcbFromTermios relies on this pairing.
    if (dcb.StopBits == ONE5STOPBITS && dcb.ByteSize != 5)
        return DcbCheck::BadStopBits;
    if (dcb.StopBits == TWOSTOPBITS && dcb.ByteSize == 5)
        return DcbCheck::BadStopBits;
    // One byte cannot mean both stop and go. Without software flow control the two characters are
    // unused and may be equal.
    if ((dcb.fOutX || dcb.fInX) && dcb.XonChar == dcb.XoffChar)
        return DcbCheck::BadFlowChars;
    // No kernel counterpart: refusing is better than quietly doing something else.
    if (dcb.fOutxDsrFlow || dcb.fDsrSensitivity || dcb.fDtrControl == DTR_CONTROL_HANDSHAKE ||
        dcb.fDtrControl > DTR_CONTROL_HANDSHAKE || dcb.fRtsControl == RTS_CONTROL_TOGGLE || dcb.fNull ||
        dcb.fErrorChar)
        return DcbCheck::NotSupported;
    return DcbCheck::Ok;
}

LineTermios TermiosFromDcb(const DCB& dcb, const termios& current)
{
    LineTermios line;
    termios& t = line.attrs;
    // Starting from the current state keeps the flags and control characters that are not named
    // below.
    t = current;

    t.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXON |
                   IXANY | IXOFF | IMAXBEL | IUTF8);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ISIG | ICANON | XCASE | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE |
                   FLUSHO | NOFLSH | TOSTOP | PENDIN | IEXTEN);
    // With HUPCL off the last close does not drop the modem lines; with CLOCAL on a missing
    // carrier does not hang up the port.
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | HUPCL | CRTSCTS | CBAUD | CIBAUD);
    t.c_cflag |= CREAD | CLOCAL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;

    // The table starts at 5 bits: ByteSize 8 gives index 3, CS8.
    t.c_cflag |= kSizeFlags[dcb.ByteSize - 5];
    t.c_cflag |= ParityFlags(dcb.Parity);
    if (dcb.StopBits != ONESTOPBIT)
        t.c_cflag |= CSTOPB;

    // Abort-on-error needs INPCK to see framing errors when there is no parity. With EVENPARITY
    // and fParity off, INPCK stays off, since it would also start a parity check that was not
    // asked for; only PARMRK is set then.
    const bool checkInput = dcb.fParity || (dcb.fAbortOnError && dcb.Parity == NOPARITY);
    if (checkInput)
        t.c_iflag |= INPCK;
    if (checkInput || dcb.fAbortOnError)
        t.c_iflag |= PARMRK;

    if (dcb.fOutX)
        t.c_iflag |= IXON;
    if (dcb.fInX)
        t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
    // Asking for one direction turns on both: a DCB with only fOutxCtsFlow set reads back with
    // RTS_CONTROL_HANDSHAKE as well.
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE)
        t.c_cflag |= CRTSCTS;

    line.rate = dcb.BaudRate;
    speed_t code = SpeedCodeForRate(dcb.BaudRate);
    // A rate such as 250000 has no code. B38400 then only fills the field, and ApplyLineState
    // writes line.rate through termios2 afterwards. B0 must not stay in the termios: to a terminal
    // it means hang up.
    line.standardRate = code != B0;
    if (!line.standardRate)
        code = B38400;
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
    return line;
}

DCB DcbFromTermios(const termios& attrs, std::uint32_t rate, const DCB* lastApplied)
{
    DCB dcb;
    // Fields such as fAbortOnError and fDtrControl have no termios bit, so they survive only
    // through lastApplied. Everything the termios does show is overwritten below.
    if (lastApplied != nullptr) {
        dcb = *lastApplied;
    } else {
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
    }
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = rate;
    dcb.fBinary = 1;

    const tcflag_t size = attrs.c_cflag & CSIZE;
    dcb.ByteSize = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;

    const tcflag_t parity = attrs.c_cflag & (PARENB | PARODD | CMSPAR);
    // PARENB decides first: a PARODD left set without it still means no parity.
    if (!(parity & PARENB))
        dcb.Parity = NOPARITY;
    else if (parity & CMSPAR)
        dcb.Parity = (parity & PARODD) ? MARKPARITY : SPACEPARITY;
    else
        dcb.Parity = (parity & PARODD) ? ODDPARITY : EVENPARITY;

    if (!(attrs.c_cflag & CSTOPB))
        dcb.StopBits = ONESTOPBIT;
    else
        dcb.StopBits = size == CS5 ? ONE5STOPBITS : TWOSTOPBITS;

    // INPCK set only to report framing errors for abort-on-error is not parity checking.
    dcb.fParity = (attrs.c_iflag & INPCK) && (lastApplied == nullptr || lastApplied->fParity);

    // One kernel bit covers both directions: with it, the driver owns RTS.
    const bool rtsCts = attrs.c_cflag & CRTSCTS;
    dcb.fOutxCtsFlow = rtsCts;
    // Handshake remembered from lastApplied gives way when the device no longer has CRTSCTS; a
    // remembered RTS_CONTROL_DISABLE stays.
    if (rtsCts)
        dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    else if (dcb.fRtsControl == RTS_CONTROL_HANDSHAKE)
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutX = (attrs.c_iflag & IXON) != 0;
    dcb.fInX = (attrs.c_iflag & IXOFF) != 0;
    dcb.XonChar = static_cast<char>(attrs.c_cc[VSTART]);
    dcb.XoffChar = static_cast<char>(attrs.c_cc[VSTOP]);
    return dcb;
}

// Turns off what would change or interpret bytes, but unlike TermiosFromDcb leaves rate, character
// size, parity and flow control as they are.
void MakeBinary(termios* attrs)
{
    attrs->c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IMAXBEL | IUTF8);
    attrs->c_oflag &= ~OPOST;
    attrs->c_lflag &= ~(ISIG | ICANON | XCASE | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE |
                        FLUSHO | NOFLSH | TOSTOP | PENDIN | IEXTEN);
    attrs->c_cflag |= CREAD | CLOCAL;
    attrs->c_cflag &= ~HUPCL;
    attrs->c_cc[VMIN] = 1;
    attrs->c_cc[VTIME] = 0;
}

bool DeviceKept(const LineTermios& wanted, const termios& got, std::uint32_t gotRate, bool pseudoTerminal)
{
    // The rate may be off by up to one percent, as dividers seldom hit it exactly: for 115200, a
    // kept 114100 passes (110000 against 115200) and 114000 fails (120000). 64 bits keep the
    // product from overflowing.
    const std::uint64_t asked = wanted.rate;
    const std::uint64_t kept = gotRate;
    const std::uint64_t difference = asked > kept ? asked - kept : kept - asked;
    if (difference * 100 > asked)
        return false;

    // A pseudo-terminal drops CSIZE and PARENB whatever was asked, so comparing them there would
    // reject a good setup.
    tcflag_t cflags = CSTOPB | PARODD | CMSPAR | CRTSCTS;
    if (!pseudoTerminal)
        cflags |= CSIZE | PARENB;
    const tcflag_t iflags = INPCK | PARMRK | IXON | IXOFF;
    return (wanted.attrs.c_cflag & cflags) == (got.c_cflag & cflags) &&
           (wanted.attrs.c_iflag & iflags) == (got.c_iflag & iflags);
}

speed_t SpeedCodeForRate(std::uint32_t rate)
{
    for (const RateCode& entry : kStandardRates) {
        if (entry.rate == rate)
            return entry.code;
    }
    return B0;
}

std::uint32_t RateForSpeedCode(speed_t code)
{
    for (const RateCode& entry : kStandardRates) {
        if (entry.code == code)
            return entry.rate;
    }
    return 0;
}

} // namespace platform::serial
