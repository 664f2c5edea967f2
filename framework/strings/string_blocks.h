// Memory for CString's full blocks (CString::kBlockSize bytes each).
//
// The receive history is appended to several long strings at once, a byte or three at a time.
// Under a virtual machine, every fresh 4 KiB page they run into costs a nested page-table walk on
// each of its first writes; blocks carved in pairs from 2 MiB regions that the kernel backs with
// one huge page each avoid nearly all of them. Regions are filled with pages when they are mapped
// (the next one ahead of need, by a thread of its own) and unmapped when both of their blocks are
// freed, but for one kept as the spare. Best effort: where the system offers no huge pages the
// regions are ordinary memory. Safe from any thread.
#pragma once

namespace string_blocks {

// The name of the thread that fills regions ahead of need. Started by the first region a string
// needs, it lasts as long as the process.
inline constexpr const char* kPreparerThreadName = "string memory";

// kBlockSize bytes, contents unspecified. Throws std::bad_alloc when there is no memory.
char* Allocate();
// Gives back what Allocate returned.
void Free(char* block) noexcept;

} // namespace string_blocks
