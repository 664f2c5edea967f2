// ReceiveStamps: where received lines begin in the two renderings of the receive box, and the
// time stamp "hh:mm:ss.mmm " that begins each while time stamps are on.
//
// A text line begins with the first byte received, after a line feed, and after a carriage return
// that no line feed follows (the box shows CR LF, LF and a lone CR as line ends). A hex row begins
// with the first byte, after a 0a byte, and with any byte read 100 ms or more after the one
// before. While stamps are on, such a beginning gets the stamp of its first byte's read time (a
// hex row after the first also a line feed before it); while off, nothing is added, and lines
// already shown keep their form. The stamps go into the renderings only: the receive log and
// the counts never see them.
#pragma once

#include "framework/strings/cstring.h"
#include "platform/kernel/win_types.h"

class ReceiveStamps {
public:
    // What to add before a received byte, in each rendering.
    struct Marks {
        bool textStamp = false;
        bool hexBreak = false; // a line feed, then the stamp
        bool hexStamp = false;
    };

    void SetOn(bool on) { m_on = on; }
    bool IsOn() const { return m_on; }
    // Both renderings were emptied: the next byte begins a line in each.
    void Restart();
    // Notes a byte added to the renderings, read at `tick` (GetTickCount), and says what goes
    // before it. While off it only notes the byte: this runs for every byte received.
    Marks Next(BYTE byte, DWORD tick)
    {
        if (m_on)
            return NextStamped(byte, tick);
        Note(byte, tick);
        return {};
    }
    // The stamp of `tick` as the local time, "hh:mm:ss.mmm "; made once per distinct tick.
    const CString& Stamp(DWORD tick);

    static constexpr DWORD kHexPauseMs = 100;

private:
    Marks NextStamped(BYTE byte, DWORD tick);
    void Note(BYTE byte, DWORD tick)
    {
        m_textFresh = false;
        m_hexFresh = false;
        m_lastByte = byte;
        m_lastTick = tick;
    }

    bool m_on = false;
    bool m_textFresh = true; // nothing in the text rendering yet
    bool m_hexFresh = true;
    BYTE m_lastByte = 0;
    DWORD m_lastTick = 0;
    DWORD m_stampTick = 0;
    CString m_stamp;
};
