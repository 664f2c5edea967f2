// The history store: the recency list of full blocks in memory, the budget that sends the least
// recently used ones to the file, the spare block memory that new blocks reuse, and reading back.
#include "framework/strings/history_store.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "framework/strings/internal/history_file.h"
#include "framework/strings/internal/history_record.h"

namespace history {

namespace {

constexpr std::int64_t kBlockBytes = kRecordBytes;
constexpr std::int64_t kMiB = std::int64_t{1} << 20;
// Memory of blocks that left, kept for the next blocks: a flood takes its new blocks from here
// instead of paying the kernel for fresh pages.
constexpr std::size_t kSpareBuffers = 8;
// Bytes compared at each end of two blocks before the whole: most blocks that differ differ there.
constexpr std::size_t kTwinProbe = 64;
constexpr char kBudgetVariable[] = "TARVELO_HISTORY_BUDGET_MB";

// The budget: the constant, or less when the environment asks for less.
std::int64_t BudgetFromEnvironment()
{
    const char* text = std::getenv(kBudgetVariable);
    if (text == nullptr || text[0] == '\0')
        return kHistoryBudgetBytes;
    char* end = nullptr;
    errno = 0;
    const long long mib = std::strtoll(text, &end, 10);
    if (text[0] < '0' || text[0] > '9' || *end != '\0' || errno != 0 || mib < 0) {
        std::fprintf(
            stderr,
            "tarvelo: %s=%s is not a whole number of MiB; the receive history keeps %lld MiB in memory\n",
            kBudgetVariable, text, static_cast<long long>(kHistoryBudgetBytes / kMiB));
        return kHistoryBudgetBytes;
    }
    return mib >= kHistoryBudgetBytes / kMiB ? kHistoryBudgetBytes : mib * kMiB;
}

char* MapBuffer()
{
    void* p = ::mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return static_cast<char*>(p);
}

struct Store {
    std::mutex lock;
    std::int64_t budget = BudgetFromEnvironment();
    std::int64_t resident = 0; // bytes of the listed records
    Record* oldest = nullptr;
    Record* newest = nullptr;
    std::vector<char*> spares;
    HistoryFile file;
    bool memoryOnly = false;
    bool readFailureTold = false;

    char* Buffer()
    {
        if (spares.empty())
            return MapBuffer();
        char* p = spares.back();
        spares.pop_back();
        return p;
    }

    void GiveBack(char* p)
    {
        if (spares.size() < kSpareBuffers)
            spares.push_back(p);
        else
            ::munmap(p, kBlockBytes);
    }

    void List(Record& r)
    {
        r.older = newest;
        r.newer = nullptr;
        (newest != nullptr ? newest->newer : oldest) = &r;
        newest = &r;
        r.listed = true;
        resident += kBlockBytes;
    }

    void Unlist(Record& r)
    {
        (r.older != nullptr ? r.older->newer : oldest) = r.newer;
        (r.newer != nullptr ? r.newer->older : newest) = r.older;
        r.older = r.newer = nullptr;
        r.listed = false;
        resident -= kBlockBytes;
    }

    // Blocks in memory with the same bytes as `r`, not yet written, read `r`'s extent. The
    // renderings of one text (the text and the shown text) fill their blocks together, but
    // reading moves a block up the list: every block in memory is a candidate.
    void ShareWithTwins(const Record& r)
    {
        const auto size = static_cast<std::size_t>(kBlockBytes);
        for (Record* other = oldest; other != nullptr; other = other->newer) {
            if (other == &r || other->extent != nullptr || other->data == nullptr)
                continue;
            if (std::memcmp(other->data, r.data, kTwinProbe) == 0 &&
                std::memcmp(other->data + size - kTwinProbe, r.data + size - kTwinProbe, kTwinProbe) == 0 &&
                std::memcmp(other->data, r.data, size) == 0) {
                other->extent = r.extent;
                ++r.extent->refs;
            }
        }
    }

