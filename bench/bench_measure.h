// Measuring helpers of the receive benchmark: process CPU and memory, a writer that floods a
// pseudo-terminal (tests/support/pty_pair.h), and small statistics.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_data.h"

namespace bench {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d);

// CPU time (user + system) of the whole process and of the calling thread, in seconds.
double ProcessCpuSeconds();
double ThreadCpuSeconds();
// Resident memory now and its peak so far, in bytes (from /proc/self/status).
std::int64_t ResidentBytes();
std::int64_t PeakResidentBytes();
// Resident anonymous memory: the process's own, without the file pages (libraries, font files)
// that the kernel may drop and share with other processes.
std::int64_t AnonymousResidentBytes();
// The system's one-minute load average: other work on the machine skews wall-clock figures.
double LoadAverage();

// Writes `size` bytes of a kind of data (bench_data.h) into the master as fast as the far side
// takes them, on its own thread. A flood of up to kMadeAheadBytes is made whole when the writer is
// made, so that making it neither takes a core from the program during the flood nor counts in
// its CPU; a longer one (the long-history cases) is made as it goes.
class FloodWriter {
public:
    static constexpr std::size_t kMadeAheadBytes = std::size_t{16} << 20;

    FloodWriter(int masterFd, DataKind kind, std::size_t size);
    ~FloodWriter();
    FloodWriter(const FloodWriter&) = delete;
    FloodWriter& operator=(const FloodWriter&) = delete;

    // Starts writing; the time just before the first byte is handed to the pty.
    Clock::time_point Start();
    // Stops early (a case that timed out) and waits for the thread.
    void Stop();
    std::size_t Written() const { return m_written.load(std::memory_order_relaxed); }
    bool Failed() const { return m_failed.load(); }

private:
    void Run();

    int m_fd;
    DataKind m_kind;
    std::size_t m_size;
    std::vector<std::uint8_t> m_ahead; // the whole flood, when it was made ahead
    std::atomic<std::size_t> m_written{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_failed{false};
    std::thread m_thread;
};

// The p-th percentile (0..100, nearest rank) of `values`; 0 for none.
double Percentile(std::vector<double> values, double p);

} // namespace bench
