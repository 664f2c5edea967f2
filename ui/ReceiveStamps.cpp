/*
 * Decides from the byte before and its read time where a line begins in each rendering, and keeps
 * the last stamp so that bytes of one tick share it.
 */
#include "ui/ReceiveStamps.h"

#include "platform/kernel/clock.h"

void ReceiveStamps::Restart()
{
    m_textFresh = true;
    m_hexFresh = true;
}

ReceiveStamps::Marks ReceiveStamps::NextStamped(BYTE byte, DWORD tick)
{
    Marks marks;
    marks.textStamp = m_textFresh || m_lastByte == '\n' || (m_lastByte == '\r' && byte != '\n');
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x54 is
    // 100 ms.
    marks.hexStamp = m_hexFresh || m_lastByte == 0x0a || tick - m_lastTick >= kHexPauseMs;
    marks.hexBreak = marks.hexStamp && !m_hexFresh;
    Note(byte, tick);
    return marks;
}

const CString& ReceiveStamps::Stamp(DWORD tick)
{
    if (m_stamp.IsEmpty() || tick != m_stampTick) {
        SYSTEMTIME local;
        TickToLocalTime(tick, &local);
        m_stamp.Format("%02u:%02u:%02u.%03u ", static_cast<unsigned>(local.wHour),
                       static_cast<unsigned>(local.wMinute), static_cast<unsigned>(local.wSecond),
                       static_cast<unsigned>(local.wMilliseconds));
        m_stampTick = tick;
    }
    return m_stamp;
}
