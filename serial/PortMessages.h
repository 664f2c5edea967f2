// The private messages between the main dialog and the listen worker.
#pragma once

#include "platform/kernel/win_types.h"

// Worker to the dialog's window: one byte read; wParam the byte (0..255), lParam 1. The dialog
// also sends it to itself with lParam 0 to rebuild its receive box.
constexpr UINT WM_PORT_RX_BYTE = WM_USER + 1;
// Worker to the dialog's window: one byte written.
constexpr UINT WM_PORT_TX_BYTE = WM_USER + 2;
// Dialog to the worker's thread queue: write the send text now.
constexpr UINT WM_PORT_SEND_REQUEST = WM_USER + 3;
// Dialog to the worker's thread queue: raise (lParam 1) or drop (lParam 0) a modem line now;
// wParam PORT_LINE_DTR or PORT_LINE_RTS.
constexpr UINT WM_PORT_LINE_REQUEST = WM_USER + 4;
constexpr WPARAM PORT_LINE_DTR = 0;
constexpr WPARAM PORT_LINE_RTS = 1;
// Dialog to the worker's thread queue: hold the line in break for a moment.
constexpr UINT WM_PORT_BREAK_REQUEST = WM_USER + 5;
// Dialog to the worker's thread queue: auto-reconnect ticked (lParam 1) or not (lParam 0).
constexpr UINT WM_PORT_RECONNECT_REQUEST = WM_USER + 6;
// Dialog to the worker's thread queue: take the file send left in the worker's FileSendSlot and
// write it, a chunk per pass, before any later send request.
constexpr UINT WM_PORT_FILE_REQUEST = WM_USER + 7;
// Worker to the dialog's window: the worker has entered a state; its report is on the board it
// was started with (serial/PortReport.h). No parameters.
constexpr UINT WM_PORT_STATE = WM_USER + 8;
// A file send to the dialog's window that opened it: the send has ended (FileSend::Finish);
// lParam the send's FileSend::Id().
constexpr UINT WM_PORT_FILE_END = WM_USER + 9;
// Worker to the dialog's window: the worker is ending. Same number as the request; the two are
// told apart by where they go.
constexpr UINT WM_PORT_WORKER_EXIT = WM_USER + 3;
