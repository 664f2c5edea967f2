// Conversion between the program's GBK byte strings and Qt's Unicode strings. Used only at the
// widget boundary. Bytes that are not valid GBK become U+FFFD but are never dropped; a lead byte
// at the end of a chunk is held by the stream decoder until its trail byte arrives.
#pragma once

#include <QString>
#include <QStringDecoder>
#include <string>
#include <string_view>

#include "framework/strings/cstring.h"

QString GbkToUnicode(std::string_view bytes);
QString GbkToUnicode(const CString& bytes);
CString UnicodeToGbk(const QString& text);

// Decodes a byte stream chunk by chunk; a double-byte character split across chunks is completed
// by the next chunk.
class GbkStreamDecoder {
public:
    GbkStreamDecoder();
    QString Decode(std::string_view bytes);
    // True while a lead byte waits for its trail byte.
    bool HasPendingByte() const;
    void Reset();

private:
    QStringDecoder m_decoder;
    bool m_pending = false;
};
