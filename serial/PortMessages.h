// The four private messages between the main dialog and the listen worker.
#pragma once

#include "platform/kernel/win_types.h"

// Worker to the dialog's window: one byte read; wParam the byte (0..255), lParam 1. The dialog
// also sends it to itself with lParam 0 to rebuild its receive box.
constexpr UINT WM_PORT_RX_BYTE = WM_USER + 1;
// Worker to the dialog's window: one byte written.
constexpr UINT WM_PORT_TX_BYTE = WM_USER + 2;
// Dialog to the worker's thread queue: write the send text now.
constexpr UINT WM_PORT_SEND_REQUEST = WM_USER + 3;
// Worker to the dialog's window: the worker is ending. Same number as the request; the two are
// told apart by where they go.
constexpr UINT WM_PORT_WORKER_EXIT = WM_USER + 3;
