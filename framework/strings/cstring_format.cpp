// CString's printf formatting: the C library's, but for the three shapes the receive path formats
// for every received byte ("%c" and "%02x " of the byte, a counter's text around one "%lld"),
// which are written here directly. The C library's printf costs some 600 instructions a call,
// about as much as the rest of the receive handler spends per byte, and the handler makes five.
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/strings/cstring.h"

namespace {

enum class IntegerType { Int, Long, LongLong };

// Text around one signed decimal conversion ("%d", "%ld" or "%lld") and nothing else to convert.
struct TextAroundInteger {
    std::size_t prefixLength = 0;
    IntegerType type = IntegerType::Int;
    const char* suffix = nullptr;
    std::size_t suffixLength = 0;
};

bool ParseTextAroundInteger(const char* format, TextAroundInteger* shape)
{
    const char* p = format;
    while (*p != '%' && *p != '\0')
        ++p;
    if (*p == '\0')
        return false;
    shape->prefixLength = static_cast<std::size_t>(p - format);
    ++p;
    if (p[0] == 'd') {
        shape->type = IntegerType::Int;
    } else if (p[0] == 'l' && p[1] == 'd') {
        shape->type = IntegerType::Long;
        p += 1;
    } else if (p[0] == 'l' && p[1] == 'l' && p[2] == 'd') {
        shape->type = IntegerType::LongLong;
        p += 2;
    } else {
        return false;
    }
    shape->suffix = ++p;
    while (*p != '%' && *p != '\0')
        ++p;
    if (*p != '\0')
        return false;
    shape->suffixLength = static_cast<std::size_t>(p - shape->suffix);
    return true;
}

constexpr std::size_t kRoom = 256;

// Writes the text of `format` with `args` to `small` (kRoom bytes) when it fits there, or else to
// `large`; returns where the text begins and its length, negative when the C library refuses the
// format (a malformed one, an output over INT_MAX bytes).
const char* Render(const char* format, va_list args, char* small, std::unique_ptr<char[]>& large, int* length)
    __attribute__((format(printf, 1, 0)));

const char* Render(const char* format, va_list args, char* small, std::unique_ptr<char[]>& large, int* length)
{
    if (format[0] == '%' && format[1] == 'c' && format[2] == '\0') {
        small[0] = static_cast<char>(va_arg(args, int)); // 0 too: a 0x00 byte
        *length = 1;
        return small;
    }
    if (format[0] == '%' && format[1] == '0' && format[2] == '2' && format[3] == 'x' && format[4] == ' ' &&
        format[5] == '\0') {
        const unsigned value = va_arg(args, unsigned);
        char* const end = std::to_chars(small + 1, small + 9, value, 16).ptr;
        char* first = small + 1;
        if (end - first < 2)
            *--first = '0';
        *end = ' ';
        *length = static_cast<int>(end + 1 - first);
        return first;
    }
    TextAroundInteger shape;
    if (ParseTextAroundInteger(format, &shape) && shape.prefixLength + shape.suffixLength + 20 <= kRoom) {
        long long value = 0;
        switch (shape.type) {
        case IntegerType::Int:
            value = va_arg(args, int);
            break;
        case IntegerType::Long:
            value = va_arg(args, long);
            break;
        case IntegerType::LongLong:
            value = va_arg(args, long long);
            break;
        }
        std::memcpy(small, format, shape.prefixLength);
        char* const end = std::to_chars(small + shape.prefixLength, small + kRoom, value).ptr;
        std::memcpy(end, shape.suffix, shape.suffixLength);
        *length = static_cast<int>(end + shape.suffixLength - small);
        return small;
    }
    va_list again;
    va_copy(again, args);
    *length = std::vsnprintf(small, kRoom, format, args);
    const char* text = small;
    if (*length >= static_cast<int>(kRoom)) {
        large = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(*length) + 1);
        *length = std::vsnprintf(large.get(), static_cast<std::size_t>(*length) + 1, format, again);
        text = large.get();
    }
    va_end(again);
    return text;
}

} // namespace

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
    // The receive path's two appends per byte, taken before any general set-up.
    if (format != nullptr && format[0] == '%' && format[1] == 'c' && format[2] == '\0') {
        AppendChar(static_cast<char>(va_arg(args, int))); // 0 too: a 0x00 byte
    } else if (format != nullptr && format[0] == '%' && format[1] == '0' && format[2] == '2' && format[3] == 'x' &&
               format[4] == ' ' && format[5] == '\0') {
        static constexpr char kDigits[] = "0123456789abcdef";
        const unsigned value = va_arg(args, unsigned);
        if (value <= 0xff) {
            const char text[3] = {kDigits[value >> 4], kDigits[value & 15], ' '};
            Append(text, 3);
        } else {
            char text[12];
            Append(text, std::snprintf(text, sizeof(text), "%02x ", value));
        }
    } else {
        FormatInto(false, format, args);
    }
    va_end(args);
}

// The text is made in a buffer of its own before this string changes, since an argument (or the
// format) may be this string's own GetString().
void CString::FormatInto(bool replace, const char* format, va_list args)
{
    char small[kRoom];
    std::unique_ptr<char[]> large;
    int length = 0;
    const char* text = format != nullptr ? Render(format, args, small, large, &length) : nullptr;
    if (replace)
        Empty();
    if (length > 0)
        Append(text, length);
}
