// The printf-style parser behind CString::Format and AppendFormat, a small printf of our own: it
// parses the format directly into a stack buffer that reaches the string in one append (the
// receive path's "%c" and "%02x " never get here: cstring.h takes them first). It reads its
// arguments from a va_list, or from the one integer of a one-argument call (format_arguments.h).
// vsnprintf is used only for the floating-point conversions, which no hot path uses.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "framework/strings/cstring.h"
#include "framework/strings/format_arguments.h"

namespace {

constexpr char kLowerDigits[] = "0123456789abcdef";
constexpr char kUpperDigits[] = "0123456789ABCDEF";
constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "4041424344454647484950515253545556575859606162636465666768697071727374757677787980"
                               "81828384858687888990919293949596979899";

// Collects the output and hands it to the string in as few appends as possible. Short pieces are
// copied byte by byte: a library call costs more than the copy itself.
class Output {
public:
    explicit Output(CString& target) : m_target(target) {}
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void Put(char byte)
    {
        if (m_next == m_buffer + kSize)
            Flush();
        *m_next++ = byte;
    }

    void Put(const char* data, std::size_t length)
    {
        if (length > kSmall) {
            PutLarge(data, length);
            return;
        }
        if (length > Room())
            Flush();
        for (std::size_t i = 0; i < length; ++i)
            m_next[i] = data[i];
        m_next += length;
    }

    void Fill(char byte, std::size_t count)
    {
        while (count > 0) {
            if (Room() == 0)
                Flush();
            const std::size_t part = std::min(count, Room());
            std::memset(m_next, byte, part);
            m_next += part;
            count -= part;
        }
    }

    void Flush()
    {
        if (m_next != m_buffer)
            m_target.Append(m_buffer, static_cast<CString::size_type>(m_next - m_buffer));
        m_next = m_buffer;
    }

private:
    static constexpr std::size_t kSize = 256;
    static constexpr std::size_t kSmall = 24;

    std::size_t Room() const { return static_cast<std::size_t>(m_buffer + kSize - m_next); }

    void PutLarge(const char* data, std::size_t length)
    {
        if (length > Room()) {
            Flush();
            if (length > kSize) {
                m_target.Append(data, static_cast<CString::size_type>(length));
                return;
            }
        }
        std::memcpy(m_next, data, length);
        m_next += length;
    }

