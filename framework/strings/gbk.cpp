// GBK <-> Unicode at the widget boundary, over Qt's ICU-backed "GBK" codec. Qt does not say
// whether its decoder holds a byte back, so the lead byte left at a chunk's end is worked out here
// from the GBK byte ranges; it is what the decoder holds (checked against it in the tests).
#include "framework/strings/gbk.h"

#include <QByteArray>
#include <QStringEncoder>

namespace {

constexpr char kEncodingName[] = "GBK";
constexpr QChar kReplacement(0xFFFD);

bool IsLeadOrTrail(char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    return value >= 0x81 && value <= 0xFE;
}

// Whether a lead byte waits at the end of `bytes`, given whether one waited before them.
// Only bytes outside 0x81..0xFE end a character for certain (as a single byte, a trail byte, or
// a bad trail that is decoded on its own); a run of 0x81..0xFE after such a byte pairs up from its
// start, so an odd run ends in a lead byte.
bool EndsInLeadByte(std::string_view bytes, bool waitingBefore)
{
    std::size_t run = 0;
    while (run < bytes.size() && IsLeadOrTrail(bytes[bytes.size() - 1 - run]))
        ++run;
    if (run == bytes.size() && waitingBefore)
        return run % 2 == 0; // the first byte completes the waiting one
    return run % 2 == 1;
}

// Without the codec (a Qt built without ICU) ASCII still reads right and nothing is dropped.
QString DecodeWithoutCodec(std::string_view bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char byte : bytes)
        text += static_cast<unsigned char>(byte) < 0x80 ? QChar(static_cast<char16_t>(byte)) : kReplacement;
    return text;
}

} // namespace

QString GbkToUnicode(std::string_view bytes)
{
    QStringDecoder decoder(kEncodingName);
    if (!decoder.isValid())
        return DecodeWithoutCodec(bytes);
    QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (EndsInLeadByte(bytes, false))
        text += kReplacement; // a lead byte with nothing after it
    return text;
}

QString GbkToUnicode(const CString& bytes)
{
    QStringDecoder decoder(kEncodingName);
    QString text;
    bool waiting = false;
    bytes.ForEachChunk(0, bytes.GetLength(), [&](const char* data, CString::size_type length) {
        const std::string_view chunk(data, static_cast<std::size_t>(length));
        if (decoder.isValid())
            text += decoder.decode(QByteArrayView(data, static_cast<qsizetype>(length)));
        else
            text += DecodeWithoutCodec(chunk);
        waiting = EndsInLeadByte(chunk, waiting);
    });
    if (waiting && decoder.isValid())
        text += kReplacement;
    return text;
}

CString UnicodeToGbk(const QString& text)
{
    QStringEncoder encoder(kEncodingName);
    if (!encoder.isValid()) {
        // Keep ASCII; anything else is unknown without the codec.
        CString bytes;
        for (const QChar c : text)
            bytes.AppendChar(c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : '?');
        return bytes;
    }
    QByteArray bytes = encoder.encode(text);
    // The encoder holds a high surrogate at the very end for a partner that never comes: it is
    // one unconvertible character, shown like the others.
    if (!text.isEmpty() && text.back().isHighSurrogate())
        bytes += '?';
    return CString(bytes.constData(), static_cast<CString::size_type>(bytes.size()));
}

GbkStreamDecoder::GbkStreamDecoder() : m_decoder(kEncodingName) {}

QString GbkStreamDecoder::Decode(std::string_view bytes)
{
    QString text =
        m_decoder.isValid()
            ? QString(m_decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()))))
            : DecodeWithoutCodec(bytes);
    m_pending = m_decoder.isValid() && EndsInLeadByte(bytes, m_pending);
    return text;
}

bool GbkStreamDecoder::HasPendingByte() const
{
    return m_pending;
}

void GbkStreamDecoder::Reset()
{
    m_decoder.resetState();
    m_pending = false;
}
