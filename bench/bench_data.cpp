// The flood's data. The device log's templates are a board's boot and runtime messages; '#' and a
// letter stand for a changing number (see Expand).
#include "bench/bench_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace bench {
namespace {

// Printed once per boot, in order.
const char* const kBoot[] = {
    "U-Boot SPL 2023.04 (#d #d 2024 - #d:#d:#d +0000)",
    "DRAM: #d MiB",
    "Trying to boot from MMC#d",
    "U-Boot 2023.04 (Jun 12 2024 - 10:#d:#d +0000)",
    "Model: Tarvelo Demo Board rev #d",
    "MMC:   mmc@#x: 0, mmc@#x: 1",
    "Loading Environment from MMC... OK",
    "Net:   eth0: ethernet@#x",
    "Hit any key to stop autoboot:  #d",
    "#D bytes read in #d ms (#f MiB/s)",
    "## Flattened Device Tree blob at #x",
    "Starting kernel ...",
    "Booting Linux on physical CPU 0x#h",
    "Linux version 6.1.#d (build@host) (gcc 12.2.0) #d SMP PREEMPT",
    "Machine model: Tarvelo Demo Board",
    "Memory: #DK/#DK available (#dK kernel code, #dK rwdata)",
    "NR_IRQS: #d, nr_irqs: #d, preallocated irqs: #d",
    "clocksource: arch_sys_counter: mask: 0x#x max_cycles: 0x#x",
    "Calibrating delay loop... #f BogoMIPS (lpj=#D)",
    "smp: Brought up 1 node, #d CPUs",
    "usb 1-1: new high-speed USB device number #d using ehci-platform",
    "mmc0: new high speed SDHC card at address #h",
    "mmcblk0: mmc0:#h SD32G #f GiB",
    "EXT4-fs (mmcblk0p2): mounted filesystem with ordered data mode",
    "Run /sbin/init as init process",
    "systemd[1]: Started Journal Service.",
    "eth0: link up, #d Mbps, full duplex, lpa 0x#h",
    "I (#d) wifi: wifi driver task: #x, prio:#d, stack:#d, core=#d",
    "I (#d) app: firmware #d.#d.#d, build #D",
    "I (#d) app: boot reason #d, heap free #D",
};

// One at random after the boot.
const char* const kRuntime[] = {
    "I (#u) sensor: temperature=#t C humidity=#p%",
    "I (#u) sensor: pressure=#D Pa altitude=#f m",
    "I (#u) adc: ch#d=#d mV vbat=#d mV",
    "D (#u) i2c: read addr=0x#h reg=0x#h len=#d",
    "W (#u) i2c: NACK from 0x#h, retry #d",
    "I (#u) wifi: rssi=-#d dBm ch=#d",
    "I (#u) wifi: connected to ap, aid=#d, bssid=#x",
    "W (#u) wifi: beacon timeout, reconnecting (#d)",
    "I (#u) mqtt: publish id=#c topic=/dev/#h/telemetry len=#d",
    "E (#u) mqtt: publish failed, id=#c, err=-#d",
    "I (#u) mqtt: ping ok, rtt=#d ms",
    "D (#u) heap: free=#D min=#D largest=#D",
    "I (#u) task: load cpu0=#p% cpu1=#p%",
    "D (#u) gpio: pin #d -> #d",
    "I (#u) pwm: channel #d duty=#p%",
    "I (#u) motor: rpm=#d target=#d current=#d mA",
    "W (#u) motor: overcurrent #d mA, derating",
    "I (#u) can: rx id=0x#h dlc=#d data=#x#x",
    "E (#u) can: bus error, tec=#d rec=#d",
    "I (#u) uart1: rx #D bytes, #d errors",
    "D (#u) spi: flash read 0x#x len #d",
    "I (#u) ota: progress #D/#D (#p%)",
    "I (#u) rtc: #d-#d-#d #d:#d:#d",
    "W (#u) watchdog: task #d late by #d ms",
    "I (#u) power: vin=#d mV iin=#d mA temp=#t C",
    "D (#u) dma: ch#d done, #d bytes",
    "I (#u) fs: write /data/log#d.bin #D bytes",
    "E (#u) fs: write failed, errno=#d",
    "I (#u) counter: events=#c rate=#f/s",
    "I (#u) modbus: slave #d reg #d = #d",
    "D (#u) ble: adv report #x rssi=-#d",
    "I (#u) gps: lat=#f lon=#f sats=#d fix=#d",
};

constexpr std::size_t kBootLines = std::size(kBoot);
// A reboot after this many runtime lines.
constexpr std::uint64_t kLinesPerBoot = 20000;

} // namespace

