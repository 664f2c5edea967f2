// Private to the serial wing: text from outside (a port name, a path) made safe for one line of a
// terminal.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace platform::serial {

// `text` with every byte outside printable ASCII (and the backslash) as \xNN.
inline std::string PrintableText(std::string_view text)
{
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

} // namespace platform::serial
