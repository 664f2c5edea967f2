// The send text, the hex-send flag and the line end added after a text send, shared by the dialog (which changes them) and the listen
// workers (which read them per request). Both sides hold it, so a worker that outlives the dialog
// still reads valid data; the lock keeps a worker from seeing a half-changed text.
#pragma once

#include <mutex>

#include "framework/strings/cstring.h"

class SendState {
public:
    void Publish(const CString& text, BOOL hex, const CString& lineEnd = CString())
    {
        std::lock_guard lock(m_mutex);
        m_text = text;
        m_hex = hex;
        m_lineEnd = lineEnd;
    }

    // The values as they stand now, taken together.
    void Take(CString& text, BOOL& hex) const
    {
        CString lineEnd;
        Take(text, hex, lineEnd);
    }
    void Take(CString& text, BOOL& hex, CString& lineEnd) const
    {
        std::lock_guard lock(m_mutex);
        text = m_text;
        hex = m_hex;
        lineEnd = m_lineEnd;
    }

private:
    mutable std::mutex m_mutex;
    CString m_text;
    BOOL m_hex = FALSE;
    CString m_lineEnd;  // sent after the text of a text send; never after hex pairs
};
