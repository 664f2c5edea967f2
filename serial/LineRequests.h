// The worker's handling of modem-line and break requests from the dialog.
#pragma once

#include "platform/kernel/win_types.h"

class CSerialCom;

// Raises the lines the snapshot has ticked, on a port just set up (which holds both low).
void ApplyTickedLines(CSerialCom& port, BOOL dtr, BOOL rts);

// WM_PORT_LINE_REQUEST: raises or drops the line the request names (serial/PortMessages.h).
// WM_PORT_BREAK_REQUEST: holds the line in break for kBreakMs, or until `stop` is raised, then
// goes on. A device without modem lines or break control ignores the request; nothing is
// reported. True when the break ended on `stop` (which the wait has taken).
bool HandleLineRequest(CSerialCom& port, const MSG& request, HANDLE stop);

// How long a break lasts: the usual default of terminal programs.
constexpr DWORD kBreakMs = 250;
