// CounterFormat: a printf format for a count (text around one "%d", "%ld" or "%lld"), read once
// where it is defined rather than each time a count is written.
//
// Contract:
// - Text() is the format exactly as given (null gives no text); CString::Format(counterFormat, value) gives the same
//   bytes as CString::Format(counterFormat.Text(), value) for every value and every format.
// - Only the pointer is kept: the text must outlive the object (a literal does).
// - Made in a constant expression (constinit, constexpr), it costs nothing at run time; a format
//   of another shape, or one too long for a string's own bytes, is accepted too and written by the
//   general path.
// - This header includes no library header: units compiled with the GBK character set use it.
#pragma once

class CounterFormat {
public:
    // Room for the text on each side of the number, terminator included.
    static constexpr int kPieceRoom = 32;
    // A text of at most this many bytes fits in a CString's own bytes (CString::kInlineCapacity).
    static constexpr int kTextRoom = 47;
    // The longest number: "-9223372036854775808".
    static constexpr int kLongestNumber = 20;

    constexpr explicit CounterFormat(const char* text) : m_text(text)
    {
        if (text == nullptr)
            return;
        int at = 0;
        while (text[at] != '%') {
            if (text[at] == '\0' || at == kPieceRoom - 1)
                return;
            m_prefix[at] = text[at];
            ++at;
        }
        m_prefixLength = at;
        ++at;
        if (text[at] == 'l') {
            m_wide = true;
            at += text[at + 1] == 'l' ? 2 : 1;
        }
        if (text[at] != 'd')
            return;
        ++at;
        int suffixLength = 0;
        for (; text[at] != '\0'; ++at, ++suffixLength) {
            if (text[at] == '%' || suffixLength == kPieceRoom - 1)
                return;
            m_suffix[suffixLength] = text[at];
        }
        m_suffixLength = suffixLength;
        m_counter = m_prefixLength + kLongestNumber + suffixLength <= kTextRoom;
    }

    constexpr const char* Text() const { return m_text; }
    // True when the text is one "%d", "%ld" or "%lld" with plain text around it that fits.
    constexpr bool IsCounter() const { return m_counter; }
    // True for "%ld" and "%lld" (the value is read as a long long), false for "%d" (an int).
    constexpr bool IsWide() const { return m_wide; }
    constexpr int PrefixLength() const { return m_prefixLength; }
    constexpr int SuffixLength() const { return m_suffixLength; }
    // The text before and after the conversion, each zero-filled to kPieceRoom bytes.
    constexpr const char* Prefix() const { return m_prefix; }
    constexpr const char* Suffix() const { return m_suffix; }

private:
    const char* m_text;
    bool m_counter = false;
    bool m_wide = false;
    int m_prefixLength = 0;
    int m_suffixLength = 0;
    char m_prefix[kPieceRoom] = {};
    char m_suffix[kPieceRoom] = {};
};
