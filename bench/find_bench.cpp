// tarvelo_find_bench: how long finding takes in a long receive history, the way the find window
// searches it (CStringFind over the text's chunks, in steps).
//
// The history is built as the receive box holds it: text lines with CR LF, appended a piece at a
// time into a CString of 1 MiB blocks. Two kinds: a sensor's lines that repeat every thousand
// (they compress to very little, so blocks that left memory come back fast), and the flood
// bench's random printable lines (they compress to about four fifths, the slow case from disk). The needle
// lies at both ends, so every case reads the whole history: down from the start (case as typed, and folded)
// to a match at the end, and up from there to a match at the start. One line per case, key=value pairs:
//   case=find-down-1000MB data=sensor bytes=... seconds=... gb_per_s=... found=yes
// MB means 10^6 bytes. Run it with nothing else busy on the machine; --help lists the options.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "framework/strings/cstring.h"
#include "framework/strings/cstring_find.h"

namespace {

using Clock = std::chrono::steady_clock;
using size_type = CString::size_type;

// As the find window's slices do: a step, then a look at the clock.
constexpr size_type kStepBytes = size_type{8} << 20;

CString MakeHistory(size_type bytes, const std::string& first, bool random)
{
    CString history;
    history.Append(first.data(), static_cast<size_type>(first.size()));
    if (random) {
        bench::DataSource source(bench::DataKind::Lines);
        std::vector<std::uint8_t> piece(1 << 16);
        while (history.GetLength() < bytes) {
            source.Fill(piece.data(), piece.size());
            history.Append(reinterpret_cast<const char*>(piece.data()), static_cast<size_type>(piece.size()));
        }
        return history;
    }
    std::string line;
    unsigned counter = 0;
    while (history.GetLength() < bytes) {
        line = "12:34:56.789 sensor " + std::to_string(counter++ % 1000) +
               " temperature 23.6 humidity 41% ok\r\n";
        history.Append(line.data(), static_cast<size_type>(line.size()));
    }
    return history;
}

void RunCase(const char* name, const char* data, const CString& text, const std::string& needle,
             bool matchCase, bool down, size_type from, size_type expected)
{
    const Clock::time_point start = Clock::now();
    CStringFind find(text, needle, matchCase, down, from);
    CStringFind::Result result;
    while ((result = find.Step(kStepBytes)) == CStringFind::Result::Searching) {
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const bool found = result == CStringFind::Result::Found && find.MatchStart() == expected;
    std::printf("case=%s-%lldMB data=%s bytes=%lld seconds=%.3f gb_per_s=%.2f found=%s\n", name,
                static_cast<long long>(text.GetLength() / 1000000), data,
                static_cast<long long>(text.GetLength()), seconds,
                static_cast<double>(text.GetLength()) / 1e9 / seconds, found ? "yes" : "NO");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    double megabytes = 1000;
    bool random = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--size=", 7) == 0) {
            megabytes = std::atof(argv[i] + 7);
        } else if (std::strcmp(argv[i], "--data=sensor") == 0 || std::strcmp(argv[i], "--data=lines") == 0) {
            random = std::strcmp(argv[i], "--data=lines") == 0;
        } else {
            std::printf("usage: tarvelo_find_bench [--size=MB] [--data=sensor|lines]\n"
                        "  --size  history size in 10^6 bytes (default 1000)\n"
                        "  --data  sensor lines that repeat (default), or random printable lines\n");
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
    }
    if (megabytes <= 0) {
        std::fprintf(stderr, "tarvelo_find_bench: the size must be positive\n");
        return 2;
    }
    const char* kind = random ? "lines" : "sensor";
    const std::string needle = "needle in the history";
    // The needle at the very start and the very end: each case crosses the whole history.
    CString history = MakeHistory(static_cast<size_type>(megabytes * 1e6), needle, random);
    const size_type end = history.GetLength();
    history.Append(needle.data(), static_cast<size_type>(needle.size()));
    RunCase("find-down", kind, history, needle, true, true, 1, end);
    RunCase("find-down-any-case", kind, history, "NEEDLE IN THE HISTORY", false, true, 1, end);
    RunCase("find-up", kind, history, needle, true, false, end, 0);
    return 0;
}
