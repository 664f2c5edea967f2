// The flood's data, made as it is sent: the same bytes for the same kind on every run, in any
// amount, without holding them (a flood of gigabytes must not count in the memory it measures).
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>

namespace bench {

enum class DataKind {
    Lines,     // printable ASCII lines of 1 to 100 characters, each ended by CR LF
    Binary,    // uniformly random bytes (0x00, CR, LF and GBK pairs included)
    DeviceLog, // a board's log: boot and runtime messages with changing numbers, CR LF
};

class DataSource {
public:
    explicit DataSource(DataKind kind);
    // The next `size` bytes.
    void Fill(std::uint8_t* out, std::size_t size);

private:
    // Appends the next piece (a word of random bytes, a line) to m_pending.
    void Next();
    void NextLogLine();

    DataKind m_kind;
    std::mt19937_64 m_random;
    std::string m_pending;
    std::size_t m_taken = 0; // bytes of m_pending already handed out
    // The simulated board: its uptime in microseconds, the line in its boot, its counters.
    std::uint64_t m_uptimeUs = 0;
    std::size_t m_bootLine = 0;
    std::uint64_t m_counter = 0;
    double m_temperature = 23.5;
    std::unordered_map<std::uint64_t, long long> m_readings; // by place in a template
};

} // namespace bench
