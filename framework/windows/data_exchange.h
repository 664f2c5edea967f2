// Dialog data exchange: moves values between a dialog's controls and its members, in the
// direction the exchange was started with. Never fails and validates nothing.
#pragma once

#include "framework/strings/cstring.h"
#include "framework/windows/exchange_context.h"

class CComboBox;

// Load: sets the control's whole text (left alone when equal). Save: reads the whole text.
void DDX_Text(CDataExchange* dx, int id, CString& value);
// Load: ticks the box from the value (outside 0..2 first becomes 0). Save: 0 or 1.
void DDX_Check(CDataExchange* dx, int id, int& value);
// Load: selects the first list item that begins with the value, compared without regard to
// case; when none does, the value goes into the edit field. Save: the edit field's text.
void DDX_CBString(CDataExchange* dx, int id, CString& value);
// Attaches the wrapper to the control on the first exchange; later exchanges do nothing.
void DDX_Control(CDataExchange* dx, int id, CComboBox& control);