DataSource::DataSource(DataKind kind)
    : m_kind(kind), m_random(kind == DataKind::Lines    ? 0x6c696e6573
                             : kind == DataKind::Binary ? 0x62696e617279
                                                        : 0x6c6f67)
{
}

void DataSource::Fill(std::uint8_t* out, std::size_t size)
{
    while (size > 0) {
        if (m_taken == m_pending.size()) {
            m_pending.clear();
            m_taken = 0;
            Next();
        }
        const std::size_t n = std::min(size, m_pending.size() - m_taken);
        std::memcpy(out, m_pending.data() + m_taken, n);
        m_taken += n;
        out += n;
        size -= n;
    }
}

// The same bytes, in the same order, as the benchmark made them before it streamed them.
void DataSource::Next()
{
    if (m_kind == DataKind::Binary) {
        const std::uint64_t word = m_random();
        m_pending.append(reinterpret_cast<const char*>(&word), sizeof(word));
    } else if (m_kind == DataKind::Lines) {
        const std::size_t lineLength = 1 + m_random() % 100;
        for (std::size_t k = 0; k < lineLength; ++k)
            m_pending += static_cast<char>(0x20 + m_random() % 95);
        m_pending += "\r\n";
    } else {
        NextLogLine();
    }
}

// "#u" the uptime in milliseconds, "#c" a counter, "#x" an address (one of a few per place in
// the template, as a board's buffers and registers are), "#h" four hex digits. The other numbers
// are readings that move a little from one line to the next, each place in each template its own
// reading: "#d" up to 999, "#D" up to 9999999, "#f" with two decimals, "#p" a percentage, "#t"
// the board's temperature.
void DataSource::NextLogLine()
{
    m_uptimeUs += 200 + m_random() % 50000;
    const bool booting = m_bootLine < kBootLines;
    const std::size_t index = booting ? m_bootLine++ : kBootLines + m_random() % std::size(kRuntime);
    const char* pattern = booting ? kBoot[index] : kRuntime[index - kBootLines];
    if (!booting && ++m_counter % kLinesPerBoot == 0) {
        m_bootLine = 0;
        m_uptimeUs = 0;
    }
    char piece[64];
    if (booting) {
        // The boot loader's and the kernel's lines carry the kernel's time stamp.
        std::snprintf(piece, sizeof(piece), "[%5llu.%06llu] ",
                      static_cast<unsigned long long>(m_uptimeUs / 1000000),
                      static_cast<unsigned long long>(m_uptimeUs % 1000000));
        m_pending += piece;
    }
    std::uint64_t slot = index * 16; // the place of a number in its template
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (*p != '#' || p[1] == '\0') {
            m_pending += *p;
            continue;
        }
        const std::uint64_t r = m_random();
        // A reading: where it was last time, moved by a small step within [0, limit).
        const auto reading = [&](long long limit, long long step) {
            long long& value = m_readings[slot];
            if (value == 0)
                value = 1 + static_cast<long long>(r % static_cast<std::uint64_t>(limit - 1));
            value = std::clamp(value + static_cast<long long>(r % static_cast<std::uint64_t>(2 * step + 1)) -
                                   step,
                               0LL, limit - 1);
            return value;
        };
        switch (*++p) {
        case 'u':
            std::snprintf(piece, sizeof(piece), "%llu", static_cast<unsigned long long>(m_uptimeUs / 1000));
            break;
        case 'c':
            std::snprintf(piece, sizeof(piece), "%llu", static_cast<unsigned long long>(m_counter));
            break;
        case 'x':
            std::snprintf(piece, sizeof(piece), "%08llx",
                          static_cast<unsigned long long>(0x3ff00000 + (slot * 2654435761u % 256) * 0x1000 +
                                                          (r % 4) * 0x100));
            break;
        case 'h':
            std::snprintf(piece, sizeof(piece), "%04llx", static_cast<unsigned long long>(r & 0xffff));
            break;
        case 'd':
            std::snprintf(piece, sizeof(piece), "%lld", reading(1000, 5));
            break;
        case 'D':
            std::snprintf(piece, sizeof(piece), "%lld", reading(10000000, 5000));
            break;
        case 'f':
            std::snprintf(piece, sizeof(piece), "%.2f", static_cast<double>(reading(100000, 50)) / 100.0);
            break;
        case 'p':
            std::snprintf(piece, sizeof(piece), "%lld", reading(101, 3));
            break;
        case 't':
            m_temperature += (static_cast<double>(r % 21) - 10.0) / 100.0;
            std::snprintf(piece, sizeof(piece), "%.1f", m_temperature);
            break;
        default:
            std::snprintf(piece, sizeof(piece), "#%c", *p);
            break;
        }
        m_pending += piece;
        ++slot;
    }
    m_pending += "\r\n";
}

} // namespace bench