    CString& m_target;
    char m_buffer[kSize];
    char* m_next = m_buffer;
};

enum class Length { None, Char, Short, Long, LongLong, IntMax, Size, PtrDiff, LongDouble };

struct Spec {
    bool left = false;
    bool zero = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    int width = 0;
    int precision = -1; // none
    Length length = Length::None;
};

// Reads a decimal field; a value too large for int saturates instead of overflowing.
int ReadNumber(const char*& p)
{
    int value = 0;
    while (*p >= '0' && *p <= '9') {
        const int digit = *p++ - '0';
        value = value > (std::numeric_limits<int>::max() - digit) / 10 ? std::numeric_limits<int>::max()
                                                                       : value * 10 + digit;
    }
    return value;
}

std::size_t PadFor(const Spec& spec, std::size_t length)
{
    return spec.width > 0 && static_cast<std::size_t>(spec.width) > length
               ? static_cast<std::size_t>(spec.width) - length
               : 0;
}

void PutPadded(Output& out, const Spec& spec, const char* data, std::size_t length)
{
    const std::size_t pad = PadFor(spec, length);
    if (!spec.left)
        out.Fill(' ', pad);
    out.Put(data, length);
    if (spec.left)
        out.Fill(' ', pad);
}

// Writes the digits of `magnitude` so that they end at `end`; returns where they begin.
char* WriteDigits(char* end, std::uint64_t magnitude, char conversion)
{
    char* first = end;
    switch (conversion) {
    case 'x':
    case 'X': {
        const char* set = conversion == 'x' ? kLowerDigits : kUpperDigits;
        for (; magnitude != 0; magnitude >>= 4)
            *--first = set[magnitude & 15];
        break;
    }
    case 'o':
        for (; magnitude != 0; magnitude >>= 3)
            *--first = static_cast<char>('0' + (magnitude & 7));
        break;
    default:
        // Two digits per division: counters are formatted for every received byte.
        for (; magnitude >= 100; magnitude /= 100) {
            const auto pair = static_cast<std::size_t>(magnitude % 100) * 2;
            *--first = kDigitPairs[pair + 1];
            *--first = kDigitPairs[pair];
        }
        if (magnitude >= 10) {
            *--first = kDigitPairs[magnitude * 2 + 1];
            *--first = kDigitPairs[magnitude * 2];
        } else if (magnitude != 0) {
            *--first = static_cast<char>('0' + magnitude);
        }
        break;
    }
    return first;
}

// One integer conversion: sign or prefix, zeros for the precision or the '0' flag, digits.
void PutInteger(Output& out, const Spec& spec, char conversion, std::uint64_t magnitude, bool negative)
{
    char digits[24];
    char* const end = digits + sizeof(digits);
    const bool isZero = magnitude == 0;
    char* first = WriteDigits(end, magnitude, conversion);
    if (isZero && spec.precision != 0)
        *--first = '0';
    const auto digitCount = static_cast<std::size_t>(end - first);

    char prefix[2];
    std::size_t prefixLength = 0;
    if (conversion == 'd' || conversion == 'i') {
        if (negative)
            prefix[prefixLength++] = '-';
        else if (spec.plus)
            prefix[prefixLength++] = '+';
        else if (spec.space)
            prefix[prefixLength++] = ' ';
    } else if (spec.alternate && !isZero && (conversion == 'x' || conversion == 'X')) {
        prefix[prefixLength++] = '0';
        prefix[prefixLength++] = conversion;
    }

    std::size_t zeros = spec.precision > 0 && static_cast<std::size_t>(spec.precision) > digitCount
                            ? static_cast<std::size_t>(spec.precision) - digitCount
                            : 0;
    if (conversion == 'o' && spec.alternate && zeros == 0 && (digitCount == 0 || *first != '0'))
        zeros = 1;
    std::size_t pad = PadFor(spec, prefixLength + zeros + digitCount);
    if (pad != 0 && !spec.left && spec.zero && spec.precision < 0) {
        zeros += pad;
        pad = 0;
    }
    if (!spec.left)
        out.Fill(' ', pad);
    out.Put(prefix, prefixLength);
    out.Fill('0', zeros);
    out.Put(first, digitCount);
    if (spec.left)
        out.Fill(' ', pad);
}

template <class Args> std::int64_t ReadSigned(Length length, Args& args)
{
    switch (length) {
    case Length::Char:
        return static_cast<signed char>(args.template Take<int>());
    case Length::Short:
        return static_cast<short>(args.template Take<int>());
    case Length::Long:
        return args.template Take<long>();
    case Length::LongLong:
        return args.template Take<long long>();
    case Length::IntMax:
        return args.template Take<std::intmax_t>();
    case Length::Size:
        return args.template Take<std::make_signed_t<std::size_t>>();
    case Length::PtrDiff:
        return args.template Take<std::ptrdiff_t>();
    default:
        return args.template Take<int>();
    }
}

template <class Args> std::uint64_t ReadUnsigned(Length length, Args& args)
{
    switch (length) {
    case Length::Char:
        return static_cast<unsigned char>(args.template Take<unsigned int>());
    case Length::Short:
        return static_cast<unsigned short>(args.template Take<unsigned int>());
    case Length::Long:
        return args.template Take<unsigned long>();
    case Length::LongLong:
        return args.template Take<unsigned long long>();
    case Length::IntMax:
        return args.template Take<std::uintmax_t>();
    case Length::Size:
        return args.template Take<std::size_t>();
    case Length::PtrDiff:
        return static_cast<std::make_unsigned_t<std::ptrdiff_t>>(args.template Take<std::ptrdiff_t>());
    default:
        return args.template Take<unsigned int>();
    }
}

// Floating point is rare here: rebuild the one directive and let the C library render it.
template <class Args> void PutFloating(Output& out, const Spec& spec, char conversion, Args& args)
{
    char directive[40];
    char* p = directive;
    *p++ = '%';
    if (spec.left)
        *p++ = '-';
    if (spec.zero)
        *p++ = '0';
    if (spec.plus)
        *p++ = '+';
    if (spec.space)
        *p++ = ' ';
    if (spec.alternate)
        *p++ = '#';
    p += std::snprintf(p, 12, "%d", spec.width);
    if (spec.precision >= 0)
        p += std::snprintf(p, 13, ".%d", spec.precision);
    if (spec.length == Length::LongDouble)
        *p++ = 'L';
    *p++ = conversion;
    *p = '\0';

    char small[64];
    std::string large;
    int length = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const auto render = [&](auto value) {
        length = std::snprintf(small, sizeof(small), directive, value);
        if (length >= static_cast<int>(sizeof(small))) {
            large.resize(static_cast<std::size_t>(length) + 1);
            std::snprintf(large.data(), large.size(), directive, value);
        }
    };
#pragma GCC diagnostic pop
    if (spec.length == Length::LongDouble)
        render(args.template Take<long double>());
    else
        render(args.template Take<double>());
    if (length > 0)
        out.Put(large.empty() ? small : large.data(), static_cast<std::size_t>(length));
}

// Parses one directive after its '%'; returns false (and shows the rest of the format as written)
// for a directive it does not know, since the type of its argument, and so of every later one,
// is then unknown.
template <class Args> bool PutDirective(Output& out, const char* directive, const char*& p, Args& args)
{
    // A bare "%d", "%u", "%x", "%s": no flags, width or precision to honour.
    char digits[24];
    char* const end = digits + sizeof(digits);
    // "%ld", "%lld", "%lu", "%llx", "%zu" ...: the counters' formats, once per received byte.
    if (*p == 'l' || *p == 'z') {
        const bool longLong = p[0] == 'l' && p[1] == 'l';
        const char conversion = p[longLong ? 2 : 1];
        const bool size = *p == 'z';
        if (conversion == 'd' || conversion == 'i') {
            const std::int64_t value = size       ? args.template Take<std::make_signed_t<std::size_t>>()
                                       : longLong ? args.template Take<long long>()
                                                  : args.template Take<long>();
            const std::uint64_t magnitude =
                value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
            char* first = magnitude == 0 ? end - 1 : WriteDigits(end, magnitude, 'd');
            if (magnitude == 0)
                *first = '0';
            if (value < 0)
                *--first = '-';
            out.Put(first, static_cast<std::size_t>(end - first));
            p += longLong ? 3 : 2;
            return true;
        }
        if (conversion == 'u' || conversion == 'x' || conversion == 'X') {
            const std::uint64_t value = size       ? args.template Take<std::size_t>()
                                        : longLong ? args.template Take<unsigned long long>()
                                                   : args.template Take<unsigned long>();
            char* first = value == 0 ? end - 1 : WriteDigits(end, value, conversion);
            if (value == 0)
                *first = '0';
            out.Put(first, static_cast<std::size_t>(end - first));
            p += longLong ? 3 : 2;
            return true;
        }
    }
    switch (*p) {
    case 'd':
    case 'i': {
        const int value = args.template Take<int>();
        const std::uint64_t magnitude =
            value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(static_cast<std::int64_t>(value))
                      : static_cast<std::uint64_t>(value);
        char* first = value == 0 ? end - 1 : WriteDigits(end, magnitude, 'd');
        if (value == 0)
            *first = '0';
        if (value < 0)
            *--first = '-';
        out.Put(first, static_cast<std::size_t>(end - first));
        ++p;
        return true;
    }
    case 'u':
    case 'x':
    case 'X': {
        const unsigned value = args.template Take<unsigned>();
        char* first = value == 0 ? end - 1 : WriteDigits(end, value, *p);
        if (value == 0)
            *first = '0';
        out.Put(first, static_cast<std::size_t>(end - first));
        ++p;
        return true;
    }
    case 's': {
        const char* text = args.template Take<const char*>();
        if (text == nullptr)
            text = "(null)";
        out.Put(text, std::strlen(text));
        ++p;
        return true;
    }
    default:
        break;
    }

    Spec spec;
    for (;; ++p) {
        if (*p == '-')
            spec.left = true;
        else if (*p == '0')
            spec.zero = true;
        else if (*p == '+')
            spec.plus = true;
        else if (*p == ' ')
            spec.space = true;
        else if (*p == '#')
            spec.alternate = true;
        else
            break;
    }
    if (*p == '*') {
        ++p;
        const int width = args.template Take<int>();
        if (width < 0) {
            spec.left = true;
            spec.width = width == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -width;
        } else {
            spec.width = width;
        }
    } else {
        spec.width = ReadNumber(p);
    }
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            ++p;
            const int precision = args.template Take<int>();
            spec.precision = precision < 0 ? -1 : precision;
        } else {
            spec.precision = ReadNumber(p);
        }
    }
    switch (*p) {
    case 'h':
        spec.length = p[1] == 'h' ? Length::Char : Length::Short;
        p += p[1] == 'h' ? 2 : 1;
        break;
    case 'l':
        spec.length = p[1] == 'l' ? Length::LongLong : Length::Long;
        p += p[1] == 'l' ? 2 : 1;
        break;
    case 'q':
        spec.length = Length::LongLong;
        ++p;
        break;
    case 'j':
        spec.length = Length::IntMax;
        ++p;
        break;
    case 'z':
        spec.length = Length::Size;
        ++p;
        break;
    case 't':
        spec.length = Length::PtrDiff;
        ++p;
        break;
    case 'L':
        spec.length = Length::LongDouble;
        ++p;
        break;
    default:
        break;
    }

    const char conversion = *p;
    switch (conversion) {
    case 'c': {
        const char byte = static_cast<char>(args.template Take<int>());
        PutPadded(out, spec, &byte, 1);
        break;
    }
    case 'd':
    case 'i': {
        const std::int64_t value = ReadSigned(spec.length, args);
        // Negate in unsigned arithmetic: the most negative value has no positive counterpart.
        const std::uint64_t magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                                  : static_cast<std::uint64_t>(value);
        PutInteger(out, spec, conversion, magnitude, value < 0);
        break;
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        PutInteger(out, spec, conversion, ReadUnsigned(spec.length, args), false);
        break;
    case 's': {
        const char* text = args.template Take<const char*>();
        if (text == nullptr)
            text = spec.precision < 0 || spec.precision >= 6 ? "(null)" : "";
        const std::size_t length = spec.precision < 0
                                       ? std::strlen(text)
                                       : ::strnlen(text, static_cast<std::size_t>(spec.precision));
        PutPadded(out, spec, text, length);
        break;
    }
    case 'p': {
        const void* pointer = args.template Take<const void*>();
        if (pointer == nullptr) {
            PutPadded(out, spec, "(nil)", 5);
        } else {
            Spec hex = spec;
            hex.alternate = true;
            PutInteger(out, hex, 'x', reinterpret_cast<std::uintptr_t>(pointer), false);
        }
        break;
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        PutFloating(out, spec, conversion, args);
        break;
    case 'n':
        // Writing through a pointer taken from the argument list is never wanted: skip it.
        (void)args.template Take<void*>();
        break;
    case '%':
        out.Put('%');
        break;
    default:
        out.Put(directive, std::strlen(directive));
        return false;
    }
    ++p;
    return true;
}

template <class Args> void FormatInto(CString& target, const char* format, Args& args)
{
    if (format == nullptr)
        return;
    Output out(target);
    const char* p = format;
    for (;;) {
        const char* literal = p;
        while (*p != '%' && *p != '\0')
            ++p;
        if (p != literal)
            out.Put(literal, static_cast<std::size_t>(p - literal));
        if (*p == '\0')
            break;
        const char* directive = p++;
        if (!PutDirective(out, directive, p, args))
            break;
    }
    out.Flush();
}

} // namespace

void CString::AppendFormatV(const char* format, va_list& args)
{
    VaListArguments source(args);
    FormatInto(*this, format, source);
}

void CString::AppendFormatOne(const char* format, std::uint64_t bits)
{
    OneIntegerArgument source(bits);
    FormatInto(*this, format, source);
}
