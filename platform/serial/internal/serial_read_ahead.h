// Internal to platform/serial, not part of its interface: only the wing and its tests include it.
// What a terminal handle has taken in from its device but not yet handed out.
//
// It belongs to the device as this process holds it, not to one handle: the listen worker stops
// between one-byte reads, so a handle often closes with bytes read ahead, or in the middle of a
// PARMRK mark, and the next handle on the same device goes on from exactly there
// (serial_line_keeper.h keeps it in between).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/kernel/win_types.h"
#include "platform/serial/internal/serial_line_marks.h"

namespace platform::serial {

// The most one read() takes from the device: a multi-byte ReadFile gets at most this many bytes.
inline constexpr std::size_t kLongestRead = 64 * 1024;

struct ReadAhead {
    // buffer[head, tail) holds decoded bytes not yet returned. Raw input is read to buffer + 1 and
    // decoded in place (see LineMarkDecoder); kLongestRead + 1 bytes (Make).
    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t head = 0;
    std::size_t tail = 0;
    // Its place in a mark split between two reads.
    LineMarkDecoder decoder;
    // Bytes at the head of the device's queue that were taken in before marking was switched on
    // (queued before this process set the line up): read as they are, not decoded.
    std::size_t unmarkedQueued = 0;
    // When the bytes now held were read from the device (GetTickCount): handing one out makes it
    // the reading thread's input time, which the messages it posts carry.
    DWORD readTick = 0;

    static ReadAhead Make()
    {
        ReadAhead input;
        input.buffer = std::make_unique<std::uint8_t[]>(kLongestRead + 1);
        return input;
    }
};

} // namespace platform::serial
