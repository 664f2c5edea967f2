// The public face of the user-interface queue: registering windows, posting and sending. The
// queue itself is ui_queue.cpp, dispatch is ui_dispatch.cpp.
#include "platform/messages/window_messages.h"

#include <cstdint>

#include "platform/kernel/clock.h"
#include "platform/kernel/waitable.h"
#include "platform/messages/internal/timer_ticks.h"
#include "platform/messages/internal/ui_queue.h"
#include "platform/messages/internal/window_table.h"

namespace platform {

HWND RegisterWindow(WindowTarget* target)
{
    return window_table::Add(target);
}

void UnregisterWindow(HWND hwnd)
{
    window_table::Remove(hwnd);
    timer_ticks::KillWindowTimers(hwnd);
    // A post that passed its check just before the removal lands before this and is dropped here.
    ui_queue::DropWindow(hwnd);
}

WindowTarget* FindWindowTarget(HWND hwnd)
{
    return window_table::TargetOf(hwnd);
}

std::size_t PendingMessageCount()
{
    return ui_queue::WaitingCount();
}

bool InBoundedWait()
{
    return ui_queue::IsSuspended();
}

}  // namespace platform

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hwnd > 0xFFFFFFFFu)
        return FALSE;
    return platform::ui_queue::Post({static_cast<std::uint32_t>(hwnd), message, wParam, lParam,
                                     platform::MessageTimeForPost()})
               ? TRUE
               : FALSE;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!platform::IsUiThread())
        return 0;
    platform::WindowTarget* target = platform::window_table::TargetOf(hwnd);
    return target ? target->HandleMessage(message, wParam, lParam) : 0;
}
