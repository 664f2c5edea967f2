/*
 * Received bytes gather in memory and go to the file in one write per Flush; a failed write or
 * sync ends the log through Abandon, and Stop writes what is left before closing.
 */
#include "ui/ReceiveLog.h"

#include <cerrno>

bool ReceiveLog::Start(const std::string& path, const CString& displayName)
{
    m_pending.clear();
    if (!m_file.Open(path))
        return false;
    m_displayName = displayName;
    return true;
}

bool ReceiveLog::Flush()
{
    if (!Running() || m_pending.empty())
        return true;
    if (!m_file.Write(m_pending.data(), m_pending.size())) {
        Abandon();
        return false;
    }
    m_pending.clear();
    return true;
}

bool ReceiveLog::Stop()
{
    if (!Running())
        return true;
    if (!Flush())
        return false;
    if (!m_file.Sync()) {
        Abandon();
        return false;
    }
    m_file.Close();
    return true;
}

// Keeps what already reached the file and the errno of the failure that led here.
void ReceiveLog::Abandon()
{
    // Sync and Close may set errno themselves.
    const int error = errno;
    m_file.Sync();
    m_file.Close();
    m_pending.clear();
    errno = error;
}
