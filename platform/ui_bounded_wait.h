// How the user-interface thread waits for a thread or an event with a time-out: it dispatches
// none of its own messages and takes no input of its own, but keeps painting and keeps worker
// message boxes usable, so a worker that waits for its box's dismissal can still end.
#pragma once

namespace platform {
// Makes WaitForSingleObject on the user-interface thread wait this way.
void InstallUiBoundedWait();
}  // namespace platform
