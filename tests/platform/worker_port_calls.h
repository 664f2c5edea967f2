// The serial calls the listen worker makes on a port it has opened, played by the platform tests:
// its set-up of the line and its one-byte reads.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/serial/serial_api.h"

namespace tarvelo_test {

// Where the DCB's flag word lies: after DCBlength and BaudRate.
constexpr std::size_t kFlagWordOffset = 2 * sizeof(DWORD);

// What the listen worker does after the open: read the state, set the framing, set the flag word
// as (word & 0xFFFFC483) | 0x4003 (binary, parity checking and abort-on-error, so line errors and
// 0xFF bytes are marked; no flow control, DTR and RTS off, the rest as read), write it back.
inline BOOL SetFramingAsTheWorkerDoes(HANDLE handle, DWORD baud, BYTE bits, BYTE parity, BYTE stop)
{
    DCB dcb;
    if (!GetCommState(handle, &dcb))
        return FALSE;
    dcb.BaudRate = baud;
    dcb.ByteSize = bits;
    dcb.Parity = parity;
    dcb.StopBits = stop;
    std::uint32_t word;
    std::memcpy(&word, reinterpret_cast<char*>(&dcb) + kFlagWordOffset, sizeof word);
    word = (word & 0xFFFFC483) | 0x4003;
    std::memcpy(reinterpret_cast<char*>(&dcb) + kFlagWordOffset, &word, sizeof word);
    return SetCommState(handle, &dcb);
}

// One-byte reads, as the listen worker makes them, until `count` bytes or `limit` has passed; a
// failed read fails the current test and ends them.
inline std::string ReadByteByByte(HANDLE handle, std::size_t count, std::chrono::milliseconds limit)
{
    std::string got;
    got.reserve(count);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        char byte = 0;
        DWORD read = 0;
        if (!ReadFile(handle, &byte, 1, &read, nullptr)) {
            ADD_FAILURE() << "ReadFile failed after " << got.size() << " bytes";
            break;
        }
        if (read == 1)
            got.push_back(byte);
    }
    return got;
}

} // namespace tarvelo_test