    // Writes `r` out unless it is on disk already, and lets its memory go; false when the file
    // failed (the store keeps everything in memory from then on).
    bool Evict(Record& r)
    {
        if (r.extent == nullptr) {
            std::string why;
            Extent* extent = file.Write(r.data, kBlockBytes, &why);
            if (extent == nullptr) {
                memoryOnly = true;
                std::fprintf(
                    stderr,
                    "tarvelo: cannot keep the receive history on disk (%s); it stays in memory from now on\n",
                    why.c_str());
                return false;
            }
            r.extent = extent;
            extent->refs = 1;
            ShareWithTwins(r);
        }
        Unlist(r);
        GiveBack(r.data);
        r.data = nullptr;
        return true;
    }

    void Enforce()
    {
        Record* r = oldest;
        while (!memoryOnly && resident > budget && r != nullptr) {
            Record* next = r->newer;
            if (r->pins == 0 && !Evict(*r))
                return;
            r = next;
        }
    }

    void Load(Record& r)
    {
        r.data = Buffer();
        std::string why;
        if (!file.Read(*r.extent, r.data, kBlockBytes, &why)) {
            std::memset(r.data, '?', static_cast<std::size_t>(kBlockBytes));
            if (!readFailureTold) {
                readFailureTold = true;
                std::fprintf(
                    stderr, "tarvelo: cannot read the receive history back (%s); what is lost shows as '?'\n",
                    why.c_str());
            }
        }
        List(r);
    }
};

// Never destroyed: strings that outlive static destruction still release their blocks here.
Store& TheStore()
{
    static Store* store = new Store();
    return *store;
}

} // namespace

char* TakeBuffer()
{
    Store& s = TheStore();
    std::lock_guard guard(s.lock);
    return s.Buffer();
}

void Adopt(Record& record)
{
    Store& s = TheStore();
    std::lock_guard guard(s.lock);
    if (record.adopted)
        return;
    record.adopted = true;
    s.List(record);
    s.Enforce();
}

const char* Pin(Record& record)
{
    Store& s = TheStore();
    std::lock_guard guard(s.lock);
    ++record.pins;
    if (record.data == nullptr) {
        s.Load(record);
        s.Enforce();
    } else if (record.listed && s.newest != &record) {
        s.Unlist(record);
        s.List(record);
    }
    return record.data;
}

void Unpin(Record& record)
{
    Store& s = TheStore();
    std::lock_guard guard(s.lock);
    if (--record.pins == 0 && s.resident > s.budget)
        s.Enforce();
}

void Release(Record& record)
{
    Store& s = TheStore();
    std::lock_guard guard(s.lock);
    if (record.listed)
        s.Unlist(record);
    if (record.extent != nullptr && --record.extent->refs == 0)
        s.file.Free(record.extent);
    record.extent = nullptr;
    if (record.data != nullptr)
        s.GiveBack(record.data);
    record.data = nullptr;
}

Figures CurrentFigures()
{
    Store& s = TheStore();
    std::lock_guard guard(s.lock);
    Figures f;
    f.budgetBytes = s.budget;
    f.residentBytes = s.resident;
    f.blocksOnDisk = s.file.Extents();
    f.storedBytes = s.file.StoredBytes();
    f.fileBytes = s.file.AllocatedBytes();
    f.fileOpen = s.file.IsOpen();
    f.memoryOnly = s.memoryOnly;
    return f;
}

} // namespace history

namespace framework_test {

void SetHistoryBudget(std::int64_t bytes)
{
    history::Store& s = history::TheStore();
    std::lock_guard guard(s.lock);
    s.budget = bytes;
    s.Enforce();
}

void FailHistoryWrites(int error)
{
    history::Store& s = history::TheStore();
    std::lock_guard guard(s.lock);
    s.file.FailWritesWith(error);
}

void ResetHistoryStore()
{
    history::Store& s = history::TheStore();
    std::lock_guard guard(s.lock);
    s.memoryOnly = false;
    s.readFailureTold = false;
    s.file.Close();
}

} // namespace framework_test
