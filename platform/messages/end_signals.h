// The requests to end the program that arrive as signals (SIGTERM from a session manager or
// `kill`, SIGINT from Ctrl+C in the terminal, SIGHUP when the terminal closes), turned into a call
// on the user-interface thread, where the program can end as it does when the user asks.
//
// Contract:
// - OnEndSignals(handler) installs the handler for SIGTERM, SIGINT and SIGHUP, replacing one
//   installed before. It needs the application object and runs on the user-interface thread.
// - The signal itself only wakes that thread: `handler` then runs there, from whichever event
//   loop is running (a modal loop's included), once per signal received.
// - Each signal's first delivery is taken so; its second finds the system's default action
//   again and ends the process at once, so a program that does not end on the first still does.
// - The handler is dropped with the application object; a signal after that ends the process at
//   once.
#pragma once

#include <functional>

namespace platform {

void OnEndSignals(std::function<void()> handler);

} // namespace platform
