#include "framework/strings/string_blocks.h"

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "framework/strings/cstring.h"

#if defined(__SANITIZE_ADDRESS__)
#define TARVELO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVELO_ASAN 1
#endif
#endif

namespace string_blocks {
namespace {

constexpr std::size_t kBlock = static_cast<std::size_t>(CString::kBlockSize);
constexpr std::size_t kRegion = 2 * kBlock;
static_assert(kRegion == std::size_t{2} << 20, "a region is one x86-64 huge page");

#if !defined(TARVELO_ASAN)
// A region of kRegion bytes aligned to kRegion, asked to be one huge page and filled at once.
char* MapRegion()
{
    // Twice the size, so that an aligned region lies inside; the rest is given back.
    void* mapped = mmap(nullptr, 2 * kRegion, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const auto aligned = (start + kRegion - 1) & ~(kRegion - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    const std::uintptr_t end = start + 2 * kRegion;
    if (end > aligned + kRegion)
        munmap(reinterpret_cast<void*>(aligned + kRegion), end - (aligned + kRegion));
    auto* region = reinterpret_cast<char*>(aligned);
#if defined(MADV_HUGEPAGE)
    madvise(region, kRegion, MADV_HUGEPAGE);
#endif
#if defined(MADV_POPULATE_WRITE)
    madvise(region, kRegion, MADV_POPULATE_WRITE);
#endif
    return region;
}

// Which halves of each mapped region are in use (bit 0: the first, bit 1: the second), the
// regions with one half free, and a spare: a filled region in no use. Filling a region (the kernel
// clears 2 MiB) would cost the thread that appends to a long string several percent of its time,
// so a thread of its own makes the next spare while the last one is being used.
struct Regions {
    std::mutex lock;
    std::condition_variable spareWanted;
    std::map<char*, unsigned> used;
    std::vector<char*> halfFree;
    char* spare = nullptr;
    bool wanted = false;
    bool makerStarted = false;
};

Regions& AllRegions()
{
    static Regions* regions = new Regions; // never destroyed: blocks may be freed during exit
    return *regions;
}

void MakeSpares(Regions& regions)
{
    std::unique_lock<std::mutex> hold(regions.lock);
    for (;;) {
        regions.spareWanted.wait(hold, [&regions] { return regions.wanted; });
        regions.wanted = false;
        if (regions.spare != nullptr)
            continue;
        hold.unlock();
        char* region = nullptr;
        try {
            region = MapRegion();
        } catch (const std::bad_alloc&) {
            // No memory now: the next Allocate maps its own region and asks again.
        }
        hold.lock();
        if (region != nullptr && regions.spare == nullptr) {
            regions.spare = region;
        } else if (region != nullptr) {
            hold.unlock();
            munmap(region, kRegion);
            hold.lock();
        }
    }
}

// Asks for a spare; called with the lock held.
void WantSpare(Regions& regions)
{
    regions.wanted = true;
    if (!regions.makerStarted) {
        try {
            std::thread maker(MakeSpares, std::ref(regions));
            pthread_setname_np(maker.native_handle(), kPreparerThreadName); // named before Allocate returns
            maker.detach();
            regions.makerStarted = true;
        } catch (const std::system_error&) {
            return; // no thread: every region is mapped when it is needed
        }
    }
    regions.spareWanted.notify_one();
}

char* RegionOf(char* block)
{
    return reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(block) & ~(kRegion - 1));
}
#endif

} // namespace

#if defined(TARVELO_ASAN)
// AddressSanitizer checks every access to heap blocks; mapped regions would hide overruns.
char* Allocate()
{
    return new char[kBlock];
}

void Free(char* block) noexcept
{
    delete[] block;
}
#else
char* Allocate()
{
    Regions& regions = AllRegions();
    std::unique_lock<std::mutex> hold(regions.lock);
    if (!regions.halfFree.empty()) {
        char* region = regions.halfFree.back();
        regions.halfFree.pop_back();
        unsigned& used = regions.used.find(region)->second;
        const unsigned half = used == 1 ? 1 : 0;
        used |= 1u << half;
        return region + half * kBlock;
    }
    char* region = regions.spare;
    regions.spare = nullptr;
    WantSpare(regions);
    if (region == nullptr) {
        hold.unlock();
        region = MapRegion(); // outside the lock: filling 2 MiB takes a while
        hold.lock();
    }
    try {
        regions.used.emplace(region, 1u);
        regions.halfFree.push_back(region);
    } catch (...) {
        // Not listed as half free, the second half is never handed out; the region still goes
        // when its first half is freed (or, if it was not recorded at all, now).
        if (regions.used.count(region) == 0) {
            munmap(region, kRegion);
            throw;
        }
    }
    return region;
}

void Free(char* block) noexcept
{
    if (block == nullptr)
        return;
    Regions& regions = AllRegions();
    char* const region = RegionOf(block);
    const unsigned half = block == region ? 0 : 1;
    {
        const std::lock_guard<std::mutex> guard(regions.lock);
        const auto found = regions.used.find(region);
        found->second &= ~(1u << half);
        if (found->second != 0) {
            try {
                regions.halfFree.push_back(region);
            } catch (...) {
                // Out of memory: the free half is not reused; the region goes with its other half.
            }
            return;
        }
        regions.used.erase(found);
        const auto listed = std::find(regions.halfFree.begin(), regions.halfFree.end(), region);
        if (listed != regions.halfFree.end())
            regions.halfFree.erase(listed);
        if (regions.spare == nullptr) {
            regions.spare = region; // filled already: the cheapest next region
            return;
        }
    }
    munmap(region, kRegion);
}
#endif

} // namespace string_blocks
