// CString's printf formatting, done by the C library.
#include <cstdarg>
#include <cstdio>
#include <memory>

#include "framework/strings/cstring.h"

void CString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatInto(true, format, args);
    va_end(args);
}

void CString::AppendFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatInto(false, format, args);
    va_end(args);
}

// The text is made in a buffer of its own before this string changes, since an argument may be
// this string's own GetString(). The length the C library returns counts every byte, so "%c" of
// 0 adds its 0x00.
void CString::FormatInto(bool replace, const char* format, va_list args)
{
    char small[256];
    std::unique_ptr<char[]> large;
    const char* text = small;
    int length = 0;
    if (format != nullptr) {
        va_list again;
        va_copy(again, args);
        length = std::vsnprintf(small, sizeof(small), format, args);
        if (length >= static_cast<int>(sizeof(small))) {
            large = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(length) + 1);
            length = std::vsnprintf(large.get(), static_cast<std::size_t>(length) + 1, format, again);
            text = large.get();
        }
        va_end(again);
    }
    if (replace)
        Empty();
    // A negative length is the C library's refusal (an output over INT_MAX bytes): no text.
    if (length > 0)
        Append(text, length);
}
