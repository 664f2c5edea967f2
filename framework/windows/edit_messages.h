// Messages of the multi-line edit box (the receive box) beyond those in win_types.h: its
// selection in byte offsets, scrolling it into view, and the quieter colour of line time stamps.
#pragma once

#include "platform/kernel/win_types.h"

// wParam and lParam point at INT_PTR that receive the selection's start and end (byte offsets;
// wide enough for any history). Returns 0.
constexpr UINT EM_GETSEL = 0x00B0;
// Selects bytes [wParam, lParam) (ends moved back to character starts, clamped to the text), the
// caret at lParam's end. Nothing scrolls.
constexpr UINT EM_SETSEL = 0x00B1;
// Scrolls the caret, and the selection's start when both fit, into view; it stays in view at the
// next refresh even if the box was asked to follow new text in this frame.
constexpr UINT EM_SCROLLCARET = 0x00B7;
// The box's own: wParam TRUE draws a time stamp "hh:mm:ss.mmm " that begins a line in a quieter
// colour (it stays ordinary text); FALSE draws it as the rest.
constexpr UINT EM_SETLINETIMES = WM_USER + 0x0E00;
