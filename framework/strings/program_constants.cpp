/*
 * Decides whether a byte range lies in a non-writable loaded segment of the executable: the loader
 * is asked for the segments once, on the first query, and later queries only search that list.
 */
#include "framework/strings/program_constants.h"

#include <elf.h>
#include <link.h>

#include <cstdint>
#include <vector>

namespace platform {
namespace {

struct Range {
    std::uintptr_t first;
    std::uintptr_t end;
};

// The executable comes first in the loader's list; its segments stay where they are for good.
std::vector<Range> FindReadOnlySegments()
{
    std::vector<Range> ranges;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& found = *static_cast<std::vector<Range>*>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type == PT_LOAD && (segment.p_flags & PF_W) == 0) {
                    // p_vaddr is relative to where the executable was loaded, so the load offset
                    // is added to get a real address.
                    const std::uintptr_t first = info->dlpi_addr + segment.p_vaddr;
                    found.push_back(Range{first, first + segment.p_memsz});
                }
            }
            return 1; // the executable only
        },
        &ranges);
    return ranges;
}

} // namespace

bool IsProgramConstant(const void* first, std::size_t length)
{
    static const std::vector<Range> segments = FindReadOnlySegments();
    const auto start = reinterpret_cast<std::uintptr_t>(first);
    for (const Range& range : segments) {
        // Subtracting from the end avoids an overflowing start + length. In [0x1000, 0x2000),
        // start 0x1FF0 admits length 16, not 17.
        if (start >= range.first && start <= range.end && length <= range.end - start)
            return true;
    }
    return false;
}

} // namespace platform
