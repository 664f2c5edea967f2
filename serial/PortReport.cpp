/*
 * Words the worker's state reports: the line settings of an open port, or a short reason why a
 * set-up failed. Only a failed open has its error code looked into; the other steps have one fixed
 * phrase each. Nothing is kept between calls, so the worker stores the failure text itself and
 * asks again when the step or error changes.
 */
#include "serial/PortReport.h"

#include <iterator>
#include <string>

#include "platform/serial/serial_open_failure.h"
#include "serial/ListenWorkerStart.h"
#include "serial/SerialTexts.h"

namespace {

using platform::serial::OpenReason;

// The parity codes' letters, in code order (none, odd, even, mark, space).
constexpr char kParityLetters[] = "NOEMS";
// The stop-bits codes' words, in code order (one, one and a half, two).
const char* const kStopBitsWords[] = {"1", "1.5", "2"};

CString OpenFailureReason(const ListenWorkerStart& start, int error)
{
    const platform::serial::OpenFailureReason why =
        platform::serial::ExplainOpenFailure(start.portName.ToStdString(), error);
    switch (why.reason) {
    case OpenReason::NoSuchDevice:
        return serial_text::kReasonNoSuchDevice;
    case OpenReason::PermissionDenied:
        return serial_text::kReasonPermission;
    case OpenReason::Held:
        // A zero pid means the holder is not known, so the phrase names none.
        if (why.holderPid == 0)
            return serial_text::kReasonHeld;
        return serial_text::kReasonHeldBy + CString(why.holderName.c_str()) + " (" +
               CString(std::to_string(why.holderPid).c_str()) + ")" + serial_text::kReasonHeldSuffix;
    case OpenReason::ExclusiveWithoutHolder:
        return serial_text::kReasonExclusive;
    case OpenReason::NotATerminal:
        return serial_text::kReasonNotATerminal;
    case OpenReason::SystemConsole:
        return serial_text::kReasonConsole;
    case OpenReason::Other:
        break;
    }
    // No phrase of the window's for it: the system's own words, as standard error has them.
    return CString(why.systemText.c_str());
}

} // namespace

// Baud rate 9600, 8 data bits and code 0 for both parity and stop bits give "9600-8-N-1".
CString DescribeLineSettings(const ListenWorkerStart& start)
{
    CString text;
    text.Format("%lu-%u-", static_cast<unsigned long>(start.baudRate), static_cast<unsigned>(start.dataBits));
    // The array's size counts its closing null, hence the minus one: codes 0 to 4 have a letter, 5
    // and above give '?'.
    text += start.parity < sizeof kParityLetters - 1 ? kParityLetters[start.parity] : '?';
    text += '-';
    text += start.stopBits < std::size(kStopBitsWords) ? kStopBitsWords[start.stopBits] : "?";
    return text;
}

CString DescribeSetUpFailureShort(const ListenWorkerStart& start, const SetUpFailure& failure)
{
    switch (failure.step) {
    case SetUpStep::Open:
        return serial_text::kPaneOpenFailed + OpenFailureReason(start, failure.error);
    case SetUpStep::Configure:
        return serial_text::kPaneConfigureFailed;
    case SetUpStep::Timeouts:
        return serial_text::kPaneTimeoutsFailed;
    case SetUpStep::Done:
        break;
    }
    // Done is no failure and gives an empty text.
    return CString();
}
