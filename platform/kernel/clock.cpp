/*
 * Reads the system clocks in milliseconds and remembers, for each thread, the tick of its latest
 * noted input. Ticks are the monotonic clock cut to 32 bits, so a tick becomes a time of day by
 * way of its age, not directly.
 */
#include "platform/kernel/clock.h"

#include <ctime>

namespace {

// A flag of its own, because 0 is a valid tick after a wrap and cannot stand for "no input yet".
thread_local bool t_hasInput = false;
thread_local DWORD t_inputTick = 0;

std::int64_t Milliseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

} // namespace

DWORD GetTickCount()
{
    return static_cast<DWORD>(Milliseconds(CLOCK_MONOTONIC));
}

void TickToLocalTime(DWORD tick, SYSTEMTIME* out)
{
    if (out == nullptr)
        return;
    const std::int64_t wallNow = Milliseconds(CLOCK_REALTIME);
    // Signed, so a tick a little ahead of this thread's reading (another core's) is no wrap.
    const auto age = static_cast<std::int32_t>(GetTickCount() - tick);
    // A tick of 0xFFFFFFF0 read at 0x10 has age 32 despite the wrap, giving 32 ms before now; a
    // tick 5 ahead has age -5, giving 5 ms after now.
    const std::int64_t wall = wallNow - age;
    const std::time_t seconds = static_cast<std::time_t>(wall / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    out->wYear = static_cast<WORD>(local.tm_year + 1900);
    out->wMonth = static_cast<WORD>(local.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    out->wDay = static_cast<WORD>(local.tm_mday);
    out->wHour = static_cast<WORD>(local.tm_hour);
    out->wMinute = static_cast<WORD>(local.tm_min);
    out->wSecond = static_cast<WORD>(local.tm_sec);
    out->wMilliseconds = static_cast<WORD>(wall % 1000);
}

namespace platform {

void NoteInputTime(DWORD tick)
{
    t_inputTick = tick;
    t_hasInput = true;
}

DWORD MessageTimeForPost()
{
    return t_hasInput ? t_inputTick : GetTickCount();
}

} // namespace platform
