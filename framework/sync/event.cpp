/*
 * Gives each CEvent a handle of its own, created or duplicated on construction and closed on
 * destruction.
 */
#include "framework/sync/event.h"

#include <new>

CEvent::CEvent(BOOL initiallyOwn, BOOL manualReset, LPCSTR name, void* securityAttributes)
    : m_hObject(CreateEventA(securityAttributes, manualReset, initiallyOwn, name))
{
    if (m_hObject == nullptr)
        throw std::bad_alloc();  // the framework's resource failure: start-up cannot go on
}

CEvent::CEvent(const CEvent& other) : m_hObject(platform::DuplicateWaitableHandle(other.m_hObject)) {}

CEvent& CEvent::operator=(const CEvent& other)
{
    if (this != &other) {
        // Duplicated before the old handle is closed, so an exception here would leave this
        // object's event intact.
        HANDLE copy = platform::DuplicateWaitableHandle(other.m_hObject);
        CloseHandle(m_hObject);
        m_hObject = copy;
    }
    return *this;
}

CEvent::~CEvent()
{
    CloseHandle(m_hObject);
}
