// Handling of one send request on the listen worker: the send text written to the open port,
// byte for byte (followed by the chosen line end) or as hexadecimal pairs, each byte written reported to the dialog.
#pragma once

#include "platform/kernel/win_types.h"

class CSerialCom;
class SendState;

void HandleSendRequest(CSerialCom& port, const SendState& sendState, HWND dialog);
