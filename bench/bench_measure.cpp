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
        if (std::strncmp(line, name, nameLength) == 0 && line[nameLength] == ':') {
            long long kb = 0;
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
    double load = -1;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = -1;
        std::fclose(file);
    }
    return load;
}

std::vector<std::uint8_t> MakeData(DataKind kind, std::size_t size)
{
    std::vector<std::uint8_t> data(size);
    std::mt19937_64 random(kind == DataKind::Lines ? 0x6c696e6573 : 0x62696e617279);
    if (kind == DataKind::Binary) {
        for (std::size_t i = 0; i < size; i += 8) {
            const std::uint64_t word = random();
            std::memcpy(&data[i], &word, std::min<std::size_t>(8, size - i));
        }
        return data;
    }
    std::size_t i = 0;
    while (i < size) {
        const std::size_t lineLength = 1 + random() % 100;
        for (std::size_t k = 0; k < lineLength && i < size; ++k)
            data[i++] = static_cast<std::uint8_t>(0x20 + random() % 95);
        if (i < size)
            data[i++] = '\r';
        if (i < size)
            data[i++] = '\n';
    }
    return data;
}

FloodWriter::FloodWriter(int masterFd, const std::vector<std::uint8_t>& data) : m_fd(masterFd), m_data(data) {}

FloodWriter::~FloodWriter()
{
    Stop();
}

Clock::time_point FloodWriter::Start()
{
    const Clock::time_point start = Clock::now();
    m_thread = std::thread([this] { Run(); });
    return start;
}

void FloodWriter::Stop()
{
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
}

void FloodWriter::Run()
{
    constexpr std::size_t kChunk = 64 * 1024;
    std::size_t done = 0;
    while (done < m_data.size() && !m_stop.load(std::memory_order_relaxed)) {
        const ssize_t rc = write(m_fd, m_data.data() + done, std::min(kChunk, m_data.size() - done));
        if (rc > 0) {
            done += static_cast<std::size_t>(rc);
            m_written.store(done, std::memory_order_relaxed);
            continue;
        }
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0 && errno != EAGAIN) {
            m_failed.store(true);
            return;
        }
        // The pty is full: wait until the reader has taken some (a stop is seen within 100 ms).
        pollfd entry{m_fd, POLLOUT, 0};
        poll(&entry, 1, 100);
    }
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double rank = std::ceil(p / 100.0 * static_cast<double>(values.size()));
    const std::size_t index = static_cast<std::size_t>(std::clamp(rank, 1.0, static_cast<double>(values.size()))) - 1;
    return values[index];
}

} // namespace bench
