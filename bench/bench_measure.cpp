// Measuring helpers of the receive benchmark.
#include "bench/bench_measure.h"

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace bench {
namespace {

double ToSeconds(const timeval& tv)
{
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

// User and system time together. The zeroed struct makes the result 0 if getrusage fails.
double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return ToSeconds(usage.ru_utime) + ToSeconds(usage.ru_stime);
}

// A "Vm...:   1234 kB" line of /proc/self/status, in bytes; -1 if missing.
std::int64_t StatusField(const char* name)
{
    std::FILE* file = std::fopen("/proc/self/status", "r");
    if (file == nullptr)
        return -1;
    char line[256];
    std::int64_t value = -1;
    const std::size_t nameLength = std::strlen(name);
    while (std::fgets(line, sizeof(line), file) != nullptr) {
        // The colon test demands the full field name, so a longer name with the same beginning
        // does not match.
        if (std::strncmp(line, name, nameLength) == 0 && line[nameLength] == ':') {
            long long kb = 0;
            // The kernel reports kB in units of 1024: "1234 kB" gives 1263616 bytes.
            if (std::sscanf(line + nameLength + 1, "%lld", &kb) == 1)
                value = kb * 1024;
            break;
        }
    }
    std::fclose(file);
    return value;
}

} // namespace

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double ProcessCpuSeconds()
{
    return CpuSeconds(RUSAGE_SELF);
}

double ThreadCpuSeconds()
{
    // Counts only the calling thread, so it must be called on the thread being measured.
    return CpuSeconds(RUSAGE_THREAD);
}

std::int64_t ResidentBytes()
{
    return StatusField("VmRSS");
}

std::int64_t PeakResidentBytes()
{
    return StatusField("VmHWM");
}

std::int64_t AnonymousResidentBytes()
{
    return StatusField("RssAnon");
}

double LoadAverage()
{
    // The first number in the file is the one-minute average; -1 means it could not be read.
    double load = -1;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = -1;
        std::fclose(file);
    }
    return load;
}

FloodWriter::FloodWriter(int masterFd, DataKind kind, std::size_t size) : m_fd(masterFd), m_kind(kind), m_size(size)
{
    // A flood this small is generated here, before Start takes the time, so making the data does
    // not add to the writer's work during the run. A larger one is made chunk by chunk in Run.
    if (size <= kMadeAheadBytes) {
        m_ahead.resize(size);
        DataSource(kind).Fill(m_ahead.data(), size);
    }
}

FloodWriter::~FloodWriter()
{
    Stop();
}

Clock::time_point FloodWriter::Start()
{
    // Taken before the thread is created, so no byte can be written earlier than the returned
    // time.
    const Clock::time_point start = Clock::now();
    m_thread = std::thread([this] { Run(); });
    return start;
}

void FloodWriter::Stop()
{
    // Can be called repeatedly: after the join the thread is no longer joinable, so the
    // destructor's call does nothing more.
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
}

void FloodWriter::Run()
{
    constexpr std::size_t kChunk = 64 * 1024;
    DataSource source(m_kind);
    std::vector<std::uint8_t> chunk(kChunk);
    std::size_t chunkFrom = 0; // offset of chunk[0] in the flood
    std::size_t chunkSize = 0;
    std::size_t done = 0;
    while (done < m_size && !m_stop.load(std::memory_order_relaxed)) {
        const std::uint8_t* from = nullptr;
        std::size_t length = 0;
        if (!m_ahead.empty()) {
            from = m_ahead.data() + done;
            length = std::min(kChunk, m_size - done);
        } else {
            // A new chunk is made only once the last one is fully written, because write may take
            // less than offered. If 4096 of 65536 bytes went out, the next round offers the
            // remaining 61440 from offset 4096.
            if (done == chunkFrom + chunkSize) {
                chunkFrom = done;
                chunkSize = std::min(kChunk, m_size - done);
                source.Fill(chunk.data(), chunkSize);
            }
            from = chunk.data() + (done - chunkFrom);
            length = chunkFrom + chunkSize - done;
        }
        const ssize_t rc = write(m_fd, from, length);
        if (rc > 0) {
            done += static_cast<std::size_t>(rc);
            // Relaxed order is enough for a progress count; no other data is published through it.
            m_written.store(done, std::memory_order_relaxed);
            continue;
        }
        if (rc < 0 && errno == EINTR)
            continue;
        // EAGAIN, or a write of nothing, goes on to the wait below; any other error ends the flood
        // with m_failed set.
        if (rc < 0 && errno != EAGAIN) {
            m_failed.store(true);
            return;
        }
        // The pty is full: wait until the reader has taken some (a stop is seen within 100 ms).
        pollfd entry{m_fd, POLLOUT, 0};
        poll(&entry, 1, 100);
    }
}

// Nearest-rank percentile, so the result is one of the values and not interpolated. The vector is
// taken by value because sorting reorders it.
double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // With 10 values, p = 95 gives ceil(9.5) = 10 and so index 9, the largest. The clamp below
    // lifts p = 0 to rank 1, which keeps the subtraction from wrapping.
    const double rank = std::ceil(p / 100.0 * static_cast<double>(values.size()));
    const std::size_t index = static_cast<std::size_t>(std::clamp(rank, 1.0, static_cast<double>(values.size()))) - 1;
    return values[index];
}

} // namespace bench
