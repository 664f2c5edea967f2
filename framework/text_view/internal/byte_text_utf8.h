// Internal to framework/text_view, not part of its interface: only the wing and its tests include it.
// UTF-8, the byte text layout's second decoding of the same bytes (private to this folder).
//
// Contract:
// - DecodeUtf8(s, n): the character that the n bytes s[0..n) begin with, s[0] >= 0x80 and n >= 1
//   (n < 4 only where the text ends). A well-formed sequence (no overlong form, no surrogate,
//   nothing above U+10FFFF) gives its length (2..4) and code point; a sequence that is well-formed
//   so far but cut by the end of the text gives length 0 (pending: it completes or fails once more
//   bytes arrive); anything else gives length 1 and U+FFFD: that byte alone is one bad character,
//   and the next byte is looked at afresh, so every bad byte shows as one replacement character.
// - Utf8Cells(code): 2 for a character whose East Asian Width is W or F (CJK, kana, Hangul,
//   fullwidth forms, emoji), else 1 (Latin with accents, Greek and Cyrillic too, though GBK
//   writes those with two bytes).
// - Utf8DisplayUnit(code): the displayed UTF-16 unit: the character itself; U+FFFD for C1 control
//   characters and for characters beyond U+FFFF (one unit per character; those are painted from
//   their code point, and handed on as text as their surrogate pair).
// Thread-safe.
#pragma once

#include <cstdint>

namespace byte_text {

struct Utf8Char {
    int bytes; // 0: pending; 1: a bad byte (code U+FFFD); 2..4: a character
    char32_t code;
};

inline Utf8Char DecodeUtf8(const unsigned char* s, int n)
{
    const unsigned char lead = s[0];
    int need = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        code = lead & 0x0Fu;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        code = lead & 0x07u;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return {1, 0xFFFD};
    }
    for (int k = 1; k <= need; ++k) {
        if (k >= n)
            return {0, 0};
        const unsigned char b = s[k];
        if (b < low || b > high)
            return {1, 0xFFFD};
        low = 0x80;
        high = 0xBF;
        code = code << 6 | (b & 0x3Fu);
    }
    return {need + 1, code};
}

int Utf8Cells(char32_t code);

inline char16_t Utf8DisplayUnit(char32_t code)
{
    if (code > 0xFFFF || (code >= 0x80 && code < 0xA0))
        return 0xFFFD;
    return static_cast<char16_t>(code);
}

} // namespace byte_text
