// The history store: where the full blocks of long CStrings (the receive history) live, so that
// a history of any length costs a bounded amount of memory.
//
// Contract:
// - A CString block of kBlockSize bytes that is full never changes again. Such blocks stay in
//   memory up to a budget (kHistoryBudgetBytes, lowered by the environment variable
//   TARVELO_HISTORY_BUDGET_MB, a whole number of MiB); past it the least recently used ones
//   leave: compressed (zstd) into one private file and their memory reused for the next block.
//   Not counted in the budget: each string's newest block, and blocks being read at the moment.
// - Reading a block that left (any CString read: GetAt, ForEachChunk, ChunkAt, Mid, comparison)
//   reads it back first; it then counts as recently used. A block that leaves is stored once
//   for every identical block then in memory (the same text in two renderings).
// - The file is created on the first block that leaves, in $XDG_CACHE_HOME/tarvelo (else
//   ~/.cache/tarvelo), unlinked from the start (O_TMPFILE, else created and unlinked at once),
//   mode 0600: it has no name, and the system frees it however the program ends. The space of a
//   block is given back as soon as no string holds the block (a clear gives all of it back).
// - When the file cannot be created or written (no space, quota, the folder unwritable), no byte
//   is lost: every block stays in memory from then on, and one line on standard error says so
//   and why. Blocks already on disk stay readable. A block that cannot be read back (an I/O
//   error) reads as '?' bytes, with one line on standard error.
// - Thread-safe: every call takes the store's lock. Appending to a string's newest block never
//   does; a block fills, and the store is asked, once per kBlockSize bytes.
#pragma once

#include <cstdint>

namespace history {

// The memory the full blocks may take before the least recently used ones leave.
inline constexpr std::int64_t kHistoryBudgetBytes = std::int64_t{64} << 20;

struct Figures {
    std::int64_t budgetBytes = 0;   // the budget in force
    std::int64_t residentBytes = 0; // full blocks in memory (counted against the budget)
    std::int64_t blocksOnDisk = 0;  // blocks whose bytes are in the file (shared ones count once)
    std::int64_t storedBytes = 0;   // compressed bytes in the file
    std::int64_t fileBytes = 0;     // disk space the file takes (its allocated blocks)
    bool fileOpen = false;
    bool memoryOnly = false; // a write failed: nothing leaves memory any more
};

Figures CurrentFigures();

} // namespace history

namespace framework_test {
// Test seams. The budget in bytes (the environment variable's value otherwise); a block is
// 1 MiB. A non-zero error number makes every later write to the file fail with it, as a full
// disk does; 0 lets them succeed again (the store stays in memory once it has failed).
void SetHistoryBudget(std::int64_t bytes);
void FailHistoryWrites(int error);
// Forgets a failure and closes the file when no block is on disk, so the next block that leaves
// creates a new one (in the folder the environment names then).
void ResetHistoryStore();
} // namespace framework_test
