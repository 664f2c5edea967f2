// Internal to platform/serial, not part of its interface: only the wing and its tests include it.
// Decoding of a terminal input stream read with PARMRK set.
//
// With PARMRK the line discipline marks what it cannot deliver as a plain byte:
//   0xFF 0xFF   a data byte 0xFF
//   0xFF 0x00 x a line error: x is the byte received with a parity or framing error, or 0x00 for a
//               break (a framing error on a 0x00 byte looks the same)
// A mark may be split across reads; the decoder keeps its place between calls. A 0xFF followed by
// anything else does not come from the kernel; it is passed on as the data bytes it is.
//
// On a line error the decoder either stops right after it (the bytes before it are produced, the
// rest of the input is left unread) or delivers x as received and goes on. Overruns leave no mark:
// they show only in the driver's counters (serial_error_counters.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::serial {

enum class LineErrorAction {
    Stop,    // abort-on-error: report the error, stop decoding after it
    Deliver, // deliver the byte carried by the mark (0x00 for a break) and go on
};

class LineMarkDecoder {
public:
    struct Result {
        std::size_t consumed = 0; // input bytes used
        std::size_t produced = 0; // data bytes written
        bool lineError = false;   // a line error mark was seen (with Stop: the last byte consumed)
    };

    // Decodes in[0..size). `out` has room for size + 1 bytes and may be in - 1 or lower (decoding
    // in place, with one spare byte before the input for a pending 0xFF).
    Result Decode(const std::uint8_t* in, std::size_t size, std::uint8_t* out, LineErrorAction action);

    // True while a mark is incomplete (its first bytes were in an earlier input).
    bool InsideMark() const { return m_state != State::Data; }
    void Reset() { m_state = State::Data; }

private:
    enum class State { Data, Escape, ErrorMark };
    State m_state = State::Data;
};

} // namespace platform::serial
