#include "ui/ReceiveStamps.h"

#include "platform/kernel/clock.h"

void ReceiveStamps::Restart()
{
    m_textFresh = true;
    m_hexFresh = true;
}

ReceiveStamps::Marks ReceiveStamps::Next(BYTE byte, DWORD tick)
{
    const bool textBegins = m_textFresh || m_lastByte == '\n' || (m_lastByte == '\r' && byte != '\n');
    const bool hexBegins = m_hexFresh || m_lastByte == 0x0a || tick - m_lastTick >= kHexPauseMs;
    Marks marks;
    if (m_on) {
        marks.textStamp = textBegins;
        marks.hexStamp = hexBegins;
        marks.hexBreak = hexBegins && !m_hexFresh;
    }
    m_textFresh = false;
    m_hexFresh = false;
    m_lastByte = byte;
    m_lastTick = tick;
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
