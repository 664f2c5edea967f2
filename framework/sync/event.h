// CEvent: an event object owned by the program. Copies name the same event (each copy holds its
// own handle), so a worker can keep its stop signal after the dialog has moved on to another.
#pragma once

#include "platform/kernel/events.h"

class CEvent {
public:
    explicit CEvent(BOOL initiallyOwn = FALSE, BOOL manualReset = FALSE, LPCSTR name = nullptr,
                    void* securityAttributes = nullptr);
    CEvent(const CEvent& other);
    CEvent& operator=(const CEvent& other);
    ~CEvent();

    BOOL SetEvent() { return ::SetEvent(m_hObject); }
    BOOL ResetEvent() { return ::ResetEvent(m_hObject); }
    operator HANDLE() const { return m_hObject; }

    HANDLE m_hObject = nullptr;
};
