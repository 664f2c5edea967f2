// The send text and the hex-send flag, shared by the dialog (which changes them) and the listen
// workers (which read them per request). Both sides hold it, so a worker that outlives the dialog
// still reads valid data; the lock keeps a worker from seeing a half-changed text.
#pragma once

#include <mutex>

#include "framework/strings/cstring.h"

class SendState {
public:
    void Publish(const CString& text, BOOL hex)
    {
        std::lock_guard lock(m_mutex);
        m_text = text;
        m_hex = hex;
    }

    // Both values as they stand now, taken together.
    void Take(CString& text, BOOL& hex) const
    {
        std::lock_guard lock(m_mutex);
        text = m_text;
        hex = m_hex;
    }

private:
    mutable std::mutex m_mutex;
    CString m_text;
    BOOL m_hex = FALSE;
};
