// Thread ids: every thread has one, given on first use (or by BeginThreadEx before the thread
// runs), never 0 and never given twice in a process.
#pragma once

#include "platform/kernel/win_types.h"

// This thread's id; every thread has one, the user-interface thread included.
DWORD GetCurrentThreadId();

namespace platform {
// A fresh id for a thread about to be started.
DWORD NewThreadId();
// Gives the calling thread the id its starter chose; call before anything asks for it.
void AdoptThreadId(DWORD id);
}  // namespace platform
