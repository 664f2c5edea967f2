// Time as the program reads it: a millisecond tick count, the local time of day, and the time of
// the input a thread last took (which its posted messages carry, as the platform's message time).
#pragma once

#include "platform/kernel/win_types.h"

struct SYSTEMTIME {
    WORD wYear = 0;
    WORD wMonth = 0;
    WORD wDayOfWeek = 0;
    WORD wDay = 0;
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;
};

// Milliseconds on a clock that never goes back (it does not follow changes of the time of day);
// wraps to 0 after about 49.7 days, so compare ticks by their unsigned difference.
DWORD GetTickCount();

// The local time of day at `tick`, a tick of the last 24 days (older or future ones are taken
// as that far back or ahead of now), to the millisecond: the time of day now less the ticks since.
void TickToLocalTime(DWORD tick, SYSTEMTIME* out);

namespace platform {
// The calling thread's input time: the tick at which the input it last took (a burst read from
// a device) came in. Noted by whatever reads input for the thread; one store, no clock read.
void NoteInputTime(DWORD tick);
// The time a message posted now by the calling thread carries: its input time once it has taken
// input, otherwise the present tick.
DWORD MessageTimeForPost();
} // namespace platform
