// CString's printf formatting. Variadic calls go to the C library. Calls with one integer come
// here without a va_list: the format is checked to convert exactly one integer and then handed to
// the C library with the integer as the type it names.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/strings/cstring.h"

namespace {

constexpr std::size_t kRoom = 256;

// A rendered text: in the caller's kRoom bytes when it fits, else in `large`.
struct Rendered {
    const char* text = nullptr;
    int length = 0; // negative: the C library refused the format
    std::unique_ptr<char[]> large;
};

void RenderV(Rendered& out, char* small, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

void RenderV(Rendered& out, char* small, const char* format, va_list args)
{
    va_list again;
    va_copy(again, args);
    out.text = small;
    out.length = std::vsnprintf(small, kRoom, format, args);
    if (out.length >= static_cast<int>(kRoom)) {
        out.large = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(out.length) + 1);
        out.length = std::vsnprintf(out.large.get(), static_cast<std::size_t>(out.length) + 1, format, again);
        out.text = out.large.get();
    }
    va_end(again);
}

void Render(Rendered& out, char* small, const char* format, ...) __attribute__((format(printf, 3, 4)));

void Render(Rendered& out, char* small, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RenderV(out, small, format, args);
    va_end(args);
}

// The one conversion of a format, when it has exactly one and that takes an integer: its length
// modifier ('H' for hh, 'L' for ll, else the letter or ' ' for none) and its conversion letter.
struct IntegerDirective {
    char size = ' ';
    char conversion = 0; // 0: the format converts nothing
};

// False when the format asks for anything but at most one integer (a text, a pointer, a
// floating-point value, a width or precision from the arguments, a second conversion).
bool FindIntegerDirective(const char* p, IntegerDirective* found)
{
    for (;;) {
        p = std::strchr(p, '%');
        if (p == nullptr)
            return true;
        ++p;
        if (*p == '%') {
            ++p;
            continue;
        }
        if (found->conversion != 0)
            return false;
        p += std::strspn(p, "-+ #0");
        p += std::strspn(p, "0123456789");
        if (*p == '.') {
            ++p;
            p += std::strspn(p, "0123456789");
        }
        if ((p[0] == 'h' || p[0] == 'l') && p[1] == p[0]) {
            found->size = p[0] == 'h' ? 'H' : 'L';
            p += 2;
        } else if (*p == 'h' || *p == 'l' || *p == 'z' || *p == 'j' || *p == 't') {
            found->size = *p++;
        }
        if (*p == '\0' || std::strchr("diouxXc", *p) == nullptr || (*p == 'c' && found->size != ' '))
            return false;
        found->conversion = *p++;
    }
}

// The integer as the type the directive names, then the C library.
void RenderInteger(Rendered& out, char* small, const char* format, const IntegerDirective& d, std::uint64_t bits)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const bool isSigned = d.conversion == 'd' || d.conversion == 'i';
    if (d.conversion == 'c' || d.size == ' ' || d.size == 'h' || d.size == 'H') {
        // Narrower types reach printf as an int; it narrows them itself.
        if (isSigned || d.conversion == 'c')
            Render(out, small, format, static_cast<int>(bits));
        else
            Render(out, small, format, static_cast<unsigned>(bits));
    } else if (d.size == 'l' || d.size == 'L' || d.size == 'j' || d.size == 'z' || d.size == 't') {
        // On this platform every one of these is 64 bits wide.
        static_assert(sizeof(long) == 8 && sizeof(std::intmax_t) == 8 && sizeof(std::size_t) == 8 &&
                      sizeof(std::ptrdiff_t) == 8);
        if (isSigned)
            Render(out, small, format, static_cast<long long>(bits));
        else
            Render(out, small, format, static_cast<unsigned long long>(bits));
    }
#pragma GCC diagnostic pop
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
    FormatInto(false, format, args);
    va_end(args);
}

// The text is made in a buffer of its own before this string changes, since an argument (or the
// format) may be this string's own GetString().
void CString::FormatInto(bool replace, const char* format, va_list args)
{
    char small[kRoom];
    Rendered out;
    if (format != nullptr)
        RenderV(out, small, format, args);
    if (replace)
        Empty();
    // The length the C library returns counts every byte ("%c" of 0 included).
    if (out.length > 0)
        Append(out.text, out.length);
}

void CString::FormatInteger(bool replace, const char* format, std::uint64_t bits)
{
    char small[kRoom];
    Rendered out;
    IntegerDirective directive;
    if (format != nullptr && FindIntegerDirective(format, &directive)) {
        if (directive.conversion == 0) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            Render(out, small, format); // checked above: converts nothing ("%%" still shows a '%')
#pragma GCC diagnostic pop
        } else {
            RenderInteger(out, small, format, directive, bits);
        }
    }
    if (replace)
        Empty();
    if (out.length > 0)
        Append(out.text, out.length);
}
