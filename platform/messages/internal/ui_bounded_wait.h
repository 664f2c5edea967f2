// Internal to platform/messages, not part of its interface: only the wing and its tests include it.
// How the user-interface thread waits for a thread or an event with a time-out: it dispatches
// none of its own messages and its windows take no input, but it keeps painting and keeps worker
// message boxes usable, so a worker that waits for its box's dismissal can still end. Input aimed
// at its windows meanwhile is held back (a click on a close box included; only pointer moves,
// shortcut probes and touch are dropped). Once the code that waited has returned to the event
// loop, the held input is handled in arrival order, one event at a time: each is handled to its
// end, with everything its handlers do, before the next; input that comes in meanwhile waits
// behind it.
#pragma once

namespace platform {
// Makes WaitForSingleObject on the user-interface thread wait this way.
void InstallUiBoundedWait();
}  // namespace platform
