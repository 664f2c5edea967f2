// PARMRK stream decoder.
#include "platform/serial/internal/serial_line_marks.h"

namespace platform::serial {

namespace {
// Undoes the kernel's PARMRK escaping byte by byte: FF FF is one data byte FF, and FF 00 X is a
// byte X received with an error. m_state carries a sequence cut in two by a read over to the next
// call.
constexpr std::uint8_t kMark = 0xFF;
}

LineMarkDecoder::Result LineMarkDecoder::Decode(const std::uint8_t* in, std::size_t size, std::uint8_t* out,
                                                LineErrorAction action)
{
    Result result;
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t byte = in[i++];
        switch (m_state) {
        case State::Data:
            if (byte == kMark)
                m_state = State::Escape;
            else
                out[result.produced++] = byte;
            break;
        case State::Escape:
            if (byte == kMark) {
                out[result.produced++] = kMark;
                m_state = State::Data;
            } else if (byte == 0x00) {
                m_state = State::ErrorMark;
            } else {
                // FF before any other byte is no mark, so both go out: FF 41 stays FF 41.
                out[result.produced++] = kMark;
                out[result.produced++] = byte;
                m_state = State::Data;
            }
            break;
        case State::ErrorMark:
            m_state = State::Data;
            result.lineError = true;
            if (action == LineErrorAction::Stop) {
                // The bad byte counts as consumed but is not put out.
                result.consumed = i;
                return result;
            }
            out[result.produced++] = byte;
            break;
        }
    }
    result.consumed = i;
    return result;
}

} // namespace platform::serial
