#include "serial/SendRequest.h"

#include "framework/app/win_app.h"
#include "serial/HexPairs.h"
#include "serial/PortMessages.h"
#include "serial/SendState.h"
#include "serial/SerialCom.h"
#include "serial/SerialTexts.h"

namespace {

// One write call per byte; a failed write posts nothing and the request goes on.
void WriteOneByte(CSerialCom& port, BYTE byte, HWND dialog)
{
    DWORD written = 0;
    if (WriteFile(port.m_hCom, &byte, 1, &written, nullptr))
        PostMessageA(dialog, WM_PORT_TX_BYTE, 0, 0);
}

}  // namespace

void HandleSendRequest(CSerialCom& port, const SendState& sendState, HWND dialog)
{
    CString text;
    BOOL hex = FALSE;
    CString lineEnd;
    sendState.Take(text, hex, lineEnd);
    const CString::size_type length = text.GetLength();
    if (!hex) {
        // The chosen line end follows the text (also an empty one: a bare line end is a send).
        text += lineEnd;
        text.ForEachChunk(0, text.GetLength(), [&](const char* bytes, CString::size_type count) {
            for (CString::size_type i = 0; i < count; ++i)
                WriteOneByte(port, static_cast<BYTE>(bytes[i]), dialog);
        });
        return;
    }
    if (length % 2 != 0) {
        AfxMessageBox(serial_text::kHexFormatMessage, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    for (CString::size_type at = 0; at < length; at += 2) {
        // A pair that yields no number writes nothing; the pairs around it go on as usual.
        if (const auto value = ConvertHexPair(text.GetAt(at), text.GetAt(at + 1)))
            WriteOneByte(port, static_cast<BYTE>(*value & 0xFF), dialog);
    }
}
