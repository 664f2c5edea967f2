// ReceiveLog: every received byte, exactly as received, appended to a file the user chose. The
// dialog adds bytes as they arrive (cheap: they wait in memory) and flushes them on a short
// timer, so the receive path gains no system call per byte.
#pragma once

#include <string>

#include "framework/strings/cstring.h"
#include "platform/kernel/append_file.h"
#include "platform/kernel/win_types.h"

class ReceiveLog {
public:
    bool Running() const { return m_file.IsOpen(); }
    const CString& DisplayName() const { return m_displayName; }

    // Opens `path` for appending (creating it; never truncating). False with errno set; nothing
    // runs then.
    bool Start(const std::string& path, const CString& displayName);
    // Keeps a byte for the next Flush; nothing while not running.
    void Add(BYTE byte)
    {
        if (Running())
            m_pending.push_back(static_cast<char>(byte));
    }
    // Writes the bytes added so far. On failure (false, errno set) logging has stopped: what
    // reached the file is synced and kept, the file is closed.
    bool Flush();
    // Writes what is left, syncs and closes. False with errno set when a write or the sync
    // failed; the file is closed either way.
    bool Stop();

private:
    void Abandon();

    AppendFile m_file;
    std::string m_pending;
    CString m_displayName;
};
