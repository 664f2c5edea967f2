#include "serial/SendRequest.h"

#include "framework/app/win_app.h"
#include "serial/HexPairs.h"
#include "serial/PortMessages.h"
#include "serial/SendState.h"
#include "serial/SerialCom.h"

namespace {

// "Hex数据格式不对，2个字符组成一个数据。如5ee5表示0x5e0xe5"
const char* const kHexFormatMessage = "Hex\xca\xfd\xbe\xdd\xb8\xf1\xca\xbd\xb2\xbb\xb6\xd4\xa3\xac" "2\xb8\xf6\xd7\xd6\xb7\xfb\xd7\xe9\xb3\xc9\xd2\xbb\xb8\xf6\xca\xfd\xbe\xdd\xa1\xa3\xc8\xe7" "5ee5\xb1\xed\xca\xbe" "0x5e0xe5";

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
    sendState.Take(text, hex);
    const CString::size_type length = text.GetLength();
    if (!hex) {
        text.ForEachChunk(0, length, [&](const char* bytes, CString::size_type count) {
            for (CString::size_type i = 0; i < count; ++i)
                WriteOneByte(port, static_cast<BYTE>(bytes[i]), dialog);
        });
        return;
    }
    if (length % 2 != 0) {
        AfxMessageBox(kHexFormatMessage, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    for (CString::size_type at = 0; at < length; at += 2) {
        // A pair that yields no number writes nothing; the pairs around it go on as usual.
        if (const auto value = ConvertHexPair(text.GetAt(at), text.GetAt(at + 1)))
            WriteOneByte(port, static_cast<BYTE>(*value & 0xFF), dialog);
    }
}
